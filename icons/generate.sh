#!/bin/sh
# Draws the application icon: a light cube (a scanned item) on a dark rounded tile with the
# accent's glow. Each size is drawn at 1024 px and scaled down, so small sizes stay crisp.
# Writes icon-<size>.png for 16..256 and icon.ico holding the same seven images.
# Needs ImageMagick 6 (Debian's imagemagick); run it from anywhere.
set -eu
cd "$(dirname "$0")"
CONVERT=${CONVERT:-/usr/bin/convert}
SIZES="16 24 32 48 64 128 256"

master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

# Cube corners on a 1024 grid: top face (512,196) (792,352) (512,508) (232,352),
# sides down to (512,828).
"$CONVERT" -size 1024x1024 xc:none \
  -fill '#151517' -draw 'roundrectangle 48,48 975,975 200,200' \
  \( -size 1024x1024 radial-gradient:'#e07a3a'-none -channel A -evaluate multiply 0.55 +channel \) \
  -compose atop -composite -compose over \
  -stroke none \
  -fill '#f4f2ec' -draw 'polygon 512,196 792,352 512,508 232,352' \
  -fill '#c9c6bd' -draw 'polygon 232,352 512,508 512,828 232,672' \
  -fill '#9d9a92' -draw 'polygon 792,352 512,508 512,828 792,672' \
  -fill none -stroke '#151517' -strokewidth 18 \
  -draw 'polyline 232,352 512,508 792,352' -draw 'line 512,508 512,828' \
  -strip "$master"

files=""
for s in $SIZES; do
  "$CONVERT" "$master" -filter Lanczos -resize "${s}x${s}" -depth 8 -define png:color-type=6 -strip "icon-$s.png"
  files="$files icon-$s.png"
done
# shellcheck disable=SC2086
"$CONVERT" $files -depth 8 icon.ico
