#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs everything Falbrin needs to build, run and test on Debian 12, through sudo when not root.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format-16
  # libraries
  libexpat1-dev libicu-dev qt6-base-dev libgl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # reference peers the integration tests read and write through
  ffmpeg sox libsndfile1-dev python3 python3-soundfile python3-numpy libebur128-dev
  # validators of the desktop entry and metainfo, and the packages' checker
  desktop-file-utils appstream lintian
  # the benchmark scripts' timer
  hyperfine
  # librsvg's renderer, which the tests draw the command line's SVG disc with
  librsvg2-bin
  # the window's Chinese text and Qt's own Chinese dialogs, and an X server for screenshots
  fonts-noto-cjk qt6-translations-l10n xvfb xauth
)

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
