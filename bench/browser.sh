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
. "$here/lib/measure.sh"
top=$(cd "$here/.." && pwd)
for tool in node chromium; do
    command -v "$tool" >/dev/null || { echo "browser bench: $tool not found" >&2; exit 1; }
done
[ -d "$top/tests/browser/node_modules/playwright-core" ] ||
    { echo "browser bench: no playwright-core (npm ci in tests/browser)" >&2; exit 1; }
# Waits for TEXT in FILE while process PID lives: a page or server that ends fails the bench.
wait_for() { # TEXT FILE PID
    until grep -q "$1" "$2" 2>/dev/null; do
        kill -0 "$3" 2>/dev/null || { echo "browser bench: ended before '$1':" >&2; cat "$2" >&2; exit 1; }
        sleep 0.05
    done
}

PCSCREEN=$("$bin/pcscreen" new)
export PCSCREEN
PCSCREEN_SERVE_LOG="$work/serve.log" "$bin/pcscreen" serve 2>"$work/serve.err" &
serve_pid=$!
wait_for 'screen is at' "$work/serve.err" "$serve_pid"
address=$(sed -n 's/.*screen is at //p' "$work/serve.err")
node "$here/browser_page.js" "$address" 30 >"$work/page.out" 2>&1 &
page_pid=$!
wait_for page-ready "$work/page.out" "$page_pid"
sleep 1

idle_cpu "$serve_pid" "server idle over 10 s with a page"

"$bin/window_probe" changes 200 50 >"$work/changes.txt"
sleep 0.5
change_latency "$work/changes.txt" "$work/serve.log" painted "painted page" painted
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
wait_for 'screen is at' "$work/front.err" "$(cat "$work/front.pid")"
address=$(sed -n 's/.*screen is at //p' "$work/front.err")
node "$here/browser_page.js" "$address" 4 2500 Enter Enter 2 Enter 6 >"$work/page2.out"
kill "$(cat "$work/front.pid")" 2>/dev/null || true
awk '
    $1 == "key" && $2 == 54 { counting = 1; next }
    counting && $1 == "frame" { frames++; bytes += $3; if ($3 > largest) largest = $3 }
    END { printf "one phrase change (6, next phrase): %d bytes in %d frames (largest %d)\n",
                 bytes, frames, largest }' "$work/front.log"
