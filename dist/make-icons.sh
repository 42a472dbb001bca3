#!/bin/sh
# Remakes dist/icons/SIZE/glorivant.png from dist/glorivant.png (a 256x256
# piece of frame 52, one pixel a pixel) with ImageMagick: the picture in a
# rounded square with a light rim, so that the icon shows on dark panels
# (the rim) and on light ones (the black inside). Not part of the build: the
# icons are kept in the tree, without dates in them.
#   sh dist/make-icons.sh
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d "${TMPDIR:-/tmp}/glorivant-icons.XXXXXX")
trap 'rm -rf "$work"' EXIT
for size in 16 32 48 64 128 256 512; do
  rim=$(( size / 32 > 1 ? size / 32 : 1 ))
  radius=$(( size * 3 / 16 ))
  last=$(( size - 1 ))
  in=$(( rim ))
  filter=Lanczos
  [ "$size" -gt 256 ] && filter=Point
  convert glorivant.png -filter "$filter" -resize "${size}x${size}" -alpha on "$work/picture.png"
  convert -size "${size}x${size}" xc:none -fill white \
    -draw "roundrectangle $in,$in $(( last - in )),$(( last - in )) $radius,$radius" "$work/mask.png"
  convert "$work/picture.png" "$work/mask.png" -compose CopyOpacity -composite "$work/inside.png"
  convert -size "${size}x${size}" xc:none -fill black -stroke '#d8e4ff' -strokewidth "$rim" \
    -draw "roundrectangle $(( rim / 2 )),$(( rim / 2 )) $(( last - rim / 2 )),$(( last - rim / 2 )) $radius,$radius" \
    "$work/frame.png"
  convert "$work/frame.png" "$work/inside.png" -compose Over -composite \
    -fill none -stroke '#d8e4ff' -strokewidth "$rim" \
    -draw "roundrectangle $(( rim / 2 )),$(( rim / 2 )) $(( last - rim / 2 )),$(( last - rim / 2 )) $radius,$radius" \
    "$work/icon.png"
  mkdir -p "icons/$size"
  convert "$work/icon.png" -strip -define png:exclude-chunks=date,time "PNG32:icons/$size/glorivant.png"
done
