#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packages one finished packaging build twice with cpack and fails unless both runs give the same
# .deb files byte for byte. Nothing is rebuilt: run scripts/package.sh first. The second run stages
# in another folder and a second later, so that neither can leak into the packages; both run under
# the umask scripts/package.sh sets, since cpack gives the members of the .deb archive the modes of
# its own temporary files. On a difference it shows where the two packages part.
#   scripts/check-reproducible.sh [BUILD_FOLDER]      (default: build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
if [ ! -f "$build/CPackConfig.cmake" ] || [ ! -x "$build/cli/falbrin-cli" ]; then
  echo "$build holds no finished packaging build: run scripts/package.sh first" >&2
  exit 2
fi
build=$(cd "$build" && pwd)
# cpack would build what is out of date before staging it; this check must never compile.
if ! ninja -C "$build" -n | grep -q '^ninja: no work to do'; then
  echo "$build is out of date with its sources: run scripts/package.sh first" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

umask 022
package() { # RUN
  (cd "$build" && cpack -G DEB -B "$work/$1" >"$work/$1.log" 2>&1) || {
    cat "$work/$1.log" >&2
    exit 1
  }
}
package first
sleep 1
package second

failed=0
for name in falbrin-cli falbrin; do
  first=("$work"/first/"${name}"_*.deb)
  second=("$work"/second/"${name}"_*.deb)
  if [ ! -f "${first[0]}" ] || [ ! -f "${second[0]}" ]; then
    echo "FAIL: cpack made no $name package" >&2
    failed=1
    continue
  fi
  if cmp -s "${first[0]}" "${second[0]}"; then
    echo "same bytes: $(sha256sum "${first[0]}" | cut -d' ' -f1)  $(basename "${first[0]}")"
    continue
  fi
  failed=1
  echo "FAIL: $(basename "${first[0]}") differs between two runs of cpack over one build" >&2
  sha256sum "${first[0]}" "${second[0]}" >&2
  diff <(ar tv "${first[0]}") <(ar tv "${second[0]}") >&2 || true
  diff <(dpkg-deb -I "${first[0]}") <(dpkg-deb -I "${second[0]}") >&2 || true
  diff <(dpkg-deb -c "${first[0]}") <(dpkg-deb -c "${second[0]}") >&2 || true
  for run in first second; do
    mkdir -p "$work/$run-$name" && dpkg-deb -x "$work/$run/${name}"_*.deb "$work/$run-$name"
  done
  diff -r "$work/first-$name" "$work/second-$name" >&2 || true
done
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "two runs of cpack over $build give the same packages"
