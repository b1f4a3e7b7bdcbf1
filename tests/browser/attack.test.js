// pcscreen serve against clients that mean harm, on loopback: connections that never speak,
// reloads by the hundred, a foreign Host, broken handshakes, voices it was never meant to
// serve. Each case is driven as an attacker would, and the owner's page must still get in.
// Needs only node and the build (no browser).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const crypto = require('node:crypto');
const { spawn, spawnSync } = require('node:child_process');
const h = require('./harness');

if (!h.binDir) h.skipAll('PCSCREEN_BIN_DIR names the build (run through ctest)');

// Where the adapter keeps the voice SAY announced (offsetof in pc/hardware/adapter.h, layout
// version 5).
const voiceSequenceAt = 2616, voicePathAt = 2620;

// `pcscreen serve` on a fresh adapter, started in a directory of its own that stands for the
// language set's.
async function startServer() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'attack-'));
  const set = path.join(root, 'set');
  fs.mkdirSync(set);
  const adapter = path.join(root, 'adapter');
  const log = path.join(root, 'serve.log');
  const env = { ...process.env, PCSCREEN_SERVE_LOG: log, XDG_RUNTIME_DIR: root, TMPDIR: root,
                PCSCREEN_WINDOW: 'none', SDL_AUDIODRIVER: 'dummy' };
  delete env.PCSCREEN;
  const made = spawnSync(path.join(h.binDir, 'pcscreen'), ['new', adapter], { env });
  assert.equal(made.status, 0, String(made.stderr));
  env.PCSCREEN = adapter;
  const child = spawn(path.join(h.binDir, 'pcscreen'), ['serve'], { cwd: set, env,
                                                                  stdio: ['ignore', 'ignore', 'pipe'] });
  const server = { child, root, set, adapter, log, env, stderr: '', exited: null };
  child.stderr.on('data', (d) => { server.stderr += d; });
  child.on('exit', (code, signal) => { server.exited = { code, signal }; });
  const m = await h.waitFor('the page address', () => /screen is at (http:\/\/\S+)/.exec(server.stderr), 10000);
  server.url = m[1];
  const u = new URL(server.url);
  server.port = Number(u.port);
  server.token = u.pathname.split('/')[1];
  return server;
}

async function stopServer(server) {
  if (!server.exited) {
    server.child.kill('SIGTERM');
    await h.waitFor('the server to end', () => server.exited, 5000).catch(() => server.child.kill('SIGKILL'));
  }
  fs.rmSync(server.root, { recursive: true, force: true });
}

function logLines(server) {
  try {
    return fs.readFileSync(server.log, 'utf8').split('\n').filter(Boolean);
  } catch { return []; }
}

// One request as raw bytes; gives the status line's code and the whole head (0: closed
// without an answer).
function rawRequest(port, bytes, { timeoutMs = 5000 } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let data = Buffer.alloc(0), error = null, localPort;
    const done = (status) => {
      clearTimeout(timer);
      socket.destroy();
      const head = data.toString('latin1');
      resolve({ status, head, data, port: localPort, error });
    };
    const timer = setTimeout(() => done(-1), timeoutMs);
    socket.on('connect', () => { localPort = socket.localPort; socket.write(bytes); });
    socket.on('data', (d) => {
      data = Buffer.concat([data, d]);
      const head = data.toString('latin1');
      if (head.includes('\r\n\r\n')) done(Number(head.split(' ')[1]));
    });
    socket.on('error', (e) => { error = e.code; done(0); });
    socket.on('close', () => done(0));
  });
}

function handshake(server, { host = `127.0.0.1:${server.port}`, origin = `http://${host}`,
                             key = crypto.randomBytes(16).toString('base64') } = {}) {
  return `GET /${server.token}/ws HTTP/1.1\r\nHost: ${host}\r\nUpgrade: websocket\r\n` +
         `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n` +
         `Origin: ${origin}\r\n\r\n`;
}

function pageGet(server, target, host = `127.0.0.1:${server.port}`) {
  return rawRequest(server.port, `GET ${target} HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
}

// The text messages a WebSocket client got, read from the server's unmasked frames.
function textMessages(buffer) {
  const out = [];
  let at = 0;
  while (at + 2 <= buffer.length) {
    const op = buffer[at] & 0x0F;
    let len = buffer[at + 1] & 0x7F, head = 2;
    if (len === 126) { len = buffer.readUInt16BE(at + 2); head = 4; }
    else if (len === 127) { len = Number(buffer.readBigUInt64BE(at + 2)); head = 10; }
    if (at + head + len > buffer.length) break;
    if (op === 1) out.push(buffer.subarray(at + head, at + head + len).toString('utf8'));
    at += head + len;
  }
  return out;
}

// A WebSocket page by hand: the handshake, then every text message the server sends.
function socketPage(server) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1');
    const page = { socket, status: 0, frames: Buffer.alloc(0), texts: () => textMessages(page.frames) };
    let head = Buffer.alloc(0);
    socket.on('connect', () => socket.write(handshake(server)));
    socket.on('data', (d) => {
      if (page.status) {
        page.frames = Buffer.concat([page.frames, d]);
        return;
      }
      head = Buffer.concat([head, d]);
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) return;
      page.status = Number(head.toString('latin1').split(' ')[1]);
      page.frames = head.subarray(end + 4);
      resolve(page);
    });
    socket.on('error', (e) => { page.error = e.code; });
    socket.on('close', () => { if (!page.status) resolve(page); });
    socket.on('connect', () => { page.port = socket.localPort; });
  });
}

// Writes an announcement of `file` into the adapter as SAY would, but unchecked, and makes
// the screen change (a line by the interpreter) so that the server looks.
function announceRaw(server, file) {
  const fd = fs.openSync(server.adapter, 'r+');
  const seq = Buffer.alloc(4);
  fs.readSync(fd, seq, 0, 4, voiceSequenceAt);
  const next = ((seq.readUInt32LE(0) | 1) + 1) >>> 0;
  const text = Buffer.alloc(1024);
  text.write(file, 'utf8');
  fs.writeSync(fd, text, 0, text.length, voicePathAt);
  seq.writeUInt32LE(next, 0);
  fs.writeSync(fd, seq, 0, 4, voiceSequenceAt);
  fs.closeSync(fd);
  spawnSync(path.join(h.binDir, 'command'), ['/C', 'no-such-program'], { env: server.env, cwd: server.set });
  return next;
}

// A short RIFF WAVE of silence, 8 bit mono.
function wave(file, seconds = 0.2, rate = 8000) {
  const n = Math.round(seconds * rate);
  const b = Buffer.alloc(44 + n, 0x80);
  b.write('RIFF', 0); b.writeUInt32LE(36 + n, 4); b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24); b.writeUInt32LE(rate, 28); b.writeUInt16LE(1, 32);
  b.writeUInt16LE(8, 34); b.write('data', 36); b.writeUInt32LE(n, 40);
  fs.writeFileSync(file, b);
}

test('pages that come and go by the hundred never use up the places', async () => {
  const server = await startServer();
  try {
    for (let i = 0; i < 100; i++) {
      const page = await socketPage(server);
      assert.equal(page.status, 101, `page ${i + 1}`);
      page.socket.destroy();
      await new Promise((done) => page.socket.on('close', done));
    }
    await h.sleep(100);
    assert.equal((await pageGet(server, `/${server.token}/`)).status, 200, 'the page after 100 reloads');
    const last = await socketPage(server);
    assert.equal(last.status, 101, 'a WebSocket after 100 reloads');
    last.socket.destroy();
  } finally {
    await stopServer(server);
  }
});

// The attacker in a process of its own: COUNT connections that never send a byte, each
// opened again 50 ms after it is closed.
const idleAttacker = `
  const net = require('node:net');
  const [port, count] = process.argv.slice(1).map(Number);
  let open = 0, opened = 0;
  const connect = () => {
    const s = net.connect(port, '127.0.0.1');
    open++; opened++;
    s.on('error', () => {});
    s.on('close', () => { open--; setTimeout(connect, 50); });
  };
  for (let i = 0; i < count; i++) connect();
  setInterval(() => process.stdout.write(open + ' ' + opened + '\\n'), 200);`;

test('idle connections, renewed as they are closed, never keep the owner out', async () => {
  const server = await startServer();
  const attacker = spawn(process.execPath, ['-e', idleAttacker, String(server.port), '64'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
  let report = '';
  attacker.stdout.on('data', (d) => { report = String(d).trim().split('\n').pop(); });
  try {
    await h.waitFor('the idle connections', () => Number(report.split(' ')[0]) >= 32, 5000);
    const slow = [];
    const started = Date.now();
    while (Date.now() - started < 5000) {
      const t0 = Date.now();
      const r = await pageGet(server, `/${server.token}/`);
      slow.push(Date.now() - t0);
      assert.equal(r.status, 200, `the owner's page with the attacker at ${report} (open, opened): ${r.error}`);
      const page = await socketPage(server);
      assert.equal(page.status, 101, `the owner's WebSocket with the attacker at ${report}: ${page.error} ${page.port} ${logLines(server).filter((l) => l.includes(" " + page.port + " "))}`);
      page.socket.destroy();
      await h.sleep(200);
    }
    assert.ok(Math.max(...slow) < 1000, `the page took up to ${Math.max(...slow)} ms`);
    const opened = Number(report.split(' ')[1]);
    assert.ok(opened > 64, `the attacker renewed its connections (${report})`);
    assert.ok(logLines(server).some((l) => l.startsWith('refused-connection')),
              'idle connections were closed to make room');
  } finally {
    attacker.kill('SIGKILL');
    await stopServer(server);
  }
});

test('the Host must name the address the server listens on', async () => {
  const server = await startServer();
  try {
    const port = server.port;
    const cases = [
      [`127.0.0.1:${port}`, 200], [`localhost:${port}`, 200], [`LocalHost:${port}`, 200],
      ['evil.example', 403], [`evil.example:${port}`, 403], [`127.0.0.1:${port + 1}`, 403],
      [`127.0.0.1.evil.example:${port}`, 403], [`[::1]:${port}`, 403], ['', 403],
    ];
    for (const [host, status] of cases) {
      const r = await pageGet(server, `/${server.token}/`, host);
      assert.equal(r.status, status, `Host: ${host}`);
    }
    // DNS rebinding: the page's own scripts would send a matching Origin.
    const r = await rawRequest(port, handshake(server, { host: 'evil.example' }));
    assert.equal(r.status, 403, 'a WebSocket under a foreign Host');
    assert.equal((await rawRequest(port, `GET /${server.token}/ HTTP/1.0\r\n\r\n`)).status, 403,
                 'no Host at all');
  } finally {
    await stopServer(server);
  }
});

test('a handshake with a broken key is refused; frames sent with a good one are kept', async () => {
  const server = await startServer();
  try {
    for (const key of ['!!!!', '', 'dGhlIHNhbXBsZSBub25jZQ=', 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=']) {
      const r = await rawRequest(server.port, handshake(server, { key }));
      assert.equal(r.status, 400, `Sec-WebSocket-Key: "${key}"`);
    }
    // The handshake and two key messages in one write: Enter and 'x'.
    const socket = net.connect(server.port, '127.0.0.1');
    let reply = '';
    socket.on('data', (d) => { reply += d.toString('latin1'); });
    await new Promise((done) => socket.on('connect', done));
    socket.write(Buffer.concat([Buffer.from(handshake(server)), h.clientFrame(Buffer.from([0x4B, 13, 0])),
                                h.clientFrame(Buffer.from([0x4B, 0x78, 0]))]));
    await h.waitFor('the 101', () => reply.includes('\r\n\r\n'));
    assert.match(reply, /^HTTP\/1\.1 101/);
    await h.waitFor('both keys in the ring', () => {
      const keys = logLines(server).filter((l) => l.startsWith('key '));
      return keys.length === 2 && keys[0].startsWith('key 13 28 ') && keys[1].startsWith('key 120 45 ');
    }, 5000);
    socket.destroy();
  } finally {
    await stopServer(server);
  }
});

test('the address without its slash redirects to the page; a wrong secret still gets 403', async () => {
  const server = await startServer();
  try {
    const r = await pageGet(server, `/${server.token}`);
    assert.equal(r.status, 302);
    assert.match(r.head, new RegExp(`\\r\\nLocation: /${server.token}/\\r\\n`, 'i'));
    const q = await pageGet(server, `/${server.token}?x=1`);
    assert.match(q.head, new RegExp(`\\r\\nLocation: /${server.token}/\\?x=1\\r\\n`, 'i'));
    const wrong = server.token.replace(/^./, (c) => (c === '0' ? '1' : '0'));
    for (const target of [`/${wrong}`, `/${server.token.slice(0, 31)}`, `/${server.token}x`]) {
      const w = await pageGet(server, target);
      assert.equal(w.status, 403, target);
      assert.doesNotMatch(w.head, /Location:/i, target);
    }
    assert.equal((await pageGet(server, `/${server.token}`, 'evil.example')).status, 403,
                 'no redirect under a foreign Host');
  } finally {
    await stopServer(server);
  }
});

test('only voices from the language set\'s directory are served', async () => {
  const server = await startServer();
  try {
    const outside = path.join(server.root, 'outside.wav');
    wave(outside);
    wave(path.join(server.set, 'inside.wav'));
    fs.mkdirSync(path.join(server.set, 'voices'));
    wave(path.join(server.set, 'voices', 'deeper.wav'));
    fs.symlinkSync(outside, path.join(server.set, 'link.wav'));
    fs.symlinkSync(server.root, path.join(server.set, 'up'));
    const set = fs.realpathSync(server.set);
    const cases = [
      [path.join(set, 'inside.wav'), 200], [path.join(set, 'voices', 'deeper.wav'), 200],
      [fs.realpathSync(outside), 404], [path.join(set, 'link.wav'), 404],
      [path.join(set, 'up', 'outside.wav'), 404], [`${set}/voices/../../outside.wav`, 404],
      ['/etc/hostname', 404], [`${set}`, 404], ['relative.wav', 404],
    ];
    for (const [file, status] of cases) {
      const n = announceRaw(server, file);
      await h.waitFor(`the server to look at ${file}`, () =>
        logLines(server).some((l) => l.startsWith(`voice ${n} `) || l.startsWith(`voice-refused ${n} `)));
      const r = await pageGet(server, `/${server.token}/voice/${n}`);
      assert.equal(r.status, status, file);
    }
  } finally {
    await stopServer(server);
  }
});

test('two voices in one SAY call: the page is told of both, in order, and may fetch both', async () => {
  const server = await startServer();
  try {
    wave(path.join(server.set, 'A.WAV'), 0.3);
    wave(path.join(server.set, 'B.WAV'), 0.3);
    const page = await socketPage(server);
    assert.equal(page.status, 101);
    // SAY sees that a browser shows the screen, and leaves the playing to it.
    const say = spawnSync(path.join(h.binDir, 'SAY'), ['A.WAV', 'B.WAV'], { env: server.env, cwd: server.set,
                                                                          encoding: 'utf8' });
    assert.equal(say.status, 0, say.stderr);
    const told = await h.waitFor('two voices told to the page', () => {
      const v = page.texts().filter((t) => t.startsWith('V'));
      return v.length === 2 ? v.map((t) => Number(t.slice(1))) : null;
    }, 5000);
    assert.ok(told[0] < told[1], `in the order played: ${told}`);
    // Fetched only now, after SAY has gone on to the second.
    for (const n of told) assert.equal((await pageGet(server, `/${server.token}/voice/${n}`)).status, 200, `voice ${n}`);
    page.socket.destroy();
  } finally {
    await stopServer(server);
  }
});
