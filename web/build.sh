#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the site in build-web/site/ over a Linux build that has its language sets and the
# site's packs (tools/build web does both, then this): the programs compiled by Debian's
# emscripten. Its JavaScript optimiser runs under the node on PATH, which finds Debian's
# modules (acorn) only through NODE_PATH when that node is not Debian's own.
#   web/build.sh [LINUX_BUILD [WEB_BUILD]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
host=${1:-$top/build}
out=${2:-$top/build-web}
if ! command -v emcmake >/dev/null; then
  # As a test's fixture: a missing prerequisite skips (77), and fails under CI.
  exec "$top/tests/support/missing-prerequisite" \
    "no emcmake: install Debian's emscripten (tools/packages.txt)"
fi
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
emcmake cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPC_HOST_BUILD="$host" >/dev/null
cmake --build "$out"
echo "the site is in $out/site/"
