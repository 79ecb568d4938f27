#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Split throughput and memory, side by side on the same warm-cache 5.1 24-bit 48 kHz file, each
# comparison like with like:
#   on disk, every output flushed: cp + sync of the copy, falbrin-cli split (six mono files, each
#     flushed, folder published and flushed) and ffmpeg channelsplit followed by a sync of its six
#     files and their folder;
#   into a tmpfs, where a flush costs nothing: cp, falbrin-cli split and ffmpeg channelsplit (the
#     processing cost alone);
# and the split's peak resident memory for two file lengths, which must be the same. The commands of
# one comparison run in interleaved rounds (bench/interleaved.py); every ratio is one of medians.
#
# usage: bench/split_throughput.sh [BUILD_DIR] [SIZE_MB] [WORK_DIR] [ROUNDS]
#   BUILD_DIR defaults to build/release, SIZE_MB to 1100; the files are made in a fresh folder under
#   WORK_DIR (default /var/tmp), removed at the end
#   (a real disk, not a tmpfs, so that the flushes mean something), ROUNDS to 5.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
size_mb=${2:-1100}
# A fresh folder of its own, under WORK_DIR when one is given, so that removing it at the end
# never touches anything else there.
work=$(mktemp -d "${3:-/var/tmp}/falbrin-bench.XXXXXX")
rounds=${4:-5}
cli="$build/cli/falbrin-cli"
interleaved=bench/interleaved.py
[ -x "$cli" ] || { echo "missing $cli; build the release preset first" >&2; exit 1; }
for tool in ffmpeg sync /usr/bin/time python3; do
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

ffmpeg_split() {  # FOLDER: the command writing the six mono files of the source into FOLDER
  echo "ffmpeg -v error -y -i '$source' -filter_complex 'channelsplit=channel_layout=5.1[L][R][C][LFE][LS][RS]'" \
    "-map '[L]' -c:a pcm_s24le '$1/L.wav' -map '[R]' -c:a pcm_s24le '$1/R.wav' -map '[C]' -c:a pcm_s24le '$1/C.wav'" \
    "-map '[LFE]' -c:a pcm_s24le '$1/LFE.wav' -map '[LS]' -c:a pcm_s24le '$1/LS.wav' -map '[RS]' -c:a pcm_s24le '$1/RS.wav'"
}

report() {  # TIMES_JSON COPY_NAME: MB/s of each command from its median, and the two goal ratios
  python3 - "$1" "$bytes" "$2" <<'EOF'
import json, sys
medians = json.load(open(sys.argv[1]))["medians"]
size, copy = int(sys.argv[2]), sys.argv[3]
for name, median in medians.items():
    print(f"{name:28s} {size / median / 1e6:8.0f} MB/s  (median {median:.3f} s)")
split = medians["falbrin-cli split"]
ffmpeg = next(m for n, m in medians.items() if n.startswith("ffmpeg"))
print(f"{'split / (' + copy + ')':28s} {medians[copy] / split:8.2f}x  (goal >= 0.8)")
print(f"{'split / ffmpeg':28s} {ffmpeg / split:8.2f}x  (goal >= 10)")
EOF
}

out="$work/out"
echo "== throughput on disk, every output flushed (source $bytes bytes, warm cache, $rounds interleaved rounds)"
# The prepare step flushes what the previous command left dirty, so no command pays for another's.
python3 "$interleaved" --rounds "$rounds" --warmup 1 \
  --prepare "rm -rf '$out' && mkdir '$out' && sync" \
  --json "$work/times.json" \
  "cp + sync=cp '$source' '$out/copy.wav' && sync '$out/copy.wav' '$out'" \
  "falbrin-cli split='$cli' split --to '$out' '$source'" \
  "ffmpeg channelsplit + sync=$(ffmpeg_split "$out") && sync '$out'/*.wav '$out'"
report "$work/times.json" "cp + sync"

shm=/dev/shm/falbrin-bench.$$
if [ -d /dev/shm ] && [ "$(df -k --output=avail /dev/shm | tail -1)" -gt $(( bytes * 2 / 1024 )) ]; then
  echo "== throughput into memory (tmpfs outputs, $rounds interleaved rounds)"
  trap 'rm -rf "$work" "$shm"' EXIT
  python3 "$interleaved" --rounds "$rounds" --warmup 1 \
    --prepare "rm -rf '$shm' && mkdir '$shm'" \
    --json "$work/times-shm.json" \
    "cp=cp '$source' '$shm/copy.wav'" \
    "falbrin-cli split='$cli' split --to '$shm' '$source'" \
    "ffmpeg channelsplit=$(ffmpeg_split "$shm")"
  rm -rf "$shm"
  report "$work/times-shm.json" "cp"
fi

echo "== peak resident memory of the split"
small="$work/Short.wav"
make_source "$small" 50
for file in "$small" "$source"; do
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f "%M" -o "$work/rss" "$cli" split --to "$out" "$file" > /dev/null
  printf '%-12s %6d MB source  peak RSS %6d KB\n' "$(basename "$file")" $(( $(stat -c %s "$file") / 1000000 )) "$(cat "$work/rss")"
done
