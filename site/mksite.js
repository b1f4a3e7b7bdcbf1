#!/usr/bin/env node
// Writes SITE_DIR/site-files.json: every file of the finished site that the service worker
// keeps on install (all but the language packs, which the page keeps when a language is first
// chosen), and a version made from their contents, so that a changed site replaces the old.
//   mksite.js SITE_DIR [--isolate]
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const args = process.argv.slice(2);
const isolate = args.includes('--isolate');
const dirs = args.filter((a) => !a.startsWith('--'));
if (dirs.length !== 1) {
  process.stderr.write('usage: mksite.js SITE_DIR [--isolate]\n');
  process.exit(2);
}
const site = dirs[0];

function walk(dir, out) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) walk(p, out);
    else if (e.isFile()) out.push(path.relative(site, p).split(path.sep).join('/'));
  }
  return out;
}

const files = walk(site, [])
  // Not the packs (kept when chosen), nor the plain set a site without packs reads, nor what
  // a build directory holds beside the site's files.
  .filter((f) => f !== 'site-files.json' && !/^lang\/.*\.pack$/.test(f) && !/^set\//.test(f) &&
    !/(^|\/)(CMakeFiles\/|cmake_install\.cmake$)/.test(f))
  .sort();
const hash = crypto.createHash('sha256');
for (const f of files) {
  hash.update(f + '\0');
  hash.update(fs.readFileSync(path.join(site, f)));
}
const list = { version: hash.digest('hex').slice(0, 16), isolate, files: ['./', ...files] };
fs.writeFileSync(path.join(site, 'site-files.json'), JSON.stringify(list, null, 1) + '\n');
process.stdout.write(`mksite: ${files.length} files, version ${list.version}\n`);
