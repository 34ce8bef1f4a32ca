#!/usr/bin/env bash
# Renders the program's icon, varnholt.svg, into the pictures that are
# committed beside it, after a change to the art:
#   icons/varnholt-<N>.png  N = 16 … 256, for the Linux icon theme (hicolor)
#                           and the window's own icon
#   varnholt.ico            16, 24, 32, 48, 64 and 256 pixels, for the Windows
#                           programs' resources (256 stored as PNG, the others
#                           as bitmaps, as Windows expects)
# with rsvg-convert (librsvg2-bin) and icotool (icoutils); needs neither to build.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p icons
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" varnholt.svg --output "icons/varnholt-$size.png"
done
icotool --create --output varnholt.ico \
  icons/varnholt-16.png icons/varnholt-24.png icons/varnholt-32.png icons/varnholt-48.png icons/varnholt-64.png \
  --raw=icons/varnholt-256.png
