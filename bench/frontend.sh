#!/usr/bin/env bash
# The cost of one phrase presentation in veldranik (key 6, sound off, headless) side by side
# with the least it can cost: the command interpreter starting ridireri on the same picture,
# as bare processes. veldranik runs twice, with K presentations and with none, so that the
# start-up and the end drop out: per phrase = (with K - with none) / K. With a baseline build
# (VELDRANIK_BASE_BIN) both builds run in the same hyperfine run, and the presentation of this
# build is also divided by the baseline's bare start; target: at most 0.8 (without a
# baseline: at most 2 against this build's own bare start).
#   VELDRANIK_BIN        the build's bin/ (default: build/bin)
#   VELDRANIK_BASE_BIN   a baseline build's bin/ (optional)
#   VELDRANIK_DEMO       a language set with JAP (default: the build's demo/, beside bin/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
base=${VELDRANIK_BASE_BIN:-}
demo=${VELDRANIK_DEMO:-$bin/../demo}
command -v hyperfine >/dev/null || { echo "frontend bench: hyperfine not found" >&2; exit 1; }
for b in "$bin" ${base:+"$base"}; do
  for program in veldranik ridireri command pcscreen; do
    [ -x "$b/$program" ] || { echo "frontend bench: $b/$program not built" >&2; exit 1; }
  done
done
[ -f "$demo/english.qry" ] && [ -d "$demo/JAP" ] ||
  { echo "frontend bench: no language set in $demo (build with VELDRANIK_CONTENT=ON)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$demo" "$work/set"
cd "$work/set"
# Without the voices the one speech of the start-up (sound is still on for phrase 1) ends at
# once instead of playing; key 6 with sound off never speaks.
rm -rf JAPZ
export PCSCREEN_WINDOW=none SDL_AUDIODRIVER=dummy
unset PCSCREEN_JOURNAL

# Notices, device 2, the map's key, sound off; then K times key 6. The end of the keys ends
# the program. At the last phrase key 6 shows the last phrase again, which costs the same.
k=100
printf '  2 8n' >"$work/none.keys"
{ printf '  2 8n'; for _ in $(seq $k); do printf 6; done; } >"$work/many.keys"
# Fewer for the instruction counts: every process runs under valgrind.
k_counted=10
{ printf '  2 8n'; for _ in $(seq $k_counted); do printf 6; done; } >"$work/counted.keys"

# Each build on an adapter made by its own pcscreen (their adapter files may differ). Through
# the shell (hyperfine subtracts its start) for the key files on standard input.
. "$top/bench/lib/measure.sh"

commands=()
counts=()
add_build() { # add_build NAME BIN
  local adapter
  adapter=$(PCSCREEN_CARD=vga "$2/pcscreen" new "$work/adapter-$1")
  # Instructions (all processes): per phrase from the counted run, and the bare start.
  local counted none bare
  counted=$(PCSCREEN="$adapter" instructions "$2/veldranik" <"$work/counted.keys")
  none=$(PCSCREEN="$adapter" instructions "$2/veldranik" <"$work/none.keys")
  bare=$(PCSCREEN="$adapter" instructions "$2/command" /C ridireri '.\JAP\2JAP.gtd' </dev/null)
  counts+=("$1" "$counted" "$none" "$bare")
  commands+=(--command-name "$1: veldranik, $k presentations"
             "PCSCREEN='$adapter' '$2/veldranik' < '$work/many.keys'"
             --command-name "$1: veldranik, none" "PCSCREEN='$adapter' '$2/veldranik' < '$work/none.keys'"
             --command-name "$1: command /C ridireri"
             "PCSCREEN='$adapter' '$2/command' /C ridireri '.\\JAP\\2JAP.gtd' < /dev/null")
}
add_build new "$bin"
[ -n "$base" ] && add_build base "$base"
hyperfine --warmup 3 --min-runs 30 --export-json "$work/frontend.json" "${commands[@]}"

# Medians: the machine is shared, and a few slow runs move a mean far.
mapfile -t m < <(grep '"median"' "$work/frontend.json" | sed 's/.*"median": *\([0-9.e+-]*\).*/\1/')
awk -v k="$k" -v has_base="${base:+1}" -v n_many="${m[0]}" -v n_none="${m[1]}" -v n_bare="${m[2]}" \
    -v b_many="${m[3]:-0}" -v b_none="${m[4]:-0}" -v b_bare="${m[5]:-0}" 'BEGIN {
  per = (n_many - n_none) / k
  printf "this build: per phrase %.2f ms, bare command /C ridireri %.2f ms, ratio %.2f\n",
         per * 1000, n_bare * 1000, per / n_bare
  if (has_base) {
    b_per = (b_many - b_none) / k
    printf "baseline: per phrase %.2f ms, bare command /C ridireri %.2f ms, ratio %.2f\n",
           b_per * 1000, b_bare * 1000, b_per / b_bare
    printf "per phrase of this build / bare start of the baseline: %.2f (target at most 0.8)\n",
           per / b_bare
    printf "per phrase, this build / the baseline: %.2f\n", per / b_per
  } else
    printf "(target at most 2 without a baseline)\n"
}'
# Instruction counts: the same on a loaded machine as on a quiet one.
[ -n "${counts[1]:-}" ] && awk -v k="$k_counted" -v n_many="${counts[1]}" -v n_none="${counts[2]}" \
    -v n_bare="${counts[3]}" -v has_base="${base:+1}" -v b_many="${counts[5]:-0}" \
    -v b_none="${counts[6]:-0}" -v b_bare="${counts[7]:-1}" 'BEGIN {
  per = (n_many - n_none) / k
  printf "instructions, this build: per phrase %d, bare command /C ridireri %d, ratio %.2f\n",
         per, n_bare, per / n_bare
  if (has_base) {
    b_per = (b_many - b_none) / k
    printf "instructions, baseline: per phrase %d, bare command /C ridireri %d, ratio %.2f\n",
           b_per, b_bare, b_per / b_bare
    printf "instructions, per phrase of this build / bare start of the baseline: %.2f\n", per / b_bare
    printf "instructions, per phrase, this build / the baseline: %.2f\n", per / b_per
  }
}'
