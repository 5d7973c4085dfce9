# Sourced by the bash scripts that drive the launcher under X: their checks and waits. A script sets
# failures=0 first, and defines find_window (which sets $window) before it calls settled_window.
check() {  # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
wait_for() {  # a command, run until it succeeds within the one wait limit (x_session.sh)
    for _ in $(seq 1 $((wait_limit * 10))); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}
in_file() { grep -q -- "$2" "$1" 2> /dev/null; }
# Under a slow build the first window found can be gone a moment later, made anew: its place is read once the
# same window has stayed for a second.
settled_window() {  # seconds
    local seen=""
    for _ in $(seq 1 "$1"); do
        if find_window && [ "$window" = "$seen" ]; then
            eval "$(xdotool getwindowgeometry --shell "$window" 2> /dev/null)"
            [ -z "${X:-}" ] || return 0
        fi
        seen=$window
        sleep 1
    done
    return 1
}
