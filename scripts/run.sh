#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running needs (not the test tools), builds the two programs and opens
# the window, with a file if given.
#   scripts/run.sh [FILE.wav]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run
exec build/run/app/shell/falbrin "$@"
