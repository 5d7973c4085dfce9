#!/bin/bash
# Time to open or refuse the skin archive beside the launcher: the real skin, the real skin with a comment of
# 2978 end records, the real skin grown to the most entries that open, and 10 000 tiny entries with that
# comment.
# Usage: bench/skin/run.sh [build folder]   (default build/bench, a Release build made on first use)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" bench_skin_archive >/dev/null
"$build/bench/skin/bench_skin_archive"
