#!/usr/bin/env bash
# Remakes the whiteboard's pictures with ImageMagick: the teacher's pointer
# sign shown on the board (resources/res/icons/sign.png) and the buttons of
# the board replay window (resources/themes/<theme>/rts/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)/resources"
mkdir -p "$root/res/icons"

# The pointer sign: a red dot with a white ring and a soft dark edge, 24 x 24.
convert -size 24x24 xc:none \
  -fill '#33000000' -stroke none -draw 'circle 12,12 12,1' \
  -fill white -draw 'circle 12,12 12,2.5' \
  -fill '#E53935' -draw 'circle 12,12 12,5' \
  -fill '#FFCDD2' -draw 'circle 10,10 10,8.5' \
  -depth 8 -strip "PNG32:$root/res/icons/sign.png"

# Replay buttons: 20 x 20 glyphs in three states side by side (normal, hot,
# pushed), each on a round background.
glyph() {  # <file> <draw primitive>...
  local out="$1"; shift
  local args=() state primitive
  for state in '#4A90E2' '#3A7BD5' '#2C5FA8'; do
    args+=('(' -size 20x20 xc:none -fill "$state" -stroke none -draw 'roundrectangle 0,0 19,19 4,4' -fill white)
    for primitive in "$@"; do args+=(-draw "$primitive"); done
    args+=(')')
  done
  convert "${args[@]}" +append -depth 8 -strip "PNG32:$out"
}
for theme in default enus; do
  dir="$root/themes/$theme/rts"
  mkdir -p "$dir"
  glyph "$dir/btn_start.png" 'polygon 7,5 15,10 7,15'
  glyph "$dir/btn_pause.png" 'rectangle 6,5 8,15' 'rectangle 12,5 14,15'
  glyph "$dir/btn_stop.png"  'rectangle 6,6 14,14'
  glyph "$dir/btn_end.png"   'polygon 5,5 11,10 5,15' 'polygon 10,5 16,10 10,15'
  glyph "$dir/btn_load.png"  'polygon 4,7 8,7 9,9 16,9 16,15 4,15'
  convert -size 10x10 xc:none -fill '#8A93A0' -stroke none -draw 'polygon 1,3 9,3 5,8' -depth 8 -strip "PNG32:$dir/combo_arrow.png"
done
