#!/usr/bin/env bash
# veldranik's start-up, from its start to the first phrase on the screen (notices, device 2,
# the map's key; the end of the keys then ends it), with the bundled catalogue and with one of
# 100000 phrases (the bundled records repeated), side by side in one hyperfine run, and with a
# baseline build's (VELDRANIK_BASE_BIN) in the same run. Target: the large catalogue within
# 1.2 x the bundled one. Then the instructions of each (callgrind, every process).
#   VELDRANIK_BIN        the build's bin/ (default: build/bin)
#   VELDRANIK_BASE_BIN   a baseline build's bin/ (optional)
#   VELDRANIK_DEMO       a language set with JAP (default: the build's demo/, beside bin/)
#   STARTUP_PHRASES      phrases of the large catalogue (default 100000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
base=${VELDRANIK_BASE_BIN:-}
demo=${VELDRANIK_DEMO:-$bin/../demo}
phrases=${STARTUP_PHRASES:-100000}
command -v hyperfine >/dev/null || { echo "startup bench: hyperfine not found" >&2; exit 1; }
for b in "$bin" ${base:+"$base"}; do
  for program in veldranik ridireri command pcscreen; do
    [ -x "$b/$program" ] || { echo "startup bench: $b/$program not built" >&2; exit 1; }
  done
done
[ -f "$demo/english.qry" ] && [ -d "$demo/JAP" ] ||
  { echo "startup bench: no language set in $demo (build with VELDRANIK_CONTENT=ON)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$demo" "$work/bundled"
rm -rf "$work/bundled/JAPZ" # the one speech of the start-up ends at once
cp -r "$work/bundled" "$work/large"
# The bundled records over and over, cut at the count: 75 bytes a record.
bundled_size=$(stat -c %s "$work/bundled/english.qry")
copies=$(( (phrases * 75 + bundled_size - 1) / bundled_size ))
for _ in $(seq "$copies"); do cat "$work/bundled/english.qry"; done | head -c $((phrases * 75)) \
  >"$work/large/english.qry"
echo "catalogues: bundled $((bundled_size / 75)) phrases, large $(( $(stat -c %s "$work/large/english.qry") / 75 ))"
printf '  2 ' >"$work/start.keys"
export PCSCREEN_WINDOW=none SDL_AUDIODRIVER=dummy
unset PCSCREEN_JOURNAL
. "$top/bench/lib/measure.sh"

commands=()
names=()
counts=()
add_build() { # add_build NAME BIN
  local adapter set
  adapter=$(PCSCREEN_CARD=vga "$2/pcscreen" new "$work/adapter-$1")
  for set in bundled large; do
    names+=("$1, $set")
    # Through the shell (hyperfine subtracts its start) for the keys on standard input.
    commands+=(--command-name "$1, $set"
               "cd '$work/$set' && PCSCREEN='$adapter' exec '$2/veldranik' < '$work/start.keys'")
    counts+=("$(cd "$work/$set" && PCSCREEN="$adapter" instructions "$2/veldranik" <"$work/start.keys")")
  done
}
add_build new "$bin"
[ -n "$base" ] && add_build base "$base"
hyperfine --warmup 3 --min-runs 30 --export-json "$work/startup.json" "${commands[@]}"

# min, median and max of each command, in the order hyperfine ran them.
python3 - "$work/startup.json" "${counts[@]}" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
counts = sys.argv[2:]
def ms(r): return "min %.2f, median %.2f, max %.2f ms" % (r["min"] * 1e3, r["median"] * 1e3, r["max"] * 1e3)
for r, n in zip(results, counts):
    print("%-14s %s; %s instructions" % (r["command"] + ":", ms(r), n or "?"))
for i in range(0, len(results), 2):
    small, large = results[i], results[i + 1]
    ratio = " / ".join("%.2f" % (large[k] / small[k]) for k in ("min", "median", "max"))
    text = "%s: large / bundled, min / median / max: %s" % (small["command"].split(",")[0], ratio)
    if counts[i] and counts[i + 1]:
        text += "; instructions %.3f" % (int(counts[i + 1]) / int(counts[i]))
    print(text + " (target at most 1.2)")
# This build over the baseline, each catalogue (new bundled, new large, base bundled, base large).
for i in range(2 if len(results) == 4 else 0):
    new, base = results[i], results[i + 2]
    ratio = " / ".join("%.2f" % (new[k] / base[k]) for k in ("min", "median", "max"))
    text = "new / base, %s: min / median / max %s" % (new["command"].split(", ")[1], ratio)
    if counts[i] and counts[i + 2]:
        text += "; instructions %.3f" % (int(counts[i]) / int(counts[i + 2]))
    print(text)
PY
