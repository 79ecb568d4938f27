#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole analysis of one file (radar + standards meter + peaks) per core count against libebur128
# measuring integrated loudness, loudness range, true peak and sample peak, and against the radar
# alone as it ran before the meter (one thread). Same warm-cache 10-minute 24-bit 48 kHz 5.1 file as
# bench/radar_vs_ebur128.sh; every round runs every configuration once, in turn, so a change in the
# machine's load falls on all of them alike; the figures are medians over the rounds, of the wall time
# and of the processor time (user + system, all threads) each run took. Two extra rows time the
# meter with its true peak interpolating every point, skipping none of the stretches that cannot
# hold the peak: the same figures, bit for bit, at the cost the skipping saves.
#
# usage: bench/standards_vs_ebur128.sh [BUILD_DIR] [WORK_DIR] [ROUNDS]
#   BUILD_DIR defaults to build/release; WORK_DIR to a fresh folder under /var/tmp; ROUNDS to 5.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-$(mktemp -d /var/tmp/falbrin-standards-bench.XXXXXX)}
rounds=${3:-5}
ours="$build/bench/analysis-timing"
peer="$build/bench/ebur128-standards-reference"
for program in "$ours" "$peer"; do
  [ -x "$program" ] || { echo "missing $program; build the release preset first" >&2; exit 1; }
done
for tool in ffmpeg taskset python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

source="$work/ten-minutes.wav"
if [ ! -f "$source" ]; then
  # Pink noise on L R C, quieter white noise on LFE LS RS, the level changing every 20 s.
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "anoisesrc=d=600:c=pink:r=48000:a=0.2:s=1" \
    -f lavfi -i "anoisesrc=d=600:c=white:r=48000:a=0.05:s=2" \
    -filter_complex "[0]volume='if(lt(mod(t,20),10),1,0.1)':eval=frame,asplit=3[a][b][c];[1]asplit=3[d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1[out]" \
    -map "[out]" -c:a pcm_s24le "$source"
fi
cat "$source" >/dev/null  # warm the page cache

cores=$(nproc)
echo "== figures"
"$ours" "$source" --threads "$cores"
"$peer" "$source"

echo "== time ($rounds interleaved rounds, medians; $cores cores; load $(cut -d' ' -f1-3 /proc/loadavg))"
python3 - "$ours" "$peer" "$source" "$rounds" "$cores" <<'PY'
import resource, statistics, subprocess, sys, time
ours, peer, source, rounds, cores = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
counts = [n for n in (1, 2, 4, 8, 15) if n <= cores]
configs = [("libebur128 I+LRA+TP+SP (1 thread)", ["taskset", "-c", f"0-{cores - 1}", peer, source]),
           ("radar alone, as before (2 cores)", ["taskset", "-c", "0-1", ours, source, "--radar-alone"])]
for n in counts:
    configs.append((f"radar+meter, {n} cores", ["taskset", "-c", f"0-{n - 1}", ours, source, "--threads", str(n)]))
for n in [n for n in (1, 2) if n <= cores]:
    configs.append((f"radar+meter, {n} cores, every point",
                    ["taskset", "-c", f"0-{n - 1}", ours, source, "--threads", str(n), "--every-point"]))
times = {name: [] for name, _ in configs}
processor = {name: [] for name, _ in configs}
def used():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime
for _ in range(rounds):
    for name, argv in configs:
        before = used()
        start = time.perf_counter()
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)
        processor[name].append(used() - before)
median = {name: statistics.median(t) for name, t in times.items()}
print(f"{'':40s} {'wall':>9s} {'(min)':>8s} {'processor':>10s}")
for name, _ in configs:
    print(f"{name:40s} {median[name]:7.3f} s  ({min(times[name]):.3f}) {statistics.median(processor[name]):7.3f} s")
peer_time = median[configs[0][0]]
alone = median[configs[1][0]]
for n in counts:
    m = median[f"radar+meter, {n} cores"]
    print(f"{n:2d} cores: {peer_time / m:5.1f}x faster than libebur128, {alone / m:4.2f}x the radar alone's speed")
print("goals: at least 15x libebur128 on all cores; at 2 cores no slower than the radar alone (1.00x or more)")
PY
