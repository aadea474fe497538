#!/usr/bin/env bash
# Remakes the classroom's pictures with ImageMagick: the tool and control
# icons of the classroom, lobby and dialogs in both themes
# (app/skins/themes/{default,enus}/chatroom/), the rock-paper-scissors throws
# of the room chat (resources/themes/{default,enus}/session/), and the board's pen and
# no-entry cursors (resources/res/icons/pen.png, no.png; the pointer sign
# comes from make-board-images.sh). Icons are drawn at 4x and scaled down.
set -euo pipefail
# shellcheck source=tools/image-helpers.sh
source "$(dirname "$0")/image-helpers.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/app/skins/themes/default/chatroom"
icons="$root/resources/res/icons"
mkdir -p "$out" "$icons"

light='#FFFFFF'
dark='#3A4660'
red='#E5412C'

# ---- tool bar of the board (dark icons on a light bar) ----------------------
icon "$out/tool_pen.png" 22 "$dark" "-draw 'line 22,74 66,30' -draw 'line 66,30 76,20' -draw 'polygon 16,80 22,64 32,74'"
icon "$out/tool_sign.png" 22 "$dark" "-fill '$dark' -draw 'polygon 24,16 24,76 40,62 52,86 62,80 50,58 72,56'"
icon "$out/tool_undo.png" 22 "$dark" "-draw 'path \"M 30,40 L 68,40 Q 82,40 82,56 Q 82,72 66,72 L 40,72\"' -draw 'line 30,40 44,26' -draw 'line 30,40 44,54'"
icon "$out/tool_clear.png" 22 "$dark" "-draw 'line 24,30 72,30' -draw 'rectangle 32,30 64,80' -draw 'line 40,18 56,18' -draw 'line 44,42 44,68' -draw 'line 52,42 52,68'"
icon "$out/tool_doc.png" 22 "$dark" "-draw 'polygon 26,14 58,14 72,28 72,82 26,82' -draw 'line 36,44 62,44' -draw 'line 36,58 62,58' -draw 'line 36,70 54,70'"
icon "$out/tool_doc_close.png" 22 "$dark" "-draw 'line 28,28 68,68' -draw 'line 68,28 28,68'"
icon "$out/tool_left.png" 22 "$dark" "-draw 'line 58,22 34,48' -draw 'line 34,48 58,74'"
icon "$out/tool_right.png" 22 "$dark" "-draw 'line 38,22 62,48' -draw 'line 62,48 38,74'"
icon "$out/tool_board.png" 22 "$dark" "-draw 'rectangle 14,20 82,66' -draw 'line 48,66 48,80' -draw 'line 32,82 64,82'"
icon "$out/tool_video.png" 22 "$dark" "-draw 'roundrectangle 12,28 62,72 6,6' -draw 'polygon 62,44 84,30 84,70 62,56'"
icon "$out/tool_screen.png" 22 "$dark" "-draw 'rectangle 12,18 84,66' -draw 'line 48,66 48,80' -draw 'line 30,82 66,82' -draw 'line 48,56 48,32' -draw 'line 48,32 38,42' -draw 'line 48,32 58,42'"

# ---- controls on the dark top bar and under the pictures (light icons) -----
icon "$out/bar_camera_on.png" 20 "$light" "-draw 'roundrectangle 12,28 62,72 6,6' -draw 'polygon 62,44 84,30 84,70 62,56'"
icon "$out/bar_camera_off.png" 20 "$light" "-draw 'roundrectangle 12,28 62,72 6,6' -draw 'polygon 62,44 84,30 84,70 62,56' -stroke '$red' -draw 'line 14,14 82,82'"
icon "$out/bar_mic_on.png" 20 "$light" "-draw 'roundrectangle 36,12 60,56 12,12' -draw 'arc 24,30 72,68 0,180' -draw 'line 48,68 48,82'"
icon "$out/bar_mic_off.png" 20 "$light" "-draw 'roundrectangle 36,12 60,56 12,12' -draw 'arc 24,30 72,68 0,180' -draw 'line 48,68 48,82' -stroke '$red' -draw 'line 16,14 80,82'"
icon "$out/bar_board_on.png" 20 "$light" "-draw 'line 22,74 66,30' -draw 'line 66,30 76,20' -draw 'polygon 16,80 22,64 32,74'"
icon "$out/bar_board_off.png" 20 "$light" "-draw 'line 22,74 66,30' -draw 'line 66,30 76,20' -draw 'polygon 16,80 22,64 32,74' -stroke '$red' -draw 'line 14,14 82,82'"
icon "$out/bar_hand.png" 20 "$light" "-draw 'line 30,50 30,26' -draw 'line 42,46 42,16' -draw 'line 54,46 54,18' -draw 'line 66,50 66,28' -draw 'path \"M 30,50 Q 26,84 50,84 Q 72,84 70,54 L 66,50\"' -draw 'line 30,56 18,46'"
icon "$out/bar_setting.png" 20 "$light" "-draw 'circle 48,48 48,62' -draw 'line 48,12 48,24' -draw 'line 48,72 48,84' -draw 'line 12,48 24,48' -draw 'line 72,48 84,48' -draw 'line 23,23 31,31' -draw 'line 65,65 73,73' -draw 'line 23,73 31,65' -draw 'line 65,31 73,23'"
icon "$out/bar_mute_all.png" 20 "$light" "-draw 'polygon 14,38 30,38 52,18 52,78 30,58 14,58' -draw 'line 64,36 84,60' -draw 'line 84,36 64,60'"
icon "$out/bar_end.png" 20 "$light" "-draw 'path \"M 14,58 Q 48,30 82,58\"' -draw 'line 14,58 26,66' -draw 'line 82,58 70,66'"
icon "$out/bar_min.png" 16 "$light" "-draw 'line 18,60 78,60'"
icon "$out/bar_max.png" 16 "$light" "-draw 'rectangle 20,20 76,76'"
icon "$out/bar_restore.png" 16 "$light" "-draw 'rectangle 16,32 64,80' -draw 'polyline 32,32 32,16 80,16 80,64 64,64'"
icon "$out/bar_close.png" 16 "$light" "-draw 'line 20,20 76,76' -draw 'line 76,20 20,76'"
icon "$out/bar_menu.png" 18 "$light" "-draw 'line 18,28 78,28' -draw 'line 18,48 78,48' -draw 'line 18,68 78,68'"

# ---- chat input ------------------------------------------------------------
icon "$out/chat_face.png" 20 "$dark" "-draw 'circle 48,48 48,84' -fill '$dark' -draw 'circle 36,40 36,45' -draw 'circle 60,40 60,45' -fill none -draw 'arc 30,44 66,70 20,160'"
icon "$out/chat_jsb.png" 20 "$dark" "-draw 'path \"M 26,50 L 26,30 Q 26,22 34,22 Q 42,22 42,30 L 42,46 L 42,18 Q 42,10 50,10 Q 58,10 58,18 L 58,46 L 58,28 Q 58,20 66,20 Q 74,20 74,28 L 74,60 Q 74,86 50,86 Q 26,86 26,60 Z\"'"

# ---- member marks, empty list, placeholders --------------------------------
icon "$out/icon_anchor.png" 16 '#F5A623' "-fill '#F5A623' -draw 'polygon 48,10 58,36 86,36 64,54 72,82 48,66 24,82 32,54 10,36 38,36'"
icon "$out/icon_manager.png" 16 '#2B7BE0' "-fill '#2B7BE0' -draw 'polygon 48,10 80,22 76,56 48,86 20,56 16,22'"
convert -size 16x16 xc:none -fill '#E5412C' -draw 'circle 8,8 8,3' "$out/new_request.png"
convert -size 192x192 xc:none -fill '#C9D1DE' -draw 'circle 96,70 96,110' \
  -draw 'ellipse 96,176 62,50 180,360' -resize 48x48 "$out/member_empty.png"
convert -size 256x192 xc:none -fill '#56627A' -draw 'circle 128,78 128,114' \
  -draw 'ellipse 128,192 70,56 180,360' -resize 64x48 "$out/video_idle.png"
convert -size 24x24 xc:none -fill '#2B7BE0' -draw 'roundrectangle 2,2 21,21 6,6' \
  -fill white -font DejaVu-Sans-Bold -pointsize 14 -gravity center -annotate +0+0 'V' "$out/logo.png"
convert -size 64x64 xc:'#2B7BE0' -fill '#FFFFFF' -draw 'circle 32,24 32,36' \
  -draw 'ellipse 32,62 20,16 180,360' \( +clone -alpha extract -fill black -colorize 100 \
  -fill white -draw 'circle 32,32 32,0' \) -alpha off -compose copy_opacity -composite "$out/head_default.png"
convert -size 120x120 xc:none -stroke '#2B7BE0' -strokewidth 10 -fill none \
  -draw 'arc 15,15 105,105 0,270' -resize 48x48 "$out/waiting.png"

# ---- speakers' volume in the member rows: eight bars, the first N lit ------
for level in 1 2 3 4 5 6 7 8; do
  bars=""
  for bar in 1 2 3 4 5 6 7 8; do
    colour='#C9D1DE'
    [ "$bar" -le "$level" ] && colour='#2B7BE0'
    x=$(( (bar - 1) * 8 + 1 ))
    top=$(( 58 - bar * 6 ))
    bars="$bars -fill '$colour' -draw 'rectangle $x,$top $(( x + 5 )),62'"
  done
  eval "convert -size 64x64 xc:none $bars -resize 16x16 '$out/volume_$level.png'"
done

# ---- pen colour mark beside the pen tool: a dot in the ink of the pen ------
pen_inks=('#000000' '#D1021C' '#FDDC01' '#7DD21F' '#228BF8' '#9B0DF5')
for index in 0 1 2 3 4 5; do
  convert -size 40x40 xc:none -fill "${pen_inks[$index]}" -stroke white -strokewidth 3 \
    -draw 'circle 20,20 20,3' -resize 10x10 "$out/color_m$index.png"
done

# The English theme uses the same pictures.
mkdir -p "$root/app/skins/themes/enus/chatroom"
cp "$out"/*.png "$root/app/skins/themes/enus/chatroom/"

# ---- board cursors beside the program (the sign comes from make-board-images.sh)
convert -size 128x128 xc:none -fill '#222222' -stroke white -strokewidth 3 \
  -draw 'polygon 8,120 14,96 98,12 116,30 32,114' -resize 32x32 "$icons/pen.png"
convert -size 128x128 xc:none -fill none -stroke '#E5412C' -strokewidth 12 \
  -draw 'circle 64,64 64,16' -draw 'line 30,30 98,98' -resize 32x32 "$icons/no.png"

# ---- rock-paper-scissors throws shown in the room chat ----------------------
# The chat loads them from themes/default/session/ in both languages; the
# English theme gets a copy too. A white hand with a dark outline on a pale
# disc: the silhouette (drawing primitives) is drawn thick in the outline
# colour, then thinner in white; parts lying over it get their own outline;
# marks are thin outline-coloured lines on top.
session="$root/resources/themes/default/session"
mkdir -p "$session" "$root/resources/themes/enus/session"
jsb_hand() {
  local file=$1 silhouette=$2 over=${3:-} marks=${4:-}
  local round='stroke-linecap round stroke-linejoin round'
  local layers=(-stroke "$dark" -fill "$dark" -strokewidth 44 -draw "$round $silhouette"
    -stroke white -fill white -strokewidth 32 -draw "$round $silhouette")
  if [ -n "$over" ]; then
    layers+=(-stroke "$dark" -fill "$dark" -strokewidth 44 -draw "$round $over"
      -stroke white -fill white -strokewidth 32 -draw "$round $over")
  fi
  [ -n "$marks" ] && layers+=(-stroke "$dark" -fill none -strokewidth 6 -draw "$round $marks")
  convert -size 300x300 xc:none -stroke none -fill '#E8F0FC' -draw 'circle 150,150 150,6' \
    "${layers[@]}" -resize 150x150 "$session/$file"
}
palm='roundrectangle 100,150 200,226 26,26'
jsb_hand jsb_s.png 'roundrectangle 94,120 206,226 30,30 line 114,112 114,114 line 142,106 142,108 line 170,106 170,108 line 196,114 196,116' \
  'line 108,186 166,172' 'line 128,98 128,146 line 156,96 156,144 line 183,100 183,146'
jsb_hand jsb_j.png "$palm line 126,170 98,62 line 158,170 190,64 line 184,170 188,150" \
  'line 104,196 160,180'
jsb_hand jsb_b.png "$palm line 112,170 94,74 line 138,170 134,56 line 164,170 176,62 line 190,176 214,96 line 104,206 62,150"
# A throw that cannot be read: a question mark on the same disc.
convert -size 300x300 xc:none -stroke none -fill '#E8F0FC' -draw 'circle 150,150 150,6' \
  -fill "$dark" -font DejaVu-Sans-Bold -pointsize 170 -gravity center -annotate +0+8 '?' \
  -resize 150x150 "$session/jsb.png"
cp "$session"/jsb*.png "$root/resources/themes/enus/session/"
