#!/usr/bin/env bash
# mklang's build of the language sets, side by side: from clean (an empty cache, an empty
# set) on 2 workers and on one a core, and the rebuild after one phrase of one language
# changed. Once on the sources of content/ as they are, and once on a synthetic set of 300
# phrases in 14 languages made from them (each phrase of content/ repeated with its number,
# four more languages in Latin letters). Targets: a full build under 60 s on 2 workers, a
# rebuild after one changed phrase under 1 s.
#   VELDRANIK_BIN   the build's bin/ (default: build/bin)
#   MKLANG_PHRASES  phrases of the synthetic set (default 300)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELDRANIK_BIN:-$top/build/bin}
phrases=${MKLANG_PHRASES:-300}
command -v hyperfine >/dev/null || { echo "mklang bench: hyperfine not found" >&2; exit 1; }
[ -x "$bin/mklang" ] || { echo "mklang bench: $bin/mklang not built" >&2; exit 1; }
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The synthetic set: phrase n is phrase ((n - 1) mod M) + 1 of the source, with " n" after
# its text, pronunciation and speech, so that no two phrases are alike.
synthesize() {
  local from=$1 to=$2
  mkdir -p "$to/languages"
  cp "$from/fonts.txt" "$from/world-land.txt" "$to/"
  awk -v total="$phrases" '
    /^[0-9]+ / { n = $1; sub(/^[0-9]+ /, ""); text[n] = $0; if (n > m) m = n; next }
    END {
      for (i = 1; i <= total; i++) {
        k = (i - 1) % m + 1
        if ((i - 1) % 15 == 0) print "# theme: Theme " ((i - 1) / 15 + 1)
        t = text[k]
        if (i > m) { sub(/[.?!]$/, "", t); t = t " " i "." }
        print i " " t
      }
    }' "$from/english.txt" >"$to/english.txt"
  for source in "$from"/languages/*.txt; do
    awk -v total="$phrases" '
      /^[0-9]+ / { n = $1; sub(/^[0-9]+ /, ""); text[n] = $0; if (n > m) m = n; next }
      /^[ \t]+(pronounce|speak|record) / {
        if (n) { kw = $1; line = $0; sub(/^[ \t]+[a-z]+ /, "", line); extra[n, kw] = line }
        next }
      { if (!n) print }
      END {
        for (i = 1; i <= total; i++) {
          k = (i - 1) % m + 1
          suffix = i > m ? " " i : ""
          print i " " text[k] suffix
          if ((k, "pronounce") in extra) print "  pronounce " extra[k, "pronounce"] suffix
          if ((k, "speak") in extra) print "  speak " extra[k, "speak"] suffix
        }
      }' "$source" >"$to/languages/$(basename "$source")"
  done
  local name voice lon lat
  while read -r name voice lon lat; do
    [ -e "$to/languages/$name.txt" ] && continue
    sed -e "s/^language .*/language ${name^^}/" -e "s/^voice .*/voice $voice/" \
        -e "/^place /d" -e "s/^pango .*/pango $voice\nplace $lon $lat/" \
        "$to/languages/french.txt" >"$to/languages/$name.txt"
  done <<'LIST'
italian it 12.5 41.9
portuguese pt -9.1 38.7
turkish tr 32.9 39.9
vietnamese vi 105.8 21.0
LIST
}

measure() {
  local label=$1 content=$2
  local languages count
  languages=$(ls "$content"/languages/*.txt | wc -l)
  count=$(grep -c '^[0-9]' "$content/english.txt")
  echo "== $label: $count phrases, $languages languages"
  # From clean: no cache, no set.
  hyperfine --runs 3 --export-json "$work/$label-full.json" \
    --prepare "rm -rf '$work/out' '$work/cache'" \
    --command-name "full build, 2 workers" \
    "'$bin/mklang' --quiet --jobs 2 --cache '$work/cache' '$content' '$work/out'" \
    --command-name "full build, $cores workers" \
    "'$bin/mklang' --quiet --jobs $cores --cache '$work/cache' '$content' '$work/out'"
  # One phrase of one language changed, to a text not yet in the cache, before each run.
  "$bin/mklang" --quiet --cache "$work/cache" "$content" "$work/out"
  local source="$content/languages/french.txt"
  echo 0 >"$work/counter"
  hyperfine --runs 10 --export-json "$work/$label-one.json" \
    --prepare "n=\$(cat '$work/counter'); echo \$((n + 1)) >'$work/counter'; sed -i \"s/^2 .*/2 Bonjour \$n./\" '$source'" \
    --command-name "rebuild after one changed phrase" \
    "'$bin/mklang' --quiet --cache '$work/cache' '$content' '$work/out'"
  hyperfine --runs 10 --export-json "$work/$label-none.json" \
    --command-name "rebuild, nothing changed" \
    "'$bin/mklang' --quiet --cache '$work/cache' '$content' '$work/out'"
  # What the last rebuild made.
  sed -i "s/^2 .*/2 Bonjour again./" "$source"
  "$bin/mklang" --cache "$work/cache" "$content" "$work/out" | tail -1
}

cp -r "$top/content" "$work/content"
measure "content" "$work/content"
synthesize "$top/content" "$work/synthetic"
measure "synthetic" "$work/synthetic"
