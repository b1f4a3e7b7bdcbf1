// A small W3C WebDriver client for WebKitGTK's WebKitWebDriver, over loopback HTTP: the
// driver on a port of 127.0.0.1, MiniBrowser under automation on an Xvfb display of its own,
// and the few commands the tests use (go, run a script, resize, screenshot, end).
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
function startXvfb(xvfb) {
  return new Promise((resolve, reject) => {
    const child = spawn(xvfb, ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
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
// browsing, as a private window of Safari would.
async function startWebKit(options = {}) {
  const p = prerequisites();
  if (p.why) throw new Error(p.why);
  const x = await startXvfb(p.xvfb);
  const port = await freePort();
  const env = { ...process.env, DISPLAY: x.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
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
    log: () => log,
    go: (url) => request(base, 'POST', s + '/url', { url }),
    url: () => request(base, 'GET', s + '/url'),
    // Runs `body` (the text of a function body) in the page; its return value comes back.
    run: (body, args = []) => request(base, 'POST', s + '/execute/sync', { script: body, args }),
    // Runs an async body: it ends by calling arguments[arguments.length - 1](value).
    runAsync: (body, args = []) => request(base, 'POST', s + '/execute/async', { script: body, args }),
    resize: (width, height) => request(base, 'POST', s + '/window/rect', { width, height }),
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

module.exports = { prerequisites, startWebKit };
