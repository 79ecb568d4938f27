#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what Falbrin needs on Debian 12, through sudo when not root.
#   scripts/install-deps.sh run    only what building and running the programs needs (scripts/run.sh)
#   scripts/install-deps.sh package  that and what building the Debian packages needs (scripts/package.sh)
#   scripts/install-deps.sh test   that and everything the tests, benchmarks, fuzzing, style check
#                                  and packaging need (scripts/test.sh, CI); also the default
#   scripts/install-deps.sh docs   that and the headless browser that renders the loudness sheet's
#                                  picture (scripts/render-sheet.sh)
set -euo pipefail

group=${1:-test}

run_packages=(
  # toolchain, and msgfmt for the command line's catalogues
  build-essential cmake ninja-build pkg-config gettext
  # libraries
  libexpat1-dev libicu-dev libcli11-dev qt6-base-dev libgl-dev
  # the window's Chinese text and Qt's own Chinese dialogs
  fonts-noto-cjk qt6-translations-l10n
)

test_packages=(
  # the style check, the fuzzing toolchain and the clang build (g++ brings its own ThreadSanitizer)
  git clang libclang-rt-14-dev clang-format-16
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # reference peers the integration tests read and write through
  ffmpeg sox libsndfile1-dev python3 python3-soundfile python3-numpy libebur128-dev
  # validators of the desktop entry and metainfo, and the packages' checker
  desktop-file-utils appstream lintian
  # the benchmark scripts' timer
  hyperfine
  # the fault injection that kills an export at each of its file-system calls
  strace
  # the locales' sources, from which the language tests make zh_CN.UTF-8 and others with localedef
  locales
  # librsvg's renderer, which the tests draw the command line's SVG disc and the loudness sheet's
  # drawings with
  librsvg2-bin
  # an X server for screenshots
  xvfb xauth
)

# the loudness sheet's picture in the README
docs_packages=(chromium)

# dpkg-buildflags, and the packages' checker
package_packages=(dpkg-dev lintian)

case "$group" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  test | all) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  docs) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}" "${docs_packages[@]}") ;;
  *)
    echo "usage: $0 [run|package|test|docs]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
