#!/usr/bin/env bash
# Renders the PNG sizes of the hicolor theme from tsumugi.svg (needs librsvg2-bin).
# The PNGs are kept in the tree so that a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tsumugi.svg -o "tsumugi-$size.png"
done
