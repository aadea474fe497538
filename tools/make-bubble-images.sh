#!/usr/bin/env bash
# Remakes the pictures of the chat's message bubbles with ImageMagick, into
# resources/themes/{default,enus}/session/: the text bubbles of both sides
# (nine-patch, with their tail), the status marks, the picture frame, the
# burn-after-reading placeholders and the video cover's play sign. Shapes
# are drawn at 4x and scaled down so that their edges are smooth.
set -euo pipefail
# shellcheck source=tools/image-helpers.sh
source "$(dirname "$0")/image-helpers.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/resources/themes/default/session"
mkdir -p "$out"

# ---- text bubbles: 44 x 40, tail at the side, corner '16,26,10,10' ----------
# bubble <file> <fill> <edge> <mirror>: a round body with a small tail at
# the top left (the right side's is mirrored).
bubble() {
  local file=$1 fill=$2 edge=$3 flop=$4
  convert -size 176x160 xc:none \
    -fill "$edge" -stroke none \
    -draw 'roundrectangle 24,0 175,159 32,32' -draw 'polygon 28,44 2,70 28,92' \
    -fill "$fill" \
    -draw 'roundrectangle 28,4 171,155 28,28' -draw 'polygon 32,50 10,70 32,86' \
    -draw 'rectangle 28,50 36,86' \
    $flop -resize 44x40 "$file"
}
bubble "$out/bubble_left.png" '#FFFFFF' '#DDE1E7' ''
bubble "$out/bubble_right.png" '#CFE3FF' '#B3CFF5' '-flop'

# ---- status marks ------------------------------------------------------------
# disc <file> <fill>: an 18 x 18 disc with a white "!".
disc() {
  convert -size 72x72 xc:none -fill "$2" -stroke none -draw 'circle 36,36 36,2' \
    -fill white -draw 'roundrectangle 31,14 41,46 5,5' -draw 'circle 36,56 36,61' \
    -resize 18x18 "$1"
}
disc /tmp/bubble_red_n.png '#F04C3E'
disc /tmp/bubble_red_h.png '#FF6B5E'
disc /tmp/bubble_red_p.png '#D23A2D'
# The resend button: normal, hot and pushed side by side.
convert /tmp/bubble_red_n.png /tmp/bubble_red_h.png /tmp/bubble_red_p.png +append "$out/status_resend.png"
cp /tmp/bubble_red_n.png "$out/status_failed.png"
# Download again: a round arrow, blue, three states.
reload() {
  convert -size 72x72 xc:none -fill none -stroke "$2" -strokewidth 7 \
    -draw 'arc 12,12 60,60 -30,250' -fill "$2" -stroke none -draw 'polygon 46,4 66,22 42,30' \
    -resize 18x18 "$1"
}
reload /tmp/bubble_reload_n.png '#2B7BE0'
reload /tmp/bubble_reload_h.png '#4A90EA'
reload /tmp/bubble_reload_p.png '#1F65BE'
convert /tmp/bubble_reload_n.png /tmp/bubble_reload_h.png /tmp/bubble_reload_p.png +append "$out/status_reload.png"
rm -f /tmp/bubble_red_?.png /tmp/bubble_reload_?.png
# Sending and loading: a turning ring of eight dots, 16 x 16, 80 ms a step.
# A GIF pixel is either opaque or clear, so the dots fade by their grey, not
# by their alpha. Each frame is disposed to the background, which must be
# the clear colour: a decoder that paints the background colour (Windows
# Imaging Component does) would otherwise turn the ring into a grey square.
spinner() {
  local out_file=$1 frames=() step dot shade grey x y draw
  for step in 0 1 2 3 4 5 6 7; do
    draw=""
    for dot in 0 1 2 3 4 5 6 7; do
      shade=$(( (dot - step + 8) % 8 ))
      grey=$(awk -v s="$shade" 'BEGIN { printf "%d", 222 - s * 14 }')
      x=$(awk -v d="$dot" 'BEGIN { printf "%.1f", 32 + 22 * cos(d * 3.14159265 / 4) }')
      y=$(awk -v d="$dot" 'BEGIN { printf "%.1f", 32 + 22 * sin(d * 3.14159265 / 4) }')
      draw="$draw -fill 'rgb($((grey - 16)),$((grey - 8)),$grey)' -draw 'circle $x,$y $x,$(awk -v y="$y" 'BEGIN { printf "%.1f", y + 6.5 }')'"
    done
    eval "convert -size 64x64 xc:none -stroke none $draw -resize 16x16 -channel A -threshold 50% +channel /tmp/bubble_spin_$step.png"
    frames+=("/tmp/bubble_spin_$step.png")
  done
  convert -background none -dispose background -delay 8 -loop 0 "${frames[@]}" +map "$out_file"
  rm -f "${frames[@]}"
  # The logical screen's background colour index: the clear one.
  python3 - "$out_file" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
at = 13 + (3 * (2 << (data[10] & 7)) if data[10] & 0x80 else 0)
while data[at] == 0x21 and data[at + 1] != 0xF9:
    at += 2
    while data[at]:
        at += data[at] + 1
    at += 1
assert data[at] == 0x21 and data[at + 1] == 0xF9 and data[at + 3] & 1, 'no transparent colour'
data[11] = data[at + 6]
open(path, 'wb').write(bytes(data))
PY
}
spinner "$out/status_sending.gif"

# ---- pictures ------------------------------------------------------------------
# A thin round frame drawn over pictures (fore image, corner '8,8,8,8').
convert -size 96x96 xc:none -fill none -stroke 'rgba(0,0,0,0.14)' -strokewidth 4 \
  -draw 'roundrectangle 2,2 93,93 22,22' -resize 24x24 "$out/image_frame.png"

# Burn-after-reading placeholders, 120 x 90: a flame on a dark card.
snap() {
  convert -size 480x360 xc:none -fill "$2" -stroke none -draw 'roundrectangle 0,0 479,359 36,36' \
    -fill 'rgba(255,255,255,0.92)' \
    -draw 'path "M 240,70 C 300,140 330,180 320,230 C 310,280 270,300 240,300 C 200,300 160,275 160,225 C 160,185 190,170 205,130 C 225,160 230,175 240,190 C 250,160 250,110 240,70 Z"' \
    -fill "$2" -draw 'path "M 240,215 C 262,240 270,255 262,272 C 256,284 246,288 240,288 C 228,288 214,280 214,262 C 214,248 226,238 240,215 Z"' \
    -resize 120x90 "$1"
}
snap "$out/snapchat_send.png" '#3F6FB6'
snap "$out/snapchat_receive.png" '#5E6B80'

# Video cover: a dark disc with a white triangle, 44 x 44.
convert -size 176x176 xc:none -fill 'rgba(0,0,0,0.45)' -stroke white -strokewidth 8 \
  -draw 'circle 88,88 88,8' -fill white -stroke none -draw 'polygon 70,52 70,124 128,88' \
  -resize 44x44 "$out/video_play.png"

# ---- the English theme has the same pictures -----------------------------------
en="$root/resources/themes/enus/session"
mkdir -p "$en"
for f in bubble_left.png bubble_right.png status_resend.png status_failed.png status_reload.png \
         status_sending.gif image_frame.png snapchat_send.png snapchat_receive.png video_play.png; do
  cp "$out/$f" "$en/$f"
done
