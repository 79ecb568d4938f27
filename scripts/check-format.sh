#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C or C++ source differs from the house style in .clang-format; --fix rewrites them.
# clang-format 16 also checks that every control statement is braced (InsertBraces, a key older
# versions refuse, so .clang-format itself leaves it out and it is added here).
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-16
style=$(mktemp)
trap 'rm -f "$style"' EXIT
sed 's/^Language: Cpp$/&\nInsertBraces: true/' .clang-format >"$style"
grep -q '^InsertBraces: true$' "$style" || { echo "check-format.sh: no 'Language: Cpp' in .clang-format" >&2; exit 1; }
mapfile -t sources < <(git ls-files '*.c' '*.h' '*.cpp' '*.hpp')
if [ "${1:-}" = "--fix" ]; then
  "$format" --style="file:$style" -i "${sources[@]}"
else
  "$format" --style="file:$style" --dry-run -Werror "${sources[@]}"
fi
