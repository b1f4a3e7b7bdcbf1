#!/usr/bin/env bash
# pcscreen term, for each kind of picture (symbol art, symbol art with the words as text, sixel,
# kitty): the bytes and the time to the last byte of a phrase change and of a one-character
# change, as min / median / max, then the presenter's instructions per change (callgrind), and
# the idle CPU of symbol art over 10 s. With a baseline build (VELDRANIK_BASE_BIN, its bin/) both
# builds run at once, each with its own adapter and front end, and each kind is measured on this
# build and then on the baseline before the next kind; ratios of this build to the baseline end.
#   bench/terminal.sh [BUILD_DIR]   (default: build; needs the build's tests: terminal_probe,
#                                    window_probe, and the bundled sets in BUILD_DIR/demo)
# Symbol art runs in an 80 x 25 tmux pane, as over ssh; sixel and kitty in terminal_probe's
# pseudo-terminal of 80 x 31 cells of 8 x 16 pixels (a 640 x 480 picture); the baseline's
# pcscreen runs in this build's terminal_probe. The presenter's own log (PCSCREEN_TERMINAL_LOG)
# notes each frame's change counter, its bytes and the monotonic time after its last byte.
#   TERMINAL_BENCH_PHRASES   phrase changes (default 20: keys 6 and 4 in turn, 400 ms apart)
#   TERMINAL_BENCH_CHARS     one-character changes (default 100, 50 ms apart)
#   TERMINAL_BENCH_KINDS     the kinds measured (default "never auto sixel kitty")
#   TERMINAL_BENCH_KEEP      a folder the logs and callgrind files are copied to at the end
set -euo pipefail
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
base=${VELDRANIK_BASE_BIN:-}
phrases=${TERMINAL_BENCH_PHRASES:-20}
chars=${TERMINAL_BENCH_CHARS:-100}
for program in pcscreen veldranik terminal_probe window_probe; do
    [ -x "$bin/$program" ] || { echo "terminal bench: $bin/$program not built" >&2; exit 1; }
done
[ -d "$build/demo" ] || { echo "terminal bench: no language set in $build/demo" >&2; exit 1; }
command -v tmux >/dev/null || { echo "terminal bench: tmux not found" >&2; exit 1; }
work=$(mktemp -d)
declare -A adapter fifo front feeder program_bin
presenter_pid=
socket=
cleanup() {
    [ -n "$presenter_pid" ] && kill "$presenter_pid" 2>/dev/null || true
    [ -n "$socket" ] && tmux -L "$socket" kill-server 2>/dev/null || true
    for name in "${!front[@]}"; do kill "${front[$name]}" "${feeder[$name]}" 2>/dev/null || true; done
    [ -n "${TERMINAL_BENCH_KEEP:-}" ] && mkdir -p "$TERMINAL_BENCH_KEEP" && cp -r "$work"/. "$TERMINAL_BENCH_KEEP"
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/lib/measure.sh"
unset DISPLAY WAYLAND_DISPLAY

# A build's front end on an adapter of its own, its keys from a pipe that stays open, at its
# first phrase.
start_front() { # NAME BIN
    local demo
    demo=$(cd "$2/../demo" && pwd)
    program_bin[$1]=$2
    adapter[$1]=$("$2/pcscreen" new "$work/adapter-$1")
    fifo[$1]=$work/keys-$1
    mkfifo "${fifo[$1]}"
    sleep 100000 >"${fifo[$1]}" &
    feeder[$1]=$!
    (cd "$demo" && PCSCREEN="${adapter[$1]}" PCSCREEN_WINDOW=none exec "$2/veldranik" \
        <"${fifo[$1]}" >/dev/null 2>&1) &
    front[$1]=$!
    printf '\r\r3\r' >"${fifo[$1]}"
}

# COUNT keys to the front end, the next phrase and back in turn (back first if FIRST is odd),
# MS apart: "key 0 NS" for each (the monotonic clock just before the write).
press_keys() { # NAME COUNT MS [FIRST]
    python3 - "${fifo[$1]}" "$2" "$3" "${4:-0}" <<'PY'
import os, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY)
for i in range(int(sys.argv[4]), int(sys.argv[4]) + int(sys.argv[2])):
    time.sleep(int(sys.argv[3]) / 1000)
    t = time.monotonic_ns()
    os.write(fd, b"6" if i % 2 == 0 else b"4")
    print("key 0 %d" % t)
PY
}

# The presenter of build NAME for KIND (never / auto: symbol art, words never or as text; sixel;
# kitty) on LOG, optionally under a tool (the words after LOG, before pcscreen).
start_presenter() { # NAME KIND LOG [TOOL...]
    local name=$1 kind=$2 log=$3
    shift 3
    case $kind in
    never | auto)
        socket=bench-terminal-$$-$name-$kind
        tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
            "PCSCREEN=${adapter[$name]} PCSCREEN_TERMINAL_WORDS=$kind PCSCREEN_TERMINAL_LOG=$log exec $* ${program_bin[$name]}/pcscreen term" \
            >/dev/null
        presenter_pid=$(tmux -L "$socket" display-message -p '#{pane_pid}')
        ;;
    *)
        PCSCREEN=${adapter[$name]} PCSCREEN_TERMINAL_GRAPHICS=$kind PCSCREEN_TERMINAL_LOG=$log \
            "$bin/terminal_probe" 80 31 8 16 "$@" "${program_bin[$name]}/pcscreen" term 2>/dev/null &
        presenter_pid=$!
        ;;
    esac
    local waited=0
    until grep -q '^ready' "$log" 2>/dev/null; do
        sleep 0.05
        waited=$((waited + 1))
        [ $waited -lt 1200 ] || { echo "terminal bench: $name $kind never ready" >&2; exit 1; }
    done
}

stop_presenter() {
    if [ -n "$socket" ]; then
        tmux -L "$socket" kill-server 2>/dev/null || true
        socket=
    else
        kill "$presenter_pid" 2>/dev/null || true
        wait "$presenter_pid" 2>/dev/null || true
    fi
    presenter_pid=
}

# The frames of each change: a change of EVENTS ("key|change COUNTER NS") owns the frames of LOG
# from its time and counter on, until the next change's. Prints the bytes of its frames, the
# time from it to their last byte and, with WATCH (every change of the adapter as seen, as
# window_probe watch prints them), from the last change those frames show to their last byte:
# each as min, median and max in ms, then the changes measured and those never drawn.
frame_spans() { # EVENTS LOG [WATCH]
    awk '
        FILENAME == ARGV[1] { n++; counter[n] = $2; at[n] = $3; next }
        FILENAME == ARGV[2] { if ($1 == "frame") { m++; shown[m] = $2; bytes[m] = $3; when[m] = $4 } next }
        { w++; seen[w] = $2; seen_at[w] = $3 }
        function sorted(v, k,   a, b, x) { for (a = 2; a <= k; a++) { x = v[a]; b = a - 1
                while (b > 0 && v[b] > x) { v[b + 1] = v[b]; b-- } v[b + 1] = x } }
        function stats(v, k, scale, form) { sorted(v, k)
            return sprintf(form " " form " " form, v[1] * scale, v[int((k + 1) / 2)] * scale, v[k] * scale) }
        END {
            j = 1
            for (i = 1; i <= n; i++) {
                while (j <= m && (shown[j] < counter[i] || when[j] < at[i])) j++
                sum = 0; last = 0
                while (j <= m && !(i < n && shown[j] >= counter[i + 1] && when[j] >= at[i + 1])) {
                    sum += bytes[j]; last = j; j++
                }
                if (!last) { missing++; continue }
                k++; b[k] = sum; t[k] = (when[last] - at[i]) / 1e6
                if (w) {
                    # the first time the adapter was seen at the last frame counter or later
                    for (x = 1; x <= w && seen[x] < shown[last]; x++);
                    if (x <= w) { q++; p[q] = (when[last] - seen_at[x]) / 1e6 }
                }
            }
            if (!k) { print "none"; exit }
            printf "%s %s %s %d %d\n", stats(b, k, 1, "%d"), stats(t, k, 1, "%.2f"),
                   q ? stats(p, q, 1, "%.2f") : "- - -", k, missing
        }' "$@"
}

results=$work/results.txt
# One kind on one build: phrase changes, then one-character changes; a result line of each.
measure() { # NAME KIND LABEL
    local name=$1 kind=$2 label=$3 log=$work/$1-$2.log probe row
    start_presenter "$name" "$kind" "$log"
    sleep 1
    PCSCREEN=${adapter[$name]} "$bin/window_probe" watch $(((phrases * 400 + 999) / 1000 + 1)) \
        >"$work/watch.txt" &
    local watcher=$!
    press_keys "$name" "$phrases" 400 >"$work/keys.txt"
    wait "$watcher"
    read -r b0 b1 b2 t0 t1 t2 p0 p1 p2 k missing \
        < <(frame_spans "$work/keys.txt" "$log" "$work/watch.txt")
    printf '  %s, phrase change: bytes %s / %s / %s; to the last byte %s / %s / %s ms from the key, %s / %s / %s ms from the last change it shows (min / median / max of %d%s)\n' \
        "$label" "$b0" "$b1" "$b2" "$t0" "$t1" "$t2" "$p0" "$p1" "$p2" "$k" \
        "$([ "$missing" = 0 ] || echo ", $missing never drawn")"
    echo "$name $kind phrase $b0 $b1 $b2 $t0 $t1 $t2 $p0 $p1 $p2" >>"$results"
    # A character every 50 ms (the front end is idle, waiting for a key): for symbol art on the
    # row of the phrase, below the picture, which keeps its words (the baseline's window_probe
    # takes no row: its first).
    probe=$bin/window_probe
    row=
    if [ "$name" = base ]; then probe=$base/window_probe; elif [ "$kind" = never ] || [ "$kind" = auto ]; then row=15; fi
    sleep 0.5
    PCSCREEN=${adapter[$name]} "$probe" changes "$chars" 50 $row >"$work/changes.txt"
    sleep 0.5
    read -r b0 b1 b2 t0 t1 t2 _ _ _ k missing < <(frame_spans "$work/changes.txt" "$log")
    printf '  %s, one-character change: bytes %s / %s / %s; to the last byte %s / %s / %s ms (min / median / max of %d%s)\n' \
        "$label" "$b0" "$b1" "$b2" "$t0" "$t1" "$t2" "$k" \
        "$([ "$missing" = 0 ] || echo ", $missing drawn with the next")"
    echo "$name $kind char $b0 $b1 $b2 $t0 $t1 $t2" >>"$results"
    if [ "$name" = new ] && [ -n "$socket" ]; then idle_cpu "$presenter_pid" "  $label, idle over 10 s"; fi
    stop_presenter
}

# The presenter's instructions (callgrind, all its threads) per phrase change and per
# one-character change: counted from zero once it is ready, dumped after the changes. The
# presenter is stopped while the front end changes the phrase, so that it draws each phrase
# change as one frame from the old phrase's screen to the new one (running under callgrind it
# would otherwise catch the screen half drawn, a varying number of times).
count() { # NAME KIND LABEL
    local name=$1 kind=$2 label=$3 log=$work/$1-$2-cg.log pid out=$work/cg-$1-$2 per_phrase per_char
    command -v valgrind >/dev/null && command -v callgrind_control >/dev/null || return 0
    start_presenter "$name" "$kind" "$log" valgrind --tool=callgrind --callgrind-out-file="$out" \
        --log-file="$out.log"
    # In tmux valgrind is the pane's process; in terminal_probe, its child.
    pid=$presenter_pid
    [ -n "$socket" ] || pid=$(pgrep -P "$presenter_pid" || true)
    sleep 2
    callgrind_control -z "$pid" >/dev/null 2>&1
    for key in 0 1 2 3 4 5; do
        kill -STOP "$pid"
        press_keys "$name" 1 0 "$key" >/dev/null
        sleep 1
        kill -CONT "$pid"
        sleep 2
    done
    callgrind_control -d "$pid" >/dev/null 2>&1
    probe=$bin/window_probe
    [ "$name" = base ] && probe=$base/window_probe
    callgrind_control -z "$pid" >/dev/null 2>&1
    PCSCREEN=${adapter[$name]} "$probe" changes 20 250 >/dev/null
    sleep 1
    callgrind_control -d "$pid" >/dev/null 2>&1
    stop_presenter
    sleep 1
    summary() { awk '$1 == "summary:" || $1 == "totals:" { print $2; exit }' "$1" 2>/dev/null; }
    per_phrase=$(summary "$out.1")
    per_char=$(summary "$out.2")
    if [ -z "$per_phrase" ] || [ -z "$per_char" ]; then
        echo "  $label: no callgrind counts (see $out.log)"
        return 0
    fi
    per_phrase=$((per_phrase / 6))
    per_char=$((per_char / 20))
    echo "  $label: $per_phrase instructions a phrase change, $per_char a one-character change"
    echo "$name $kind instructions $per_phrase $per_char" >>"$results"
}

start_front new "$bin"
[ -n "$base" ] && start_front base "$base"
sleep 2
builds="new${base:+ base}"
echo "this build: $build${base:+; baseline: $(dirname "$base")}"
for kind in ${TERMINAL_BENCH_KINDS:-never auto sixel kitty}; do
    case $kind in
    never) label="symbol art, tmux 80 x 25" ;;
    auto) label="symbol art with the words as text, tmux 80 x 25" ;;
    *) label="$kind, 80 x 31 cells of 8 x 16 pixels" ;;
    esac
    echo "$label:"
    for name in $builds; do
        # The baseline has no words as text: its symbol art is measured once.
        [ "$name" = base ] && [ "$kind" = auto ] && continue
        measure "$name" "$kind" "$([ "$name" = new ] && echo "this build" || echo baseline)"
    done
done
echo "instructions (callgrind):"
for kind in ${TERMINAL_BENCH_KINDS:-never sixel kitty}; do
    [ "$kind" = auto ] && continue
    for name in $builds; do count "$name" "$kind" "$name $kind"; done
done

# This build against the baseline: the median of each figure, and the largest bytes.
[ -n "$base" ] && python3 - "$results" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    rows[tuple(f[:3])] = f[3:]
def ratio(a, b):
    try: return "%.2f" % (float(a) / float(b))
    except (ValueError, ZeroDivisionError): return "-"
print("this build / baseline (medians; bytes: median and max):")
for kind in ("never", "sixel", "kitty"):
    n, b = rows.get(("new", kind, "phrase")), rows.get(("base", kind, "phrase"))
    if n and b:
        print("  %-6s phrase change: bytes %s, max %s; from the key %s; from the last change %s"
              % (kind, ratio(n[1], b[1]), ratio(n[2], b[2]), ratio(n[4], b[4]), ratio(n[7], b[7])))
    n, b = rows.get(("new", kind, "char")), rows.get(("base", kind, "char"))
    if n and b:
        print("  %-6s one-character change: bytes %s, max %s; to the last byte %s"
              % (kind, ratio(n[1], b[1]), ratio(n[2], b[2]), ratio(n[4], b[4])))
    n, b = rows.get(("new", kind, "instructions")), rows.get(("base", kind, "instructions"))
    if n and b:
        print("  %-6s instructions: a phrase change %s, a one-character change %s"
              % (kind, ratio(n[0], b[0]), ratio(n[1], b[1])))
PY
