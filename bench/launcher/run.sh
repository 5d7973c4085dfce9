#!/bin/bash
# Builds the launcher in Release and runs the end-to-end benchmark against curl, aria2c and md5sum.
# Usage: bench/launcher/run.sh [--full] [other run_bench.py options]   (build folder: build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${LAUNCHER_BENCH_BUILD:-$root/build/bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j 4 launcher window_message game_stub bench_download_fetch >/dev/null
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
exec python3 "$root/bench/launcher/run_bench.py" --build "$build" "$@"
