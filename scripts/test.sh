#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the dependencies, builds the optimised tree and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
ctest --preset release
