// What the page tests share: the front end started with its screen in the browser, the
// journal read back, `pcscreen shot` for comparison, headless Chromium, and a bare WebSocket
// client for the requests no page would make.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const crypto = require('node:crypto');
const { execFile, spawn, spawnSync } = require('node:child_process');

const binDir = process.env.PCSCREEN_BIN_DIR;
const demoDir = process.env.DEMO_DIR;
const shotsDir = process.env.SHOTS_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'page-shots-'));

// CI (CI=1 or CI=true) installs every prerequisite: a missing one there fails the run.
function underCi() {
  const ci = process.env.CI;
  return Boolean(ci) && ci !== '0' && ci !== 'false';
}

// Skips the whole run with a reason, as ctest's SKIP_RETURN_CODE: never a silent pass; under
// CI a failure.
function skipAll(reason) {
  if (underCi()) {
    console.error(`a prerequisite is missing under CI: ${reason}`);
    process.exit(1);
  }
  console.log(`SKIPPED: ${reason}`);
  process.exit(77);
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch { /* not here */ }
  }
  return null;
}

function browserOrSkip() {
  if (!binDir || !demoDir) skipAll('PCSCREEN_BIN_DIR and DEMO_DIR name the build (run through ctest)');
  const chromium = onPath('chromium') || onPath('chromium-browser');
  if (!chromium) skipAll('no chromium on PATH (Debian package chromium)');
  let playwright;
  try {
    playwright = require('playwright-core');
  } catch {
    skipAll('playwright-core is not installed: run npm ci in tests/browser');
  }
  return { chromium, playwright };
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function waitFor(what, test, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

// Everything under `dir`: names, sizes and modification times.
function listing(dir) {
  const out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      const st = fs.statSync(p);
      out.push(`${path.relative(dir, p)} ${e.isDirectory() ? 'dir' : st.size} ${st.mtimeMs}`);
      if (e.isDirectory()) walk(p);
    }
  };
  walk(dir);
  return out.sort();
}

// The front end on a copy of the bundled language sets, its screen served to browsers.
async function startFrontEnd(options = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-'));
  const work = path.join(root, 'sets');
  const journal = path.join(root, 'journal');
  const runtime = path.join(root, 'runtime');
  fs.cpSync(demoDir, work, { recursive: true });
  fs.mkdirSync(journal);
  fs.mkdirSync(runtime, { mode: 0o700 });
  const env = { ...process.env, PCSCREEN_WINDOW: 'browser', PCSCREEN_JOURNAL: journal,
                PCSCREEN_SERVE_LOG: path.join(journal, 'serve.log'), SDL_AUDIODRIVER: 'dummy',
                XDG_RUNTIME_DIR: runtime, TMPDIR: runtime, ...(options.env || {}) };
  delete env.PCSCREEN;
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const before = listing(work);
  const child = spawn(path.join(binDir, 'veldranik'), [], { cwd: work, env,
                                                          stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { child, root, work, journal, runtime, before, stderr: '', urlAt: 0, exited: null };
  child.stderr.on('data', (d) => {
    run.stderr += d;
    if (!run.urlAt && /screen is at /.test(run.stderr)) run.urlAt = Date.now();
  });
  child.stdout.on('data', () => {});
  child.on('exit', (code, signal) => { run.exited = { code, signal }; });
  const m = await waitFor('the page address on standard error',
                          () => /screen is at (http:\/\/\S+)/.exec(run.stderr), 10000);
  run.url = m[1];
  run.serve = await waitFor('the server process', () => servePid(child.pid));
  run.adapter = adapterOf(run.serve);
  return run;
}

async function stopFrontEnd(run) {
  if (!run.exited) {
    run.child.kill('SIGTERM');
    await waitFor('the front end to end', () => run.exited, 10000).catch(() => {
      run.child.kill('SIGKILL');
    });
  }
  fs.rmSync(run.root, { recursive: true, force: true });
}

function servePid(parent) {
  let children = '';
  try {
    children = fs.readFileSync(`/proc/${parent}/task/${parent}/children`, 'utf8');
  } catch { return null; }
  for (const pid of children.trim().split(/\s+/).filter(Boolean)) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      if (path.basename(cmd[0]) === 'pcscreen' && cmd[1] === 'serve') return Number(pid);
    } catch { /* gone */ }
  }
  return null;
}

function adapterOf(pid) {
  const env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  const entry = env.find((e) => e.startsWith('PCSCREEN='));
  return entry.slice('PCSCREEN='.length);
}

function journalLines(run) {
  try {
    return fs.readFileSync(path.join(run.journal, 'journal.log'), 'utf8').split('\n').filter(Boolean);
  } catch { return []; }
}

function screens(run) {
  return journalLines(run).filter((l) => l.startsWith('screen ')).length;
}

function screenText(run, n) {
  return fs.readFileSync(path.join(run.journal, String(n).padStart(6, '0') + '.txt'), 'utf8');
}

function serveLog(run) {
  try {
    return fs.readFileSync(path.join(run.journal, 'serve.log'), 'utf8').split('\n').filter(Boolean);
  } catch { return []; }
}

// The tests' one idle check (tests/support/idle.h, through the build's idle_check): the
// processes come to rest, then use no CPU at all over three seconds. Gives { idle, said }.
function idle(pids) {
  return new Promise((done) => {
    execFile(path.join(binDir, 'idle_check'), pids.map(String), (error, stdout, stderr) => {
      done({ idle: !error, said: `${stdout}${stderr}`.trim() || String(error) });
    });
  });
}

function shot(run) {
  const file = path.join(run.root, `shot-${Date.now()}.png`);
  const r = spawnSync(path.join(binDir, 'pcscreen'), ['shot', file, '--aspect'],
                      { env: { ...process.env, PCSCREEN: run.adapter } });
  if (r.status !== 0) throw new Error(`pcscreen shot: ${r.stderr}`);
  return fs.readFileSync(file);
}

// A WebSocket handshake by hand, for the requests no page makes (a foreign Origin, a wrong
// secret, a client that never reads). Gives the status and the socket.
function rawSocket(url, { origin, target } = {}) {
  const u = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(u.port), u.hostname);
    let head = '';
    const onData = (d) => {
      head += d.toString('latin1');
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) return;
      socket.off('data', onData);
      resolve({ socket, status: Number(head.split(' ')[1]), head: head.slice(0, end) });
    };
    socket.on('data', onData);
    socket.on('error', reject);
    socket.on('close', () => resolve({ socket, status: 0, head }));
    socket.on('connect', () => {
      socket.write(`GET ${target || u.pathname + 'ws'} HTTP/1.1\r\nHost: ${u.host}\r\n` +
                   `Upgrade: websocket\r\nConnection: Upgrade\r\n` +
                   `Sec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\n` +
                   `Sec-WebSocket-Version: 13\r\n` +
                   (origin === undefined ? `Origin: http://${u.host}\r\n` : origin ? `Origin: ${origin}\r\n` : '') +
                   '\r\n');
    });
  });
}

// One masked binary WebSocket frame from a client.
function clientFrame(payload) {
  const mask = crypto.randomBytes(4);
  const len = payload.length;
  const head = len < 126 ? Buffer.from([0x82, 0x80 | len])
    : Buffer.from([0x82, 0x80 | 126, len >> 8, len & 0xFF]);
  const body = Buffer.from(payload);
  for (let i = 0; i < body.length; i++) body[i] ^= mask[i % 4];
  return Buffer.concat([head, mask, body]);
}

// A plain GET: status and body.
function get(url, headers = {}) {
  return fetch(url, { headers, redirect: 'manual' }).then(async (r) => ({
    status: r.status, body: Buffer.from(await r.arrayBuffer()),
  }));
}

// Compares the canvas's own pixels with a PNG of `pcscreen shot --aspect`, in the page: the
// pixels that differ, and the first and last row where they do.
function canvasAgainst(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const x = c.getContext('2d');
    x.drawImage(img, 0, 0);
    const want = x.getImageData(0, 0, c.width, c.height).data;
    const screen = document.getElementById('screen');
    if (screen.width !== img.width || screen.height !== img.height)
      return { size: `${screen.width}x${screen.height} against ${img.width}x${img.height}` };
    const got = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let diff = 0, lit = 0, top = -1, bottom = -1;
    for (let i = 0; i < got.length; i += 4) {
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
        diff++;
        const y = Math.floor(i / 4 / screen.width);
        if (top < 0) top = y;
        bottom = y;
      }
      if (want[i] || want[i + 1] || want[i + 2]) lit++;
    }
    return { diff, lit, top, bottom, width: screen.width, height: screen.height, pixels: got.length / 4 };
  }, png.toString('base64'));
}

// The first pair of boxes (left, top, right, bottom, name) that lie over one another by a
// pixel or more, or null.
function overlapping(boxes) {
  for (const [i, a] of boxes.entries())
    for (const b of boxes.slice(i + 1)) {
      const area = Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) *
                   Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
      if (area >= 1) return [a.name, b.name];
    }
  return null;
}

// Compares what the screen shows (a screenshot of the canvas at its size on the screen) with
// the shot scaled to that size by nearest neighbour; a pixel may come from either neighbour
// of the exact source position, as scalers round differently.
function shownAgainst(page, shown, png) {
  return page.evaluate(async ([shownB64, shotB64]) => {
    const load = async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      c.getContext('2d').drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: c.getContext('2d').getImageData(0, 0, img.width, img.height).data };
    };
    const a = await load(shownB64), b = await load(shotB64);
    let bad = 0;
    for (let y = 0; y < a.h; y++) {
      const sy = (y + 0.5) * b.h / a.h;
      for (let x = 0; x < a.w; x++) {
        const sx = (x + 0.5) * b.w / a.w;
        const i = 4 * (y * a.w + x);
        let ok = false;
        for (const yy of [Math.floor(sy - 0.5), Math.floor(sy), Math.floor(sy + 0.5)]) {
          for (const xx of [Math.floor(sx - 0.5), Math.floor(sx), Math.floor(sx + 0.5)]) {
            const cx = Math.min(b.w - 1, Math.max(0, xx)), cy = Math.min(b.h - 1, Math.max(0, yy));
            const j = 4 * (cy * b.w + cx);
            if (Math.abs(a.d[i] - b.d[j]) < 8 && Math.abs(a.d[i + 1] - b.d[j + 1]) < 8 &&
                Math.abs(a.d[i + 2] - b.d[j + 2]) < 8) ok = true;
          }
        }
        if (!ok) bad++;
      }
    }
    return { bad, pixels: a.w * a.h, size: `${a.w}x${a.h}` };
  }, [shown.toString('base64'), png.toString('base64')]);
}

module.exports = {
  browserOrSkip, skipAll, underCi, startFrontEnd, stopFrontEnd, waitFor, sleep, listing, journalLines,
  screens, screenText, serveLog, idle, shot, rawSocket, clientFrame, get, canvasAgainst,
  shownAgainst, overlapping, shotsDir, binDir, onPath,
};
