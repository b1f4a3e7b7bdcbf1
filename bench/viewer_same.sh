#!/usr/bin/env bash
# ridireri of this build against ridireri of a baseline build, on every card and on pictures
# of every layout: the fixtures of the viewer's tests, libtiff's samples in the layouts that
# tiffcp writes, patterned pictures up to 16000 x 16000, truncated files and the 86-byte file
# of 65535 x 65535 pixels. For each run it compares the messages, the exit status and the
# whole 128 KB of video memory; it prints each difference and ends with status 1 if any.
#   VELDRANIK_BIN        this build's bin/ (default: build/bin)
#   VELDRANIK_BASE_BIN   the baseline build's bin/ (without it this check is skipped)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
base=${VELDRANIK_BASE_BIN:-}
if [ -z "$base" ]; then
  echo "viewer sameness: no VELDRANIK_BASE_BIN, skipped"
  exit 0
fi
for program in ridireri pcscreen viewer_write_fixtures; do
  [ -x "$bin/$program" ] || { echo "viewer sameness: $bin/$program not built" >&2; exit 1; }
done
for program in ridireri pcscreen; do
  [ -x "$base/$program" ] || { echo "viewer sameness: $base/$program not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pictures" "$work/run"
cp "$bin"/CGA.BGI "$bin"/EGAVGA.BGI "$bin"/HERC.BGI "$work/run"
p=$work/pictures
"$bin/viewer_write_fixtures" "$p"
samples=$top/tests/viewer/samples
for sample in "$samples"/*.tiff; do
  name=$(basename "$sample" .tiff)
  cp "$sample" "$p/$name.tif"
  if command -v tiffcp >/dev/null; then
    for order in -B -L; do
      for rows in 1 3 16 1000; do tiffcp "$order" -c none -r $rows "$sample" "$p/$name$order-$rows.tif"; done
    done
  fi
done
for size in "640 480 0" "640 480 16" "800 300 8" "720 1000 1" "2000 3000 16" "2000 3000 0" \
            "16000 2000 3" "16000 16000 16" "16000 16000 0"; do
  set -- $size
  "$bin/viewer_write_fixtures" --picture "$1" "$2" "$3" "$p/pattern-$1x$2-$3.tif"
done
# Files that end inside their rows: the missing bytes read as 0 (0xFF after the inversion).
head -c 2000000 "$p/pattern-2000x3000-16.tif" >"$p/cut-strips.tif"
head -c 100000 "$p/pattern-2000x3000-0.tif" >"$p/cut-one-strip.tif"
# 65535 x 65535 pixels in one strip, in 86 bytes: width, length, StripOffsets and three more.
printf 'II*\0\10\0\0\0\6\0\0\1\3\0\1\0\0\0\377\377\0\0\1\1\3\0\1\0\0\0\377\377\0\0\21\1\4\0\1\0\0\0\10\0\0\0\2\1\3\0\1\0\0\0\1\0\0\0\3\1\3\0\1\0\0\0\1\0\0\0\6\1\3\0\1\0\0\0\0\0\0\0\0\0\0\0' \
  >"$p/huge-one-strip.tif"
# 77 bytes that ask for 65535 directory entries, of which five and a half are in the file.
printf 'II*\0\10\0\0\0\377\377\0\1\3\0\1\0\0\0\200\2\0\0\1\1\3\0\1\0\0\0\340\1\0\0\21\1\4\0\1\0\0\0\10\0\0\0\62\1\3\0\1\0\0\0\1\0\0\0\6\1\3\0\1\0\0\0\1\0\0\0\3\1\3\0\1\0\0' \
  >"$p/directory-77-bytes.tif"

export PCSCREEN_WINDOW=none
cd "$work/run"
runs=0
differ=0
# The tag dump on one card, then every card without it.
for card in vga-v vga mcga ega cga herc ega64 none; do
  option=
  case $card in *-v) option=-v; card=${card%-v} ;; esac
  for picture in "$p"/*.tif; do
    for build in base new; do
      # Each build on an adapter of its own making: their adapter files may differ.
      b=$bin
      [ $build = base ] && b=$base
      adapter=$(PCSCREEN_CARD=$card "$b/pcscreen" new "$work/adapter-$build")
      status=0
      PCSCREEN=$adapter "$b/ridireri" $option "$picture" >"$work/out-$build" 2>&1 </dev/null || status=$?
      echo "status $status" >>"$work/out-$build"
      PCSCREEN=$adapter "$b/pcscreen" peek A000 0 20000 >"$work/memory-$build"
      rm -f "$adapter"
    done
    runs=$((runs + 1))
    if ! cmp -s "$work/out-base" "$work/out-new" || ! cmp -s "$work/memory-base" "$work/memory-new"; then
      echo "DIFFERENT: $card $option $(basename "$picture")"
      differ=$((differ + 1))
    fi
  done
done
echo "viewer sameness: $runs runs on $(ls "$p" | wc -l) pictures and 7 cards (one also with -v), $differ different"
[ $differ -eq 0 ]
