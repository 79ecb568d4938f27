#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the dependencies, builds the optimised tree and opens the window, with a file if given.
#   scripts/run.sh [FILE.wav]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target falbrin falbrin-cli
exec build/release/app/shell/falbrin "$@"
