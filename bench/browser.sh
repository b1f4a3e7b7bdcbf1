#!/bin/sh
# The browser page (pcscreen serve) beside a headless Chromium page: idle CPU, the time from a
# change on the PC to the page having painted it, and the bytes one phrase change sends.
#   bench/browser.sh [BUILD_DIR]     (default: build; needs node, chromium, tests/browser's npm ci)
# Idle: the server's user + system time over 10 s with one page connected and nothing changing.
# Latency: window_probe writes a character every 50 ms and notes the monotonic time; the page
# tells the server when it has painted a frame (the server logs it, PCSCREEN_SERVE_LOG, with
# the change counter it showed); a change's latency runs to the first painted frame showing it.
# Bytes: the frames sent (WebSocket payloads) from the key 6 (next phrase) on, with the front
# end on the bundled sets.
set -eu
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
serve_pid=
page_pid=
cleanup() {
    [ -n "$page_pid" ] && kill "$page_pid" 2>/dev/null || true
    [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
    [ -n "${PCSCREEN:-}" ] && rm -f "$PCSCREEN"
    rm -rf "$work"
}
trap cleanup EXIT

PCSCREEN=$("$bin/pcscreen" new)
export PCSCREEN
PCSCREEN_SERVE_LOG="$work/serve.log" "$bin/pcscreen" serve 2>"$work/serve.err" &
serve_pid=$!
until grep -q 'screen is at' "$work/serve.err" 2>/dev/null; do sleep 0.05; done
address=$(sed -n 's/.*screen is at //p' "$work/serve.err")
node "$here/browser_page.js" "$address" 30 >"$work/page.out" &
page_pid=$!
until grep -q page-ready "$work/page.out" 2>/dev/null; do sleep 0.05; done
sleep 1

ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$serve_pid/stat"; }
cpu_ns() { cat /proc/"$serve_pid"/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
hz=$(getconf CLK_TCK)
before=$(ticks)
before_ns=$(cpu_ns)
sleep 10
after=$(ticks)
after_ns=$(cpu_ns)
awk -v t=$((after - before)) -v hz="$hz" -v ns=$((after_ns - before_ns)) 'BEGIN {
    printf "server idle over 10 s with a page: %d clock ticks (stat), %.3f ms on a CPU (schedstat) = %.4f %% of one core\n",
           t, ns / 1e6, 100 * ns / 1e9 / 10 }'

"$bin/window_probe" changes 200 50 >"$work/changes.txt"
sleep 0.5
awk '
    FNR == NR { if ($1 == "change") { n++; counter[n] = $2; at[n] = $3 } next }
    $1 == "painted" { m++; shown[m] = $2; when[m] = $3 }
    END {
        j = 1
        for (i = 1; i <= n; i++) {
            while (j <= m && (shown[j] < counter[i] || when[j] < at[i])) j++
            if (j > m) { missing++; continue }
            lat[++k] = (when[j] - at[i]) / 1e6
        }
        for (a = 2; a <= k; a++) { v = lat[a]; b = a - 1
            while (b > 0 && lat[b] > v) { lat[b + 1] = lat[b]; b-- } lat[b + 1] = v }
        printf "change to painted page over %d changes: median %.2f ms, 95th %.2f ms, max %.2f ms",
               k, lat[int((k + 1) / 2)], lat[int(k * 0.95)], lat[k]
        if (missing) printf ", %d never painted", missing
        printf " (one frame at 60 Hz: 16.7 ms)\n"
    }' "$work/changes.txt" "$work/serve.log"
kill "$page_pid" "$serve_pid" 2>/dev/null || true
wait "$page_pid" "$serve_pid" 2>/dev/null || true
page_pid=
serve_pid=
rm -f "$PCSCREEN"

# One phrase change: the front end on the bundled sets, its screen served, the page pressing
# the keys to the first phrase and then 6.
mkdir "$work/journal" "$work/run"
(
    cd "$build/demo"
    env -u PCSCREEN PCSCREEN_WINDOW=browser PCSCREEN_JOURNAL="$work/journal" \
        PCSCREEN_SERVE_LOG="$work/front.log" SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work/run" \
        "$bin/veldranik" </dev/null 2>"$work/front.err" >/dev/null &
    echo $! >"$work/front.pid"
)
until grep -q 'screen is at' "$work/front.err" 2>/dev/null; do sleep 0.05; done
address=$(sed -n 's/.*screen is at //p' "$work/front.err")
node "$here/browser_page.js" "$address" 4 2500 Enter Enter 2 Enter 6 >"$work/page2.out"
kill "$(cat "$work/front.pid")" 2>/dev/null || true
awk '
    $1 == "key" && $2 == 54 { counting = 1; next }
    counting && $1 == "frame" { frames++; bytes += $3; if ($3 > largest) largest = $3 }
    END { printf "one phrase change (6, next phrase): %d bytes in %d frames (largest %d)\n",
                 bytes, frames, largest }' "$work/front.log"
