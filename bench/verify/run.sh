#!/bin/bash
# Builds the launcher in Release and runs the verify benchmark against four md5sum at once and one md5sum.
# Usage: bench/verify/run.sh [verify_bench.py options: --size-mib 1024 --runs 3 --cpus 0-3 --cache warm,cold]
#   build folder: $LAUNCHER_BENCH_BUILD or build/bench
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${LAUNCHER_BENCH_BUILD:-$root/build/bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j 4 launcher window_message >/dev/null
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
exec python3 "$root/bench/verify/verify_bench.py" --build "$build" "$@"
