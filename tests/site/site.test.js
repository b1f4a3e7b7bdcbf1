// The site around the machine, in headless Chromium on a fixture page that stands in for the
// machine's file system: language packs unpack to the set's own files, the site opens with no
// network after one visit, a language not kept is said so and can be had later, a damaged one
// is offered again, storage refused or full is said in one line and the visit goes on, and
// what the programs wrote and the settings are there in the next visit.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const h = require('./harness');

const siteDir = process.env.SITE_DIR;
const demoDir = process.env.DEMO_DIR;
const { chromium, playwright } = h.chromiumOrMissing();
if (!demoDir || !fs.existsSync(path.join(demoDir, 'FRE'))) h.missing('DEMO_DIR names the built language sets');
const root = h.assemble(siteDir, path.join(__dirname, 'fixture'));
const index = JSON.parse(fs.readFileSync(path.join(root, 'lang', 'index.json'), 'utf8'));
const french = index.languages.find((l) => l.code === 'FRE');

let browser;
test.before(async () => {
  browser = await playwright.chromium.launch({ executablePath: chromium, args: ['--no-sandbox'] });
});
test.after(async () => {
  if (browser) await browser.close();
  fs.rmSync(root, { recursive: true, force: true });
});

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function visit(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  const ready = await h.waitFor('the fixture to start', () =>
    page.evaluate(() => { const t = document.getElementById('ready').textContent; return t !== 'starting' && t; }));
  assert.equal(ready, 'ready');
  return { page, errors };
}

const run = (page, program, line) => page.evaluate(([p, l]) => window.fixture.run(p, l), [program, line]);
const languageState = (page, code) => page.evaluate((c) => window.site_state.languages.get(c).status, code);
const messages = (page) => page.evaluate(() => window.site_state.messages);
const statusLine = (page) => page.evaluate(() => {
  const s = document.getElementById('site-status');
  return s.hidden ? '' : s.textContent;
});

function sha(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

// Service worker installed and the page under it: the site can open with no network.
async function underWorker(page) {
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await h.waitFor('the page under its service worker', () =>
    page.evaluate(() => !!navigator.serviceWorker.controller && document.getElementById('ready').textContent === 'ready'));
}

test('a pack gives back the pictures byte for byte and voices of the same header and length', async () => {
  const server = await h.staticServer(root).start();
  const context = await browser.newContext(phone);
  try {
    const { page, errors } = await visit(context, server.url());
    const shown = await run(page, 'RIDIRERI', 'FRE\\1FRE.gtd');
    assert.equal(shown.picture, fs.statSync(path.join(demoDir, 'FRE', '1FRE.gtd')).size);
    const pictures = fs.readdirSync(path.join(demoDir, 'FRE')).filter((n) => !n.startsWith('.'));
    const inPage = await page.evaluate(async (names) => {
      const out = {};
      for (const n of names) {
        const d = window.fixture.fs.readFile(window.fixture.cwd + '/FRE/' + n);
        const h = new Uint8Array(await crypto.subtle.digest('SHA-256', d));
        out[n] = [...h].map((b) => b.toString(16).padStart(2, '0')).join('');
      }
      return out;
    }, pictures);
    for (const n of pictures) assert.equal(inPage[n], sha(fs.readFileSync(path.join(demoDir, 'FRE', n))), n);

    // Voices: SAY's pattern finds exactly the file, with the original's header and size, and
    // the samples follow the original's (a shifted or garbled decode would not).
    for (const number of [1, 5, 150, 300]) {
      const said = await run(page, 'SAY', `.\\FREZ\\${number}FRE.V* /Q`);
      const want = fs.readFileSync(path.join(demoDir, 'FREZ', `${number}FRE.VWV`));
      assert.deepEqual(said.voices.map((v) => v.name), [`FREZ/${number}FRE.VWV`]);
      assert.equal(said.voices[0].bytes, want.length, `voice ${number}: size`);
      const got = Buffer.from(await page.evaluate((p) => [...window.fixture.fs.readFile(p)],
        `${'/C'}/FREZ/${number}FRE.VWV`));
      assert.deepEqual(got.subarray(0, 44), want.subarray(0, 44), `voice ${number}: header`);
      let sxy = 0, sxx = 0, syy = 0;
      for (let i = 44; i < want.length; i++) {
        const x = want[i] - 128, y = got[i] - 128;
        sxy += x * y; sxx += x * x; syy += y * y;
      }
      const r = sxy / Math.sqrt(sxx * syy);
      assert.ok(r > 0.8, `voice ${number}: samples correlate ${r.toFixed(3)} with the original`);
    }
    // A pattern that matches nothing finds nothing, as SAY would.
    assert.deepEqual((await run(page, 'SAY', '.\\FREZ\\999FRE.V* /Q')).voices, []);
    // Every language has its two directories, kept or not, for the front end's listing.
    const files = await page.evaluate(() => window.fixture.files());
    for (const l of index.languages) {
      assert.ok(files.includes(`/C/${l.code}`) && files.includes(`/C/${l.code}Z`), l.code);
    }
    for (const n of ['english.qry', 'world1.gtd', 'EGAVGA.BGI'])
      assert.ok(files.includes('/C/' + n), n);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.stop();
  }
});

test('after one visit the site opens offline; a kept language works, one not kept is said so', async () => {
  const server = await h.staticServer(root).start();
  const context = await browser.newContext(phone);
  try {
    const { page, errors } = await visit(context, server.url());
    await run(page, 'RIDIRERI', 'FRE\\1FRE.gtd');
    assert.equal(await languageState(page, 'FRE'), 'cached');
    await underWorker(page);

    await server.stop();
    await context.setOffline(true);
    await page.reload();
    await h.waitFor('the fixture offline', () =>
      page.evaluate(() => document.getElementById('ready').textContent === 'ready'));
    assert.equal(await languageState(page, 'FRE'), 'cached');
    assert.ok((await run(page, 'RIDIRERI', 'FRE\\5FRE.gtd')).picture > 0, 'French picture 5 offline');
    assert.equal((await run(page, 'SAY', '.\\FREZ\\5FRE.V* /Q')).voices.length, 1, 'French voice 5 offline');

    const german = index.languages.find((l) => l.code === 'GER');
    assert.equal((await run(page, 'RIDIRERI', 'GER\\1GER.gtd')).picture, 0);
    const line = await statusLine(page);
    assert.match(line, /^German is not on this device yet and cannot be fetched now/);
    assert.ok(line.includes((german.bytes / 1e6).toFixed(1) + ' MB'), line);
    assert.equal(await languageState(page, 'GER'), 'failed');
    // And it goes on: French still shows.
    assert.ok((await run(page, 'RIDIRERI', 'FRE\\6FRE.gtd')).picture > 0);

    // Back online (the same address), German comes when chosen again.
    await server.start();
    await context.setOffline(false);
    assert.ok((await run(page, 'RIDIRERI', 'GER\\1GER.gtd')).picture > 0);
    assert.equal(await languageState(page, 'GER'), 'cached');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    if (server.http.listening) await server.stop();
  }
});

test('a language shows its size and a progress bar while it downloads', async () => {
  const server = await h.staticServer(root, '/', { slow: true }).start();
  const context = await browser.newContext(phone);
  try {
    const { page } = await visit(context, server.url());
    const row = page.locator('#languages li[data-code="FRE"]');
    assert.equal(await row.locator('.size').textContent(), (french.bytes / 1e6).toFixed(1) + ' MB');
    assert.equal(await row.locator('.state').textContent(), 'not on this device');
    const done = run(page, 'RIDIRERI', 'FRE\\1FRE.gtd');
    const seen = await h.waitFor('progress part way', () => page.evaluate(() => {
      const p = document.querySelector('#languages li[data-code="FRE"] progress');
      return !p.hidden && p.value > 0 && p.value < p.max ? { value: p.value, max: p.max } : null;
    }));
    assert.equal(seen.max, french.bytes);
    assert.ok(await page.locator('#languages').evaluate((d) => d.open), 'the list opens while one downloads');
    assert.ok((await done).picture > 0);
    assert.equal(await row.locator('.state').textContent(), 'on this device');
    assert.ok(await row.locator('progress').isHidden());
    assert.ok(!(await page.locator('#languages').evaluate((d) => d.open)), 'the list folds once the language is in');
    // The site's own style is in (the page's sheet is another link of the same rel).
    assert.equal(await page.locator('#languages ul').evaluate((u) => getComputedStyle(u).listStyleType), 'none');
  } finally {
    await context.close();
    await server.stop();
  }
});

test('a damaged kept language leaves its files away and is offered again', async () => {
  const server = await h.staticServer(root).start();
  const context = await browser.newContext(phone);
  try {
    const { page } = await visit(context, server.url());
    await run(page, 'RIDIRERI', 'FRE\\1FRE.gtd');
    // Cut the kept pack in half, as a broken write would leave it.
    await page.evaluate(async () => {
      const cache = await caches.open('veldranik-languages');
      for (const request of await cache.keys()) {
        if (!request.url.includes('FRE.pack')) continue;
        const bytes = new Uint8Array(await (await cache.match(request)).arrayBuffer());
        await cache.put(request, new Response(bytes.slice(0, bytes.length >> 1)));
      }
    });
    await page.reload();
    await h.waitFor('the fixture', () => page.evaluate(() => document.getElementById('ready').textContent === 'ready'));
    assert.equal(await languageState(page, 'FRE'), 'damaged');
    assert.match(await statusLine(page), /^French on this device is damaged: fetch it again \(\d+\.\d MB\)\.$/);
    assert.equal((await run(page, 'RIDIRERI', 'FRE\\1FRE.gtd')).picture, 0, 'no picture from a damaged pack');
    const again = page.locator('#languages li[data-code="FRE"] button');
    assert.equal(await again.textContent(), 'Fetch again');
    await again.click();
    await h.waitFor('French fetched again', async () => (await languageState(page, 'FRE')) === 'cached');
    assert.ok((await run(page, 'RIDIRERI', 'FRE\\1FRE.gtd')).picture > 0);
  } finally {
    await context.close();
    await server.stop();
  }
});

// Storage that a private window refuses, or that is full: said in one line, the visit goes on.
const refusals = [
  {
    name: 'refused', line: /^This browser keeps nothing for this site \(private browsing\?\): the aid runs for this visit only\.$/,
    script: () => {
      indexedDB.open = () => { throw new DOMException('refused', 'SecurityError'); };
      CacheStorage.prototype.open = () => Promise.reject(new DOMException('refused', 'SecurityError'));
    }
  },
  {
    name: 'full', line: /^Storage on this device is full: French works for this visit only\.$/,
    script: () => {
      Cache.prototype.put = () => Promise.reject(new DOMException('full', 'QuotaExceededError'));
    }
  }
];
for (const c of refusals) {
  test(`storage ${c.name}: one line, and the aid runs for the visit`, async () => {
    const server = await h.staticServer(root).start();
    const context = await browser.newContext(phone);
    try {
      await context.addInitScript(c.script);
      const { page, errors } = await visit(context, server.url());
      assert.ok((await run(page, 'RIDIRERI', 'FRE\\1FRE.gtd')).picture > 0);
      assert.equal((await run(page, 'SAY', '.\\FREZ\\1FRE.V* /Q')).voices.length, 1);
      assert.match(await statusLine(page), c.line);
      assert.equal(await languageState(page, 'FRE'), 'visit');
      assert.equal(await page.locator('#languages li[data-code="FRE"] .state').textContent(), 'for this visit only');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await server.stop();
    }
  });
}

test('what the programs wrote and the settings are there in the next visit', async () => {
  const server = await h.staticServer(root).start();
  const context = await browser.newContext(phone);
  try {
    let { page } = await visit(context, server.url());
    const record = 'A phrase of my own'.padEnd(75, ' ');
    await page.evaluate(async (text) => {
      const f = window.fixture;
      const bytes = new TextEncoder().encode(text);
      const old = f.fs.readFile(f.cwd + '/english.qry');
      const changed = new Uint8Array(old.length);
      changed.set(old);
      changed.set(bytes, 0);
      f.fs.writeFile(f.cwd + '/english.qry', changed);
      f.fs.writeFile(f.cwd + '/NOTES.TXT', new TextEncoder().encode('kept'));
      await f.site.after_program();
      await f.site.set_setting('sound', 'ON ');
    }, record);
    await page.close();
    ({ page } = await visit(context, server.url()));
    const after = await page.evaluate(() => {
      const f = window.fixture;
      const d = new TextDecoder('latin1');
      return {
        first: d.decode(f.fs.readFile(f.cwd + '/english.qry').subarray(0, 75)),
        size: f.fs.readFile(f.cwd + '/english.qry').length,
        notes: d.decode(f.fs.readFile(f.cwd + '/NOTES.TXT')),
        sound: f.site.setting('sound', 'none')
      };
    });
    assert.equal(after.first, record);
    assert.equal(after.size, fs.statSync(path.join(demoDir, 'english.qry')).size);
    assert.equal(after.notes, 'kept');
    assert.equal(after.sound, 'ON ');
    // A file the programs removed stays removed.
    await page.evaluate(async () => {
      const f = window.fixture;
      f.fs.unlink(f.cwd + '/NOTES.TXT');
      await f.site.after_program();
    });
    await page.close();
    ({ page } = await visit(context, server.url()));
    assert.ok(!(await page.evaluate(() => window.fixture.files())).includes('/C/NOTES.TXT'));
  } finally {
    await context.close();
    await server.stop();
  }
});

test('the manifest names icons that are there at their sizes, within the site', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(root, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.start_url, './');
  assert.ok(manifest.icons.length >= 2);
  for (const icon of manifest.icons) {
    const png = fs.readFileSync(path.join(root, icon.src));
    assert.equal(png.toString('latin1', 1, 4), 'PNG', icon.src);
    const [w, hgt] = icon.sizes.split('x').map(Number);
    assert.equal(png.readUInt32BE(16), w, icon.src);
    assert.equal(png.readUInt32BE(20), hgt, icon.src);
  }
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512') && manifest.icons.some((i) => i.sizes === '192x192'));
  const list = JSON.parse(fs.readFileSync(path.join(root, 'site-files.json'), 'utf8'));
  for (const f of ['index.html', 'site.js', 'site.css', 'sw.js', 'manifest.webmanifest', 'lang/index.json', 'icons/icon-192.png'])
    assert.ok(list.files.includes(f), f);
  assert.ok(!list.files.some((f) => f.endsWith('.pack')), 'packs are kept when chosen, not on install');
});

// pcscreen serve offers the site under ADDRESS/app/: installed from there once, it opens with
// the server gone.
test('installed from pcscreen serve at app/, the site opens when the server has ended', async () => {
  const bin = process.env.PCSCREEN_BIN_DIR;
  if (!bin || !fs.existsSync(path.join(bin, 'pcscreen'))) h.missing('PCSCREEN_BIN_DIR names the built pcscreen');
  const { spawn, spawnSync } = require('node:child_process');
  const made = spawnSync(path.join(bin, 'pcscreen'), ['new'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const adapter = made.stdout.trim();
  const serve = spawn(path.join(bin, 'pcscreen'), ['serve', '--site', root],
    { env: { ...process.env, PCSCREEN: adapter }, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  serve.stderr.on('data', (d) => { said += d; });
  const context = await browser.newContext(phone);
  try {
    const app = await h.waitFor('the site address', () => (/(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\/app\/)/.exec(said) || [])[1]);
    const redirected = await fetch(app.slice(0, -1), { redirect: 'manual' });
    assert.equal(redirected.status, 301);
    assert.equal(redirected.headers.get('location'), 'app/');
    const { page, errors } = await visit(context, app);
    await run(page, 'RIDIRERI', 'FRE\\1FRE.gtd');
    await underWorker(page);
    serve.kill('SIGTERM');
    await new Promise((done) => serve.once('exit', done));
    await page.reload();
    await h.waitFor('the site with the server gone', () =>
      page.evaluate(() => document.getElementById('ready').textContent === 'ready'));
    assert.ok((await run(page, 'RIDIRERI', 'FRE\\2FRE.gtd')).picture > 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    if (serve.exitCode === null) serve.kill('SIGTERM');
    fs.rmSync(adapter, { force: true });
  }
});
