#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the window's main states (empty, loaded, awaiting order, exporting, exported, error and its
# popovers, radar analysing, radar ready with hover, radar waiting for an order, a Chinese file name,
# stereo, 7.1 and mono sources, and a delivery verdict on hover with its menu) to PNG files.
#   scripts/render-states.sh [OUTPUT_FOLDER]      (default: build/states)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/states}"
build="${FALBRIN_BUILD_DIR:-build/release}"
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target falbrin_render_states >/dev/null
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/tests/app/ui/falbrin_render_states" "$out" 2>/dev/null
