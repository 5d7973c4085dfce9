# Sourced inside a private X session: the desktop it starts, and the checks and waits of the scripts that drive
# the launcher. Such a script sets failures=0 first, and defines find_window (which sets $window) before it
# calls settled_window.

# Starts the desktop's programs named, one word each: openbox, the window manager; xcompmgr, a compositor, or
# xcompmgr-shadows, one that draws shadows of its own; trayer, a tray host. It returns once the window manager
# (and with it the tray host) is up, 75 when it never came (x_ready.sh); a compositor without a window manager
# is given a second, as nothing tells when it is up. stop_desktop ends them.
x_desktop=""
start_desktop() {
    local program manager="" tray="" compositor=""
    for program in "$@"; do
        case $program in
            openbox) openbox --sm-disable > /dev/null 2>&1 & manager=1 ;;
            xcompmgr) xcompmgr > /dev/null 2>&1 & compositor=1 ;;
            xcompmgr-shadows) xcompmgr -c > /dev/null 2>&1 & compositor=1 ;;
            trayer)
                trayer --edge top --align right --widthtype request --height 24 --SetDockType true > /dev/null 2>&1 &
                tray=tray
                ;;
            *) echo "no desktop program $program" >&2; return 2 ;;
        esac
        x_desktop="$x_desktop $!"
    done
    if [ -n "$manager" ]; then
        "$x_support/x_ready.sh" $tray
    elif [ -n "$compositor" ]; then
        sleep 1
    fi
}
stop_desktop() {
    [ -z "$x_desktop" ] || kill $x_desktop 2> /dev/null || true
    x_desktop=""
}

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
