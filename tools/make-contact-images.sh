#!/usr/bin/env bash
# Remakes the images of the contact and profile windows with ImageMagick, in
# both themes: the round head masks (white outside a transparent disc, laid
# over square head images), the search icon and the clear button.
set -euo pipefail
source "$(dirname "$0")/image-helpers.sh"
root="$(cd "$(dirname "$0")/.." && pwd)/resources/themes"

# mask <file> <size> <background>: the background colour outside a round,
# antialiased hole.
mask() {
  local file=$1 size=$2 background=$3 big=$(( $2 * 4 ))
  convert -size ${big}x${big} "xc:$background" \
    \( -size ${big}x${big} xc:white -fill black -draw "circle $((big/2)),$((big/2)) $((big/2)),1" \) \
    -alpha off -compose CopyOpacity -composite -resize ${size}x${size} -strip "$file"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for theme in default enus; do
  public="$root/$theme/public/headmask"
  contact="$root/$theme/contact_select"
  mkdir -p "$public" "$contact"
  mask "$public/checkbox_headimage_mask_40x40.png" 40 white
  mask "$public/btn_headimage_mask_52x52_small_normal.png" 52 white
  mask "$public/icon_headimage_mask_168x168.png" 168 white

  icon "$contact/icon_search.png" 16 '#9AA3AE' "-draw 'circle 40,40 40,12' -draw 'line 60,60 86,86'"
  # The clear button: normal and hot states side by side.
  convert -size 64x64 xc:none -fill '#C5CAD2' -draw 'circle 32,32 32,2' \
    -stroke white -strokewidth 6 -draw 'line 21,21 43,43' -draw 'line 43,21 21,43' -resize 16x16 $tmp/clear_n.png
  convert -size 64x64 xc:none -fill '#9AA3AE' -draw 'circle 32,32 32,2' \
    -stroke white -strokewidth 6 -draw 'line 21,21 43,43' -draw 'line 43,21 21,43' -resize 16x16 $tmp/clear_h.png
  convert $tmp/clear_n.png $tmp/clear_h.png +append -strip "$contact/btn_clear.png"
done
