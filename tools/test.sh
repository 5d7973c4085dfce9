#!/usr/bin/env bash
# Sets the machine up, builds everything under AddressSanitizer and UndefinedBehaviorSanitizer with warnings as
# errors and runs the whole test suite on it, then builds the programs of the thread and engine tests under
# ThreadSanitizer (the tsan build preset names them) and runs those tests again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
