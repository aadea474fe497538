#!/usr/bin/env bash
# Remakes the pictures of the one-to-one call window and the device settings
# window with ImageMagick (app/skins/themes/{default,enus}/video/): the tool
# bar icons with their on and off states, the round accept, refuse and
# hang-up buttons, the end page's mark, the default head image and the small
# marks over the pictures. Icons are drawn at 4x and scaled down.
set -euo pipefail
# shellcheck source=tools/image-helpers.sh
source "$(dirname "$0")/image-helpers.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/app/skins/themes/default/video"
mkdir -p "$out"

light='#FFFFFF'
red='#E5412C'
green='#3DB552'
dim='#8C97AD'

# round <file> <size> <fill> <draw...>: a filled disc with a white sign on it.
round() {
  local file=$1 size=$2 fill=$3
  shift 3
  eval "convert -size 192x192 xc:none -fill '$fill' -stroke none -draw 'circle 96,96 96,4' \
    -fill none -stroke white -strokewidth 12 $* -resize ${size}x${size} '$file'"
}

mic="-draw 'roundrectangle 36,12 60,56 12,12' -draw 'arc 24,30 72,68 0,180' -draw 'line 48,68 48,82'"
speaker="-draw 'polygon 14,38 30,38 52,18 52,78 30,58 14,58'"
waves="-draw 'arc 50,30 74,66 -60,60' -draw 'arc 52,16 90,80 -60,60'"
camera="-draw 'roundrectangle 10,28 60,72 6,6' -draw 'polygon 60,44 84,30 84,70 60,56'"
slash="-stroke '$red' -draw 'line 14,14 82,82'"
# The receiver of a telephone, lying on its back, in a 192 x 192 canvas.
handset="-fill white -stroke none -draw 'path \"M 40,104 Q 96,66 152,104 L 146,126 Q 142,134 132,130 L 118,122 Q 112,118 114,108 Q 96,100 78,108 Q 80,118 74,122 L 60,130 Q 50,134 46,126 Z\"'"

# ---- tool bar (light icons on the dark bar) ---------------------------------
icon "$out/mic_on.png" 22 "$light" "$mic"
icon "$out/mic_off.png" 22 "$light" "$mic $slash"
icon "$out/speaker_on.png" 22 "$light" "-fill '$light' $speaker -fill none $waves"
icon "$out/speaker_off.png" 22 "$light" "-fill '$light' $speaker -fill none -draw 'line 62,36 84,60' -draw 'line 84,36 62,60'"
icon "$out/camera_on.png" 22 "$light" "$camera"
icon "$out/camera_off.png" 22 "$light" "$camera $slash"
icon "$out/camera_none.png" 22 "$dim" "$camera $slash"
icon "$out/record_start.png" 22 "$light" "-draw 'circle 48,48 48,84' -fill '$red' -stroke none -draw 'circle 48,48 48,66'"
icon "$out/record_stop.png" 22 "$red" "-draw 'circle 48,48 48,84' -fill '$red' -stroke none -draw 'rectangle 36,36 60,60'"
icon "$out/face_open.png" 22 "$light" "-draw 'circle 48,52 48,84' -fill '$light' -stroke none -draw 'circle 38,46 38,51' -draw 'circle 58,46 58,51' -fill none -stroke '$light' -draw 'arc 34,50 62,70 20,160' -stroke '#F5A623' -strokewidth 5 -draw 'line 78,6 78,26' -draw 'line 68,16 88,16'"
icon "$out/face_close.png" 22 "#F5A623" "-draw 'circle 48,52 48,84' -fill '#F5A623' -stroke none -draw 'circle 38,46 38,51' -draw 'circle 58,46 58,51' -fill none -stroke '#F5A623' -draw 'arc 34,50 62,70 20,160' -strokewidth 5 -draw 'line 78,6 78,26' -draw 'line 68,16 88,16'"
icon "$out/into_video.png" 22 "$light" "$camera"
icon "$out/into_audio.png" 22 "$light" "-draw 'path \"M 26,14 L 40,14 L 46,34 L 36,42 Q 44,58 56,62 L 64,52 L 84,58 L 84,72 Q 84,84 70,84 Q 14,80 12,26 Q 12,14 26,14 Z\"'"
icon "$out/setting.png" 22 "$light" "-draw 'circle 48,48 48,62' -draw 'line 48,12 48,24' -draw 'line 48,72 48,84' -draw 'line 12,48 24,48' -draw 'line 72,48 84,48' -draw 'line 23,23 31,31' -draw 'line 65,65 73,73' -draw 'line 23,73 31,65' -draw 'line 65,31 73,23'"
icon "$out/rotate.png" 22 "$light" "-draw 'arc 16,16 80,80 -60,240' -draw 'line 74,30 80,14' -draw 'line 74,30 58,26'"
icon "$out/swap.png" 20 "$light" "-draw 'line 16,34 76,34' -draw 'line 62,20 76,34' -draw 'line 20,62 80,62' -draw 'line 20,62 34,76'"
icon "$out/netstat.png" 18 "$red" "-fill '$red' -stroke none -draw 'rectangle 14,66 26,84' -fill '$dim' -draw 'rectangle 38,48 50,84' -draw 'rectangle 62,24 74,84'"
icon "$out/camera_fail.png" 40 "$dim" "$camera $slash"
icon "$out/combo_arrow.png" 10 '#555555' "-strokewidth 10 -draw 'polyline 16,32 48,64 80,32'"
icon "$out/min.png" 16 "$light" "-draw 'line 18,60 78,60'"
icon "$out/max.png" 16 "$light" "-draw 'rectangle 20,20 76,76'"
icon "$out/restore.png" 16 "$light" "-draw 'rectangle 16,32 64,80' -draw 'polyline 32,32 32,16 80,16 80,64 64,64'"
icon "$out/close.png" 16 "$light" "-draw 'line 20,20 76,76' -draw 'line 76,20 20,76'"

# ---- round buttons -----------------------------------------------------------
round "$out/hangup.png" 40 "$red" "$handset"
round "$out/refuse.png" 52 "$red" "$handset"
round "$out/accept_audio.png" 52 "$green" "-draw 'path \"M 60,40 L 84,40 L 94,72 L 78,84 Q 92,112 112,120 L 126,104 L 158,114 L 158,138 Q 158,158 134,158 Q 38,150 36,64 Q 36,40 60,40 Z\"' -fill white"
round "$out/accept_video.png" 52 "$green" "-fill white -stroke none -draw 'roundrectangle 36,64 120,128 10,10' -draw 'polygon 124,88 160,66 160,126 124,104'"
convert -size 288x288 xc:none -fill '#3A4660' -draw 'circle 144,144 144,8' \
  -fill none -stroke '#E5412C' -strokewidth 14 -draw 'circle 144,144 144,28' \
  -fill '#E5412C' -stroke none \
  -draw 'path "M 72,160 Q 144,104 216,160 L 208,190 Q 202,200 190,196 L 170,184 Q 162,178 164,164 Q 144,152 124,164 Q 126,178 118,184 L 98,196 Q 86,200 80,190 Z"' \
  -resize 72x72 "$out/end_call.png"
convert -size 160x160 xc:'#4A5878' -fill '#C9D1DE' -draw 'circle 80,60 80,92' \
  -draw 'ellipse 80,156 52,42 180,360' \( +clone -alpha extract -fill black -colorize 100 \
  -fill white -draw 'circle 80,80 80,0' \) -alpha off -compose copy_opacity -composite \
  -resize 80x80 "$out/head_default.png"

# The English theme uses the same pictures.
mkdir -p "$root/app/skins/themes/enus/video"
cp "$out"/*.png "$root/app/skins/themes/enus/video/"
