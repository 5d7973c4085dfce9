#!/bin/bash
# Read time of the registry store at 2 000, 20 000 and 40 000 keys (one read parses the whole file).
# Usage: bench/registry/run.sh [build folder] [keys...]   (default build/bench, a Release build made on first use)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
shift || true
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" bench_registry >/dev/null
"$build/bench/registry/bench_registry" "$@"
