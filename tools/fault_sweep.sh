#!/usr/bin/env bash
# The whole fault sweep: for every road, every file-changing call of the launcher and its second stage failed
# with ENOSPC, failed with EIO, killed and cut off by a power loss (at flushes and renames also by one that keeps
# every name and loses only bytes), a persistent ENOSPC per site, and pairs of faults (the second in the healing
# run), each followed by a run on a sound disk and the check of the folders.
# Prints, per road, each point tried and whether it held, then M, the points tried and held, and each failing
# point with what it saw.
#   tools/fault_sweep.sh [ROAD...]          roads: GameInstall GameUpdate LauncherUpdate LauncherExe PreDownload (all)
#   FAULT_SWEEP_POINTS='write /L/update/readme.txt #1 kill' tools/fault_sweep.sh GameUpdate
#                                           only those points (';' between them), as the report writes them
#   FAULT_SWEEP_FULL=0 tools/fault_sweep.sh                   the CI share instead of the whole sweep
# Needs the asan build (cmake --build --preset asan); the roads run one after another, each on its own.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program="$root/build/asan/tests/sweep/test_sweep"
if [[ ! -x "$program" ]]; then
    echo "fault_sweep: build the asan preset first ($program is missing)" >&2
    exit 2
fi
roads=("$@")
[[ ${#roads[@]} -gt 0 ]] || roads=(GameInstall GameUpdate LauncherUpdate LauncherExe PreDownload)
# The environment the asan test preset gives every case.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export HOME="$root/build/asan/test-home" XDG_STATE_HOME= XDG_CONFIG_HOME=
mkdir -p "$HOME"
[[ -n "${FAULT_SWEEP_POINTS:-}" ]] || export FAULT_SWEEP_FULL="${FAULT_SWEEP_FULL:-1}"
# The pre-download road takes the player's clicks with real X input: it runs on a private X server with a
# window manager, for as long as it takes.
run_road() {
    if [[ $1 != PreDownload ]]; then
        "$program" --gtest_filter="Roads/FaultSweep.*/$1"
        return
    fi
    xvfb-run -a -s "-screen 0 1600x900x24" sh -c 'openbox > /dev/null 2>&1 & "$1" && exec "$2" --gtest_filter="$3"' \
        sh "$root/tests/support/x_ready.sh" "$program" "Roads/FaultSweep.*/$1"
}
status=0
for road in "${roads[@]}"; do
    # The whole output stays beside the build; the report lines are shown as they come.
    log="$root/build/asan/fault_sweep_$road.log"
    run_road "$road" 2>&1 | tee "$log" | grep --line-buffered '^\[sweep\]\|^    '
    if [[ ${PIPESTATUS[0]} -ne 0 ]]; then
        status=1
        echo "[sweep] $road: the sweep did not hold; its whole output is in $log"
    fi
done
exit $status
