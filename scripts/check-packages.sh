#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that scripts/package.sh built into this machine with apt-get, as a
# user would, and runs both programs from their installed paths: a split of a 5.1 file made with
# ffmpeg, falbrin-cli --version against the project version, falbrin --version without a display;
# then that apt-cache search finds both by the loudness standard and the copyright names CLI11.
# Removes them again at the end.
# Needs root (or sudo) and ffmpeg.
#   scripts/check-packages.sh [PACKAGE_FOLDER]      (default: build/packages)
set -euo pipefail
cd "$(dirname "$0")/.."
packages="$(cd "${1:-build/packages}" && pwd)"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d)
cleanup() {
  "${as_root[@]}" apt-get remove -y -qq falbrin falbrin-cli >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"${as_root[@]}" apt-get install -y -qq "$packages"/falbrin*.deb >/dev/null
for program in falbrin-cli falbrin; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || {
    echo "$program is not installed in /usr/bin" >&2
    exit 1
  }
done

echo "-- installed versions"
dpkg-query -W falbrin-cli falbrin

echo "-- falbrin-cli --version"
project_version=$(sed -n 's/^project(Falbrin VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
cli_version=$(/usr/bin/falbrin-cli --version)
echo "$cli_version"
[ -n "$project_version" ] && [ "$cli_version" = "falbrin-cli $project_version" ] || {
  echo "falbrin-cli --version should say \"falbrin-cli $project_version\"" >&2
  exit 1
}

echo "-- falbrin-cli split of a 5.1 file"
ffmpeg -v error -f lavfi -i "aevalsrc=0.5*sin(2*PI*220*t)|0.5*sin(2*PI*330*t)|0.5*sin(2*PI*440*t)|0.5*sin(2*PI*55*t)|0.5*sin(2*PI*550*t)|0.5*sin(2*PI*660*t):s=48000:d=3:c=5.1" \
  -c:a pcm_s24le "$work/master.wav"
mkdir "$work/out"
/usr/bin/falbrin-cli split --to "$work/out" "$work/master.wav"
for channel in L R C LFE LS RS; do
  [ -s "$work/out/master_stems/master.$channel.wav" ] || {
    echo "the split wrote no master.$channel.wav" >&2
    exit 1
  }
done

echo "-- falbrin --version"
QT_QPA_PLATFORM=offscreen /usr/bin/falbrin --version

echo "-- apt-cache search r128"
# Whoever looks for a loudness meter by its standard finds both packages.
found=$(apt-cache search r128)
for package in falbrin-cli falbrin; do
  grep -q "^$package - " <<<"$found" || {
    echo "apt-cache search r128 does not list $package" >&2
    exit 1
  }
done
grep '^falbrin' <<<"$found"

echo "-- the copyright names what falbrin-cli is built from"
copyright=/usr/share/doc/falbrin-cli/copyright
grep -q 'CLI11' "$copyright" && grep -q '^License: BSD-3-Clause$' "$copyright" || {
  echo "$copyright does not name CLI11 and its licence, BSD-3-Clause; CLI11 is compiled into falbrin-cli" >&2
  exit 1
}

echo "-- installed files"
dpkg -L falbrin-cli falbrin | grep -E '^/usr/(bin|share/(man|applications|metainfo|icons/hicolor/scalable))/.+' || true
echo "the packages install and both programs run"
