#!/usr/bin/env bash
# Remakes the default head images with ImageMagick: the picture of a user
# without a head image (resources/res/faces/default/default.png) and of a
# team without an icon (resources/themes/{default,enus}/public/header/head_team.png).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)/resources"
mkdir -p "$root/res/faces/default" "$root/themes/default/public/header"

# One person: a head over rounded shoulders, white on a soft blue disc.
person() {  # x-centre y-top scale
  local x=$1 y=$2 s=$3
  awk -v x="$x" -v y="$y" -v s="$s" 'BEGIN {
    printf "-draw \"circle %g,%g %g,%g\" ", x, y + 14*s, x, y + 3*s
    printf "-draw \"ellipse %g,%g %g,%g 180,360\" ", x, y + 48*s, 21*s, 20*s
  }'
}

eval convert -size 80x80 xc:none -fill "'#8FB8E8'" -draw "'circle 40,40 40,1'" \
  -fill white "$(person 40 14 1)" -strip "'$root/res/faces/default/default.png'"

eval convert -size 80x80 xc:none -fill "'#7CC4A8'" -draw "'circle 40,40 40,1'" \
  -fill "'#E8F6F0'" "$(person 25 20 0.7)" "$(person 55 20 0.7)" \
  -fill white "$(person 40 14 0.85)" -strip "'$root/themes/default/public/header/head_team.png'"

# Skins name the team picture relative to their theme: the English theme
# carries the same picture.
mkdir -p "$root/themes/enus/public/header"
cp "$root/themes/default/public/header/head_team.png" "$root/themes/enus/public/header/head_team.png"
