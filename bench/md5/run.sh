#!/bin/bash
# MD5 of a 1 GiB file: StreamMd5 against `openssl md5` and `md5sum`, one after the other on one core.
# Usage: bench/md5/run.sh [build folder]   (default build/dev; the bench_md5 target is built there)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/dev}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" bench_md5 >/dev/null
program="$build/bench/md5/bench_md5"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/data.bin"
head -c $((1 << 30)) /dev/urandom >"$file"
cat "$file" >/dev/null  # into the page cache, so every tool reads from memory

seconds_of() {  # runs a command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

read -r ours_digest ours_seconds _ < <(taskset -c 0 "$program" "$file")
openssl_seconds=$(seconds_of taskset -c 0 openssl md5 "$file")
md5sum_seconds=$(seconds_of taskset -c 0 md5sum "$file")
reference=$(md5sum "$file" | cut -d' ' -f1)

rate() { awk -v s="$1" 'BEGIN { print 1024 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
printf 'StreamMd5   %6.3f s  %7.1f MiB/s  %s\n' "$ours_seconds" "$(rate "$ours_seconds")" "$ours_digest"
printf 'openssl md5 %6.3f s  %7.1f MiB/s\n' "$openssl_seconds" "$(rate "$openssl_seconds")"
printf 'md5sum      %6.3f s  %7.1f MiB/s  %s\n' "$md5sum_seconds" "$(rate "$md5sum_seconds")" "$reference"
printf 'ratio StreamMd5 / openssl md5: %.2f (goal: 0.90 or more)\n' "$(ratio "$openssl_seconds" "$ours_seconds")"
printf 'ratio StreamMd5 / md5sum:      %.2f\n' "$(ratio "$md5sum_seconds" "$ours_seconds")"
if [ "$ours_digest" != "$reference" ]; then
  echo "DIGEST MISMATCH" >&2
  exit 1
fi
