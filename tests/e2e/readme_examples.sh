#!/usr/bin/env bash
# The README's examples that start the front end, run as a new user would from the
# repository's root: each reaches the bundled sets (the map, then French) and leaves nothing
# behind in the checkout.
#   readme_examples.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d /tmp/veldranik-readme-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The examples name the build as build/; the build under test stands in for it.
as_built() { sed -e "s#build/#$build_dir/#g"; }

mapfile -t examples < <(grep -o 'cd build/demo && [^`]*' "$source_dir/README.md")
[ "${#examples[@]}" -ge 2 ] || fail "the README has ${#examples[@]} examples that start the front end"
before=$(cd "$source_dir" && find . -path ./build -prune -o -name 'english.qry' -print | sort)

n=0
for example in "${examples[@]}"; do
    n=$((n + 1))
    line=$(printf '%s\n' "$example" | as_built)
    journal=$scratch/journal$n
    # The browser example gets its keys from a pipe as the scripted one does; the page is
    # not needed for the front end to run.
    case $line in *'| '*) run=$line ;; *) run="printf '\\n\\n2\\n2french\\n' | ($line)" ;; esac
    (cd "$source_dir" && env -u PCSCREEN -u DISPLAY -u WAYLAND_DISPLAY PCSCREEN_WINDOW=none \
        SDL_AUDIODRIVER=dummy PCSCREEN_JOURNAL="$journal" bash -c "$run" \
        >"$scratch/out$n" 2>"$scratch/err$n") || fail "example $n ended with $?: $example"
    log=$journal/journal.log
    grep -qxF 'command ridireri world1.gtd' "$log" 2>/dev/null || fail "example $n showed no map: $example"
    grep -qxF 'command ridireri .\FRE\1FRE.gtd' "$log" 2>/dev/null ||
        fail "example $n reached no French picture: $example"
    last=$(grep '^screen ' "$log" | tail -1 | cut -d' ' -f2)
    grep -q 'Error opening' "$journal/$last.txt" "$journal"/*.txt 2>/dev/null &&
        fail "example $n found no language set: $example"
    case $example in *browser*)
        grep -q 'http://127.0.0.1:[0-9]*/[0-9a-f]*/' "$scratch/err$n" ||
            fail "example $n printed no page address: $(cat "$scratch/err$n")" ;;
    esac
done

after=$(cd "$source_dir" && find . -path ./build -prune -o -name 'english.qry' -print | sort)
[ "$before" = "$after" ] || fail "the examples left a catalogue in the checkout: $after"

[ "$failures" -eq 0 ] || exit 1
echo "$n README examples ran"
