// The site's walk beside the Linux build, for any engine: the Linux build runs on a copy of
// the sets with keys through a pipe (one byte a key), its journal and an adapter of its own
// that `pcscreen shot` reads; the page is driven through a small interface (tap, type,
// evaluate, screenshot, canvasShot) that Chromium's and WebKit's drivers both give. At
// every step the page's journal must hold the Linux build's screens and lines, the canvas the
// pixels of `pcscreen shot --aspect`, and at the pictures kept, the canvas as shown on the
// screen the shot scaled to its size.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { waitFor, canvasAgainst, shownAgainst } = require('../browser/harness');

const binDir = process.env.PCSCREEN_BIN_DIR;
const demoDir = process.env.DEMO_DIR;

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

function stopLinux(run) {
  run.child.stdin.end();
  run.child.kill('SIGTERM');
  fs.rmSync(run.root, { recursive: true, force: true });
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

// The notices, French, phrase 5, the list paged on and back, a pick by number and the map:
// what the page does, the same keys for the Linux build, and what the last screen of the
// step shows.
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

// Walks `steps` in the page and in the Linux build side by side; the page's whole screenshot
// at each step with a shot goes to `shots` as PREFIX-SHOT.png.
async function walk(page, linux, steps, { shots, prefix }) {
  let keys = 0;
  for (const step of steps) {
    if (step.tap) await page.tap(step.tap);
    if (step.line) await page.type(step.line);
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
    if (step.shot) {
      // What the screen shows: the canvas scaled by the engine, against the shot scaled so.
      const shown = await page.canvasShot();
      const onScreen = await shownAgainst(page, shown, shot);
      assert.ok(onScreen.bad <= onScreen.pixels * 0.002,
                `${step.what}: ${onScreen.bad} of ${onScreen.pixels} pixels on the screen (${onScreen.size}) are not the shot's`);
      await page.screenshot(path.join(shots, `${prefix}-${step.shot}.png`));
    }
  }
  return keys;
}

// The interface over a Playwright page (Chromium).
function playwrightPage(page) {
  return {
    tap: (key) => page.tap(`#pad button[data-key="${key}"]`),
    type: async (line) => {
      await page.fill('#typed', line);
      await page.tap('#line button[type=submit]');
    },
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    screenshot: (file) => page.screenshot({ path: file }),
    canvasShot: () => page.locator('#screen').screenshot(),
  };
}

module.exports = { startLinux, stopLinux, linuxShot, steps, walk, playwrightPage };
