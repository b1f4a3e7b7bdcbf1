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

ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$window_pid/stat"; }
# Nanoseconds on a CPU, all threads (the first field of schedstat, summed over the tasks).
cpu_ns() { cat /proc/"$window_pid"/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
hz=$(getconf CLK_TCK)
before=$(ticks)
before_ns=$(cpu_ns)
sleep 10
after=$(ticks)
after_ns=$(cpu_ns)
awk -v t=$((after - before)) -v hz="$hz" -v ns=$((after_ns - before_ns)) 'BEGIN {
    printf "idle over 10 s: %d clock ticks (stat), %.3f ms on a CPU (schedstat) = %.4f %% of one core\n",
           t, ns / 1e6, 100 * ns / 1e9 / 10 }'

"$bin/window_probe" changes 200 50 >"$work/changes.txt"
sleep 0.5
awk '
    FNR == NR { if ($1 == "change") { n++; counter[n] = $2; at[n] = $3 } next }
    $1 == "repaint" { m++; shown[m] = $2; when[m] = $3 }
    END {
        j = 1
        for (i = 1; i <= n; i++) {
            while (j <= m && (shown[j] < counter[i] || when[j] < at[i])) j++
            if (j > m) { missing++; continue }
            lat[++k] = (when[j] - at[i]) / 1e6
        }
        # insertion sort: 200 values
        for (a = 2; a <= k; a++) { v = lat[a]; b = a - 1
            while (b > 0 && lat[b] > v) { lat[b + 1] = lat[b]; b-- } lat[b + 1] = v }
        printf "change to repaint over %d changes: median %.2f ms, 95th %.2f ms, max %.2f ms",
               k, lat[int((k + 1) / 2)], lat[int(k * 0.95)], lat[k]
        if (missing) printf ", %d never shown", missing
        printf " (one frame at 60 Hz: 16.7 ms)\n"
    }' "$work/changes.txt" "$work/window.log"
