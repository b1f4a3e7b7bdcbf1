// pcscreen serve over HTTPS, as a phone on the local network reaches it: a certificate
// authority and a server certificate made here with the openssl command, the server on
// 127.0.0.1 under the name phone.test (Chromium maps the name to loopback and trusts the
// certificate by its key's hash). The site under /SECRET/app/ registers its service worker and
// then works with the server gone, as the standalone site does. Also: plain HTTP to the
// HTTPS port, and certificate or key files that cannot be used.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const h = require('./harness');
const walk = require('../site/walk');

const binDir = process.env.PCSCREEN_BIN_DIR;
const webSite = process.env.WEB_SITE_DIR;
const { chromium, playwright } = h.browserOrSkip();
if (!h.onPath('openssl')) h.skipAll('no openssl on PATH (Debian package openssl)');
if (!webSite || !fs.existsSync(path.join(webSite, 'machine')))
  h.skipAll(`no standalone site in ${webSite} (tools/build web)`);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'https-test-'));
const at = (name) => path.join(work, name);

function openssl(...args) {
  const r = spawnSync('openssl', args, { cwd: work, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`openssl ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

// The user's own authority and a certificate for phone.test signed by it, as the manual page
// tells.
function makeCertificates() {
  openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
          '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Test authority');
  openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
          '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=phone.test');
  fs.writeFileSync(at('server.ext'), 'subjectAltName=DNS:phone.test\nbasicConstraints=CA:FALSE\n' +
                   'extendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key',
          '-CAcreateserial', '-out', 'server.pem', '-days', '2', '-extfile', 'server.ext');
  fs.chmodSync(at('server.key'), 0o600);
  // What Chromium's --ignore-certificate-errors-spki-list takes: the SHA-256 of the
  // certificate's public key, in base64.
  const der = spawnSync('openssl', ['x509', '-in', at('server.pem'), '-pubkey', '-noout'], { encoding: 'utf8' });
  const pub = spawnSync('openssl', ['pkey', '-pubin', '-outform', 'der'], { input: der.stdout });
  const hash = spawnSync('openssl', ['dgst', '-sha256', '-binary'], { input: pub.stdout });
  return hash.stdout.toString('base64');
}

const spki = makeCertificates();
const adapter = spawnSync(path.join(binDir, 'pcscreen'), ['new', at('adapter')], { encoding: 'utf8' });
assert.equal(adapter.status, 0, adapter.stderr);
const env = { ...process.env, PCSCREEN: at('adapter') };

function serve(args) {
  return spawnSync(path.join(binDir, 'pcscreen'), ['serve', ...args], { env, encoding: 'utf8', timeout: 10000 });
}

// The server with the test's certificate; its address from standard error.
async function startServer() {
  const child = spawn(path.join(binDir, 'pcscreen'),
                      ['serve', '--tls-cert', at('server.pem'), '--tls-key', at('server.key'),
                       '--site', webSite], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const m = await h.waitFor('the page address', () => /screen is at (https:\/\/\S+)/.exec(stderr), 10000);
  return { child, url: m[1], stop: () => new Promise((done) => { child.on('exit', done); child.kill('SIGTERM'); }) };
}

let browser;
test.before(async () => {
  browser = await playwright.chromium.launch({
    executablePath: chromium,
    args: ['--no-sandbox', '--host-resolver-rules=MAP phone.test 127.0.0.1',
           `--ignore-certificate-errors-spki-list=${spki}`]
  });
});
test.after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test('the address is https under the certificate\'s name; the site installs and then works offline', async () => {
  const server = await startServer();
  const upright = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const context = await browser.newContext(upright);
  try {
    const u = new URL(server.url);
    assert.equal(u.protocol, 'https:');
    assert.equal(u.hostname, 'phone.test');
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url + 'app/');
    assert.equal(await page.evaluate(() => window.isSecureContext), true);
    const d = walk.driver(page);
    await walk.until(d, 'the first notice', (t) => t.includes(walk.notice));
    await walk.toFrench(d);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const languages = await page.evaluate(() => fetch('lang/index.json').then((r) => r.json()));

    await server.stop();
    await context.setOffline(true);
    await walk.offline(page, d, languages);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    if (server.child.exitCode === null) await server.stop();
  }
});

test('the screen\'s own page and its WebSocket work over HTTPS (wss:), with the page\'s own Origin', async () => {
  const server = await startServer();
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(server.url);
    await h.waitFor('the first frame over wss:', () => page.evaluate(() => window.pcscreen.frames > 0));
  } finally {
    await context.close();
    await server.stop();
  }
});

test('plain HTTP to the HTTPS port gets a 400 and is closed; the server goes on', async () => {
  const server = await startServer();
  try {
    const port = Number(new URL(server.url).port);
    const answer = await new Promise((resolve, reject) => {
      const socket = net.connect(port, '127.0.0.1');
      let got = '';
      socket.on('data', (d) => { got += d; });
      socket.on('end', () => resolve(got));
      socket.on('error', reject);
      socket.write(`GET ${new URL(server.url).pathname} HTTP/1.1\r\nHost: phone.test:${port}\r\n\r\n`);
    });
    assert.match(answer, /^HTTP\/1\.1 400 /);
    assert.match(answer, /HTTPS only/);
    assert.equal(server.child.exitCode, null, 'the server still runs');
  } finally {
    await server.stop();
  }
});

test('certificate and key files that cannot be used: one line naming the file, exit status 1', () => {
  fs.copyFileSync(at('server.key'), at('open.key'));
  fs.chmodSync(at('open.key'), 0o644);
  fs.writeFileSync(at('bad.key'), 'not a key\n', { mode: 0o600 });
  const cases = [
    { args: ['--tls-cert', at('none.pem'), '--tls-key', at('server.key')], line: /^pcscreen serve: cannot open the TLS certificate .*none\.pem: No such file or directory$/ },
    { args: ['--tls-cert', at('server.pem'), '--tls-key', at('none.key')], line: /^pcscreen serve: cannot open the TLS key .*none\.key: No such file or directory$/ },
    { args: ['--tls-cert', at('server.pem'), '--tls-key', at('open.key')], line: /^pcscreen serve: the TLS key .*open\.key may be read by anyone: refused$/ },
    { args: ['--tls-cert', at('server.pem'), '--tls-key', at('bad.key')], line: /^pcscreen serve: the TLS key .*bad\.key cannot be used: / },
    { args: ['--tls-cert', at('server.pem'), '--tls-key', at('ca.key')], line: /^pcscreen serve: the TLS key .*ca\.key cannot be used: / },
    { args: ['--tls-cert', at('server.key'), '--tls-key', at('server.key')], line: /^pcscreen serve: the TLS certificate .*server\.key cannot be used: / },
    { args: ['--tls-cert', work, '--tls-key', at('server.key')], line: /^pcscreen serve: the TLS certificate .* is no regular file/ }
  ];
  fs.chmodSync(at('ca.key'), 0o600);
  const key = fs.readFileSync(at('server.key'), 'utf8');
  for (const c of cases) {
    const r = serve(c.args);
    assert.equal(r.status, 1, `${c.args.join(' ')}: ${r.stderr}`);
    const lines = r.stderr.split('\n').filter(Boolean);
    assert.equal(lines.length, 1, r.stderr);
    assert.match(lines[0], c.line);
    // No key material is ever shown.
    assert.ok(!r.stderr.includes(key.split('\n')[1]), 'a line of the key was shown');
  }
  const half = serve(['--tls-cert', at('server.pem')]);
  assert.equal(half.status, 2);
  assert.match(half.stderr, /--tls-cert and --tls-key go together/);
});
