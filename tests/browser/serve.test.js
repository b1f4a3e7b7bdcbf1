// The front end's screen in headless Chromium, used as a person would: the page from the
// printed address, taps on its keypad, a typed line, the voice; and what the server refuses.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');

const { chromium, playwright } = h.browserOrSkip();
let browser;

test.before(async () => {
  // Root may not use Chromium's sandbox; the page is our own.
  browser = await playwright.chromium.launch({ executablePath: chromium, args: ['--no-sandbox'] });
});
test.after(async () => { if (browser) await browser.close(); });

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                hasTouch: true };

async function openPage(run, options = phone) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(run.url);
  await h.waitFor('the first frame', () => page.evaluate(() => window.pcscreen.frames > 0));
  return { page, context, errors };
}

// Waits for the screen the program shows at its next key wait, and for the page to have
// painted everything the server saw change.
async function nextScreen(run, page, count) {
  await h.waitFor(`journal screen ${count}`, () => h.screens(run) >= count);
  await settled(run, page);
  return h.screenText(run, count);
}

// The screen of the first key wait after the journal line `line` (the count-th of them),
// once the page shows it.
async function screenAfter(run, page, line, count = 1) {
  const at = await h.waitFor(`a screen after "${line}"`, () => {
    const lines = h.journalLines(run);
    let seen = 0;
    for (let i = 0; i < lines.length; i++) {
      if (lines[i] === line && ++seen === count) {
        const next = lines.slice(i + 1).find((l) => l.startsWith('screen '));
        return next ? Number(next.split(' ')[1]) : null;
      }
    }
    return null;
  });
  await settled(run, page);
  return { n: at, text: h.screenText(run, at) };
}

// Settled: the server saw nothing change for a while, and the page has painted the last
// frame it was sent.
async function settled(run, page) {
  let last = -1;
  await h.waitFor('the page to paint the last frame', async () => {
    const log = h.serveLog(run);
    const frames = log.filter((l) => l.startsWith('frame '));
    const painted = log.filter((l) => l.startsWith('painted '));
    const quiet = log.length === last;
    last = log.length;
    const lastFrame = frames.length ? frames[frames.length - 1].split(' ')[1] : null;
    const lastPainted = painted.length ? painted[painted.length - 1].split(' ')[1] : null;
    await h.sleep(60);
    return quiet && lastFrame !== null && lastFrame === lastPainted;
  });
}

async function tap(page, key) {
  await page.tap(`#pad button[data-key="${key}"]`);
}

async function expectSameAsShot(run, page, what) {
  const png = h.shot(run);
  const own = await h.canvasAgainst(page, png);
  assert.equal(own.size, undefined, `${what}: canvas size`);
  assert.equal(own.diff, 0, `${what}: ${own.diff} of ${own.pixels} canvas pixels differ from the shot`);
  assert.ok(own.lit > 1000, `${what}: the shot shows something`);
  const shown = await page.locator('#screen').screenshot();
  const onScreen = await h.shownAgainst(page, shown, png);
  assert.ok(onScreen.bad <= onScreen.pixels * 0.002,
            `${what}: ${onScreen.bad} of ${onScreen.pixels} pixels on the screen (${onScreen.size}) are not the shot's`);
}

async function layoutOf(page) {
  return page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    return { screen: box('screen'), keys: box('pad'), line: box('line'),
             width: document.documentElement.clientWidth, height: document.documentElement.clientHeight };
  });
}

function inside(b, l) {
  return b.left >= -0.5 && b.top >= -0.5 && b.right <= l.width + 0.5 && b.bottom <= l.height + 0.5;
}

test('a phone shows the phrase with its menu and keypad; taps reach phrase 5, the list and the map', async () => {
  // Were SAY to play on the machine, SDL's disk driver would write what it played here.
  const hostAudio = path.join(os.tmpdir(), `page-host-audio-${process.pid}.raw`);
  const run = await h.startFrontEnd({ env: { SDL_AUDIODRIVER: 'disk', SDL_DISKAUDIOFILE: hostAudio } });
  try {
    assert.equal((run.stderr.match(/screen is at/g) || []).length, 1, run.stderr);
    const { page, context, errors } = await openPage(run);
    let text = await nextScreen(run, page, 1);
    // The address came before the program's first screen.
    const first = fs.statSync(path.join(run.journal, '000001.txt')).mtimeMs;
    assert.ok(run.urlAt <= first + 50, 'the address is printed before the first screen');
    assert.match(text, /press any key to continue/);
    assert.equal(await page.title(), 'veldranik - pcscreen');
    await expectSameAsShot(run, page, 'the first notice (text mode)');

    await tap(page, 'Enter');
    await nextScreen(run, page, 2);
    await tap(page, 'Enter');
    text = await nextScreen(run, page, 3);
    assert.match(text, /Do you have \(1\) A Speech Thing/);
    await tap(page, '2');
    await nextScreen(run, page, 4);
    await tap(page, 'Enter');
    text = await nextScreen(run, page, 5);
    assert.match(text, /JAPANESE/);
    assert.match(text, / 1 {2}Do you speak JAPANESE \?/);
    assert.match(text, /1 MAP {2}2 LANGUAGE {2}3 LIST/);
    await expectSameAsShot(run, page, 'the Japanese phrase (graphics mode)');

    // The phrase's voice: SAY announced it, the page fetched it and plays it (the taps
    // opened the audio).
    assert.ok(h.journalLines(run).includes('play .\\JAPZ\\1JAP.VWV'));
    const voices = await h.waitFor('the voice on the page', () =>
      page.evaluate(() => window.pcscreen.voices.filter((v) => v.state === 'playing')));
    assert.equal(voices.length, 1);
    assert.ok(voices[0].seconds > 0.3, `a voice of ${voices[0].seconds} s`);
    assert.equal(await page.evaluate(() => window.pcscreen.sound), 'on');
    assert.ok(!fs.existsSync(hostAudio), 'the machine played the voice too');

    // Upright: the 4:3 screen on top, the keypad and the line below it, all on the phone.
    fs.mkdirSync(h.shotsDir, { recursive: true });
    await page.screenshot({ path: path.join(h.shotsDir, 'phone-upright.png') });
    let l = await layoutOf(page);
    assert.ok(Math.abs(l.screen.width / l.screen.height - 4 / 3) < 0.01, JSON.stringify(l.screen));
    assert.ok(l.screen.width >= 380, 'the screen takes the phone\'s width');
    assert.ok(l.keys.top >= l.screen.bottom - 0.5, 'the keypad is below the screen');
    for (const b of [l.screen, l.keys, l.line]) assert.ok(inside(b, l), JSON.stringify([b, l]));
    // Sideways: the keypad beside the screen.
    await page.setViewportSize({ width: 844, height: 390 });
    await h.sleep(200);
    await page.screenshot({ path: path.join(h.shotsDir, 'phone-sideways.png') });
    l = await layoutOf(page);
    assert.ok(Math.abs(l.screen.width / l.screen.height - 4 / 3) < 0.01, JSON.stringify(l.screen));
    assert.ok(l.keys.left >= l.screen.right - 0.5, 'the keypad is beside the screen');
    assert.ok(l.screen.height >= 300, 'the screen takes most of the height');
    for (const b of [l.screen, l.keys, l.line]) assert.ok(inside(b, l), JSON.stringify([b, l]));
    await expectSameAsShot(run, page, 'sideways');
    await page.setViewportSize(phone.viewport);

    // Next, four times: phrase 5.
    let n = 5;
    for (let i = 0; i < 4; i++) {
      await tap(page, '6');
      text = await nextScreen(run, page, ++n);
    }
    assert.match(text, /^ 5 Goodbye\./m, text);
    assert.ok(h.journalLines(run).includes('command ridireri .\\JAP\\5JAP.gtd'));
    await page.screenshot({ path: path.join(h.shotsDir, 'phone-phrase-5.png') });

    // The list, paged on and back, and a pick by number.
    await tap(page, '3');
    text = await nextScreen(run, page, ++n);
    assert.match(text, /^ 1 Do you speak this language\?/m);
    assert.match(text, /\(M\)ore questions/);
    await tap(page, 'M');
    text = await nextScreen(run, page, ++n);
    assert.match(text, /^ 16 /m);
    assert.doesNotMatch(text, /^ 1 Do you/m);
    await tap(page, 'L');
    text = await nextScreen(run, page, ++n);
    assert.match(text, /^ 1 Do you speak this language\?/m);
    await tap(page, 'P');
    await nextScreen(run, page, ++n);
    await tap(page, '2');
    await nextScreen(run, page, ++n);
    await tap(page, 'Enter');
    text = await nextScreen(run, page, ++n);
    assert.match(text, /^ 2 Hello\./m, text);

    // Back to the map.
    await tap(page, '1');
    ({ text } = await screenAfter(run, page, 'command ridireri WORLD1.gtd'));
    assert.match(text, /press any key to continue/);
    await page.screenshot({ path: path.join(h.shotsDir, 'phone-map.png') });
    await expectSameAsShot(run, page, 'the world map');
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await h.stopFrontEnd(run);
  }
});

test('a typed line chooses French; keys of a physical keyboard come as the BIOS gives them', async () => {
  const run = await h.startFrontEnd();
  try {
    const { page, context } = await openPage(run, { viewport: { width: 1280, height: 800 } });
    await nextScreen(run, page, 1);
    let n = 1;
    for (const key of ['Enter', 'Enter', '2', 'Enter']) {
      await page.keyboard.press(key);
      await nextScreen(run, page, ++n);
    }
    await page.keyboard.press('2');
    let text = await nextScreen(run, page, ++n);
    const voiceCount = () => page.evaluate(() => window.pcscreen.voices.length);
    const voicesBefore = await voiceCount();
    await page.fill('#typed', 'french');
    await page.click('#line button[type=submit]');
    // One key wait for each letter of the line, then the first French phrase.
    ({ n, text } = await screenAfter(run, page, 'command ridireri .\\FRE\\1FRE.gtd'));
    assert.match(text, /FRENCH/);
    assert.equal(await page.inputValue('#typed'), '');

    // Sound off: the next phrase sends no voice to the page.
    await h.waitFor('the French voice', async () => (await voiceCount()) === voicesBefore + 1);
    await page.keyboard.press('8');
    text = await nextScreen(run, page, ++n);
    assert.match(text, /Do you want SOUND/);
    await page.keyboard.press('n');
    await nextScreen(run, page, ++n);
    await page.keyboard.press('6');
    text = await nextScreen(run, page, ++n);
    assert.ok(h.journalLines(run).includes('command ridireri .\\FRE\\2FRE.gtd'));
    await h.sleep(300);
    assert.equal(await voiceCount(), voicesBefore + 1, 'no voice while the sound is off');

    // The codes the server put into the ring, for keys the menu ignores.
    const cases = [['ArrowUp', '0 72'], ['F1', '0 59'], ['F12', '0 134'], ['PageDown', '0 81'],
                   ['Delete', '0 83'], ['Home', '0 71'], ['x', '120 45'], ['Backspace', '8 14']];
    for (const [key, code] of cases) {
      await page.keyboard.press(key);
      await h.waitFor(`${key} as ${code}`, () => h.serveLog(run).some((l) => l.startsWith(`key ${code} `)));
    }
    await context.close();
  } finally {
    await h.stopFrontEnd(run);
  }
});

test('refused: no secret, a wrong one, a foreign Origin, big messages, a reader that stops, 50 clients', async () => {
  const run = await h.startFrontEnd();
  try {
    const { page, context } = await openPage(run, { viewport: { width: 1024, height: 768 } });
    await nextScreen(run, page, 1);
    const u = new URL(run.url);
    const token = u.pathname.split('/')[1];
    assert.match(token, /^[0-9a-f]{32}$/);
    const base = `http://${u.host}`;
    const wrong = token.replace(/^./, (c) => (c === '0' ? '1' : '0'));
    // (The bare `/${token}` redirects to the page: attack.test.js.)
    for (const target of ['/', '/page.js', '/ws', `/${wrong}/`, `/${wrong}/page.js`,
                          `/${token.slice(0, 31)}/`, `/x/${token}/`, '/favicon.ico']) {
      const r = await h.get(base + target);
      assert.equal(r.status, 403, target);
      assert.equal(r.body.length, 0, `${target} gets nothing but 403`);
    }
    assert.equal((await h.get(run.url)).status, 200);
    assert.equal((await h.get(run.url + 'voice/1')).status, 404, 'no voice was announced');
    for (const [what, options] of [
      ['no secret', { target: '/ws' }], ['a wrong secret', { target: `/${wrong}/ws` }],
      ['a foreign Origin', { origin: 'http://example.com' }],
      ['another port as Origin', { origin: `http://${u.hostname}:1` }],
    ]) {
      const r = await h.rawSocket(run.url, options);
      assert.equal(r.status, 403, what);
      r.socket.destroy();
    }

    // Keys the page has no button for are dropped whole; a message past the limit closes
    // that connection, and only that one.
    const big = await h.rawSocket(run.url);
    assert.equal(big.status, 101);
    const closed = new Promise((done) => big.socket.on('close', done));
    big.socket.on('data', () => {});
    const keysBefore = h.serveLog(run).filter((l) => l.startsWith('key ')).length;
    for (const bad of [[0x4B, 3, 0], [0x4B, 0x31, 0, 0x0A, 0], [0x4B, 0, 0x1C], [0x4B, 0x31]]) {
      big.socket.write(h.clientFrame(Buffer.from(bad)));
    }
    await h.waitFor('the bad key messages', () =>
      h.serveLog(run).filter((l) => l.startsWith('refused-message')).length === 4);
    assert.equal(h.serveLog(run).filter((l) => l.startsWith('key ')).length, keysBefore);
    big.socket.write(h.clientFrame(Buffer.alloc(4000, 0x4B)));
    await closed;

    // A client that takes one frame and then never reads again, while the screen changes.
    const mute = await h.rawSocket(run.url);
    assert.equal(mute.status, 101);
    mute.socket.pause();

    // 50 more at once: a few get in, the others are turned away, the page goes on.
    const many = await Promise.all(Array.from({ length: 50 }, () => h.rawSocket(run.url).catch(() => ({ status: -1 }))));
    const inside = many.filter((r) => r.status === 101).length;
    assert.ok(inside <= 6, `${inside} of 50 got in beside the page and the mute client`);
    assert.ok(many.filter((r) => r.status !== 101).length >= 44);
    const rssBefore = fs.readFileSync(`/proc/${run.serve}/status`, 'utf8');

    let n = 1;
    for (const key of ['Enter', 'Enter', '2', 'Enter']) {
      await page.keyboard.press(key);
      await nextScreen(run, page, ++n);
    }
    assert.match(h.screenText(run, n), /JAPANESE/);
    await expectSameAsShot(run, page, 'beside the refused clients');
    for (const r of many) if (r.socket) r.socket.destroy();
    mute.socket.destroy();
    const vm = (s) => Number(/VmRSS:\s+(\d+)/.exec(s)[1]);
    const rssAfter = fs.readFileSync(`/proc/${run.serve}/status`, 'utf8');
    assert.ok(vm(rssAfter) - vm(rssBefore) < 8192, `the server grew by ${vm(rssAfter) - vm(rssBefore)} KB`);

    // Freed places take new pages.
    await h.sleep(200);
    const again = await h.rawSocket(run.url);
    assert.equal(again.status, 101);
    again.socket.destroy();
    assert.equal(h.serveLog(run).filter((l) => l.startsWith('refused-message')).length, 4,
                 'a message past the limit is not even read');

    // Quit with 9 Y; nothing written outside the journal.
    await page.keyboard.press('9');
    await nextScreen(run, page, ++n);
    await page.keyboard.press('y');
    await h.waitFor('the front end to end', () => run.exited, 10000);
    assert.equal(run.exited.code, 0);
    assert.deepEqual(h.listing(run.work), run.before, 'the language sets are as they were');
    await h.waitFor('the server to end', () => !fs.existsSync(`/proc/${run.serve}`), 5000);
    assert.deepEqual(fs.readdirSync(run.runtime), [], 'no adapter or other file is left');
    await context.close();
  } finally {
    await h.stopFrontEnd(run);
  }
});

// Browsers play sound only once the user has touched the page: a voice that comes before
// waits, and plays at the first tap.
test('a voice before the first tap waits for it', async () => {
  const run = await h.startFrontEnd();
  try {
    const { page, context } = await openPage(run);
    await nextScreen(run, page, 1);
    // The keys come from another client, so the page itself is never touched.
    const keys = await h.rawSocket(run.url);
    assert.equal(keys.status, 101);
    keys.socket.on('data', () => {});
    let n = 1;
    for (const ascii of [13, 13, 0x32, 13]) {
      keys.socket.write(h.clientFrame(Buffer.from([0x4B, ascii, 0])));
      await nextScreen(run, page, ++n);
    }
    const waiting = await h.waitFor('the voice on the page', () =>
      page.evaluate(() => window.pcscreen.voices.find((v) => v.state === 'locked')));
    assert.equal(await page.evaluate(() => window.pcscreen.sound), 'locked');
    assert.equal(await page.textContent('#sound'), 'Tap for sound');
    await page.tap('#sound');
    await h.waitFor('the voice played after the tap', () => page.evaluate((number) =>
      window.pcscreen.voices.some((v) => v.number === number && v.state === 'playing'), waiting.number));
    assert.equal(await page.evaluate(() => window.pcscreen.sound), 'on');
    assert.equal(await page.textContent('#sound'), 'Sound on');
    keys.socket.destroy();
    await context.close();
  } finally {
    await h.stopFrontEnd(run);
  }
});

test('idle: no CPU while nothing changes, with a page connected', async () => {
  const run = await h.startFrontEnd();
  try {
    const { page, context } = await openPage(run, { viewport: { width: 800, height: 600 } });
    await nextScreen(run, page, 1);
    const frames = await page.evaluate(() => window.pcscreen.frames);
    const use = await h.idle([run.serve, run.child.pid]);
    assert.ok(use.idle, `the server or the front end used CPU while nothing changed: ${use.said}`);
    assert.equal(await page.evaluate(() => window.pcscreen.frames), frames, 'no frame without a change');
    await context.close();
  } finally {
    await h.stopFrontEnd(run);
  }
});

// The words of the bundled picture file beside `gtd` (a path below the sets).
function wordsOf(run, gtd) {
  const text = fs.readFileSync(path.join(run.work, gtd.replace(/\.gtd$/, '.wds')), 'utf8');
  const value = (key) => new RegExp(`^${key} (.*)$`, 'm').exec(text)[1];
  return { translation: value('translation'), pronunciation: value('pronunciation'),
           english: value('english'), language: value('language') };
}

test('the phrase as words: taps on the screen pass the notices, a screen reader hears phrase 5, the show view upright and sideways', async () => {
  const run = await h.startFrontEnd();
  try {
    const { page, context, errors } = await openPage(run);
    await nextScreen(run, page, 1);
    assert.equal(await page.isDisabled('#show'), true, 'nothing to show on a notice');
    // A tap on the picture is a key: it passes "press any key", and opens the sound.
    await page.tap('#screen');
    await nextScreen(run, page, 2);
    assert.equal(await page.evaluate(() => window.pcscreen.sound), 'on');
    await page.tap('#screen');
    await nextScreen(run, page, 3);
    await tap(page, '3');
    await nextScreen(run, page, 4);
    await page.tap('#screen');
    await nextScreen(run, page, 5);
    for (let i = 0; i < 4; i++) await tap(page, '6');
    const { text } = await screenAfter(run, page, 'command ridireri .\\JAP\\5JAP.gtd');
    assert.match(text, /^ 5 Goodbye\./m, text);

    // The live region: the English, the translation, the pronunciation, then the menu.
    const w = wordsOf(run, 'JAP/5JAP.gtd');
    const spoken = await h.waitFor('the words in the live region', async () => {
      const t = await page.textContent('#spoken');
      return t.includes(w.translation) ? t : null;
    });
    for (const part of [w.english, w.translation, w.pronunciation, '1 MAP 2 LANGUAGE 3 LIST'])
      assert.ok(spoken.includes(part), `${part} in ${JSON.stringify(spoken)}`);
    assert.ok(!/[\u2500-\u259F]/.test(spoken), 'no rules or boxes read aloud');
    assert.equal(await page.getAttribute('#spoken', 'aria-live'), 'polite');
    // The translation in its language, for the reader's voice.
    assert.equal(w.language, 'ja');
    assert.equal(await page.evaluate((t) => [...document.querySelectorAll('#spoken-words span')]
      .find((s) => s.textContent.trim() === t).lang, w.translation), 'ja');

    // Shown to someone: the translation as large as the phone allows, the pronunciation below,
    // the English small; upright and sideways.
    fs.mkdirSync(h.shotsDir, { recursive: true });
    await page.tap('#show');
    const measure = () => page.evaluate(() => {
      const box = (id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        const size = parseFloat(getComputedStyle(document.getElementById(id)).fontSize);
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width,
                 size, text: document.getElementById(id).textContent };
      };
      return { text: box('shown-text'), said: box('shown-said'), english: box('shown-english'),
               width: window.innerWidth, height: window.innerHeight };
    });
    for (const [name, viewport] of [['upright', { width: 390, height: 844 }],
                                    ['sideways', { width: 844, height: 390 }]]) {
      await page.setViewportSize(viewport);
      await h.sleep(200);
      await page.screenshot({ path: path.join(h.shotsDir, `phone-show-${name}.png`) });
      const m = await measure();
      assert.equal(m.text.text, w.translation);
      assert.equal(m.said.text, w.pronunciation);
      assert.equal(m.english.text, w.english);
      assert.ok(m.text.left >= 0 && m.text.right <= m.width, `${name}: ${JSON.stringify(m.text)}`);
      assert.ok(m.said.top >= m.text.bottom - 1 && m.english.top >= m.said.bottom - 1,
                `${name}: pronunciation below, English below it`);
      assert.ok(m.text.size > m.said.size && m.said.size > m.english.size, JSON.stringify(m));
      // The line of the translation fills most of the width (or, sideways, of the height).
      const filled = Math.max(m.text.width / m.width, (m.text.bottom - m.text.top) / m.height);
      assert.ok(filled > 0.45, `${name}: the translation fills ${filled} of the screen`);
    }
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#shown'), true);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await h.stopFrontEnd(run);
  }
});
