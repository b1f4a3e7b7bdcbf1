// The site in WebKit, the engine of every iPhone browser: WebKitGTK's MiniBrowser driven
// through WebKitWebDriver (W3C WebDriver over loopback) on an Xvfb display. On the fixture
// page: a language fetched and its voice rebuilt, the site opening again with its host gone,
// what the programs wrote there after a reload, and a private window.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');
const { prerequisites, startWebKit } = require('./webdriver');

const siteDir = process.env.SITE_DIR;
const demoDir = process.env.DEMO_DIR;
const shots = process.env.SHOTS_DIR;
const p = prerequisites();
if (p.why) h.missing(p.why);
if (!demoDir || !fs.existsSync(path.join(demoDir, 'FRE'))) h.missing('DEMO_DIR names the built language sets');
const root = h.assemble(siteDir, path.join(__dirname, 'fixture'));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

const ready = 'return document.getElementById("ready").textContent';
async function started(wd) {
  const text = await h.waitFor('the fixture to start', async () => {
    const t = await wd.run(ready);
    return t !== 'starting' && t;
  }, 30000);
  assert.equal(text, 'ready');
}

// fixture.run in the page, its result back.
const run = (wd, program, line) => wd.runAsync(
  'const done = arguments[2]; window.fixture.run(arguments[0], arguments[1]).then(done, (e) => done({ error: e.message }));',
  [program, line]);
const status = (wd, code) => wd.run('return window.site_state.languages.get(arguments[0]).status', [code]);

test('WebKit: a language, its voice, offline again, and what was written', async () => {
  const server = await h.staticServer(root).start();
  const wd = await startWebKit();
  try {
    await wd.resize(390, 844);
    await wd.go(server.url());
    await started(wd);
    const picture = await run(wd, 'RIDIRERI', 'FRE\\1FRE.gtd');
    assert.equal(picture.picture, fs.statSync(path.join(demoDir, 'FRE', '1FRE.gtd')).size);
    const said = await run(wd, 'SAY', '.\\FREZ\\5FRE.V* /Q');
    assert.deepEqual(said.voices, [{ name: 'FREZ/5FRE.VWV', bytes: fs.statSync(path.join(demoDir, 'FREZ', '5FRE.VWV')).size }]);
    assert.equal(await status(wd, 'FRE'), 'cached');

    // A record the programs wrote, kept in IndexedDB.
    await wd.runAsync(`const done = arguments[0]; const f = window.fixture;
      f.fs.writeFile(f.cwd + '/NOTES.TXT', new TextEncoder().encode('from WebKit'));
      f.site.after_program().then(() => done(true), (e) => done(e.message));`);
    await wd.runAsync('const done = arguments[0]; navigator.serviceWorker.ready.then(() => done(true));');
    await wd.go(server.url()); // the next load is under the service worker
    await started(wd);
    assert.ok(await wd.run('return !!navigator.serviceWorker.controller'), 'the page is under its service worker');

    await server.stop();
    await wd.go(server.url());
    await started(wd);
    assert.equal(await status(wd, 'FRE'), 'cached');
    assert.ok((await run(wd, 'RIDIRERI', 'FRE\\7FRE.gtd')).picture > 0, 'French offline');
    assert.equal((await run(wd, 'SAY', '.\\FREZ\\7FRE.V* /Q')).voices.length, 1, 'French voice offline');
    assert.equal((await run(wd, 'RIDIRERI', 'GER\\1GER.gtd')).picture, 0);
    assert.match(await wd.run('return document.getElementById("site-status").textContent'),
      /^German is not on this device yet and cannot be fetched now/);
    assert.equal(await wd.run(`const f = window.fixture;
      return new TextDecoder().decode(f.fs.readFile(f.cwd + '/NOTES.TXT'));`), 'from WebKit');
    if (shots) await wd.screenshot(path.join(shots, 'webkit-fixture-offline.png'));
  } finally {
    await wd.end();
    if (server.http.listening) await server.stop();
  }
});

test('WebKit private window: the aid runs; what storage allows is said', async () => {
  const server = await h.staticServer(root).start();
  const wd = await startWebKit({ private: true });
  try {
    await wd.go(server.url());
    await started(wd);
    assert.ok((await run(wd, 'RIDIRERI', 'FRE\\1FRE.gtd')).picture > 0);
    assert.equal((await run(wd, 'SAY', '.\\FREZ\\1FRE.V* /Q')).voices.length, 1);
    const st = await status(wd, 'FRE');
    const line = await wd.run('const s = document.getElementById("site-status"); return s.hidden ? "" : s.textContent');
    // A private window either keeps things for the window's life (WebKit's own ephemeral
    // storage) or refuses them; refused, the page must say so in its line.
    assert.ok(st === 'cached' || (st === 'visit' && /keeps nothing|is full/.test(line)), `${st}: ${line}`);
    console.log(`# private window: French ${st}${line ? ', the page says: ' + line : ''}`);
  } finally {
    await wd.end();
    await server.stop();
  }
});
