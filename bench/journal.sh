#!/usr/bin/env bash
# Start-up to the first journal screen: veldranik on an empty input draws its first notice,
# waits for a key (the journal saves the screen there) and ends, with PCSCREEN_JOURNAL and
# without, side by side in one hyperfine run, and a baseline build's the same way when there
# is one. Prints the ratio of the two starts; target: at most 2.
#   VELDRANIK_BIN        the build's bin/ (default: build/bin)
#   VELDRANIK_BASE_BIN   a baseline build's bin/ (optional)
#   VELDRANIK_DEMO       a language set (default: the build's demo/, beside bin/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
base=${VELDRANIK_BASE_BIN:-}
demo=${VELDRANIK_DEMO:-$bin/../demo}
command -v hyperfine >/dev/null || { echo "journal bench: hyperfine not found" >&2; exit 1; }
for b in "$bin" ${base:+"$base"}; do
  for program in veldranik pcscreen; do
    [ -x "$b/$program" ] || { echo "journal bench: $b/$program not built" >&2; exit 1; }
  done
done
[ -f "$demo/english.qry" ] || { echo "journal bench: no language set in $demo" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$demo" "$work/set"
cd "$work/set"
export PCSCREEN_WINDOW=none SDL_AUDIODRIVER=dummy
unset PCSCREEN_JOURNAL

. "$top/bench/lib/measure.sh"

commands=()
counts=()
add_build() { # add_build NAME BIN
  local adapter
  adapter=$(PCSCREEN_CARD=vga "$2/pcscreen" new "$work/adapter-$1")
  counts+=("$(PCSCREEN="$adapter" instructions "$2/veldranik" </dev/null)"
           "$(PCSCREEN="$adapter" PCSCREEN_JOURNAL="$work/journal-count-$1" instructions "$2/veldranik" </dev/null)")
  commands+=(--command-name "$1: without the journal" "PCSCREEN='$adapter' '$2/veldranik' < /dev/null"
             --command-name "$1: with the journal"
             "PCSCREEN='$adapter' PCSCREEN_JOURNAL='$work/journal-$1' '$2/veldranik' < /dev/null")
}
add_build new "$bin"
[ -n "$base" ] && add_build base "$base"
# A fresh journal for every run: each saves one screen.
hyperfine --warmup 3 --min-runs 40 --prepare "rm -rf '$work'/journal-*" \
  --export-json "$work/journal.json" "${commands[@]}"
# The screen was saved, both files of it.
rm -rf "$work"/journal-*
PCSCREEN=$(PCSCREEN_CARD=vga "$bin/pcscreen" new "$work/adapter-check") PCSCREEN_JOURNAL="$work/journal-new" \
  "$bin/veldranik" </dev/null
[ -s "$work/journal-new/000001.png" ] && [ -s "$work/journal-new/000001.txt" ] ||
  { echo "journal bench: no screen saved" >&2; exit 1; }

mapfile -t m < <(grep '"median"' "$work/journal.json" | sed 's/.*"median": *\([0-9.e+-]*\).*/\1/')
awk -v has_base="${base:+1}" -v without="${m[0]}" -v with="${m[1]}" -v b_without="${m[2]:-0}" \
    -v b_with="${m[3]:-0}" 'BEGIN {
  printf "this build: start %.2f ms, to the first journal screen %.2f ms, ratio %.2f (target at most 2)\n",
         without * 1000, with * 1000, with / without
  if (has_base)
    printf "baseline: start %.2f ms, to the first journal screen %.2f ms, ratio %.2f\n",
           b_without * 1000, b_with * 1000, b_with / b_without
}'
# Instruction counts: the same on a loaded machine as on a quiet one.
[ -n "${counts[0]:-}" ] && awk -v without="${counts[0]}" -v with="${counts[1]}" \
    -v has_base="${base:+1}" -v b_without="${counts[2]:-0}" -v b_with="${counts[3]:-1}" 'BEGIN {
  printf "instructions, this build: start %d, to the first journal screen %d, ratio %.2f\n",
         without, with, with / without
  if (has_base)
    printf "instructions, baseline: start %d, to the first journal screen %d, ratio %.2f\n",
           b_without, b_with, b_with / b_without
}'
