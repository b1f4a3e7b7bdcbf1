#!/usr/bin/env bash
# ridireri side by side with libtiff's tiffinfo and tiffcp (Debian's libtiff-tools) and with
# cat, in one hyperfine run per picture: a 640 x 480 picture in one strip, and a 16000 x 16000
# picture stored as a table of strips by tiffcp. Prints ridireri's mean time divided by each
# peer's. Targets: below 1 against tiffinfo on the small picture, at most 3 against cat on the
# large one.
#   VELDRANIK_BIN   the build's bin/ (default: build/bin)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
for tool in hyperfine tiffinfo tiffcp; do
  command -v "$tool" >/dev/null || { echo "viewer bench: $tool not found" >&2; exit 1; }
done
for program in ridireri pcscreen viewer_write_fixtures; do
  [ -x "$bin/$program" ] || { echo "viewer bench: $bin/$program not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$bin"/CGA.BGI "$bin"/EGAVGA.BGI "$bin"/HERC.BGI .
export PCSCREEN_WINDOW=none
PCSCREEN=$(PCSCREEN_CARD=vga "$bin/pcscreen" new "$work/adapter")
export PCSCREEN

"$bin/viewer_write_fixtures" --picture 640 480 0 small.tif
"$bin/viewer_write_fixtures" --picture 16000 16000 0 one-strip.tif
tiffcp -c none one-strip.tif large.tif # libtiff's own strips of about 8 KB
rm one-strip.tif
echo "large.tif: $(tiffinfo large.tif 2>/dev/null | grep -m1 'Rows/Strip') in $(stat -c %s large.tif) bytes"

# Mean seconds of each command, in the order hyperfine ran them.
means() { grep '"mean"' "$1" | sed 's/.*"mean": *\([0-9.e+-]*\).*/\1/'; }

for picture in small large; do
  file=$picture.tif
  hyperfine --shell=none --warmup 3 --min-runs 20 --export-json "$picture.json" \
    --command-name ridireri "$bin/ridireri $file" \
    --command-name tiffinfo "tiffinfo $file" \
    --command-name tiffcp "tiffcp -c none $file copy.tif" \
    --command-name cat "cat $file"
  mapfile -t m < <(means "$picture.json")
  awk -v name="$picture" -v r="${m[0]}" -v info="${m[1]}" -v cp="${m[2]}" -v cat="${m[3]}" 'BEGIN {
    printf "%s: ridireri %.2f ms; ridireri / tiffinfo %.2f, / tiffcp %.2f, / cat %.2f\n",
           name, r * 1000, r / info, r / cp, r / cat }'
done
