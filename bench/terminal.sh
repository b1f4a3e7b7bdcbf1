#!/bin/sh
# pcscreen term: bytes written to the terminal for one phrase change (symbol art, sixel, kitty),
# the time from a change to the last byte of its frame, and the idle CPU over 10 s.
#   bench/terminal.sh [BUILD_DIR]   (default: build; needs the build's tests: terminal_probe,
#                                    window_probe, and the bundled sets in BUILD_DIR/demo;
#                                    with VELDRANIK_BASE_BIN, the baseline's build after it)
# Symbol art runs in an 80 x 25 tmux pane, as over ssh; sixel and kitty in terminal_probe's
# pseudo-terminal of 80 x 31 cells of 8 x 16 pixels (a 640 x 480 picture). The presenter's
# own log (PCSCREEN_TERMINAL_LOG) notes each frame's change counter, its bytes and the
# monotonic time after its last byte was written.
set -eu
build=${1:-build}
# With a baseline build (VELDRANIK_BASE_BIN, its bin/), the same measures of it follow.
if [ -n "${VELDRANIK_BASE_BIN:-}" ] && [ -z "${TERMINAL_BENCH_ONE:-}" ]; then
    echo "this build ($build):"
    TERMINAL_BENCH_ONE=1 sh "$0" "$build"
    # Sixel and kitty only: an older window_probe may not take the row of its changes.
    echo "baseline ($(dirname "$VELDRANIK_BASE_BIN")), pixels only:"
    TERMINAL_BENCH_ONE=1 TERMINAL_BENCH_PIXELS_ONLY=1 exec sh "$0" "$(dirname "$VELDRANIK_BASE_BIN")"
fi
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
. "$(dirname "$0")/lib/measure.sh"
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
# The median and largest bytes of a frame after line N of the log (one a character change).
frame_bytes() { awk -v n="$2" 'NR > n && $1 == "frame" { b[++k] = $3 } END {
    for (i = 2; i <= k; i++) { v = b[i]; j = i - 1; while (j > 0 && b[j] > v) { b[j + 1] = b[j]; j-- } b[j + 1] = v }
    printf "a frame of a one-character change: median %d bytes, max %d bytes (%d frames)", b[int((k + 1) / 2)], b[k], k }' "$1"; }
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

start_symbols() { # LOG WORDS
    socket=bench-terminal-$$-$2 # a server of its own: the last one may still be going
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
        "PCSCREEN=$PCSCREEN PCSCREEN_TERMINAL_WORDS=$2 PCSCREEN_TERMINAL_LOG=$1 exec $bin/pcscreen term" >/dev/null
    until grep -q '^ready' "$1" 2>/dev/null; do sleep 0.05; done
    term_pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')
}

# Symbol art alone, and with the phrase's words as text over the picture's rows (the
# default where there are no pixels).
for words in ${TERMINAL_BENCH_PIXELS_ONLY:+skip} never auto; do
    [ "$words" = skip ] && break
    if [ "$words" = never ]; then echo "symbol art, tmux 80 x 25:"; else
        echo "symbol art with the words as text, tmux 80 x 25:"; fi
    start_symbols "$work/symbols-$words.log" "$words"
    sleep 1
    echo "  one phrase change: $(phrase_change "$work/symbols-$words.log")"

    idle_cpu "$term_pid" "  idle over 10 s"

    # A character every 50 ms (the front end is idle, waiting for a key), on the row of the
    # phrase: below the picture, which keeps its words.
    before=$(wc -l <"$work/symbols-$words.log")
    "$bin/window_probe" changes 200 50 15 >"$work/changes.txt"
    sleep 0.5
    echo "  $(change_latency "$work/changes.txt" "$work/symbols-$words.log" frame "last byte" drawn 4)"
    echo "  $(frame_bytes "$work/symbols-$words.log" "$before")"
    tmux -L "$socket" kill-server 2>/dev/null || true
done

for kind in sixel kitty; do
    echo "$kind, 80 x 31 cells of 8 x 16 pixels:"
    PCSCREEN_TERMINAL_GRAPHICS=$kind PCSCREEN_TERMINAL_LOG="$work/$kind.log" \
        "$bin/terminal_probe" 80 31 8 16 2>/dev/null &
    probe_pid=$!
    until grep -q '^ready' "$work/$kind.log" 2>/dev/null; do sleep 0.05; done
    sleep 1
    echo "  one phrase change: $(phrase_change "$work/$kind.log")"
    before=$(wc -l <"$work/$kind.log")
    "$bin/window_probe" changes 100 50 >"$work/changes.txt"
    sleep 0.5
    echo "  $(change_latency "$work/changes.txt" "$work/$kind.log" frame "last byte" drawn 4)"
    echo "  $(frame_bytes "$work/$kind.log" "$before")"
    kill "$probe_pid"
    wait "$probe_pid" 2>/dev/null || true
    probe_pid=
done
