#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Split throughput and memory, side by side in one run on the same warm-cache 5.1 24-bit 48 kHz file:
#   cp + sync of the copy  (the same bytes written with the same durability)
#   falbrin-cli split      (six mono files, each flushed, folder published and flushed)
#   ffmpeg channelsplit    (six mono files, no flush)
# and the split's peak resident memory for two file lengths, which must be the same.
#
# usage: bench/split_throughput.sh [BUILD_DIR] [SIZE_MB] [WORK_DIR]
#   BUILD_DIR defaults to build/release, SIZE_MB to 1100, WORK_DIR to a fresh folder under /var/tmp
#   (a real disk, not a tmpfs, so that the flushes mean something).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
size_mb=${2:-1100}
work=${3:-$(mktemp -d /var/tmp/falbrin-bench.XXXXXX)}
cli="$build/cli/falbrin-cli"
[ -x "$cli" ] || { echo "missing $cli; build the release preset first" >&2; exit 1; }
for tool in hyperfine ffmpeg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
trap 'rm -rf "$work"' EXIT

# A 5.1 24-bit 48 kHz WAVE of noise: channel mask 0x3F, so the order is detected.
make_source() {  # path megabytes
  python3 - "$1" "$2" <<'EOF'
import os, struct, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
frame = 18
frames = megabytes * 1000 * 1000 // frame
data = frames * frame
fmt = struct.pack('<HHIIHHHHI16s', 0xFFFE, 6, 48000, 48000 * frame, frame, 24, 22, 24, 0x3F,
                  bytes.fromhex('0100000000001000800000aa00389b71'))
header = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', data)
with open(path, 'wb') as out:
    out.write(b'RIFF' + struct.pack('<I', len(header) + data + (data & 1)) + header)
    chunk = 1 << 24
    left = data
    while left:
        n = min(chunk, left)
        out.write(os.urandom(n))
        left -= n
    if data & 1:
        out.write(b'\0')
EOF
}

source="$work/Master.wav"
echo "== making a ${size_mb} MB source in $work"
make_source "$source" "$size_mb"
bytes=$(stat -c %s "$source")
cat "$source" > /dev/null   # warm the page cache

out="$work/out"
mkdir -p "$out"
echo "== throughput (source $bytes bytes, warm cache)"
hyperfine --style basic --warmup 1 --runs 5 \
  --prepare "rm -rf '$out' && mkdir '$out' && sync" \
  --export-json "$work/times.json" \
  -n "cp + sync" "cp '$source' '$out/copy.wav' && sync '$out/copy.wav'" \
  -n "falbrin-cli split" "'$cli' split --to '$out' '$source'" \
  -n "ffmpeg channelsplit" "ffmpeg -v error -y -i '$source' -filter_complex 'channelsplit=channel_layout=5.1[L][R][C][LFE][LS][RS]' \
      -map '[L]' -c:a pcm_s24le '$out/L.wav' -map '[R]' -c:a pcm_s24le '$out/R.wav' -map '[C]' -c:a pcm_s24le '$out/C.wav' \
      -map '[LFE]' -c:a pcm_s24le '$out/LFE.wav' -map '[LS]' -c:a pcm_s24le '$out/LS.wav' -map '[RS]' -c:a pcm_s24le '$out/RS.wav'"

python3 - "$work/times.json" "$bytes" <<'EOF'
import json, sys
results = {r['command']: r for r in json.load(open(sys.argv[1]))['results']}
size = int(sys.argv[2])
def mbps(name): return size / results[name]['median'] / 1e6
cp, split, ff = mbps('cp + sync'), mbps('falbrin-cli split'), mbps('ffmpeg channelsplit')
print(f"cp + sync            {cp:8.0f} MB/s  (median {results['cp + sync']['median']:.3f} s)")
print(f"falbrin-cli split    {split:8.0f} MB/s  (median {results['falbrin-cli split']['median']:.3f} s)")
print(f"ffmpeg channelsplit  {ff:8.0f} MB/s  (median {results['ffmpeg channelsplit']['median']:.3f} s)")
print(f"split / (cp + sync)  {split / cp:8.2f}x  (goal >= 0.8)")
print(f"split / ffmpeg       {split / ff:8.2f}x  (goal >= 10)")
EOF

# The same two splitters with the disk taken out (outputs to a tmpfs, no flush): the processing cost
# alone, which is what the ratio to ffmpeg measures once durability is set aside.
shm=/dev/shm/falbrin-bench.$$
if [ -d /dev/shm ] && [ "$(df -k --output=avail /dev/shm | tail -1)" -gt $(( bytes * 2 / 1024 )) ]; then
  echo "== throughput into memory (tmpfs outputs, no flush)"
  trap 'rm -rf "$work" "$shm"' EXIT
  hyperfine --style basic --warmup 1 --runs 5 \
    --prepare "rm -rf '$shm' && mkdir '$shm'" \
    --export-json "$work/times-shm.json" \
    -n "cp" "cp '$source' '$shm/copy.wav'" \
    -n "falbrin-cli split" "'$cli' split --to '$shm' '$source'" \
    -n "ffmpeg channelsplit" "ffmpeg -v error -y -i '$source' -filter_complex 'channelsplit=channel_layout=5.1[L][R][C][LFE][LS][RS]' \
        -map '[L]' -c:a pcm_s24le '$shm/L.wav' -map '[R]' -c:a pcm_s24le '$shm/R.wav' -map '[C]' -c:a pcm_s24le '$shm/C.wav' \
        -map '[LFE]' -c:a pcm_s24le '$shm/LFE.wav' -map '[LS]' -c:a pcm_s24le '$shm/LS.wav' -map '[RS]' -c:a pcm_s24le '$shm/RS.wav'"
  rm -rf "$shm"
  python3 - "$work/times-shm.json" "$bytes" <<'EOF2'
import json, sys
results = {r['command']: r for r in json.load(open(sys.argv[1]))['results']}
size = int(sys.argv[2])
for name in ('cp', 'falbrin-cli split', 'ffmpeg channelsplit'):
    print(f"{name:20s} {size / results[name]['median'] / 1e6:8.0f} MB/s  (median {results[name]['median']:.3f} s)")
print(f"split / ffmpeg       {results['ffmpeg channelsplit']['median'] / results['falbrin-cli split']['median']:8.2f}x")
EOF2
fi

echo "== peak resident memory of the split"
small="$work/Short.wav"
make_source "$small" 50
for file in "$small" "$source"; do
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f "%M" -o "$work/rss" "$cli" split --to "$out" "$file" > /dev/null
  printf '%-12s %6d MB source  peak RSS %6d KB\n' "$(basename "$file")" $(( $(stat -c %s "$file") / 1000000 )) "$(cat "$work/rss")"
done
