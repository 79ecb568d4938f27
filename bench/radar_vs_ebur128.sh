#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-file loudness analysis, side by side in one run on the same warm-cache 10-minute 5.1 24-bit
# 48 kHz file: `falbrin-cli radar` (integrated, range, momentary, 360 columns) against a small
# libebur128 program (integrated and range), plus the radar's peak resident memory for a 1-minute and
# the 10-minute file, which must be the same.
#
# usage: bench/radar_vs_ebur128.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build/release; WORK_DIR to a fresh folder under /var/tmp.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-$(mktemp -d /var/tmp/falbrin-radar-bench.XXXXXX)}
cli="$build/cli/falbrin-cli"
peer="$build/bench/ebur128-reference"
for program in "$cli" "$peer"; do
  [ -x "$program" ] || { echo "missing $program; build the release preset first" >&2; exit 1; }
done
for tool in hyperfine ffmpeg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
trap 'rm -rf "$work"' EXIT

# Programme material: pink noise on L R C, quieter white noise on LFE LS RS, with a level that
# changes every 20 s so both gates and the range have work to do.
make_source() {  # path seconds
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "anoisesrc=d=$2:c=pink:r=48000:a=0.2:s=1" \
    -f lavfi -i "anoisesrc=d=$2:c=white:r=48000:a=0.05:s=2" \
    -filter_complex "[0]volume='if(lt(mod(t,20),10),1,0.1)':eval=frame,asplit=3[a][b][c];[1]asplit=3[d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1[out]" \
    -map "[out]" -c:a pcm_s24le "$1"
}

long="$work/ten-minutes.wav"
short="$work/one-minute.wav"
make_source "$long" 600
make_source "$short" 60
cat "$long" "$short" >/dev/null  # warm the page cache

echo "== results"
"$cli" radar "$long"
"$peer" "$long"

echo "== time (warm cache, $(nproc) cores; both single-threaded on one file)"
hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" \
  -n "falbrin-cli radar" "$cli radar $long" \
  -n "libebur128" "$peer $long"
python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ours, peer = runs["falbrin-cli radar"], runs["libebur128"]
print(f"falbrin-cli radar {ours:.3f} s, libebur128 {peer:.3f} s: {peer / ours:.1f}x faster (goal: at least 5x)")
frames = 600 * 48000
print(f"falbrin-cli radar: {ours / frames * 1e9:.1f} ns per frame including reading")
PY

echo "== peak resident memory (must not grow with the file)"
for file in "$short" "$long"; do
  /usr/bin/time -f "%M KB  $(basename "$file")" "$cli" radar "$file" >/dev/null
done
