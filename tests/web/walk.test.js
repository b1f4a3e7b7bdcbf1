// The phrase aid running in the page by itself (build-web/site/ from a static server on
// loopback, headless Chromium at a phone's size), walked with keypad taps and a typed line
// from the notices to French, phrase 5, the list paged on and back, and the map. At every
// step the programs' journal in the page must hold the same screens as the Linux build's
// journal for the same keys, and the canvas the pixels of `pcscreen shot --aspect` of the
// Linux build's screen.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const site = require('../site/harness');
const { startLinux, stopLinux, steps, walk, playwrightPage } = require('./side_by_side');

const siteDir = process.env.WEB_SITE_DIR;
const binDir = process.env.PCSCREEN_BIN_DIR;
const demoDir = process.env.DEMO_DIR;
const shotsDir = process.env.SHOTS_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'web-shots-'));
if (!siteDir || !binDir || !demoDir) site.missing('WEB_SITE_DIR, PCSCREEN_BIN_DIR and DEMO_DIR name the builds (run through ctest)');
if (!fs.existsSync(path.join(siteDir, 'machine', 'veldranik.wasm')))
  site.missing(`no site in ${siteDir}: build it with tools/build web`);
const { chromium, playwright } = site.chromiumOrMissing();

async function phone(browser) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true,
                                             isMobile: true, deviceScaleFactor: 2 });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return { context, page, errors };
}

test('the site walks from the notices to French, phrase 5, the list and the map as the Linux build does', async () => {
  const server = site.staticServer(siteDir, '/veldranik/');
  await server.start();
  const linux = startLinux();
  const browser = await playwright.chromium.launch({ executablePath: chromium, args: ['--no-sandbox'] });
  try {
    const { context, page, errors } = await phone(browser);
    const started = Date.now();
    await page.goto(server.url() + '?journal');
    const keys = await walk(playwrightPage(page), linux, steps, { shots: shotsDir, prefix: 'web' });
    console.log(`walked ${steps.length} steps, ${keys} keys, in ${Date.now() - started} ms`);
    assert.deepEqual(await page.evaluate(() => window.pcscreen.failures), [], 'no program failed');
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await browser.close();
    stopLinux(linux);
    await server.stop();
  }
});

// A copy of the site and a bin/ of the Linux build whose viewer is `viewer`: none at all
// (null), or a folder holding a ridireri for each host (ridireri.js and .wasm for the page,
// ridireri for Linux).
function withViewer(viewer) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'web-viewer-'));
  const copy = path.join(scratch, 'site');
  fs.cpSync(siteDir, copy, { recursive: true });
  for (const f of ['ridireri.js', 'ridireri.wasm']) fs.rmSync(path.join(copy, 'machine', f), { force: !!viewer });
  const programs = path.join(scratch, 'bin');
  fs.mkdirSync(programs);
  for (const p of ['veldranik', 'command', 'SAY']) fs.copyFileSync(path.join(binDir, p), path.join(programs, p));
  if (viewer) {
    for (const f of ['ridireri.js', 'ridireri.wasm'])
      fs.copyFileSync(path.join(viewer.web, f), path.join(copy, 'machine', f));
    fs.copyFileSync(path.join(viewer.linux, 'ridireri'), path.join(programs, 'ridireri'));
  }
  for (const p of fs.readdirSync(programs)) fs.chmodSync(path.join(programs, p), 0o755);
  return { scratch, copy, programs };
}

// The walk of `steps` on a site and a bin/ made by withViewer; gives the page's failures.
async function walkWith(viewer, steps) {
  const { scratch, copy, programs } = withViewer(viewer);
  const server = site.staticServer(copy, '/veldranik/');
  await server.start();
  const linux = startLinux(programs);
  const browser = await playwright.chromium.launch({ executablePath: chromium, args: ['--no-sandbox'] });
  try {
    const { context, page, errors } = await phone(browser);
    await page.goto(server.url() + '?journal');
    await walk(playwrightPage(page), linux, steps, { shots: shotsDir, prefix: 'web' });
    const failures = await page.evaluate(() => window.pcscreen.failures);
    // The front end runs on: it has not ended, and the page says nothing of an end.
    assert.equal(await page.evaluate(() => window.pcscreen.exitStatus), undefined, 'the front end ended');
    assert.equal(await page.textContent('#connection'), 'running');
    assert.deepEqual(errors, [], 'errors escaped to the page');
    await context.close();
    return failures;
  } finally {
    await browser.close();
    stopLinux(linux);
    await server.stop();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// A program whose module the page cannot have (a site copied without the viewer) is, for
// the interpreter, a program that is not there: it says so and the front end goes on, as the
// Linux build does without ridireri beside it.
test('a program that cannot be started fails as a missing program does on Linux, and the front end goes on', async () => {
  const failures = await walkWith(null, [
    { what: 'the first notice', keys: '' },
    { what: 'the second notice', tap: 'Enter', keys: '\r' },
    { what: 'the sound question', tap: 'Enter', keys: '\r' },
    { what: 'no speech, and no map', tap: '2', keys: '2', shows: /Bad command or file name/ },
    { what: 'the first language\'s phrase 1 without its picture', tap: 'Enter', keys: '\r', shows: /1 MAP {2}2 LANGUAGE {2}3 LIST/ },
    { what: 'phrase 2', tap: '6', keys: '6', shows: /^ 2 Hello\./m },
  ]);
  assert.ok(failures.length >= 1 && failures.every((f) => f.program === 'ridireri' && /cannot start/.test(f.error)),
            JSON.stringify(failures));
});

// A program that fails inside the machine (tests/web/failing, in the viewer's place) ends
// there as it ends on Linux when it dies of a signal: what it wrote stays on the screen, its
// caller goes on, the screens and the canvas are the Linux build's step by step. Failing
// after a wait, it fails on a stack the browser resumed, apart from its caller's.
const failingWeb = process.env.WEB_FAILING_DIR;
const failingLinux = process.env.FAILING_DIR;
const failing = [
  { name: 'trap_at_once', error: /unreachable/ },
  { name: 'out_of_bounds_after_wait', error: /memory access out of bounds/ },
  { name: 'abort_after_wait', error: /Aborted/ },
];
for (const f of failing) {
  test(`a program that fails inside the machine (${f.name}) ends as on Linux, and the front end goes on`, async () => {
    const viewer = { web: path.join(failingWeb || '', f.name), linux: path.join(failingLinux || '', f.name) };
    // Both builds make them (the web build as part of the site's fixture): not a prerequisite.
    for (const file of [path.join(viewer.web, 'ridireri.wasm'), path.join(viewer.linux, 'ridireri')])
      assert.ok(fs.existsSync(file), `${file} was not built`);
    const failures = await walkWith(viewer, [
      { what: 'the first notice', keys: '' },
      { what: 'the second notice', tap: 'Enter', keys: '\r' },
      { what: 'the sound question', tap: 'Enter', keys: '\r' },
      { what: 'no speech, and the map\'s viewer failing', tap: '2', keys: '2', shows: /This program fails\./,
        shot: `failing-${f.name}` },
      { what: 'phrase 1, its viewer failing', tap: 'Enter', keys: '\r', shows: /1 MAP {2}2 LANGUAGE {2}3 LIST/ },
      { what: 'phrase 2, its viewer failing', tap: '6', keys: '6', shows: /^ 2 Hello\./m },
    ]);
    // The map and two phrases: the viewer ran and failed three times, each with its own error.
    assert.equal(failures.length, 3, JSON.stringify(failures));
    for (const failure of failures) {
      assert.equal(failure.program, 'ridireri');
      assert.match(failure.error, f.error);
    }
  });
}
