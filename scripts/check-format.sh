#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C or C++ source differs from the house style in .clang-format; --fix rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-16
mapfile -t sources < <(git ls-files '*.c' '*.h' '*.cpp' '*.hpp')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${sources[@]}"
else
  "$format" --dry-run -Werror "${sources[@]}"
fi
