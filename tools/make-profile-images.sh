#!/usr/bin/env bash
# Remakes the pictures of the profile window and the head image editor with
# ImageMagick, in both themes: the on/off switches, the gender marks, and the
# loading animation that the editor shows while it reads a picture
# (public/animation/ani_loading_ex.gif).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)/resources/themes"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Switches: a 40 x 22 pill with a white knob, grey when off, blue when on.
switch() {  # colour knob-centre-x file
  convert -size 160x88 xc:none -fill "$1" -draw "roundrectangle 4,8 156,80 36,36" \
    -fill white -draw "circle $2,44 $2,12" -resize 40x22 -strip "$3"
}
switch '#C9CED6' 40 "$tmp/switch_off.png"
switch '#2B7BE0' 120 "$tmp/switch_on.png"

# Gender marks on a round badge: blue for male, pink for female.
convert -size 64x64 xc:none -fill '#4A90E2' -draw 'circle 32,32 32,1' \
  -stroke white -strokewidth 6 -fill none -draw 'circle 27,37 27,23' \
  -draw 'line 37,27 48,16' -draw 'line 38,16 48,16' -draw 'line 48,16 48,26' \
  -resize 16x16 -strip "$tmp/sex_male.png"
convert -size 64x64 xc:none -fill '#F06292' -draw 'circle 32,32 32,1' \
  -stroke white -strokewidth 6 -fill none -draw 'circle 32,26 32,13' \
  -draw 'line 32,39 32,54' -draw 'line 24,47 40,47' \
  -resize 16x16 -strip "$tmp/sex_female.png"

# Loading: twelve spokes, one bright spoke going round, on transparency.
frames=()
for i in $(seq 0 11); do
  args=()
  for j in $(seq 0 11); do
    read -r x1 y1 x2 y2 < <(awk -v j=$j 'BEGIN { a = j * 3.14159265 / 6;
      printf "%.1f %.1f %.1f %.1f\n", 64 + 26 * cos(a), 64 + 26 * sin(a), 64 + 52 * cos(a), 64 + 52 * sin(a) }')
    age=$(( (i - j + 12) % 12 ))
    alpha=$(awk -v a=$age 'BEGIN { printf "%.2f", a < 6 ? 1 - a * 0.14 : 0.2 }')
    args+=(-stroke "rgba(43,123,224,$alpha)" -draw "line $x1,$y1 $x2,$y2")
  done
  convert -size 128x128 xc:none -strokewidth 12 -fill none "${args[@]}" -resize 32x32 "$tmp/f$(printf %02d $i).png"
  frames+=("$tmp/f$(printf %02d $i).png")
done
convert -delay 8 -loop 0 -dispose previous "${frames[@]}" "$tmp/ani_loading_ex.gif"

for theme in default enus; do
  mkdir -p "$root/$theme/profile_form" "$root/$theme/public/animation"
  cp "$tmp"/switch_*.png "$tmp"/sex_*.png "$root/$theme/profile_form/"
  cp "$tmp/ani_loading_ex.gif" "$root/$theme/public/animation/"
done
