#!/usr/bin/env bash
# Remakes the pictures of the team windows with ImageMagick, in both themes:
# the owner's and the managers' marks on member tiles
# (themes/<theme>/public/icon/team_creator.png, team_manager.png), the mark
# of a member who may not speak (public/icon/mute.png), the
# invite tile's button and a tile's remove button (themes/<theme>/team_info/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)/resources"

# A round 18 x 18 badge with a white glyph, drawn at 4x and scaled down.
badge() {  # <file> <colour> <draw primitive>...
  local out="$1" colour="$2"; shift 2
  local args=(-size 72x72 xc:none -fill "$colour" -stroke white -strokewidth 4 -draw 'circle 36,36 36,3'
              -fill white -stroke none)
  local primitive
  for primitive in "$@"; do args+=(-draw "$primitive"); done
  convert "${args[@]}" -resize 18x18 -depth 8 -strip "PNG32:$out"
}

for theme in default enus; do
  icons="$root/themes/$theme/public/icon"
  team="$root/themes/$theme/team_info"
  mkdir -p "$icons" "$team"
  # The owner: a crown on amber.
  badge "$icons/team_creator.png" '#F5A623' 'polygon 18,48 16,24 28,34 36,18 44,34 56,24 54,48'
  # A manager: a star on blue.
  badge "$icons/team_manager.png" '#2B7BE0' \
    'polygon 36,14 42,30 59,30 45,40 50,57 36,47 22,57 27,40 13,30 30,30'
  # A muted member: a struck-through microphone on red.
  badge "$icons/mute.png" '#E5412C' 'roundrectangle 29,14 43,42 7,7' 'rectangle 34,46 38,56' \
    'rectangle 27,55 45,58' 'polygon 18,20 22,16 54,52 50,56'
  # The invite tile: a plus in a dashed rounded square, normal and hot side by side.
  tile=()
  for colour in '#A8B1BD' '#2B7BE0'; do
    tile+=('(' -size 192x192 xc:none -fill none -stroke "$colour" -strokewidth 6
           -draw 'stroke-dasharray 14 10 roundrectangle 8,8 184,184 24,24' -strokewidth 10
           -draw 'line 96,56 96,136' -draw 'line 56,96 136,96' -resize 48x48 ')')
  done
  convert "${tile[@]}" +append -depth 8 -strip "PNG32:$team/invite.png"
  # A tile's remove button: a white bar on red, normal and hot side by side.
  remove=()
  for colour in '#E5412C' '#F05A46'; do
    remove+=('(' -size 72x72 xc:none -fill "$colour" -stroke none -draw 'circle 36,36 36,2'
             -fill white -draw 'roundrectangle 18,32 54,40 3,3' -resize 18x18 ')')
  done
  convert "${remove[@]}" +append -depth 8 -strip "PNG32:$team/btn_delete.png"
done
