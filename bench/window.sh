#!/bin/sh
# The window's idle CPU and its time from a change to the repaint.
#   bench/window.sh [BUILD_DIR]        (default: build; needs the build's tests: window_probe)
# Runs on the display in DISPLAY, or on an Xvfb of its own when DISPLAY is unset.
# Idle: the window's user + system time from /proc/PID/stat over 10 s with nothing changing.
# Latency: window_probe writes a character every 50 ms and notes the monotonic time; the
# window (PCSCREEN_WINDOW_LOG) notes the time after presenting each repaint and the change
# counter it drew; a change's latency runs to the first repaint that shows it.
set -eu
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=
window_pid=
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "${PCSCREEN:-}" ] && rm -f "$PCSCREEN"
    rm -rf "$work"
}
trap cleanup EXIT
. "$here/lib/measure.sh"

if [ -z "${DISPLAY:-}" ]; then
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    while [ ! -s "$work/display" ]; do sleep 0.05; done
    DISPLAY=:$(head -n1 "$work/display")
    export DISPLAY
fi

PCSCREEN=$("$bin/pcscreen" new)
export PCSCREEN
PCSCREEN_WINDOW_LOG="$work/window.log" "$bin/pcscreen" window &
window_pid=$!
until grep -q '^ready' "$work/window.log" 2>/dev/null; do sleep 0.05; done
sleep 1

idle_cpu "$window_pid" "idle over 10 s"

"$bin/window_probe" changes 200 50 >"$work/changes.txt"
sleep 0.5
change_latency "$work/changes.txt" "$work/window.log" repaint "repaint" shown
