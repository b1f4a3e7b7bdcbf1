#!/usr/bin/env bash
# Runs per second of the fuzz targets, each for the same bounded time in one run of
# tests/fuzz/run (clang, ASan, UBSan): fuzz_viewer beside fuzz_say, which does the same kind
# of work on SAY's decoders and shows how fast the machine fuzzes at the moment. With a
# baseline build (VELDRANIK_BASE_BIN, in a tree of its own) its fuzz targets run the same way.
# Target: fuzz_viewer at least 3000 runs a second.
#   VELDRANIK_FUZZ_SECONDS   seconds per target (default 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${VELDRANIK_FUZZ_SECONDS:-20}
base=${VELDRANIK_BASE_BIN:-}
command -v clang++ >/dev/null || { echo "fuzz bench: clang++ not found, skipped"; exit 0; }

runs_per_second() { # runs_per_second TREE NAME
  sed -n 's/^stat::average_exec_per_sec: *//p' "$1/build-fuzz/fuzz_$2.log" | tail -n1
}
report() { # report TREE BIN LABEL
  FUZZ_SECONDS_EACH=$seconds VELDRANIK_BIN=$2 "$1/tests/fuzz/run" "$seconds" >/dev/null 2>&1 ||
    { echo "fuzz bench: $3 fuzzing failed (see $1/build-fuzz/*.log)" >&2; return 1; }
  local viewer say
  viewer=$(runs_per_second "$1" viewer)
  say=$(runs_per_second "$1" say)
  echo "$3: fuzz_viewer $viewer runs/s, fuzz_say $say runs/s (${seconds} s each)"
  [ "$3" != "this build" ] || [ "$viewer" -ge 3000 ] ||
    echo "fuzz bench: fuzz_viewer below 3000 runs/s"
}
report "$top" "${VELDRANIK_BIN:-$top/build/bin}" "this build"
if [ -n "$base" ]; then
  base_tree=$(cd "$base/../.." && pwd)
  [ -x "$base_tree/tests/fuzz/run" ] && report "$base_tree" "$base" "baseline"
fi
