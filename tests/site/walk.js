// The walk through the front end that the standalone tests share, for any page driver with
// text(), tap(key), type(line) and sleep(ms): the keypad and the typed line, as a person
// uses them, each step waiting for the screen to show its result.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { waitFor } = require('../browser/harness');

const notice = 'VELDRANIK ver.';

async function until(d, what, test, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let text = '';
  for (;;) {
    text = await d.text();
    if (test(text)) return text;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; the screen:\n${text}`);
    await d.sleep(50);
  }
}

// The screen once it has stayed the same for `ms`.
async function settled(d, ms = 400) {
  let last = await d.text(), still = 0;
  while (still < ms) {
    await d.sleep(50);
    const now = await d.text();
    if (now === last) still += 50;
    else {
      still = 0;
      last = now;
    }
  }
  return last;
}

const menu = (t) => t.includes('ENTER A NUMBER FROM THE LINE ABOVE');

// From the first notice: both notices, the device question (2), the map left with Enter, then
// the language typed.
async function toFrench(d) {
  await until(d, 'the first notice', (t) => t.includes(notice));
  await d.tap('Enter');
  await settled(d);
  await d.tap('Enter');
  await until(d, 'the device question', (t) => t.includes('Do you have (1)'));
  await d.tap('2');
  await settled(d);
  await d.tap('Enter');
  await until(d, 'the first phrase', menu);
  return chooseLanguage(d, 'french');
}

async function chooseLanguage(d, name) {
  await d.tap('2');
  await until(d, 'the language listing', (t) => t.includes('Type in the full name of the language'));
  await d.type(name);
  await until(d, `${name} chosen`, (t) => menu(t) && t.includes(name.toUpperCase()));
  return settled(d);
}

async function next(d, n) {
  await d.tap('6');
  await until(d, `phrase ${n}`, (t) => menu(t) && new RegExp(`^ ${n} `, 'm').test(t));
  return settled(d);
}

// The list's first page, then back to phrase 1 through P.
async function list(d) {
  await d.tap('3');
  const text = await until(d, 'the list', (t) => t.includes('(P)ick a question'));
  await d.tap('P');
  await d.sleep(200);
  await d.type('1');
  await until(d, 'phrase 1 again', menu);
  await settled(d);
  return text;
}

// The whole walk: the notices, French, phrase 5 by 6, the list paged with M, phrase 5 picked
// with P, the map; the screen as it settles after each step, for one engine to compare with
// another (or with the Linux build's text screens).
async function whole(d) {
  const screens = [];
  screens.push(['the first notice', await until(d, 'the first notice', (t) => t.includes(notice))]);
  screens.push(['French', await toFrench(d)]);
  for (let n = 2; n <= 5; n++) screens.push([`phrase ${n}`, await next(d, n)]);
  await d.tap('3');
  await until(d, 'the list', (t) => t.includes('(P)ick a question') && /^ 1 /m.test(t));
  screens.push(['the list', await settled(d)]);
  await d.tap('M');
  await until(d, 'the list page 2', (t) => /^ 16 /m.test(t));
  screens.push(['the list page 2', await settled(d)]);
  await d.tap('P');
  await d.sleep(200);
  await d.type('5');
  await until(d, 'phrase 5 picked', (t) => menu(t) && /^ 5 /m.test(t));
  screens.push(['phrase 5 picked', await settled(d)]);
  await d.tap('1');
  await until(d, 'the map', (t) => t.includes('press any key to continue'));
  screens.push(['the map', await settled(d)]);
  return screens;
}

// The length of a WAVE's data in seconds, from its own header.
function waveSeconds(file) {
  const d = fs.readFileSync(file);
  let at = 12, rate = 0, frame = 0;
  while (at + 8 <= d.length) {
    const id = d.toString('latin1', at, at + 4), size = d.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      rate = d.readUInt32LE(at + 12);
      frame = d.readUInt16LE(at + 20);
    }
    if (id === 'data') return size / frame / rate;
    at += 8 + size + (size & 1);
  }
  throw new Error(file + ': no data');
}

// The voice of French phrase `n` once it plays (`page` has evaluate(fn, arg)): the last
// source started, of about that voice's length; `want` is the length of the set's own file.
function voicePlaying(page, demoDir, n) {
  const want = waveSeconds(path.join(demoDir, 'FREZ', `${n}FRE.VWV`));
  return waitFor(`the voice of phrase ${n} playing`, () => page.evaluate((seconds) => {
    const v = window.pcscreen.voices.filter((e) => e.state === 'playing');
    const last = v[v.length - 1];
    return last && Math.abs(last.seconds - seconds) < 0.05 ? { ...last, want: seconds } : null;
  }, want), 30000);
}

// The page as the walk drives it in Chromium: a screen's text, a tap, a typed line.
function driver(page) {
  return {
    text: () => page.evaluate(() => (window.pcscreen && window.pcscreen.text ? window.pcscreen.text() : '')),
    tap: (key) => page.locator(`#pad button[data-key="${key}"]`).click(),
    type: async (line) => {
      await page.locator('#typed').fill(line);
      await page.locator('#line button[type="submit"]').click();
    },
    sleep: (ms) => page.waitForTimeout(ms)
  };
}

// The site's own line under the keypad, when it shows.
const statusLine = (page) => page.evaluate(() => {
  const s = document.getElementById('site-status');
  return s && !s.hidden ? s.textContent : '';
});

// What a site kept for offline use does with its host gone (the context set offline before):
// it opens again, French (chosen in the visit before) works, German (never chosen) shows the
// viewer's own error and the page's line with the language's size, and French works again.
// `shot()` may keep screenshots on the way; `languages` is the site's lang/index.json.
async function offline(page, d, languages, shot = async () => {}) {
  await page.reload();
  await until(d, 'the first notice offline', (t) => t.includes(notice));
  await toFrench(d);
  const french = await d.text();
  assert.match(french, /FRENCH/);
  assert.doesNotMatch(french, /Error opening/);
  const german = await chooseLanguage(d, 'german');
  assert.match(german, /^Error opening \.\\GER\\1GER\.gtd\./);
  const line = await statusLine(page);
  assert.match(line, /^German is not on this device yet and cannot be fetched now/);
  const ger = languages.languages.find((l) => l.code === 'GER');
  assert.ok(line.includes((ger.bytes / 1e6).toFixed(1) + ' MB'), line);
  await shot();
  const again = await chooseLanguage(d, 'french');
  assert.doesNotMatch(again, /Error opening/);
  assert.match(again, /FRENCH/);
}

module.exports = { notice, until, settled, toFrench, chooseLanguage, next, list, whole, waveSeconds,
                   voicePlaying, driver, statusLine, offline };
