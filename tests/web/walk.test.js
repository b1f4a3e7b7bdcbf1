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
const { spawn, spawnSync } = require('node:child_process');
const site = require('../site/harness');
const { waitFor, canvasAgainst } = require('../browser/harness');

const siteDir = process.env.WEB_SITE_DIR;
const binDir = process.env.PCSCREEN_BIN_DIR;
const demoDir = process.env.DEMO_DIR;
const shotsDir = process.env.SHOTS_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'web-shots-'));
if (!siteDir || !binDir || !demoDir) site.missing('WEB_SITE_DIR, PCSCREEN_BIN_DIR and DEMO_DIR name the builds (run through ctest)');
if (!fs.existsSync(path.join(siteDir, 'machine', 'veldranik.wasm')))
  site.missing(`no site in ${siteDir}: build it with tools/build web`);
const { chromium, playwright } = site.chromiumOrMissing();

// The Linux build on a copy of the sets, keys through a pipe (one byte a key), its journal,
// on an adapter of its own that `pcscreen shot` reads.
function startLinux(programs = binDir) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'web-walk-'));
  const work = path.join(root, 'sets');
  const journal = path.join(root, 'journal');
  fs.cpSync(demoDir, work, { recursive: true });
  fs.mkdirSync(journal);
  const made = spawnSync(path.join(binDir, 'pcscreen'), ['new', path.join(root, 'adapter')], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const adapter = made.stdout.trim();
  const env = { ...process.env, PCSCREEN: adapter, PCSCREEN_JOURNAL: journal, SDL_AUDIODRIVER: 'dummy' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(path.join(programs, 'veldranik'), [], { cwd: work, env, stdio: ['pipe', 'ignore', 'pipe'] });
  const run = { child, root, journal, adapter, stderr: '' };
  child.stderr.on('data', (d) => { run.stderr += d; });
  return run;
}

function linuxJournal(run) {
  let log = [];
  try {
    log = fs.readFileSync(path.join(run.journal, 'journal.log'), 'utf8').split('\n').filter(Boolean);
  } catch { /* none yet */ }
  const screens = {};
  for (const line of log)
    if (line.startsWith('screen '))
      screens[line.slice(7)] = fs.readFileSync(path.join(run.journal, line.slice(7) + '.txt'), 'utf8');
  return { log, screens };
}

function linuxShot(run, name) {
  const file = path.join(run.root, name + '.png');
  const r = spawnSync(path.join(binDir, 'pcscreen'), ['shot', file, '--aspect'], { env: { ...process.env, PCSCREEN: run.adapter } });
  assert.equal(r.status, 0, String(r.stderr));
  return fs.readFileSync(file);
}

const count = (j) => j.log.filter((l) => l.startsWith('screen ')).length;

// The free space DOS reports is the host's: the browser's file system gives a figure of its
// own. Screens are compared with it blanked, and pixels may differ on its line only.
const freeSpace = /\d+ Bytes free/;
const blankFree = (text) => text.replace(/\d+ Bytes free */, 'N Bytes free');

// Each step: what the page does, the same keys for the Linux build, and what the last
// screen of the step shows.
const steps = [
  { what: 'the first notice', keys: '', shows: /press any key to continue/, shot: 'first-notice' },
  { what: 'the second notice', tap: 'Enter', keys: '\r' },
  { what: 'the sound question', tap: 'Enter', keys: '\r', shows: /Do you have \(1\) A Speech Thing/ },
  { what: 'no speech', tap: '2', keys: '2' },
  { what: 'the first language\'s phrase 1', tap: 'Enter', keys: '\r', shows: /1 MAP {2}2 LANGUAGE {2}3 LIST/ },
  { what: 'the language question', tap: '2', keys: '2' },
  { what: 'French, phrase 1', line: 'french', keys: 'french\r', shows: /FRENCH/ },
  { what: 'phrase 2', tap: '6', keys: '6' },
  { what: 'phrase 3', tap: '6', keys: '6' },
  { what: 'phrase 4', tap: '6', keys: '6' },
  { what: 'phrase 5', tap: '6', keys: '6', shows: /^ 5 Goodbye\./m, shot: 'phrase-5' },
  { what: 'the list', tap: '3', keys: '3', shows: /\(M\)ore questions/ },
  { what: 'the list\'s next page', tap: 'M', keys: 'M', shows: /^ 16 /m },
  { what: 'the list\'s first page again', tap: 'L', keys: 'L', shows: /^ 1 Do you speak this language\?/m },
  { what: 'a pick by number', tap: 'P', keys: 'P' },
  { what: 'its number', tap: '2', keys: '2' },
  { what: 'phrase 2', tap: 'Enter', keys: '\r', shows: /^ 2 Hello\./m },
  { what: 'the map', tap: '1', keys: '1', shows: /press any key to continue/, shot: 'map' },
];

// Walks `steps` in the page and in the Linux build side by side; at every step the journals
// must hold the same screens and the canvas the pixels of the Linux build's screen.
async function walk(page, linux, steps) {
  let keys = 0;
  for (const step of steps) {
    if (step.tap) await page.tap(`#pad button[data-key="${step.tap}"]`);
    if (step.line) {
      await page.fill('#typed', step.line);
      await page.tap('#line button[type=submit]');
    }
    if (step.keys) linux.child.stdin.write(step.keys);
    keys += step.keys.length;
    // Every key is read at a key wait of its own, and the journal keeps a screen at each:
    // after k keys the programs wait for the next with k + 1 screens kept.
    const want = keys + 1;
    const web = await waitFor(`the page's screen ${want} (${step.what})`, async () => {
      const j = await page.evaluate(() => window.pcscreen.journal && window.pcscreen.journal());
      return j && count(j) >= want && (await page.evaluate(() => window.pcscreen.painted())) ? j : null;
    }, 20000);
    const own = await waitFor(`the Linux build's screen ${want} (${step.what})`, () => {
      const j = linuxJournal(linux);
      return count(j) >= want ? j : null;
    }, 20000);
    assert.equal(count(web), want, `${step.what}: screens in the page`);
    assert.equal(count(own), want, `${step.what}: screens of the Linux build`);
    assert.deepEqual(web.log, own.log, `${step.what}: the journal's lines`);
    for (const name of Object.keys(own.screens))
      assert.equal(blankFree(web.screens[name]), blankFree(own.screens[name]), `${step.what}: screen ${name}`);
    const last = own.screens[own.log.filter((l) => l.startsWith('screen ')).pop().slice(7)];
    if (step.shows) assert.match(last, step.shows, `${step.what}: ${last}`);
    const shot = linuxShot(linux, String(want));
    const against = await canvasAgainst(page, shot);
    assert.equal(against.size, undefined, `${step.what}: canvas size`);
    const lines = last.split('\n').slice(0, -1);
    const freeRow = lines.findIndex((l) => freeSpace.test(l));
    if (freeRow < 0) {
      assert.equal(against.diff, 0, `${step.what}: ${against.diff} of ${against.pixels} canvas pixels differ from the shot`);
    } else {
      // Only the free space's own line may differ (a text screen: rows of equal height).
      const band = [Math.floor(freeRow * against.height / lines.length),
                    Math.ceil((freeRow + 1) * against.height / lines.length) - 1];
      assert.ok(against.diff === 0 || (against.top >= band[0] && against.bottom <= band[1]),
                `${step.what}: canvas pixels differ in rows ${against.top}-${against.bottom}, outside the free space's ${band}`);
    }
    assert.ok(against.lit > 1000, `${step.what}: the shot shows something`);
    if (step.shot) await page.screenshot({ path: path.join(shotsDir, `web-${step.shot}.png`) });
  }
  return keys;
}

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
    const keys = await walk(page, linux, steps);
    console.log(`walked ${steps.length} steps, ${keys} keys, in ${Date.now() - started} ms`);
    assert.deepEqual(await page.evaluate(() => window.pcscreen.failures), [], 'no program failed');
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await browser.close();
    linux.child.stdin.end();
    linux.child.kill('SIGTERM');
    await server.stop();
    fs.rmSync(linux.root, { recursive: true, force: true });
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
    await walk(page, linux, steps);
    const failures = await page.evaluate(() => window.pcscreen.failures);
    // The front end runs on: it has not ended, and the page says nothing of an end.
    assert.equal(await page.evaluate(() => window.pcscreen.exitStatus), undefined, 'the front end ended');
    assert.equal(await page.textContent('#connection'), 'running');
    assert.deepEqual(errors, [], 'errors escaped to the page');
    await context.close();
    return failures;
  } finally {
    await browser.close();
    linux.child.stdin.end();
    linux.child.kill('SIGTERM');
    await server.stop();
    fs.rmSync(linux.root, { recursive: true, force: true });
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
