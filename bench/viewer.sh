#!/usr/bin/env bash
# ridireri side by side with libtiff's tiffinfo and tiffcp (Debian's libtiff-tools), with cat,
# and with a baseline build's ridireri when there is one, in one hyperfine run per picture:
# 640 x 480 in one strip; 16000 x 16000 (32 MB) in libtiff's strips of about 8 KB, in strips of
# 16 rows and in one strip. Prints ridireri's time divided by each peer's (min / median / max,
# this build's ridireri started directly, the baseline's with env's cost taken off). Targets: below
# 1 against tiffinfo on the small picture; at most 1 against cat on the large ones in strips,
# at most 2 in one strip. Then the peak resident size of ridireri on 86 bytes that declare
# 65535 x 65535 pixels in one strip (a 512 MB buffer, of which only what the screen shows is
# ever written).
#   VELDRANIK_BIN        the build's bin/ (default: build/bin)
#   VELDRANIK_BASE_BIN   a baseline build's bin/ (optional)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
base=${VELDRANIK_BASE_BIN:-}
for tool in hyperfine tiffinfo tiffcp; do
  command -v "$tool" >/dev/null || { echo "viewer bench: $tool not found" >&2; exit 1; }
done
for program in ridireri pcscreen viewer_write_fixtures; do
  [ -x "$bin/$program" ] || { echo "viewer bench: $bin/$program not built" >&2; exit 1; }
done
if [ -n "$base" ]; then
  for program in ridireri pcscreen; do
    [ -x "$base/$program" ] || { echo "viewer bench: $base/$program not built" >&2; exit 1; }
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$bin"/CGA.BGI "$bin"/EGAVGA.BGI "$bin"/HERC.BGI .
export PCSCREEN_WINDOW=none
# Each build on an adapter made by its own pcscreen: their adapter files may differ.
adapter=$(PCSCREEN_CARD=vga "$bin/pcscreen" new "$work/adapter")
[ -n "$base" ] && base_adapter=$(PCSCREEN_CARD=vga "$base/pcscreen" new "$work/adapter-base")

"$bin/viewer_write_fixtures" --picture 640 480 0 small.tif
"$bin/viewer_write_fixtures" --picture 16000 16000 0 one-strip.tif
"$bin/viewer_write_fixtures" --picture 16000 16000 16 strips-16.tif
tiffcp -c none one-strip.tif large.tif # libtiff's own strips of about 8 KB
echo "large.tif: $(tiffinfo large.tif 2>/dev/null | grep -m1 'Rows/Strip') in $(stat -c %s large.tif) bytes"

# This build's ridireri runs as hyperfine starts it, PCSCREEN in hyperfine's environment: no
# wrapper in what is measured. The baseline's adapter is another file, so its ridireri runs
# through env; env before cat is measured in the same run and what env adds (env cat - cat)
# is taken off the baseline's times. Ratios as min / median / max of each command's runs.
export PCSCREEN=$adapter
for picture in small large strips-16 one-strip; do
  file=$picture.tif
  commands=(--command-name ridireri "$bin/ridireri $file"
            --command-name tiffinfo "tiffinfo $file"
            --command-name tiffcp "tiffcp -c none $file copy.tif"
            --command-name cat "cat $file")
  [ -n "$base" ] &&
    commands+=(--command-name "baseline ridireri" "env PCSCREEN=$base_adapter $base/ridireri $file"
               --command-name "env cat" "env PCSCREEN=$base_adapter cat $file")
  hyperfine --shell=none --warmup 3 --min-runs 30 --export-json "$picture.json" "${commands[@]}"
  python3 - "$picture" "$picture.json" <<'PY'
import json, sys
name = sys.argv[1]
r = {x["command"]: x for x in json.load(open(sys.argv[2]))["results"]}
keys = ("min", "median", "max")
def ratio(a, b): return " / ".join("%.2f" % (a[k] / b[k]) for k in keys)
me = r["ridireri"]
line = "%s: ridireri min %.2f, median %.2f, max %.2f ms; min / median / max: / tiffinfo %s, / tiffcp %s, / cat %s" % (
    name, me["min"] * 1e3, me["median"] * 1e3, me["max"] * 1e3,
    ratio(me, r["tiffinfo"]), ratio(me, r["tiffcp"]), ratio(me, r["cat"]))
if "baseline ridireri" in r:
    wrapper = {k: max(0.0, r["env cat"][k] - r["cat"][k]) for k in keys}
    old = {k: r["baseline ridireri"][k] - wrapper[k] for k in keys}
    line += "; baseline (env's %.2f ms taken off) median %.2f ms, / cat %s; ridireri / baseline %s" % (
        wrapper["median"] * 1e3, old["median"] * 1e3, ratio(old, r["cat"]), ratio(me, old))
print(line)
PY
done
unset PCSCREEN

# 65535 x 65535 pixels in one strip, in 86 bytes: width, length, StripOffsets and three more.
printf 'II*\0\10\0\0\0\6\0\0\1\3\0\1\0\0\0\377\377\0\0\1\1\3\0\1\0\0\0\377\377\0\0\21\1\4\0\1\0\0\0\10\0\0\0\2\1\3\0\1\0\0\0\1\0\0\0\3\1\3\0\1\0\0\0\1\0\0\0\6\1\3\0\1\0\0\0\0\0\0\0\0\0\0\0' \
  >huge.tif
if [ -x /usr/bin/time ]; then
  peak() { PCSCREEN="$1" /usr/bin/time -f %M "$2/ridireri" huge.tif 2>&1 >/dev/null | tail -n1; }
  line="huge.tif (86 bytes, 65535 x 65535 in one strip): peak resident $(peak "$adapter" "$bin") KB"
  [ -n "$base" ] && line="$line; baseline $(peak "$base_adapter" "$base") KB"
  echo "$line"
else
  echo "viewer bench: /usr/bin/time not found (Debian package time), no peak resident size"
fi
