# shellcheck shell=bash
# Drawing helpers shared by the tools/make-*-images.sh scripts; sourced by
# them, not run on its own.

# icon <file> <size> <colour> <draw...>: a square line icon drawn on a 96 x 96
# canvas at 4x, then scaled down so that its edges are smooth.
icon() {
  local file=$1 size=$2 colour=$3
  shift 3
  eval "convert -size 96x96 xc:none -fill none -stroke '$colour' -strokewidth 7 \
    $* -resize ${size}x${size} '$file'"
}
