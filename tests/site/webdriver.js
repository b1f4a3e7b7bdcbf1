// A small W3C WebDriver client for WebKitGTK's WebKitWebDriver, over loopback HTTP: the
// driver on a port of 127.0.0.1, MiniBrowser under automation on an Xvfb display of its own,
// and the few commands the tests use (go, run a script, resize, screenshot, end); pageOf
// drives a page as tests/web's walk does.
'use strict';

const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { onPath, sleep, waitFor } = require('../browser/harness');

const miniBrowsers = [
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/libexec/webkit2gtk-4.1/MiniBrowser'
];

// What the WebKit run needs, or why it cannot run.
function prerequisites() {
  const driver = onPath('WebKitWebDriver');
  if (!driver) return { why: 'no WebKitWebDriver on PATH (Debian package webkit2gtk-driver)' };
  const browser = miniBrowsers.find((p) => fs.existsSync(p));
  if (!browser) return { why: 'no MiniBrowser of WebKitGTK 4.1 (Debian package libwebkit2gtk-4.1-0)' };
  const xvfb = onPath('Xvfb');
  if (!xvfb) return { why: 'no Xvfb on PATH (Debian package xvfb)' };
  return { driver, browser, xvfb };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

// A display number whose socket is free; Xvfb is started with -displayfd so it says which it
// took.
function startXvfb(xvfb, size = '1280x1024') {
  return new Promise((resolve, reject) => {
    const child = spawn(xvfb, ['-displayfd', '3', '-screen', '0', size + 'x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ child, display: ':' + text.trim() });
    });
    child.on('exit', (code) => reject(new Error('Xvfb ended (' + code + ')')));
  });
}

async function request(base, method, where, body) {
  const response = await fetch(base + where, {
    method,
    headers: body ? { 'content-type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined
  });
  const answer = await response.json();
  if (answer.value && answer.value.error)
    throw new Error(`${method} ${where}: ${answer.value.error}: ${answer.value.message}`);
  return answer.value;
}

// Starts Xvfb, the driver and a session; `options.private` runs MiniBrowser in private
// browsing, as a private window of Safari would; `options.scale` (GTK's window scale) gives
// the page that many device pixels to a CSS pixel, as a phone's screen does.
async function startWebKit(options = {}) {
  const p = prerequisites();
  if (p.why) throw new Error(p.why);
  const scale = options.scale || 1;
  const x = await startXvfb(p.xvfb, `${1280 * scale}x${1024 * scale}`);
  const port = await freePort();
  const env = { ...process.env, DISPLAY: x.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  if (scale !== 1) env.GDK_SCALE = String(scale);
  delete env.WAYLAND_DISPLAY;
  const driver = spawn(p.driver, ['--port=' + port, '--host=local'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  driver.stdout.on('data', (d) => { log += d; });
  driver.stderr.on('data', (d) => { log += d; });
  const base = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver to listen', async () => {
    try {
      return (await fetch(base + '/status')).ok;
    } catch {
      return false;
    }
  }, 15000);
  const args = ['--automation'];
  if (options.private) args.push('--private');
  const session = await request(base, 'POST', '/session', {
    capabilities: {
      alwaysMatch: {
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: p.browser, args }
      }
    }
  });
  const id = session.sessionId;
  const s = `/session/${id}`;
  const wd = {
    base,
    request: (method, where, body) => request(base, method, s + where, body),
    log: () => log,
    go: (url) => request(base, 'POST', s + '/url', { url }),
    url: () => request(base, 'GET', s + '/url'),
    // Runs `body` (the text of a function body) in the page; its return value comes back.
    run: (body, args = []) => request(base, 'POST', s + '/execute/sync', { script: body, args }),
    // Runs an async body: it ends by calling arguments[arguments.length - 1](value).
    runAsync: (body, args = []) => request(base, 'POST', s + '/execute/async', { script: body, args }),
    resize: (width, height) => request(base, 'POST', s + '/window/rect', { width, height }),
    // A screenshot as it comes; pageOf's waits for the page to draw (see whileDrawing).
    screenshot: async (file) => {
      const png = await request(base, 'GET', s + '/screenshot');
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, Buffer.from(png, 'base64'));
    },
    timeouts: (t) => request(base, 'POST', s + '/timeouts', t),
    async end() {
      try {
        await request(base, 'DELETE', s);
      } catch { /* the browser went already */ }
      driver.kill('SIGTERM');
      x.child.kill('SIGTERM');
      await sleep(100);
    }
  };
  await wd.timeouts({ script: 60000, pageLoad: 60000 });
  return wd;
}

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

// WebKitGTK takes a screenshot after the view's next presentation update. Asked while the
// page settles (a language just stored, its panel folding) that update may never come and
// the command holds the session for good; so while one is taken the page draws: one pixel in
// its bottom right corner, a shade off the page's own background, changes every frame.
async function whileDrawing(wd, take) {
  await wd.run(`const n = document.createElement('div');
    n.id = 'webdriver-drawing';
    n.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none';
    document.body.append(n);
    let i = 0;
    const frame = () => {
      if (!n.isConnected) return;
      n.style.background = (i++ & 1) ? '#1b1b1b' : '#1c1b1b';
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);`);
  try {
    return await take();
  } finally {
    await wd.run(`const n = document.getElementById('webdriver-drawing'); if (n) n.remove();`);
  }
}

// The page as tests/web's walk drives it: taps and typing as a user's (WebDriver's element
// click and keys, so that they count as the user's own gestures), a function run in the page
// with one argument (as Playwright's evaluate), whole and canvas screenshots (PNG).
function pageOf(wd) {
  const find = async (selector) =>
    (await wd.request('POST', '/element', { using: 'css selector', value: selector }))[elementKey];
  const click = async (selector) => wd.request('POST', `/element/${await find(selector)}/click`, {});
  return {
    click,
    tap: (key) => click(`#pad button[data-key="${key}"]`),
    type: async (line) => {
      const field = await find('#typed');
      await wd.request('POST', `/element/${field}/clear`, {});
      await wd.request('POST', `/element/${field}/value`, { text: line });
      await click('#line button[type="submit"]');
    },
    evaluate: async (fn, arg) => {
      const r = await wd.runAsync(`const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn.toString()})(arguments[0]))
          .then((value) => done({ value }), (e) => done({ error: String(e && e.stack || e) }));`, [arg]);
      if (r.error) throw new Error(r.error);
      return r.value;
    },
    screenshot: (file) => whileDrawing(wd, () => wd.screenshot(file)),
    canvasShot: async () => {
      const id = await find('#screen');
      const png = await whileDrawing(wd, () => wd.request('GET', `/element/${id}/screenshot`));
      return Buffer.from(png, 'base64');
    },
  };
}

module.exports = { prerequisites, startWebKit, pageOf };
