#!/bin/sh
# pcscreen term: bytes written to the terminal for one phrase change (symbol art, sixel, kitty),
# the time from a change to the last byte of its frame, and the idle CPU over 10 s.
#   bench/terminal.sh [BUILD_DIR]   (default: build; needs the build's tests: terminal_probe,
#                                    window_probe, and the bundled sets in BUILD_DIR/demo)
# Symbol art runs in an 80 x 25 tmux pane, as over ssh; sixel and kitty in terminal_probe's
# pseudo-terminal of 80 x 31 cells of 8 x 16 pixels (a 640 x 480 picture). The presenter's
# own log (PCSCREEN_TERMINAL_LOG) notes each frame's change counter, its bytes and the
# monotonic time after its last byte was written.
set -eu
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
demo=$(cd "$build/demo" && pwd)
work=$(mktemp -d)
socket=bench-terminal-$$
probe_pid=
front_pid=
feeder_pid=
cleanup() {
    [ -n "$front_pid" ] && kill "$front_pid" 2>/dev/null || true
    [ -n "$feeder_pid" ] && kill "$feeder_pid" 2>/dev/null || true
    [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null || true
    tmux -L "$socket" kill-server 2>/dev/null || true
    [ -n "${PCSCREEN:-}" ] && rm -f "$PCSCREEN"
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY

PCSCREEN=$("$bin/pcscreen" new "$work/adapter")
export PCSCREEN

# The front end on the adapter, its keys from a pipe that stays open.
mkfifo "$work/keys"
sleep 100000 >"$work/keys" &
feeder_pid=$!
(cd "$demo" && PCSCREEN_WINDOW=none exec "$bin/veldranik" <"$work/keys" >/dev/null 2>&1) &
front_pid=$!
exec 9>"$work/keys"
printf '\r\r3\r' >&9 # to the first phrase
sleep 2

frames() { grep -c '^frame' "$1" 2>/dev/null || echo 0; }
# Bytes of the frames after line N of the log.
bytes_after() { awk -v n="$2" 'NR > n && $1 == "frame" { s += $3; f++ } END { printf "%d bytes in %d frames", s, f }' "$1"; }

phrase_change() { # LOG
    before=$(wc -l <"$1")
    printf '6' >&9 # the next phrase
    sleep 2
    echo "$(bytes_after "$1" "$before")"
    printf '4' >&9 # and back
    sleep 2
}

start_symbols() {
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
        "PCSCREEN=$PCSCREEN PCSCREEN_TERMINAL_LOG=$work/symbols.log exec $bin/pcscreen term" >/dev/null
    until grep -q '^ready' "$work/symbols.log" 2>/dev/null; do sleep 0.05; done
    term_pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')
}

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

echo "symbol art, tmux 80 x 25:"
start_symbols
sleep 1
echo "  one phrase change: $(phrase_change "$work/symbols.log")"

hz=$(getconf CLK_TCK)
before=$(ticks "$term_pid")
before_ns=$(cpu_ns "$term_pid")
sleep 10
after=$(ticks "$term_pid")
after_ns=$(cpu_ns "$term_pid")
awk -v t=$((after - before)) -v ns=$((after_ns - before_ns)) 'BEGIN {
    printf "  idle over 10 s: %d clock ticks (stat), %.3f ms on a CPU (schedstat) = %.4f %% of one core\n",
           t, ns / 1e6, 100 * ns / 1e9 / 10 }'

# A character every 50 ms (the front end is idle, waiting for a key).
"$bin/window_probe" changes 200 50 >"$work/changes.txt"
sleep 0.5
latency() { # CHANGES LOG
    awk '
        FNR == NR { if ($1 == "change") { n++; counter[n] = $2; at[n] = $3 } next }
        $1 == "frame" { m++; shown[m] = $2; when[m] = $4 }
        END {
            j = 1
            for (i = 1; i <= n; i++) {
                while (j <= m && (shown[j] < counter[i] || when[j] < at[i])) j++
                if (j > m) { missing++; continue }
                lat[++k] = (when[j] - at[i]) / 1e6
            }
            for (a = 2; a <= k; a++) { v = lat[a]; b = a - 1
                while (b > 0 && lat[b] > v) { lat[b + 1] = lat[b]; b-- } lat[b + 1] = v }
            printf "change to last byte over %d changes: median %.2f ms, 95th %.2f ms, max %.2f ms",
                   k, lat[int((k + 1) / 2)], lat[int(k * 0.95)], lat[k]
            if (missing) printf ", %d never drawn", missing
            printf "\n"
        }' "$1" "$2"
}
echo "  $(latency "$work/changes.txt" "$work/symbols.log")"
tmux -L "$socket" kill-server 2>/dev/null || true

for kind in sixel kitty; do
    echo "$kind, 80 x 31 cells of 8 x 16 pixels:"
    PCSCREEN_TERMINAL_GRAPHICS=$kind PCSCREEN_TERMINAL_LOG="$work/$kind.log" \
        "$bin/terminal_probe" 80 31 8 16 2>/dev/null &
    probe_pid=$!
    until grep -q '^ready' "$work/$kind.log" 2>/dev/null; do sleep 0.05; done
    sleep 1
    echo "  one phrase change: $(phrase_change "$work/$kind.log")"
    "$bin/window_probe" changes 100 50 >"$work/changes.txt"
    sleep 0.5
    echo "  $(latency "$work/changes.txt" "$work/$kind.log")"
    kill "$probe_pid"
    wait "$probe_pid" 2>/dev/null || true
    probe_pid=
done
