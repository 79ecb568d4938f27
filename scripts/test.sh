#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every dependency (the test tools too), builds the optimised tree and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset release
cmake --build --preset release
ctest --preset release
