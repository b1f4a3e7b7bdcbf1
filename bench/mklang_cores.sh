#!/usr/bin/env bash
# mklang's full build of the bundled sources from a clean cache on 2 cores (taskset -c 0,1,
# 2 workers), this build's and a baseline build's (VELDRANIK_BASE_BIN) side by side in one
# hyperfine run, on the same copy of content/. Prints each one's wall time and CPU time (user
# and system) as min / median / max, and this build's over the baseline's. Target: at most
# 0.65 of the baseline's wall time. (The machine has no instruction counters and a full build
# under callgrind takes hours: CPU time stands in for them.)
#   VELDRANIK_BIN        the build's bin/ (default: build/bin)
#   VELDRANIK_BASE_BIN   a baseline build's bin/ (optional)
#   MKLANG_RUNS          runs of each (default 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
base=${VELDRANIK_BASE_BIN:-}
runs=${MKLANG_RUNS:-3}
command -v hyperfine >/dev/null || { echo "mklang_cores bench: hyperfine not found" >&2; exit 1; }
command -v taskset >/dev/null || { echo "mklang_cores bench: taskset not found" >&2; exit 1; }
for b in "$bin" ${base:+"$base"}; do
  [ -x "$b/mklang" ] || { echo "mklang_cores bench: $b/mklang not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/content" "$work/content"
commands=()
for name in new ${base:+base}; do
  b=$bin
  [ "$name" = base ] && b=$base
  commands+=(--command-name "$name" --prepare "rm -rf '$work/out-$name' '$work/cache-$name'"
             "taskset -c 0,1 '$b/mklang' --quiet --jobs 2 --cache '$work/cache-$name' '$work/content' '$work/out-$name'")
done
hyperfine --runs "$runs" --export-json "$work/cores.json" "${commands[@]}"
python3 - "$work/cores.json" <<'PY'
import json, sys
rows = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name, r in rows.items():
    print("%s: wall min %.1f, median %.1f, max %.1f s; CPU user %.1f s + system %.1f s (means)" %
          (name, r["min"], r["median"], r["max"], r["user"], r["system"]))
if "base" in rows:
    n, b = rows["new"], rows["base"]
    print("new / base wall, min / median / max: %s (target at most 0.65)" %
          " / ".join("%.2f" % (n[k] / b[k]) for k in ("min", "median", "max")))
    print("new / base CPU (user + system): %.2f; system alone %.2f" %
          ((n["user"] + n["system"]) / (b["user"] + b["system"]), n["system"] / b["system"]))
PY
