#!/usr/bin/env bash
# Remakes the pictures of the voice, file and location bubbles with
# ImageMagick: the speaker and its playing animation of both sides and the
# location card into resources/themes/{default,enus}/session/. (The file-type
# icons res/icons/file_*.png come from make-chat-images.sh, the
# finger-guessing pictures from make-classroom-images.sh, the stickers from
# make-sticker-images.sh.) Shapes are drawn at 4x and scaled down.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/resources/themes/default/session"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# ---- voice: a speaker with up to three sound arcs, 20 x 20 -------------------
# speaker <file> <colour> <arcs 0..3>
speaker() {
  local file=$1 colour=$2 arcs=$3 draw=""
  draw="-fill '$colour' -stroke none -draw 'polygon 4,30 16,30 30,16 30,64 16,50 4,50'"
  local radius
  for n in 1 2 3; do
    [ "$n" -le "$arcs" ] || break
    radius=$((2 + n * 12))
    draw="$draw -fill none -stroke '$colour' -strokewidth 6 -draw 'arc $((30 - radius)),$((40 - radius)) $((30 + radius)),$((40 + radius)) -48,48'"
  done
  eval "convert -size 80x80 xc:none $draw -resize 20x20 '$file'"
}
for side in left right; do
  colour='#4A5568'
  [ "$side" = right ] && colour='#2B6CB0'
  flop=''
  [ "$side" = right ] && flop='-flop'
  speaker "$tmp/still.png" "$colour" 3
  convert "$tmp/still.png" $flop "$out/audio_$side.png"
  frames=()
  for arcs in 1 2 3; do
    speaker "$tmp/frame$arcs.png" "$colour" "$arcs"
    convert "$tmp/frame$arcs.png" $flop "$tmp/side$arcs.png"
    frames+=("$tmp/side$arcs.png")
  done
  convert -dispose background -delay 30 -loop 0 "${frames[@]}" "$out/audio_play_$side.gif"
done

# ---- location: a small street map with a red pin, 220 x 96 --------------------
convert -size 880x384 xc:'#EAF1E6' \
  -fill '#D5E8CF' -stroke none -draw 'roundrectangle 60,40 300,170 20,20' -draw 'roundrectangle 560,230 820,360 20,20' \
  -fill '#BFD9F2' -draw 'path "M 0,300 C 180,250 320,380 520,320 L 520,384 L 0,384 Z"' \
  -fill none -stroke white -strokewidth 22 -draw 'line 0,200 880,150' -draw 'line 420,0 470,384' \
  -stroke '#F6E3A8' -strokewidth 30 -draw 'line 0,90 880,260' \
  -resize 220x96 "$out/location_map.png"
convert -size 96x128 xc:none -fill '#E5412C' -stroke none \
  -draw 'path "M 48,124 C 30,92 8,72 8,44 C 8,20 26,4 48,4 C 70,4 88,20 88,44 C 88,72 66,92 48,124 Z"' \
  -fill white -draw 'circle 48,44 48,26' -resize 24x32 "$out/location_pin.png"

cp "$out"/audio_left.png "$out"/audio_right.png "$out"/audio_play_left.gif "$out"/audio_play_right.gif \
  "$out"/location_map.png "$out"/location_pin.png "$root/resources/themes/enus/session/"
