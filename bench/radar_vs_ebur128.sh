#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-file analysis against libebur128 on the same warm-cache 10-minute 5.1 24-bit 48 kHz file,
# like with like: `falbrin-cli radar` (the radar, the standards meter and the peaks in one read)
# against a small libebur128 program measuring integrated loudness, loudness range, true peak and
# sample peak (bench/Ebur128Reference.cpp --peaks). Both are pinned with taskset to the first N
# cores for each N asked for, and run in interleaved rounds (bench/interleaved.py) beside the radar
# alone as it ran before the meter (analysis-timing --radar-alone, one thread); every ratio is one of
# medians. The radar's peak resident memory for a 1-minute and the 10-minute file must be the same.
#
# usage: bench/radar_vs_ebur128.sh [BUILD_DIR] [WORK_DIR] [ROUNDS] [CORE_COUNTS]
#   BUILD_DIR defaults to build/release; the files are made in a fresh folder under WORK_DIR
#   (default /var/tmp), removed at the end; ROUNDS defaults to 5,
#   CORE_COUNTS to "1 2 4 8 <all>" (a quoted list).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
# A fresh folder of its own, under WORK_DIR when one is given, so that removing it at the end
# never touches anything else there.
work=$(mktemp -d "${2:-/var/tmp}/falbrin-radar-bench.XXXXXX")
rounds=${3:-5}
all=$(nproc)
counts=${4:-"1 2 4 8 $all"}
cli="$build/cli/falbrin-cli"
peer="$build/bench/ebur128-reference"
timing="$build/bench/analysis-timing"
interleaved=bench/interleaved.py
for program in "$cli" "$peer" "$timing"; do
  [ -x "$program" ] || { echo "missing $program; build the release preset first" >&2; exit 1; }
done
for tool in ffmpeg taskset /usr/bin/time python3; do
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
"$peer" --peaks "$long"

frames=$(( 600 * 48000 ))
for n in $counts; do
  [ "$n" -le "$all" ] || continue
  pin="taskset -c 0-$(( n - 1 ))"
  echo "== time on $n of $all cores (warm cache, $rounds interleaved rounds)"
  python3 "$interleaved" --rounds "$rounds" --warmup 1 --json "$work/times-$n.json" \
    "falbrin-cli radar=$pin '$cli' radar '$long'" \
    "libebur128 I LRA TP SP=$pin '$peer' --peaks '$long'" \
    "radar alone=$pin '$timing' '$long' --radar-alone"
  python3 - "$work/times-$n.json" "$frames" "$n" <<'PY'
import json, sys
medians = json.load(open(sys.argv[1]))["medians"]
frames, cores = int(sys.argv[2]), int(sys.argv[3])
ours, peer = medians["falbrin-cli radar"], medians["libebur128 I LRA TP SP"]
print(f"{cores:2d} cores: falbrin-cli radar {ours:.3f} s ({ours / frames * 1e9:.1f} ns per frame including reading),"
      f" libebur128 {peer:.3f} s: {peer / ours:.1f}x faster (goal on all cores: at least 15x)")
alone = medians["radar alone"]
print(f"{cores:2d} cores: the radar alone {alone:.3f} s; the whole analysis takes {ours / alone:.2f}x its time"
      " (goal on 2 cores: at most 1.00x)")
PY
done

echo "== peak resident memory (must not grow with the file)"
for file in "$short" "$long"; do
  /usr/bin/time -f "%M KB  $(basename "$file")" "$cli" radar "$file" >/dev/null
done
