#!/usr/bin/env bash
# Remakes the pictures of the classroom's document list with ImageMagick, in
# both themes (app/skins/themes/{default,enus}/chatroom/): the title-bar
# icon and the thumbnail shown until a document's first page is on disk.
# Drawn at 4x and scaled down, so their edges are smooth.
set -euo pipefail
# shellcheck source=tools/image-helpers.sh
source "$(dirname "$0")/image-helpers.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/app/skins/themes/default/chatroom"
mkdir -p "$out"

# A white page with a folded corner and three lines, for the dark title bar.
icon "$out/doc_header.png" 20 '#FFFFFF' "-draw 'polygon 26,14 58,14 72,28 72,82 26,82' -draw 'line 36,44 62,44' \
  -draw 'line 36,58 62,58' -draw 'line 36,70 54,70'"

# The placeholder thumbnail: a light page on a grey ground.
convert -size 320x240 xc:'#E9ECF1' -fill '#FFFFFF' -stroke '#C5CAD2' -strokewidth 4 \
  -draw 'polygon 112,40 184,40 216,72 216,200 112,200' -fill none \
  -draw 'polyline 184,40 184,72 216,72' -stroke '#C9D1DE' -strokewidth 8 \
  -draw 'line 132,108 196,108' -draw 'line 132,132 196,132' -draw 'line 132,156 176,156' \
  -resize 80x60 "$out/doc_thumb.png"

# The English theme uses the same pictures.
mkdir -p "$root/app/skins/themes/enus/chatroom"
cp "$out/doc_header.png" "$out/doc_thumb.png" "$root/app/skins/themes/enus/chatroom/"
