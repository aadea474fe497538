#!/usr/bin/env bash
# Remakes the pictures of the screen-share frame and source picker
# (themes/*/video/) and of the voice recording panel (themes/*/session/) with
# ImageMagick.
set -euo pipefail
themes="$(cd "$(dirname "$0")/.." && pwd)/resources/themes"

for theme in default enus; do
  video="$themes/$theme/video"
  session="$themes/$theme/session"
  mkdir -p "$video" "$session"
  # A handle of the shared-area frame: white square, blue edge.
  convert -size 14x14 xc:none -fill white -stroke '#2B7BE0' -strokewidth 2 \
    -draw 'rectangle 1,1 12,12' -strip "$video/track_handle.png"
  # The picker's title icon: a screen with a share arrow.
  convert -size 20x20 xc:none -fill none -stroke '#2B7BE0' -strokewidth 1.6 \
    -draw 'roundrectangle 1.5,2.5 18.5,14.5 2,2' -draw 'line 7,18 13,18' -draw 'line 10,14.5 10,18' \
    -fill '#2B7BE0' -stroke none -draw 'polygon 10,5 14,9 11.2,9 11.2,12 8.8,12 8.8,9 6,9' \
    -strip "$video/share_icon.png"
  # A row of the picker: a small window.
  convert -size 16x16 xc:none -fill white -stroke '#6B7A90' -strokewidth 1.2 \
    -draw 'rectangle 1.5,2.5 14.5,13.5' -fill '#6B7A90' -stroke none -draw 'rectangle 1.5,2.5 14.5,5' \
    -strip "$video/share_window.png"
  # The recording panel's microphone on a blue disc.
  convert -size 32x32 xc:none -fill '#2B7BE0' -stroke none -draw 'circle 16,16 16,1' \
    -fill white -draw 'roundrectangle 12,6 20,19 4,4' \
    -fill none -stroke white -strokewidth 2 -draw 'arc 9,10 23,23 0,180' -draw 'line 16,23 16,26' \
    -draw 'line 12,26 20,26' -strip "$session/audio_mic.png"
done
