// What the site's tests share: a static server on loopback for a site directory (it can be
// stopped and started again on the same port, as a host that went away), headless Chromium
// through playwright-core, and a site assembled from the build's site files.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawnSync } = require('node:child_process');
// The page tests' helpers that do not depend on the front end; its shots go to a temp dir.
const { onPath, sleep, waitFor, skipAll } = require('../browser/harness');

// A missing prerequisite skips (ctest's 77), saying why; under CI it fails.
const missing = skipAll;

function chromiumOrMissing() {
  const chromium = onPath('chromium') || onPath('chromium-browser');
  if (!chromium) missing('no chromium on PATH (Debian package chromium)');
  let playwright;
  try {
    playwright = require(path.join(__dirname, '..', 'browser', 'node_modules', 'playwright-core'));
  } catch {
    missing('playwright-core is not installed: run npm ci in tests/browser');
  }
  return { chromium, playwright };
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png', '.wasm': 'application/wasm', '.pack': 'application/octet-stream'
};

// Serves `dir` at http://127.0.0.1:PORT/PREFIX/ as any static host would: files, index.html
// for a directory, 404 else. `requests` logs every path asked for.
// With `slow`, a pack goes out 32 KB every 20 ms, so that a test sees it part way.
function staticServer(dir, prefix = '/', { slow = false } = {}) {
  const server = {
    requests: [], port: 0, http: null,
    url: () => `http://127.0.0.1:${server.port}${prefix}`,
    start() {
      return new Promise((resolve, reject) => {
        server.http = http.createServer((req, res) => {
          const url = new URL(req.url, 'http://x');
          server.requests.push(url.pathname);
          if (!url.pathname.startsWith(prefix)) {
            res.writeHead(404);
            res.end();
            return;
          }
          let file = path.join(dir, decodeURIComponent(url.pathname.slice(prefix.length)));
          if (!file.startsWith(dir)) {
            res.writeHead(403);
            res.end();
            return;
          }
          if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
          if (!fs.existsSync(file)) {
            res.writeHead(404);
            res.end();
            return;
          }
          const body = fs.readFileSync(file);
          res.writeHead(200, {
            'content-type': types[path.extname(file)] || 'application/octet-stream',
            'content-length': body.length, 'cache-control': 'no-cache'
          });
          if (!slow || !file.endsWith('.pack')) {
            res.end(body);
            return;
          }
          let at = 0;
          const more = () => {
            if (res.destroyed) return;
            res.write(body.subarray(at, at + 32768));
            at += 32768;
            if (at < body.length) setTimeout(more, 20);
            else res.end();
          };
          more();
        });
        server.http.on('error', reject);
        server.http.listen(server.port, '127.0.0.1', () => {
          server.port = server.http.address().port;
          resolve(server);
        });
      });
    },
    stop() {
      return new Promise((resolve) => {
        server.http.closeAllConnections();
        server.http.close(() => resolve());
      });
    }
  };
  return server;
}

// The build's site files (build/site) and a page beside them, in a fresh directory, with the
// list the service worker keeps.
function assemble(siteDir, pageDir) {
  if (!siteDir || !fs.existsSync(path.join(siteDir, 'lang', 'index.json')))
    missing(`no packed site in ${siteDir} (cmake --build build --target site_assets)`);
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'site-test-'));
  fs.cpSync(siteDir, root, {
    recursive: true,
    // Not the build's own files, nor the plain set a site without packs reads.
    filter: (p) => !/CMakeFiles|cmake_install\.cmake/.test(p) && path.relative(siteDir, p) !== 'set'
  });
  if (pageDir) fs.cpSync(pageDir, root, { recursive: true });
  const made = spawnSync(process.execPath, [path.join(__dirname, '..', '..', 'site', 'mksite.js'), root],
    { encoding: 'utf8' });
  if (made.status !== 0) throw new Error('mksite.js: ' + made.stderr);
  return root;
}

module.exports = { missing, chromiumOrMissing, staticServer, assemble, sleep, waitFor };
