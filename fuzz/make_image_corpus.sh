#!/usr/bin/env bash
# Makes the small seed pictures of the pcx, tga, r16 and jpeg fuzz targets with ImageMagick
# and cjpeg. Run from anywhere; it writes into fuzz/corpus/<target>/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for t in pcx tga r16 jpeg; do mkdir -p "$here/corpus/$t"; done

convert -size 12x9 -seed 3 plasma:fractal -depth 8 "$tmp/src.ppm"
convert -size 16x16 -seed 4 plasma:fractal -depth 8 "$tmp/sq.ppm"

convert "$tmp/src.ppm" -colors 16 -type Palette "$here/corpus/pcx/palette.pcx"
convert "$tmp/sq.ppm" -colors 200 -type Palette "$here/corpus/pcx/square.pcx"

convert "$tmp/src.ppm" -type TrueColor "$here/corpus/tga/true24.tga"
convert "$tmp/src.ppm" -alpha set -type TrueColorAlpha "$here/corpus/tga/true32.tga"
convert "$tmp/src.ppm" -type TrueColor -compress RLE "$here/corpus/tga/rle24.tga"
convert "$tmp/src.ppm" -colors 9 -type Palette "$here/corpus/tga/mapped.tga"
convert "$tmp/src.ppm" -colorspace Gray "$here/corpus/tga/grey.tga"

# "R16a", 3 x 2, six samples.
printf 'R16a\003\000\000\000\002\000\000\000\000\000\377\377\000\200\001\002\003\004\005\006' \
  >"$here/corpus/r16/small.r16"

cjpeg -sample 2x2 "$tmp/sq.ppm" >"$here/corpus/jpeg/yuv420.jpg"
cjpeg -sample 1x1 -quality 95 "$tmp/src.ppm" >"$here/corpus/jpeg/yuv444.jpg"
cjpeg -sample 2x1 -restart 1B "$tmp/src.ppm" >"$here/corpus/jpeg/restart.jpg"
cjpeg -grayscale -optimize "$tmp/src.ppm" >"$here/corpus/jpeg/grey.jpg"
cjpeg -progressive "$tmp/src.ppm" >"$here/corpus/jpeg/progressive.jpg"
