# Sourced by the scripts that run programs on a private X server. It makes the script's temporary folder
# ($scratch, which is also TMPDIR for everything the session starts) and runs the session in a process
# group of its own, so that however the script ends (done, failed, interrupted or terminated) every program
# the session started is stopped and the folder is removed.
scratch=$(mktemp -d)
# The folder of these helpers, for the shells inside a session; every script that sources this one lies one
# folder below tests/.
x_support=$(cd "$(dirname "$0")/../support" && pwd)
export x_support
# The tests' one wait limit in seconds (tests/support/wait.h), and what a whole program under X may take; both
# scaled by LAUNCHER_TEST_TIMEOUT_SCALE.
wait_limit=$(awk -v scale="${LAUNCHER_TEST_TIMEOUT_SCALE:-1}" \
    'BEGIN { if (scale <= 0) scale = 1; print int(120 * scale + 0.999) }')
program_limit=$((wait_limit * 8))
export wait_limit program_limit
session=""
end_x_session() {
    if [ -n "$session" ]; then
        kill -TERM -- "-$session" 2> /dev/null || true
        tries=0
        while kill -0 -- "-$session" 2> /dev/null && [ "$tries" -lt 100 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        kill -KILL -- "-$session" 2> /dev/null || true
        wait "$session" 2> /dev/null || true
    fi
    rm -rf "$scratch"
}
trap end_x_session EXIT
trap 'exit 143' INT TERM HUP

# Skips the script (77) when a program of the list is missing.
need_programs() {
    local program
    for program in "$@"; do
        command -v "$program" > /dev/null 2>&1 || { echo "$program missing"; exit 77; }
    done
}

# For a probe of the skin kit: a runtime folder (locks, windows) of its own inside $scratch.
isolate_runtime_folder() {
    export LAUNCHER_RUNTIME_DIR="$scratch/runtime"
    mkdir "$LAUNCHER_RUNTIME_DIR"
}

# For a script that starts the real launcher: the launcher's per-user places, the script's own scratch (WORK) and
# the locale, all inside $scratch, for every program the session starts.
isolate_launcher_machine() {
    chmod 755 "$scratch"
    export WORK="$scratch"
    export LAUNCHER_RUNTIME_DIR="$scratch/machine/runtime" LAUNCHER_REGISTRY_FILE="$scratch/machine/registry.txt"
    export LAUNCHER_FONTS_DIR="$scratch/machine/fonts" LAUNCHER_AUTOSTART_DIR="$scratch/machine/autostart"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8 QTWEBENGINE_DISABLE_SANDBOX=1
}

# Runs xvfb-run with the given arguments (after -a) as the leader of a new process group; returns its status.
# Its search for a free display starts at a random number: sessions started at the same moment from 99 up
# can both take the same one, and the second then talks to the first one's X server. A session whose X server
# never let its window manager in (x_ready.sh gives 75; seen on a busy machine) is started again, twice at most.
x_session() {
    for attempt in 1 2 3; do
        first=$((1000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 30000))
        TMPDIR="$scratch" setsid -w xvfb-run -a -n "$first" "$@" &
        session=$!
        status=0
        wait "$session" || status=$?
        if [ "$status" -ne 75 ] || [ "$attempt" -eq 3 ]; then return "$status"; fi
        echo "the X session did not come up; starting another"
    done
}

# Runs a command in a private X session on a screen of the given size ("1280x800x24") and a desktop of the
# programs named (start_desktop, x_checks.sh; "" for a bare X server), which end with it; returns its status.
x_desktop_session() {  # screen, the desktop's programs, then the command
    local screen=$1 programs=$2
    shift 2
    x_session -s "-screen 0 $screen" sh -c '
        . "$x_support/x_checks.sh"
        start_desktop $0 || exit $?
        trap stop_desktop EXIT
        "$@"' "$programs" "$@"
}

# The opening of a script that drives the real launcher, from its outer run: skips (77) when a program of the
# list (one word) is missing, else runs the script again with its arguments and "inner" in an isolated session on
# a screen of that size, and ends with it.
rerun_in_launcher_x_session() {
    local screen=$1
    need_programs $2
    shift 2
    isolate_launcher_machine
    x_session -s "-screen 0 $screen" bash "$0" "$@" inner
    exit 0
}
