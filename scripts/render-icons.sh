#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the icon's PNGs at the hicolor theme's sizes from app/shell/icons/org.falbrin.Falbrin.svg
# (needs rsvg-convert from librsvg2-bin). The PNGs are committed; run this after editing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../app/shell/icons"
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --output "hicolor/${size}x${size}/apps/org.falbrin.Falbrin.png" \
    org.falbrin.Falbrin.svg
done
