#!/usr/bin/env bash
# Remakes the pictures of the chat window with ImageMagick
# (resources/themes/{default,enus}/session/): the header's call, invite and
# window buttons, the input tool bar's icons, the close and badge of merged
# entries, the member panel's marks, the tip bars' signs and the default
# head images. Icons are drawn at 4x and scaled down.
set -euo pipefail
# shellcheck source=tools/image-helpers.sh
source "$(dirname "$0")/image-helpers.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/resources/themes/default/session"
mkdir -p "$out"

grey='#6B7785'
red='#E5412C'

# ---- header: calls, board, invite, window buttons ---------------------------
icon "$out/head_audio.png" 20 "$grey" "-draw 'path \"M 26,14 L 38,14 L 44,32 L 34,40 Q 42,58 56,64 L 64,54 L 82,60 L 82,72 Q 80,84 66,84 Q 18,78 12,28 Q 12,14 26,14 Z\"'"
icon "$out/head_video.png" 20 "$grey" "-draw 'roundrectangle 8,26 62,72 8,8' -draw 'polygon 62,42 88,28 88,70 62,56'"
icon "$out/head_rts.png" 20 "$grey" "-draw 'roundrectangle 10,12 86,66 6,6' -draw 'line 48,66 48,84' -draw 'line 30,84 66,84' -draw 'polyline 24,52 40,34 54,46 72,26'"
icon "$out/head_invite.png" 20 "$grey" "-draw 'circle 38,30 38,48' -draw 'arc 10,52 66,100 180,360' -draw 'line 76,30 76,58' -draw 'line 62,44 90,44'"
icon "$out/wnd_max.png" 14 "$grey" "-draw 'rectangle 14,14 82,82'"
icon "$out/wnd_restore.png" 14 "$grey" "-draw 'rectangle 10,28 68,86' -draw 'polyline 28,28 28,10 86,10 86,68 68,68'"

# ---- input tool bar ---------------------------------------------------------
icon "$out/tool_face.png" 20 "$grey" "-draw 'circle 48,48 48,10' -fill '$grey' -stroke none -draw 'circle 34,38 34,44' -draw 'circle 62,38 62,44' -fill none -stroke '$grey' -draw 'arc 28,40 68,72 20,160'"
icon "$out/tool_image.png" 20 "$grey" "-draw 'roundrectangle 8,14 88,82 8,8' -draw 'polyline 8,70 36,44 56,62 68,52 88,70' -fill '$grey' -stroke none -draw 'circle 64,34 64,41'"
icon "$out/tool_file.png" 20 "$grey" "-draw 'polygon 20,8 58,8 78,28 78,88 20,88' -draw 'polyline 58,8 58,28 78,28' -draw 'line 34,50 64,50' -draw 'line 34,66 64,66'"
icon "$out/tool_snapchat.png" 20 "$grey" "-draw 'path \"M 48,8 Q 74,30 70,58 Q 66,86 48,88 Q 26,86 24,60 Q 24,44 36,34 Q 38,48 46,50 Q 40,26 48,8 Z\"'"
icon "$out/tool_jsb.png" 20 "$grey" "-draw 'roundrectangle 22,34 74,86 14,14' -draw 'line 34,34 34,12' -draw 'line 48,34 48,8' -draw 'line 62,34 62,14'"
icon "$out/tool_tip.png" 20 "$grey" "-draw 'path \"M 48,10 Q 76,10 76,42 L 76,64 L 86,74 L 10,74 L 20,64 L 20,42 Q 20,10 48,10 Z\"' -draw 'line 40,86 56,86'"
icon "$out/tool_clip.png" 20 "$grey" "-draw 'circle 26,70 26,84' -draw 'circle 70,70 70,84' -draw 'line 36,60 70,10' -draw 'line 60,60 26,10'"
icon "$out/tool_audio.png" 20 "$grey" "-draw 'roundrectangle 34,8 62,56 14,14' -draw 'arc 20,28 76,70 0,180' -draw 'line 48,70 48,88'"
icon "$out/tool_record.png" 20 "$grey" "-draw 'circle 48,48 48,10' -draw 'polyline 48,26 48,48 64,60'"

# ---- merged entries, member panel, tips -------------------------------------
icon "$out/entry_close.png" 12 "#8A94A3" "-strokewidth 9 -draw 'line 20,20 76,76' -draw 'line 76,20 20,76'"
icon "$out/member_refresh.png" 16 "$grey" "-draw 'arc 14,14 82,82 30,300' -fill '$grey' -stroke none -draw 'polygon 82,10 84,42 56,34'"
convert -size 64x64 xc:none -fill "$red" -stroke none -draw 'circle 32,32 32,2' -fill white \
  -draw 'roundrectangle 28,12 36,40 3,3' -draw 'circle 32,50 32,54.5' -resize 16x16 "$out/tip_warn.png"

# ---- default head images: a person on blue, a group on green ---------------
convert -size 160x160 xc:none -fill '#8FB8EE' -stroke none -draw 'circle 80,80 80,0' \
  -fill white -draw 'circle 80,62 80,90' -draw 'ellipse 80,150 50,42 180,360' \
  -alpha set -channel A -fx "a*(hypot(i-80,j-80)<80)" +channel -resize 80x80 "$out/head_user.png"
convert -size 160x160 xc:none -fill '#7FCB9A' -stroke none -draw 'circle 80,80 80,0' \
  -fill white -draw 'circle 58,66 58,86' -draw 'circle 104,66 104,86' -draw 'ellipse 58,140 38,36 180,360' \
  -draw 'ellipse 104,140 38,36 180,360' -alpha set -channel A -fx "a*(hypot(i-80,j-80)<80)" +channel \
  -resize 80x80 "$out/head_team.png"

# The English theme uses the same pictures.
enus="$root/resources/themes/enus/session"
mkdir -p "$enus"
for f in head_audio head_video head_rts head_invite wnd_max wnd_restore tool_face tool_image tool_file tool_snapchat \
  tool_jsb tool_tip tool_clip tool_audio tool_record entry_close member_refresh \
  tip_warn head_user head_team; do
  cp "$out/$f.png" "$enus/$f.png"
done
