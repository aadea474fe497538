#!/usr/bin/env bash
# Remakes the chat's pictures under resources/res/ with ImageMagick: the
# emoticon faces and their table "emoji.xml", the file-type icons and the
# loading animation of pictures still being fetched.
set -euo pipefail
res="$(cd "$(dirname "$0")/.." && pwd)/resources/res"
mkdir -p "$res/emoji" "$res/icons"

# ---- emoticons: 48 x 48 faces drawn from parts -------------------------------
eyes_draw() {
  case $1 in
    dots)   echo "-fill #3B2A14 -stroke none -draw 'circle 17,19 17,22.5' -draw 'circle 31,19 31,22.5'" ;;
    happy)  echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'arc 12,16 22,26 180,360' -draw 'arc 26,16 36,26 180,360'" ;;
    wink)   echo "-fill #3B2A14 -stroke none -draw 'circle 17,19 17,22.5' -fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'arc 26,16 36,26 180,360'" ;;
    wide)   echo "-fill white -stroke #3B2A14 -strokewidth 1.5 -draw 'circle 17,19 17,24.5' -draw 'circle 31,19 31,24.5' -fill #3B2A14 -stroke none -draw 'circle 17,19 17,21' -draw 'circle 31,19 31,21'" ;;
    closed) echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'line 13,20 21,20' -draw 'line 27,20 35,20'" ;;
    sad)    echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'line 13,17 21,20' -draw 'line 27,20 35,17'" ;;
    angry)  echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'line 12,15 21,19' -draw 'line 27,19 36,15' -fill #3B2A14 -stroke none -draw 'circle 17,22 17,24.5' -draw 'circle 31,22 31,24.5'" ;;
    cross)  echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'line 13,15 21,23' -draw 'line 21,15 13,23' -draw 'line 27,15 35,23' -draw 'line 35,15 27,23'" ;;
    heart)  echo "-fill #E53935 -stroke none -draw 'circle 15,17 15,19.5' -draw 'circle 19,17 19,19.5' -draw 'polygon 12.6,18 21.4,18 17,24' -draw 'circle 29,17 29,19.5' -draw 'circle 33,17 33,19.5' -draw 'polygon 26.6,18 35.4,18 31,24'" ;;
    shades) echo "-fill #222222 -stroke none -draw 'roundrectangle 10,15 22,24 3,3' -draw 'roundrectangle 26,15 38,24 3,3' -stroke #222222 -strokewidth 2 -draw 'line 22,18 26,18'" ;;
    spiral) echo "-fill none -stroke #3B2A14 -strokewidth 1.5 -draw 'circle 17,19 17,24' -draw 'circle 17,19 17,21' -draw 'circle 31,19 31,24' -draw 'circle 31,19 31,21'" ;;
    side)   echo "-fill white -stroke #3B2A14 -strokewidth 1.2 -draw 'ellipse 17,19 5,3.5 0,360' -draw 'ellipse 31,19 5,3.5 0,360' -fill #3B2A14 -stroke none -draw 'circle 20,19 20,21' -draw 'circle 34,19 34,21'" ;;
    up)     echo "-fill white -stroke #3B2A14 -strokewidth 1.2 -draw 'circle 17,19 17,24' -draw 'circle 31,19 31,24' -fill #3B2A14 -stroke none -draw 'circle 17,16.5 17,18.5' -draw 'circle 31,16.5 31,18.5'" ;;
  esac
}
mouth_draw() {
  case $1 in
    smile)  echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'arc 15,24 33,36 20,160'" ;;
    grin)   echo "-fill #7A2E1A -stroke #3B2A14 -strokewidth 1.5 -draw 'path \"M 13,28 Q 24,44 35,28 Z\"' -fill white -stroke none -draw 'polygon 16,29 32,29 30,32 18,32'" ;;
    frown)  echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'arc 16,31 32,41 200,340'" ;;
    flat)   echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'line 17,33 31,33'" ;;
    o)      echo "-fill #7A2E1A -stroke #3B2A14 -strokewidth 1.5 -draw 'ellipse 24,33 4,5 0,360'" ;;
    small)  echo "-fill #7A2E1A -stroke none -draw 'circle 24,33 24,35'" ;;
    tongue) echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'arc 15,24 33,36 20,160' -fill #F06292 -stroke #3B2A14 -strokewidth 1 -draw 'roundrectangle 21,33 29,40 4,4'" ;;
    kiss)   echo "-fill none -stroke #3B2A14 -strokewidth 2 -draw 'arc 21,28 27,33 270,90' -draw 'arc 21,32 27,37 270,90'" ;;
    smirk)  echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'arc 20,24 36,36 20,120'" ;;
    wavy)   echo "-fill none -stroke #3B2A14 -strokewidth 2.2 -draw 'path \"M 14,34 Q 17,30 20,34 T 26,34 T 32,34 T 35,33\"'" ;;
    zip)    echo "-fill none -stroke #3B2A14 -strokewidth 2.2 -draw 'line 15,33 33,33' -strokewidth 1.2 -draw 'line 18,30.5 18,35.5' -draw 'line 22,30.5 22,35.5' -draw 'line 26,30.5 26,35.5' -draw 'line 30,30.5 30,35.5'" ;;
    teeth)  echo "-fill white -stroke #3B2A14 -strokewidth 1.5 -draw 'roundrectangle 15,29 33,37 3,3' -draw 'line 15,33 33,33'" ;;
    pout)   echo "-fill none -stroke #3B2A14 -strokewidth 2.5 -draw 'arc 17,30 31,38 200,340' -draw 'line 31,34 33,33'" ;;
    none)   echo "" ;;
  esac
}
extra_draw() {
  case $1 in
    blush) echo "-fill #FF8A8066 -stroke none -draw 'ellipse 11,28 4,2.5 0,360' -draw 'ellipse 37,28 4,2.5 0,360'" ;;
    tear)  echo "-fill #4FC3F7 -stroke none -draw 'circle 14,29 14,31.5' -draw 'polygon 11.8,28 16.2,28 14,23'" ;;
    tears) echo "-fill #4FC3F7 -stroke none -draw 'roundrectangle 12,22 16,42 2,2' -draw 'roundrectangle 32,22 36,42 2,2'" ;;
    sweat) echo "-fill #4FC3F7 -stroke none -draw 'circle 38,14 38,17' -draw 'polygon 35.4,13 40.6,13 38,7'" ;;
    zzz)   echo "-fill #1E88E5 -stroke none -font DejaVu-Sans-Bold -pointsize 13 -draw 'text 33,13 \"z\"' -pointsize 9 -draw 'text 41,6 \"z\"'" ;;
    mark)  echo "-fill none -stroke #D32F2F -strokewidth 2 -draw 'line 35,6 35,11' -draw 'line 40,6 40,11' -draw 'line 33,8.5 42,8.5'" ;;
    qmark) echo "-fill #1E88E5 -stroke none -font DejaVu-Sans-Bold -pointsize 16 -draw 'text 36,15 \"?\"'" ;;
    bang)  echo "-fill #D32F2F -stroke none -font DejaVu-Sans-Bold -pointsize 16 -draw 'text 38,15 \"!\"'" ;;
    hand)  echo "-fill #FFCC80 -stroke #C8920F -strokewidth 1.5 -draw 'roundrectangle 30,30 44,46 4,4'" ;;
    finger) echo "-fill #FFCC80 -stroke #C8920F -strokewidth 1.2 -draw 'roundrectangle 22,26 26,42 2,2'" ;;
    band)  echo "-fill #D32F2F -stroke none -draw 'rectangle 5,8 43,12'" ;;
    drop)  echo "-fill #7CB342 -stroke none -draw 'ellipse 24,41 5,4 0,360'" ;;
    flake) echo "-fill none -stroke #4FC3F7 -strokewidth 1.5 -draw 'line 40,3 40,13' -draw 'line 35,8 45,8' -draw 'line 36.5,4.5 43.5,11.5' -draw 'line 43.5,4.5 36.5,11.5'" ;;
    wave)  echo "-fill #FFCC80 -stroke #C8920F -strokewidth 1.5 -draw 'roundrectangle 34,22 46,36 4,4' -fill none -draw 'arc 38,12 48,22 300,60'" ;;
    none)  echo "" ;;
  esac
}
face() {  # file colour eyes mouth extra
  local file=$1 colour=$2 edge=$3
  # The parts are shell words; their colours' "#" must not start a comment.
  local parts
  parts="$(eyes_draw "$4") $(mouth_draw "$5") $(extra_draw "$6")"
  eval convert -size 48x48 xc:none \
    -fill "'$colour'" -stroke "'$edge'" -strokewidth 2 -draw "'circle 24,24 24,3'" \
    "${parts//#/\\#}" \
    -strip "'$res/emoji/$file'"
}

Y='#FFD43B'; YE='#C8920F'
# tag|file|colour|edge|eyes|mouth|extra : the first group, offered in the picker
faces=(
  "[微笑]|emoji_00.png|$Y|$YE|dots|smile|none"
  "[大笑]|emoji_01.png|$Y|$YE|happy|grin|none"
  "[开心]|emoji_02.png|$Y|$YE|happy|smile|blush"
  "[偷笑]|emoji_03.png|$Y|$YE|happy|smirk|hand"
  "[可爱]|emoji_04.png|$Y|$YE|wide|small|blush"
  "[害羞]|emoji_05.png|$Y|$YE|closed|small|blush"
  "[眨眼]|emoji_06.png|$Y|$YE|wink|smile|none"
  "[色]|emoji_07.png|$Y|$YE|heart|grin|none"
  "[亲亲]|emoji_08.png|$Y|$YE|closed|kiss|blush"
  "[得意]|emoji_09.png|$Y|$YE|side|smirk|none"
  "[酷]|emoji_10.png|$Y|$YE|shades|smile|none"
  "[惊讶]|emoji_11.png|$Y|$YE|wide|o|none"
  "[吃惊]|emoji_12.png|$Y|$YE|wide|o|bang"
  "[疑问]|emoji_13.png|$Y|$YE|dots|flat|qmark"
  "[晕]|emoji_14.png|$Y|$YE|spiral|wavy|none"
  "[睡]|emoji_15.png|$Y|$YE|closed|small|zzz"
  "[困]|emoji_16.png|$Y|$YE|closed|o|none"
  "[流汗]|emoji_17.png|$Y|$YE|dots|flat|sweat"
  "[尴尬]|emoji_18.png|$Y|$YE|side|teeth|sweat"
  "[难过]|emoji_19.png|$Y|$YE|sad|frown|none"
  "[大哭]|emoji_20.png|$Y|$YE|closed|o|tears"
  "[流泪]|emoji_21.png|$Y|$YE|sad|frown|tear"
  "[委屈]|emoji_22.png|$Y|$YE|sad|pout|tear"
  "[生气]|emoji_23.png|#FF8A65|#D84315|angry|frown|none"
  "[发怒]|emoji_24.png|#EF5350|#B71C1C|angry|teeth|mark"
  "[冷]|emoji_25.png|#90CAF9|#1E88E5|dots|wavy|flake"
  "[生病]|emoji_26.png|#C5E1A5|#689F38|closed|wavy|none"
  "[呕吐]|emoji_27.png|#AED581|#558B2F|cross|o|drop"
  "[闭嘴]|emoji_28.png|$Y|$YE|dots|zip|none"
  "[嘘]|emoji_29.png|$Y|$YE|side|small|finger"
  "[调皮]|emoji_30.png|$Y|$YE|wink|tongue|none"
  "[鬼脸]|emoji_31.png|$Y|$YE|cross|tongue|none"
  "[无语]|emoji_32.png|$Y|$YE|up|flat|none"
  "[撇嘴]|emoji_33.png|$Y|$YE|dots|pout|none"
  "[奋斗]|emoji_34.png|$Y|$YE|angry|smile|band"
  "[思考]|emoji_35.png|$Y|$YE|up|smirk|hand"
  "[再见]|emoji_36.png|$Y|$YE|happy|smile|wave"
  "[坏笑]|emoji_37.png|$Y|$YE|side|smirk|mark"
  "[惊恐]|emoji_38.png|#E1BEE7|#8E24AA|wide|teeth|sweat"
  "[憨笑]|emoji_39.png|$Y|$YE|happy|teeth|blush"
)
for entry in "${faces[@]}"; do
  IFS='|' read -r tag file colour edge eyes mouth extra <<<"$entry"
  face "$file" "$colour" "$edge" "$eyes" "$mouth" "$extra"
done

# Tags that messages may carry and the client shows, but does not offer.
convert -size 48x48 xc:none -fill '#E53935' -stroke '#B71C1C' -strokewidth 2 \
  -draw 'circle 16,18 16,7' -draw 'circle 32,18 32,7' -stroke none -draw 'polygon 5.5,21 42.5,21 24,43' \
  -strip "$res/emoji/emoji_40.png"
convert -size 48x48 xc:none -fill '#FFB300' -stroke '#E65100' -strokewidth 2 \
  -draw 'polygon 24,3 30,18 46,18 33,28 38,44 24,34 10,44 15,28 2,18 18,18' -strip "$res/emoji/emoji_41.png"
convert -size 48x48 xc:none -fill '#FFCA28' -stroke '#F57F17' -strokewidth 2 -draw 'circle 24,24 24,13' \
  -draw 'line 24,2 24,8' -draw 'line 24,40 24,46' -draw 'line 2,24 8,24' -draw 'line 40,24 46,24' \
  -draw 'line 8,8 12,12' -draw 'line 36,36 40,40' -draw 'line 40,8 36,12' -draw 'line 8,40 12,36' \
  -strip "$res/emoji/emoji_42.png"
convert -size 48x48 xc:none -fill '#FFE082' -stroke '#F9A825' -strokewidth 2 -draw 'circle 22,24 22,4' \
  -fill none -stroke none -draw 'color 0,0 point' \
  \( -size 48x48 xc:none -fill black -draw 'circle 32,18 32,0' \) -compose DstOut -composite \
  -strip "$res/emoji/emoji_43.png"
extras=(
  "[爱心]|emoji_40.png"
  "[星星]|emoji_41.png"
  "[太阳]|emoji_42.png"
  "[月亮]|emoji_43.png"
)

{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<Emoticons>'
  echo '  <Group Name="faces">'
  for entry in "${faces[@]}"; do
    IFS='|' read -r tag file _ <<<"$entry"
    echo "    <Emoticon Tag=\"$tag\" File=\"$file\"/>"
  done
  echo '  </Group>'
  echo '  <Group Name="more">'
  for entry in "${extras[@]}"; do
    IFS='|' read -r tag file <<<"$entry"
    echo "    <Emoticon Tag=\"$tag\" File=\"$file\"/>"
  done
  echo '  </Group>'
  echo '</Emoticons>'
} > "$res/emoji.xml"

# ---- file-type icons: a page with a folded corner and a coloured label ------
icon() {  # file colour label
  convert -size 64x64 xc:none \
    -fill white -stroke '#9AA5B1' -strokewidth 2 -draw 'polygon 12,3 40,3 54,17 54,61 12,61' \
    -fill '#DDE3EA' -draw 'polygon 40,3 40,17 54,17' \
    -fill "$2" -stroke none -draw 'roundrectangle 4,34 50,54 4,4' \
    -fill white -font DejaVu-Sans-Bold -pointsize 13 -gravity NorthWest -annotate +8+37 "$3" \
    -strip "$res/icons/$1"
}
icon file_doc.png '#2B579A' 'DOC'
icon file_ppt.png '#D24726' 'PPT'
icon file_excel.png '#217346' 'XLS'
icon file_mp3.png '#8E24AA' 'MP3'
icon file_html.png '#E44D26' 'HTML'
icon file_txt.png '#607D8B' 'TXT'
icon file_pdf.png '#D32F2F' 'PDF'
icon file_zip.png '#F9A825' 'ZIP'
icon file_rar.png '#6D4C41' 'RAR'
icon file_default.png '#90A4AE' 'FILE'

# ---- loading animation: eight dots, one highlighted, turning -----------------
frames=()
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for i in 0 1 2 3 4 5 6 7; do
  args=()
  for j in 0 1 2 3 4 5 6 7; do
    x=$(awk -v j=$j 'BEGIN { printf "%.1f", 24 + 14 * cos(j * 3.14159265 / 4) }')
    y=$(awk -v j=$j 'BEGIN { printf "%.1f", 24 + 14 * sin(j * 3.14159265 / 4) }')
    r=$(awk -v x=$x 'BEGIN { printf "%.1f", x + 4 }')
    if [ $(( (j - i + 8) % 8 )) -eq 0 ]; then c='#1E88E5'; else c='#BBDEFB'; fi
    args+=(-fill "$c" -draw "circle $x,$y $r,$y")
  done
  convert -size 48x48 xc:white "${args[@]}" "$tmp/f$i.png"
  frames+=("$tmp/f$i.png")
done
convert -delay 10 -loop 0 "${frames[@]}" "$res/icons/loading.gif"
du -sh "$res/emoji" "$res/icons"
