#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the package's copyright file: our own paragraphs (copyright.in), then the full texts of
# the font licences as Debian's packages of those fonts state them, so that the texts are exact.
#   copyright.sh COPYRIGHT_IN OUT
set -eu
in=$1
out=$2
doc=${DEBIAN_DOC:-/usr/share/doc}

# The longest stand-alone "License: NAME" paragraph of a machine-readable copyright file.
paragraph() {
    awk -v name="License: $2" '
        /^[^ \t]/ && !/^License:/ { if (p) flush(); p = 0 }
        /^$/ { if (p) flush(); p = 0; next }
        $0 == name { p = 1; text = $0; n = 1; next }
        p { text = text "\n" $0; n++ }
        function flush() { if (n > best) { best = n; keep = text } }
        END { if (p) flush(); if (best > 1) print keep; else exit 1 }
    ' "$1"
}

# console-setup gives the terms of u_vga16.bdf as plain text: made a paragraph here.
vga16() {
    zcat -f "$doc/console-setup-linux/copyright.fonts.gz" | awk '
        /^== u_vga16.bdf/ { p = 1; next }
        /^== / { p = 0 }
        p { line[++n] = $0 }
        END {
            first = 1; while (first <= n && line[first] == "") first++
            last = n; while (last >= first && line[last] == "") last--
            if (first > last) exit 1
            print "License: u-vga16"
            for (i = first; i <= last; i++) print (line[i] == "" ? " ." : " " line[i])
        }'
}

{
    cat "$in"
    echo
    paragraph "$doc/fonts-dejavu-core/copyright" bitstream-vera
    echo
    paragraph "$doc/fonts-ipaexfont-gothic/copyright" IPA-1
    echo
    paragraph "$doc/fonts-noto-ui-core/copyright" OFL-1.1
    echo
    paragraph "$doc/fonts-wqy-microhei/copyright" "GPL-3+ with Font exception"
    echo
    vga16
} >"$out.tmp"
mv "$out.tmp" "$out"
