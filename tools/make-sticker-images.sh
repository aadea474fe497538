#!/usr/bin/env bash
# Remakes the sticker catalogs under resources/res/stickers/ with ImageMagick
# ("<catalog>/<catalog>NNN.png", 120 x 120 with transparency) and the tab
# icons of the emoticon and sticker picker in both themes. The number of
# stickers of each catalog is also written in the picker's skins (the data
# id of its tab), so a catalog that grows needs its tab changed too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
res="$root/resources/res/stickers"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Pictures are drawn on a 240 x 240 canvas and scaled down, for smooth edges.
finish() {  # <drawn file> <out file>
  convert "$1" -resize 120x120 -strip "PNG32:$2"
}

# ---- "mochi": a round rice-cake character with eight moods -------------------
mochi_body="-fill '#FFF6E8' -stroke '#C9A27A' -strokewidth 6 -draw 'ellipse 120,140 92,78 0,360'"
mochi_cheeks="-fill '#FFB5B5' -stroke none -draw 'ellipse 66,158 14,9 0,360' -draw 'ellipse 174,158 14,9 0,360'"
mochi() {  # <number> <extra drawing...>
  local n=$1
  shift
  eval "convert -size 240x240 xc:none $mochi_body $mochi_cheeks $* '$tmp/m.png'"
  mkdir -p "$res/mochi"
  finish "$tmp/m.png" "$res/mochi/mochi$(printf '%03d' "$n").png"
}
eyes_dots="-fill '#4A3425' -stroke none -draw 'circle 92,136 92,146' -draw 'circle 148,136 148,146'"
eyes_happy="-fill none -stroke '#4A3425' -strokewidth 7 -draw 'arc 78,124 106,150 200,340' -draw 'arc 134,124 162,150 200,340'"
eyes_closed="-fill none -stroke '#4A3425' -strokewidth 7 -draw 'line 80,140 104,140' -draw 'line 136,140 160,140'"
mouth_smile="-fill none -stroke '#4A3425' -strokewidth 6 -draw 'arc 104,150 136,176 20,160'"
mouth_open="-fill '#D9534F' -stroke '#4A3425' -strokewidth 5 -draw 'ellipse 120,172 14,12 0,360'"
mouth_sad="-fill none -stroke '#4A3425' -strokewidth 6 -draw 'arc 104,166 136,190 200,340'"

mochi 1 "$eyes_happy" "$mouth_smile"
mochi 2 "$eyes_dots" "$mouth_smile" \
  "-fill '#E53935' -stroke none -draw 'circle 182,58 182,76' -draw 'circle 214,58 214,76' -draw 'polygon 166,66 230,66 198,108'"
mochi 3 "$eyes_closed" "$mouth_sad" \
  "-fill '#64B5F6' -stroke none -draw 'ellipse 88,170 7,16 0,360' -draw 'ellipse 152,170 7,16 0,360'"
mochi 4 "-fill none -stroke '#4A3425' -strokewidth 7 -draw 'line 78,118 104,130' -draw 'line 162,118 136,130'" \
  "$eyes_dots" "$mouth_sad" \
  "-fill none -stroke '#E53935' -strokewidth 6 -draw 'line 186,42 200,62' -draw 'line 206,36 212,60' -draw 'line 222,48 216,68'"
mochi 5 "$eyes_closed" "-fill none -stroke '#4A3425' -strokewidth 5 -draw 'line 112,170 128,170'" \
  "-fill '#5C6BC0' -stroke none -font DejaVu-Sans-Bold -pointsize 40 -annotate +168+70 'Z' -pointsize 30 -annotate +200+40 'z'"
mochi 6 "$eyes_happy" "$mouth_open" \
  "-fill '#FFF6E8' -stroke '#C9A27A' -strokewidth 6 -draw 'ellipse 208,96 20,26 0,360'" \
  "-fill none -stroke '#C9A27A' -strokewidth 5 -draw 'arc 176,56 236,116 250,300' -draw 'arc 168,46 244,124 245,305'"
mochi 7 "-fill white -stroke '#4A3425' -strokewidth 5 -draw 'circle 92,134 92,150' -draw 'circle 148,134 148,150'" \
  "-fill '#4A3425' -stroke none -draw 'circle 92,136 92,142' -draw 'circle 148,136 148,142'" \
  "-fill '#4A3425' -stroke none -draw 'ellipse 120,176 10,13 0,360'" \
  "-fill '#F5A623' -stroke none -font DejaVu-Sans-Bold -pointsize 56 -annotate +184+86 '!'"
mochi 8 "$eyes_happy" "$mouth_smile" \
  "-fill '#F5C16C' -stroke '#C98F2E' -strokewidth 5 -draw 'roundrectangle 170,70 214,116 10,10' -draw 'roundrectangle 180,30 200,80 8,8'"

# ---- "kumo": a little cloud with the weather it brings -----------------------
kumo() {  # <number> <extra drawing...>
  local n=$1
  shift
  eval "convert -size 240x240 xc:none \
    -fill '#E3F2FD' -stroke '#7FA7D8' -strokewidth 6 \
    -draw 'circle 78,118 78,160' -draw 'circle 124,96 124,150' -draw 'circle 170,120 170,160' \
    -draw 'roundrectangle 40,116 204,168 30,30' \
    -fill '#E3F2FD' -stroke none -draw 'rectangle 50,118 196,160' -draw 'circle 124,100 124,146' \
    -fill '#37474F' -draw 'circle 104,128 104,136' -draw 'circle 144,128 144,136' \
    -fill none -stroke '#37474F' -strokewidth 5 -draw 'arc 112,134 136,152 20,160' \
    $* '$tmp/k.png'"
  mkdir -p "$res/kumo"
  finish "$tmp/k.png" "$res/kumo/kumo$(printf '%03d' "$n").png"
}
kumo 1 "-fill '#FFCA28' -stroke '#F9A825' -strokewidth 4 -draw 'circle 190,56 190,86'"
kumo 2 "-fill '#42A5F5' -stroke none -draw 'ellipse 80,196 6,12 0,360' -draw 'ellipse 120,210 6,12 0,360' -draw 'ellipse 160,196 6,12 0,360'"
kumo 3 "-fill none -strokewidth 7 -stroke '#E53935' -draw 'arc 150,30 234,114 180,360' -stroke '#FBC02D' -draw 'arc 160,40 224,104 180,360' -stroke '#43A047' -draw 'arc 170,50 214,94 180,360'"
kumo 4 "-fill '#FFD54F' -stroke '#F9A825' -strokewidth 3 -draw 'polygon 126,168 104,206 122,206 110,236 146,194 128,194 142,168'"
kumo 5 "-fill none -stroke '#90CAF9' -strokewidth 5 -draw 'line 70,190 90,210' -draw 'line 90,190 70,210' -draw 'line 150,190 170,210' -draw 'line 170,190 150,210' -draw 'line 110,206 130,226' -draw 'line 130,206 110,226'"
kumo 6 "-fill '#FFD54F' -stroke '#F9A825' -strokewidth 3 -draw 'polygon 192,28 200,50 224,50 205,64 212,88 192,74 172,88 179,64 160,50 184,50'"
kumo 7 "-fill '#EC407A' -stroke none -draw 'circle 178,54 178,70' -draw 'circle 206,54 206,70' -draw 'polygon 164,60 220,60 192,98'"
kumo 8 "-fill '#5C6BC0' -stroke none -font DejaVu-Sans-Bold -pointsize 64 -annotate +176+92 '?'"

# ---- tab icons of the picker: a face, then each catalog's first sticker --------
for theme in default enus; do
  out="$root/resources/themes/$theme/emoji"
  mkdir -p "$out"
  convert -size 96x96 xc:none -fill '#FFCA28' -stroke '#E0A800' -strokewidth 5 -draw 'circle 48,48 48,88' \
    -fill '#5D4037' -stroke none -draw 'circle 34,40 34,47' -draw 'circle 62,40 62,47' \
    -fill none -stroke '#5D4037' -strokewidth 6 -draw 'arc 28,44 68,72 20,160' \
    -resize 28x28 -strip "PNG32:$out/tab_emoji.png"
  for catalog in mochi kumo; do
    convert "$res/$catalog/${catalog}001.png" -resize 28x28 -strip "PNG32:$out/tab_$catalog.png"
  done
done
du -sh "$res"
