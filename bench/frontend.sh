#!/usr/bin/env bash
# The cost of one phrase presentation in veldranik (key 6, sound off, headless) side by side
# with the least it can cost: the command interpreter starting ridireri on the same picture,
# as bare processes. veldranik runs twice, with K presentations and with none, so that the
# start-up and the end drop out: per phrase = (with K - with none) / K. Prints the ratio to
# the bare start; target: at most 2.
#   VELDRANIK_BIN   the build's bin/ (default: build/bin)
#   VELDRANIK_DEMO  a language set with JAP (default: the build's demo/, beside bin/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
demo=${VELDRANIK_DEMO:-$bin/../demo}
command -v hyperfine >/dev/null || { echo "frontend bench: hyperfine not found" >&2; exit 1; }
for program in veldranik ridireri command pcscreen; do
  [ -x "$bin/$program" ] || { echo "frontend bench: $bin/$program not built" >&2; exit 1; }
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
PCSCREEN=$(PCSCREEN_CARD=vga "$bin/pcscreen" new "$work/adapter")
export PCSCREEN

# Notices, device 2, the map's key, sound off; then K times key 6. The end of the keys ends
# the program. At the last phrase key 6 shows the last phrase again, which costs the same.
k=100
printf '  2 8n' >"$work/none.keys"
{ printf '  2 8n'; for _ in $(seq $k); do printf 6; done; } >"$work/many.keys"

# Through the shell (hyperfine subtracts its start) for the key files on standard input.
hyperfine --warmup 3 --min-runs 15 --export-json "$work/frontend.json" \
  --command-name "veldranik, $k presentations" "'$bin/veldranik' < '$work/many.keys'" \
  --command-name "veldranik, none" "'$bin/veldranik' < '$work/none.keys'" \
  --command-name "command /C ridireri" "'$bin/command' /C ridireri '.\\JAP\\2JAP.gtd' < /dev/null"

mapfile -t m < <(grep '"mean"' "$work/frontend.json" | sed 's/.*"mean": *\([0-9.e+-]*\).*/\1/')
awk -v many="${m[0]}" -v none="${m[1]}" -v bare="${m[2]}" -v k="$k" 'BEGIN {
  per = (many - none) / k
  printf "per phrase: %.2f ms; bare command /C ridireri: %.2f ms; ratio %.2f (target at most 2)\n",
         per * 1000, bare * 1000, per / bare }'
