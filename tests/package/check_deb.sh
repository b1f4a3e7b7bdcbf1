#!/usr/bin/env bash
# The Debian package end to end: cpack builds it, dpkg-deb unpacks it into a scratch root,
# and from there the installed launcher runs the front end headless on the installed sets
# (keys from a file, read back through the journal), the front end started elsewhere names
# them, every manual page opens, the desktop entry is valid and lintian finds no error.
#   check_deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/veldranik-deb-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$(ls "$scratch"/out/veldranik_*.deb)
echo "built $(basename "$deb")"

# The description counts the sets the sources have; the licence is stated.
sets=$(find "$(dirname "$0")/../../content/languages" -name '*.txt' | wc -l)
description=$(dpkg-deb -f "$deb" Description)
[[ $description == *" $sets bundled language sets"* ]] ||
    fail "the description does not count $sets sets: $description"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/veldranik/copyright >"$scratch/copyright"
head -1 "$scratch/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$scratch/copyright" || fail "the copyright file states no GPL-3+"
for licence in bitstream-vera IPA-1 OFL-1.1 u-vga16; do
    [ "$(grep -cx "License: $licence" "$scratch/copyright")" -eq 1 ] ||
        fail "the copyright file lacks the text of $licence"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2 libpng16; do
    [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/veldranik usr/bin/ridireri usr/lib/veldranik/command usr/bin/pcscreen \
    usr/lib/veldranik/SAY usr/lib/veldranik/pcserve usr/bin/mklang usr/bin/veldranik-demo \
    usr/share/veldranik/english.qry \
    usr/share/veldranik/world1.gtd usr/share/veldranik/EGAVGA.BGI \
    usr/share/veldranik/FRE/1FRE.gtd usr/share/applications/veldranik.desktop \
    usr/share/icons/hicolor/64x64/apps/veldranik.png usr/share/doc/veldranik/copyright; do
    [ -e "$root/$f" ] || fail "the package lacks /$f"
done

# Only the programs a user starts by name are on PATH: "command" is every shell's own word.
for f in usr/bin/command usr/bin/SAY; do
    [ -e "$root/$f" ] && fail "the package puts /$f on PATH"
done
(cd "$root/usr/bin" && ls) >"$scratch/on-path"
[ "$(tr '\n' ' ' <"$scratch/on-path")" = "mklang pcscreen ridireri veldranik veldranik-demo " ] ||
    fail "on PATH: $(tr '\n' ' ' <"$scratch/on-path")"

# The launcher, from anywhere: the notices, the device, the map, then French.
run_env=(env -u PCSCREEN -u PCSCREEN_CARD -u DISPLAY -u WAYLAND_DISPLAY PCSCREEN_WINDOW=none
    SDL_AUDIODRIVER=dummy)
mkdir "$scratch/elsewhere"
(cd "$scratch/elsewhere" && printf '\n\n2\n2french\n' |
    "${run_env[@]}" PCSCREEN_JOURNAL="$scratch/journal" "$root/usr/bin/veldranik-demo" \
        >"$scratch/demo.out" 2>"$scratch/demo.err") || fail "veldranik-demo ended with $?"
log=$scratch/journal/journal.log
grep -qxF 'command ridireri world1.gtd' "$log" || fail "no world map in the journal"
grep -qxF 'command ridireri .\FRE\1FRE.gtd' "$log" || fail "no French picture in the journal"
grep -qxF 'play .\FREZ\1FRE.VWV' "$log" || fail "no French voice played"
last=$(grep '^screen ' "$log" | tail -1 | cut -d' ' -f2)
grep -q 'FRENCH' "$scratch/journal/$last.txt" || fail "the last screen does not show FRENCH"
[ -s "$scratch/demo.err" ] && fail "veldranik-demo wrote: $(cat "$scratch/demo.err")"

# The launcher's own --help and --version, as the other programs answer them.
demo_help=$("$root/usr/bin/veldranik-demo" --help) || fail "veldranik-demo --help ended with $?"
[[ $demo_help == "Usage: veldranik-demo"* ]] || fail "veldranik-demo --help: $demo_help"
demo_version=$("$root/usr/bin/veldranik-demo" --version)
[[ $demo_version =~ ^veldranik-demo\ \(veldranik\)\ [0-9.]+$ ]] ||
    fail "veldranik-demo --version: $demo_version"

# The front end itself, outside a set: one line that names the installed set and the launcher.
(cd "$scratch/elsewhere" && "${run_env[@]}" "$root/usr/bin/veldranik" </dev/null \
    >/dev/null 2>"$scratch/hint.err") || fail "veldranik outside a set ended with $?"
expected="veldranik: no language set in this directory; the bundled sets are in $root/usr/share/veldranik (veldranik-demo starts the front end there)"
[ "$(cat "$scratch/hint.err")" = "$expected" ] || fail "the hint was: $(cat "$scratch/hint.err")"

# Every manual page opens, without a warning from groff.
pages=0
for page in "$root"/usr/share/man/man1/*.1.gz; do
    pages=$((pages + 1))
    name=$(basename "$page" .1.gz)
    text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/man.err") ||
        fail "man -l $name failed"
    [ -s "$scratch/man.err" ] && fail "man $name: $(cat "$scratch/man.err")"
    [[ $text == *NAME* && $text == *"$name"* ]] || fail "man $name shows no NAME"
done
[ "$pages" -eq 7 ] || fail "$pages manual pages, not 7 (six programs and the launcher)"

desktop-file-validate "$root/usr/share/applications/veldranik.desktop" ||
    fail "the desktop entry is not valid"

lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$scratch/lintian.log" || true
grep -q '^E:' "$scratch/lintian.log" && fail "lintian reports errors"
grep -E 'extended-description-line-too-long|copyright' "$scratch/lintian.log" &&
    fail "lintian finds fault with the description or the copyright file"

[ "$failures" -eq 0 ] || exit 1
echo "package checked"
