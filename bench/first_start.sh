#!/usr/bin/env bash
# A new user's first start: from a fresh clone (the Debian packages already installed, no
# compiler cache) to the front end's first notice on the screen, through the README's first
# command, ./tools/build demo. For a baseline commit (FIRST_START_BASELINE, default 1339e44,
# where that command built every target, tests included) and for this tree's HEAD, on all the
# cores and on two (taskset -c 0,1), one after the other in one run. The front end runs
# headless (PCSCREEN_WINDOW=none) with a journal: its first screen file is the first notice.
# Target: HEAD in a third of the baseline's time or less, on both.
#   FIRST_START_BASELINE   the commit to compare with (default 1339e44)
#   FIRST_START_CORES      "all 2" (default), or one of them
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
baseline=${FIRST_START_BASELINE:-1339e44}
cores=${FIRST_START_CORES:-all 2}
command -v taskset >/dev/null || { echo "first_start bench: taskset not found" >&2; exit 1; }
work=$(mktemp -d)
front_pid=
cleanup() {
  [ -n "$front_pid" ] && kill "$front_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# No compiler cache: a new user has none.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CI
export CCACHE_DISABLE=1 PCSCREEN_WINDOW=none SDL_AUDIODRIVER=dummy

# first_start COMMIT CORES: seconds from the clone to the first notice.
first_start() {
  local commit=$1 on=$2 dir=$work/clone journal=$work/journal
  rm -rf "$dir" "$journal"
  mkdir -p "$journal"
  local pin=()
  [ "$on" = 2 ] && pin=(taskset -c 0,1)
  local begin end
  begin=$(date +%s.%N)
  git clone -q --no-checkout "$top" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  # The keys come from a pipe kept open until the first screen is there; its end then ends
  # the front end.
  mkfifo "$work/keys"
  (cd "$dir" && PCSCREEN_JOURNAL=$journal exec "${pin[@]}" ./tools/build demo \
     <"$work/keys" >"$work/build.log" 2>&1) &
  front_pid=$!
  exec 8>"$work/keys"
  until [ -e "$journal/000001.txt" ]; do
    if ! kill -0 "$front_pid" 2>/dev/null; then
      echo "first_start bench: $commit stopped before its first notice:" >&2
      tail -20 "$work/build.log" >&2
      exec 8>&-
      rm -f "$work/keys"
      front_pid=
      return 1
    fi
    sleep 0.1
  done
  end=$(date +%s.%N)
  exec 8>&-
  wait "$front_pid" 2>/dev/null || true
  front_pid=
  rm -f "$work/keys"
  awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.1f", e - b }'
}

head=$(git -C "$top" rev-parse --short HEAD)
for on in $cores; do
  old=$(first_start "$baseline" "$on")
  new=$(first_start "$head" "$on")
  awk -v on="$on" -v old="$old" -v new="$new" -v b="$baseline" -v h="$head" 'BEGIN {
    printf "cores %s: fresh clone to the first notice: %s %.1f s, %s %.1f s; ratio %.2f (target at most 0.33)\n",
           on, b, old, h, new, new / old }'
done
