#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the loudness sheet of a 5.1 test master made by ffmpeg (pink noise, louder for two seconds,
# with a bext chunk) to the PNG in the README, through a headless Chromium.
#   scripts/render-sheet.sh [OUTPUT.png]      (default: docs/loudness-sheet.png)
# Needs ffmpeg and chromium (scripts/install-deps.sh docs).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-docs/loudness-sheet.png}")"
build="${FALBRIN_BUILD_DIR:-build/release}"
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target falbrin-cli >/dev/null
for tool in ffmpeg chromium; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed (scripts/install-deps.sh docs)" >&2; exit 1; }
done

# A folder of a fixed name, so that the path the sheet shows, and with it the picture, stays the same.
work="${TMPDIR:-/tmp}/falbrin-sheet"
rm -rf "$work"
mkdir -p "$work/masters"
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -y -f lavfi \
  -i "anoisesrc=d=40:c=pink:r=48000:a=0.2:seed=7,volume=enable='between(t,18,20)':volume=2" \
  -filter_complex "[0]asplit=6[a][b][c][d][e][f];[e]volume=0.5[ls];[f]volume=0.5[rs];[d]lowpass=f=120[lfe];[a][b][c][lfe][ls][rs]join=inputs=6:channel_layout=5.1" \
  -c:a pcm_s24le -write_bext 1 -metadata description="Falbrin 测试母带 · 5.1 粉红噪声" \
  -metadata originator="Falbrin" -metadata originator_reference="FALBRIN-TEST-0001" \
  -metadata origination_date=2026-12-22 -metadata origination_time=10:00:00 \
  -metadata time_reference=1728000000 "$work/masters/Master_5.1.wav"
touch -d @1797900000 "$work/masters/Master_5.1.wav"
# A fixed date and zone, so the picture changes only when the sheet does.
SOURCE_DATE_EPOCH=1798000000 TZ=UTC "$build/cli/falbrin-cli" report -q -o "$work/masters" "$work/masters/Master_5.1.wav" >/dev/null || true

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1
  --user-data-dir="$work/profile" --window-size=820,2140 --screenshot="$out")
# Chromium will not start as root without giving up its sandbox; a user keeps it.
if [ "$(id -u)" -eq 0 ]; then
  flags+=(--no-sandbox)
fi
chromium "${flags[@]}" "file://$work/masters/Master_5.1_loudness.html" 2>/dev/null
echo "$out"
