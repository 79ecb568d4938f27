#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-process cost of `falbrin-cli inspect` on a small and a 2 GB (sparse) 5.1 master, next to
# ffprobe on the same files. Usage: bench/inspect_scaling.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cli="$build/cli/falbrin-cli"
for tool in hyperfine ffmpeg ffprobe python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; scripts/install-deps.sh installs it" >&2; exit 1; }
done
[ -x "$cli" ] || { echo "build $cli first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -f lavfi -i "sine=duration=0.01" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" \
  -c:a pcm_s24le "$work/small.wav"
# The same header with a 2 GB data chunk: the audio is a hole in a sparse file.
python3 - "$work/small.wav" "$work/large.wav" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = data.index(b'data')
size = 2_000_000_000 - 2_000_000_000 % 18
with open(sys.argv[2], 'wb') as out:
    out.write(data[:4] + struct.pack('<I', at + 8 + size - 8) + data[8:at] + b'data' + struct.pack('<I', size))
    out.truncate(at + 8 + size)
PY
ls -ls "$work"/*.wav
hyperfine -N --warmup 5 --min-runs 50 \
  "$cli inspect --json $work/small.wav" "$cli inspect --json $work/large.wav" \
  "ffprobe -v error -show_streams $work/small.wav" "ffprobe -v error -show_streams $work/large.wav"
