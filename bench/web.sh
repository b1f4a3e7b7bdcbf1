#!/bin/sh
# The standalone site (build-web/site, made by tools/build web) in headless Chromium: the bytes
# to download before the first screen (the machine, the page and the English set), the bytes
# of each language, the time from navigation to the first notice, a phrase change to painted,
# and idle CPU with the page open (bench/web_page.js); then what the service worker keeps on a
# first visit and each language pack, gzip'd as a compressing host would send them.
#   bench/web.sh [SITE_DIR]     (default: build-web/site; needs node, chromium, tests/browser's npm ci)
# Targets: machine and page under 1 MB compressed, a language under 3 MB, the first notice
# within 500 ms, a phrase change painted within 30 ms, idle 0.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
site=${1:-$here/../build-web/site}
if [ ! -f "$site/index.html" ] || [ ! -f "$site/lang/index.json" ]; then
    echo "no site with language packs in $site: run tools/build web first"
    exit 1
fi
site=$(cd "$site" && pwd)

node "$here/web_page.js" "$site"

# Each language: its pack as it travels (already gzip'd) and what it unpacks to.
node -e '
const index = require(process.argv[1] + "/lang/index.json");
let most = 0;
for (const l of index.languages) {
  most = Math.max(most, l.bytes);
  console.log(`language ${l.code} ${l.name}: ${l.bytes} bytes to download (${(l.bytes / 1e6).toFixed(2)} MB; ` +
    `${l.pictures} pictures, ${l.voices} voices, ${l.files} files; ${l.unpacked} bytes unpacked)`);
}
console.log(`English set (BASE.pack): ${index.base.bytes} bytes; the largest language: ${most} bytes`);
' "$site"

# What the service worker fetches on a first visit to keep the site for offline use.
node -e '
const fs = require("fs"), zlib = require("zlib"), path = require("path");
const site = process.argv[1];
const list = require(site + "/site-files.json");
let raw = 0, gz = 0;
for (const f of list.files) {
  if (f === "./") continue;
  const d = fs.readFileSync(path.join(site, f));
  raw += d.length;
  gz += zlib.gzipSync(d, { level: 9 }).length;
}
console.log(`kept by the service worker on the first visit: ${list.files.length - 1} files, ${raw} bytes, ${gz} gzip'\''d`);
' "$site"
