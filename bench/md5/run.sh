#!/bin/bash
# MD5 on one core: the launcher's Md5Context against OpenSSL's MD5 on the same bytes in memory (median of
# rounds taken in turns), then StreamMd5 over the file, `openssl md5` and `md5sum`.
# Usage: bench/md5/run.sh [MiB (default 512)] [rounds (default 5)] [cpu (default 0)]
#   build folder: $LAUNCHER_BENCH_BUILD or build/bench (a Release build; the bench_md5 target is built there)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mib=${1:-512}
rounds=${2:-5}
cpu=${3:-0}
build=${LAUNCHER_BENCH_BUILD:-$root/build/bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" -j 4 bench_md5 >/dev/null
program="$build/bench/md5/bench_md5"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/data.bin"
head -c $((mib << 20)) /dev/urandom >"$file"
cat "$file" >/dev/null  # into the page cache, so every tool reads from memory

seconds_of() {  # runs a command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $mib MiB, $rounds rounds on cpu $cpu"
results=$(taskset -c "$cpu" "$program" "$file" "$rounds")
openssl_seconds=$(seconds_of taskset -c "$cpu" openssl md5 "$file")
md5sum_seconds=$(seconds_of taskset -c "$cpu" md5sum "$file")
reference=$(md5sum "$file" | cut -d' ' -f1)

read -r _ own_seconds own_rate own_digest < <(grep '^Md5Context' <<<"$results")
read -r _ lib_seconds lib_rate lib_digest < <(grep '^OpenSSL' <<<"$results")
read -r _ stream_seconds stream_rate stream_digest < <(grep '^StreamMd5' <<<"$results")
rate() { awk -v s="$1" -v m="$mib" 'BEGIN { print m / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
printf 'Md5Context   %6.3f s  %7.1f MiB/s  %s\n' "$own_seconds" "$own_rate" "$own_digest"
printf 'OpenSSL MD5  %6.3f s  %7.1f MiB/s  %s\n' "$lib_seconds" "$lib_rate" "$lib_digest"
printf 'StreamMd5    %6.3f s  %7.1f MiB/s  (from the page cache)\n' "$stream_seconds" "$stream_rate"
printf 'openssl md5  %6.3f s  %7.1f MiB/s\n' "$openssl_seconds" "$(rate "$openssl_seconds")"
printf 'md5sum       %6.3f s  %7.1f MiB/s  %s\n' "$md5sum_seconds" "$(rate "$md5sum_seconds")" "$reference"
printf 'rate Md5Context / OpenSSL MD5: %.3f\n' "$(ratio "$lib_seconds" "$own_seconds")"
printf 'rate StreamMd5 / md5sum:       %.2f\n' "$(ratio "$md5sum_seconds" "$stream_seconds")"
if [ "$own_digest" != "$reference" ] || [ "$lib_digest" != "$reference" ] || [ "$stream_digest" != "$reference" ]; then
  echo "DIGEST MISMATCH" >&2
  exit 1
fi
