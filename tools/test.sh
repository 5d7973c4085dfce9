#!/usr/bin/env bash
# Sets the machine up, builds everything under AddressSanitizer and UndefinedBehaviorSanitizer with warnings as
# errors and runs the whole test suite on it (and the cases of the launcher's process and of its idle timers once
# more on a freshly booted machine's clock, and each test program once whole in shuffled order), then builds the
# programs of the thread and engine tests under ThreadSanitizer (the tsan build preset names them) and runs those
# tests again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The free room before each step, so that a step that fails for want of it says so in the log.
room() {
    local here temp
    here=$(df -h --output=avail . | tail -1 | tr -d ' ')
    temp=$(df -h --output=avail "${TMPDIR:-/tmp}" | tail -1 | tr -d ' ')
    echo "test: $1: $here free here, $temp in the temporary folder"
}
# A failing test run ends with why each failing case failed: a long log is seen by its start and its end.
run_tests() {
    local build=$1
    shift
    "$@" || { python3 tools/failure_digest.py "$build"; return 1; }
}
bash tools/setup.sh
jobs=$(nproc)
room "before the asan build"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
room "before the asan tests"
run_tests build/asan ctest --preset asan -j "$jobs"
# The cases that run the launcher's own process, whose tick count only its clock sets, and those of the idle
# state's poll, again on the clocks of a machine started three minutes ago: none may wait for the uptime.
room "before the cases on a freshly booted clock"
run_tests build/asan bash tests/support/boot_clock.sh 180 ctest --preset asan -j "$jobs" --no-tests=error \
    -R '^(LauncherProcess|LauncherUiProcess|LauncherFromOutside|PreDownloadFlow|IdleState)\.|^test_ui_install_under_xvfb$'
# Each test program once more as a whole, its cases in shuffled order in one process (the seed is printed): a
# case that holds only in a process of its own fails here. Left out: the web view programs, whose engine starts
# once per process and ends with the UI of the case that started it; and the fault sweep, whose cases run the
# launcher's own processes.
# The order follows the commit, so a run of the same tree shuffles the same way.
shuffle_seed() { echo $(( 16#$(git rev-parse --short=7 HEAD 2>/dev/null || echo 1) % 99999 + 1 )); }
room "before the shuffled runs"
python3 tools/shuffled_runs.py asan --jobs "$jobs" --seed "$(shuffle_seed)" --skip test_kit_view_web test_ui_main_web_view test_sweep
room "before the tsan build"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
room "before the tsan tests"
run_tests build/tsan ctest --preset tsan -j "$jobs"
