#!/usr/bin/env bash
# Installs the dependencies, builds the optimised tree and runs the main job on the given files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/cli/falbrin-cli inspect "$@"
