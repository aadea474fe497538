#!/usr/bin/env bash
# Remakes the pictures of the screenshot window (themes/*/capture_image/):
# the tool bar's icons, the selection frame's handle and the round cursors
# of the mosaic and blur strokes, with ImageMagick.
set -euo pipefail
themes="$(cd "$(dirname "$0")/.." && pwd)/resources/themes"
source "$(dirname "$0")/image-helpers.sh"

ink='#4A5568'
for theme in default enus; do
  dir="$themes/$theme/capture_image"
  mkdir -p "$dir"
  icon "$dir/tool_rect.png" 20 "$ink" "-draw 'rectangle 14,22 82,74'"
  icon "$dir/tool_ellipse.png" 20 "$ink" "-draw 'ellipse 48,48 36,28 0,360'"
  icon "$dir/tool_line.png" 20 "$ink" "-draw 'line 16,80 80,16'"
  icon "$dir/tool_arrow.png" 20 "$ink" "-draw 'line 16,80 72,24' -fill '$ink' -draw 'polygon 82,14 50,24 72,46'"
  icon "$dir/tool_text.png" 20 "$ink" "-draw 'line 20,18 76,18' -draw 'line 48,18 48,82' -draw 'line 36,82 60,82'"
  icon "$dir/tool_brush.png" 20 "$ink" "-draw 'path \"M 14,78 C 30,40 50,86 82,18\"'"
  icon "$dir/tool_mosaic.png" 20 "$ink" \
    "-draw 'rectangle 14,14 82,82' -fill '$ink' -draw 'rectangle 14,14 37,37' -draw 'rectangle 60,14 82,37' -draw 'rectangle 37,37 60,60' -draw 'rectangle 14,60 37,82' -draw 'rectangle 60,60 82,82'"
  icon "$dir/tool_blur.png" 20 "$ink" "-draw 'path \"M 48,10 C 30,40 20,52 20,62 A 28,28 0 0 0 76,62 C 76,52 66,40 48,10 Z\"'"
  icon "$dir/tool_undo.png" 20 "$ink" "-draw 'path \"M 24,40 L 62,40 A 20,20 0 0 1 62,80 L 34,80\"' -fill '$ink' -draw 'polygon 12,40 32,24 32,56'"
  icon "$dir/tool_redo.png" 20 "$ink" "-draw 'path \"M 72,40 L 34,40 A 20,20 0 0 0 34,80 L 62,80\"' -fill '$ink' -draw 'polygon 84,40 64,24 64,56'"
  icon "$dir/tool_save.png" 20 "$ink" "-draw 'line 48,12 48,62' -draw 'polyline 28,44 48,64 68,44' -draw 'polyline 14,62 14,82 82,82 82,62'"
  icon "$dir/tool_cancel.png" 20 '#E5412C' "-draw 'line 20,20 76,76' -draw 'line 76,20 20,76'"
  # A handle of the selection frame: 9 x 9, white with a blue edge.
  convert -size 9x9 xc:'#2B7BE0' -fill white -draw 'rectangle 2,2 6,6' -strip "$dir/track_handle.png"
  # Round cursors of the filter strokes: 10, 20 and 30 pixels across.
  for pair in small:10 mid:20 big:30; do
    name=${pair%%:*} size=${pair##*:}
    r=$(( size / 2 - 1 ))
    convert -size $((size + 2))x$((size + 2)) xc:none -fill none -stroke white -strokewidth 2 \
      -draw "circle $((size / 2 + 1)),$((size / 2 + 1)) $((size / 2 + 1)),$((size / 2 + 1 - r))" \
      -stroke '#333333' -strokewidth 1 \
      -draw "circle $((size / 2 + 1)),$((size / 2 + 1)) $((size / 2 + 1)),$((size / 2 + 1 - r))" \
      -strip "$dir/blur_cur_$name.png"
  done
done

# The image viewer (themes/*/imageview/): its frame with a soft shadow (13
# pixels around a 171 x 171 dark panel, cut by the skin's corners), and the
# tool bar's white line icons.
for theme in default enus; do
  dir="$themes/$theme/imageview"
  mkdir -p "$dir"
  convert -size 197x197 xc:none -fill 'rgba(0,0,0,0.55)' -draw 'roundrectangle 9,10 187,188 8,8' -blur 0x4 \
    -fill '#23262B' -draw 'roundrectangle 13,13 183,183 4,4' -strip "$dir/win_bg.png"
  white='#F2F4F7'
  icon "$dir/btn_close.png" 20 "$white" "-draw 'line 22,22 74,74' -draw 'line 74,22 22,74'"
  icon "$dir/btn_normal.png" 20 "$white" "-draw 'rectangle 12,20 84,76' -draw 'line 34,38 34,60' -draw 'line 62,38 62,60' -draw 'point 48,42' -draw 'point 48,56'"
  icon "$dir/btn_max.png" 20 "$white" "-draw 'rectangle 16,16 80,80'"
  icon "$dir/btn_restore.png" 20 "$white" "-draw 'rectangle 14,30 66,82' -draw 'polyline 30,30 30,14 82,14 82,66 66,66'"
  icon "$dir/btn_magnify.png" 20 "$white" "-draw 'circle 42,42 42,14' -draw 'line 62,62 84,84' -draw 'line 30,42 54,42' -draw 'line 42,30 42,54'"
  icon "$dir/btn_reduce.png" 20 "$white" "-draw 'circle 42,42 42,14' -draw 'line 62,62 84,84' -draw 'line 30,42 54,42'"
  icon "$dir/btn_rotate.png" 20 "$white" "-draw 'arc 16,16 80,80 -60,210' -fill '$white' -draw 'polygon 66,4 86,22 60,30'"
  icon "$dir/btn_save.png" 20 "$white" "-draw 'line 48,12 48,62' -draw 'polyline 28,44 48,64 68,44' -draw 'polyline 14,62 14,82 82,82 82,62'"
  icon "$dir/btn_prev.png" 28 "$white" "-draw 'polyline 60,16 30,48 60,80'"
  icon "$dir/btn_next.png" 28 "$white" "-draw 'polyline 36,16 66,48 36,80'"
done
