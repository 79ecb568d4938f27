#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the built test suite (build/release) once more as an ordinary user, as a newcomer runs it:
# tests that behave differently for root (permissions, other users' files, tracing) must pass
# both ways. Needs root: it makes the user (falbrin-ci) if there is none, lends it the build tree
# and the right to pass through the folders above the checkout, and gives both back afterwards.
#   scripts/test-as-user.sh [CTEST_ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "test-as-user.sh: run as root (an ordinary user runs scripts/test.sh)" >&2; exit 2; }
user=falbrin-ci
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"

root_dir=$(pwd)
build="$root_dir/build/release"
[ -d "$build" ] || { echo "test-as-user.sh: build the release preset first" >&2; exit 2; }

# The user must be able to reach the checkout; folders above it lose nothing but gain o+x, and get
# their modes back on the way out, as the build tree gets its owner back.
declare -a changed=()
owner=$(stat -c '%u:%g' "$build")
restore() {
  for entry in "${changed[@]}"; do
    chmod "${entry%%:*}" "${entry#*:}"
  done
  chown -R "$owner" "$build"
}
trap restore EXIT
folder="$root_dir"
while [ "$folder" != "/" ]; do
  mode=$(stat -c '%a' "$folder")
  if ! su "$user" -s /bin/sh -c "test -x '$folder'"; then
    changed+=("$mode:$folder")
    chmod o+x "$folder"
  fi
  folder=$(dirname "$folder")
done
chown -R "$user" "$build"

su "$user" -s /bin/bash -c "cd '$root_dir' && ctest --test-dir build/release --output-on-failure -j \"\$(nproc)\" $*"
