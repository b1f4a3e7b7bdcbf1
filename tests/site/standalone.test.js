// The standalone site (tools/build web: the programs running in the page) in headless
// Chromium at 390x844, used as a person would, with keypad taps and the typed line: after one
// visit it opens with the host gone, a language kept works and one not kept shows the
// viewer's own error and a line saying why; the voice of phrase 5 starts a WebAudio source of
// that voice's length; the record file changed in one visit is what the front end reads in
// the next. Screenshots upright and sideways, online and offline, go to SHOTS_DIR.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');
const walk = require('./walk');
const { overlapping } = require('../browser/harness');

const webSite = process.env.WEB_SITE_DIR;
const demoDir = process.env.DEMO_DIR;
const shots = process.env.SHOTS_DIR;
const { chromium, playwright } = h.chromiumOrMissing();
if (!demoDir || !fs.existsSync(path.join(demoDir, 'FREZ'))) h.missing('DEMO_DIR names the built language sets');
if (!webSite || !fs.existsSync(path.join(webSite, 'machine')))
  h.missing(`no standalone site in ${webSite} (tools/build web)`);
const root = h.assemble(webSite, null);
const index = JSON.parse(fs.readFileSync(path.join(root, 'lang', 'index.json'), 'utf8'));

let browser;
test.before(async () => {
  browser = await playwright.chromium.launch({ executablePath: chromium, args: ['--no-sandbox'] });
});
test.after(async () => {
  if (browser) await browser.close();
  fs.rmSync(root, { recursive: true, force: true });
});

const upright = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

const driver = walk.driver;

async function open(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  const d = driver(page);
  await walk.until(d, 'the first notice', (t) => t.includes(walk.notice));
  return { page, errors, d };
}

// The site's line on the screen whole: inside the window and inside every box around it that
// clips, with the page itself where it was (the screen never scrolls away).
async function lineWhole(page, when) {
  const look = () => page.evaluate(() => {
    const line = document.getElementById('site-status');
    const r = line.getBoundingClientRect();
    const where = { hidden: line.hidden, top: r.top, bottom: r.bottom, height: innerHeight, scrolled: scrollY };
    // Half a pixel over is none on the screen.
    where.whole = !line.hidden && r.top >= -0.5 && r.bottom <= innerHeight + 0.5;
    for (let e = line.parentElement; e; e = e.parentElement) {
      if (getComputedStyle(e).overflowY === 'visible') continue;
      const box = e.getBoundingClientRect();
      if (r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5) {
        where.whole = false;
        where.clippedBy = `${e.tagName}#${e.id} ${box.top}-${box.bottom}`;
      }
    }
    return where;
  });
  let where;
  try {
    await h.waitFor(`the site's line whole (${when})`, async () => (where = await look()).whole, 5000);
  } catch {
    assert.fail(`${when}: the site's line is not whole on the screen: ${JSON.stringify(where)}`);
  }
  assert.equal(where.scrolled, 0, `${when}: the page moved`);
}

async function shot(page, name, size) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  if (size) await page.setViewportSize(size);
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(shots, name) });
}

test('after one visit the site opens with its host gone; a language not kept says so, and the aid goes on', async () => {
  const server = await h.staticServer(root).start();
  const context = await browser.newContext(upright);
  try {
    const { page, errors, d } = await open(context, server.url());
    await walk.toFrench(d);
    assert.match(await d.text(), /FRENCH/);
    await shot(page, 'standalone-online-upright.png');
    await shot(page, 'standalone-online-sideways.png', { width: 844, height: 390 });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => navigator.serviceWorker.ready);

    await server.stop();
    await context.setOffline(true);
    await walk.offline(page, d, index, async () => {
      await shot(page, 'standalone-offline-upright.png');
      await page.setViewportSize({ width: 844, height: 390 });
      await lineWhole(page, 'offline, turned sideways');
      await shot(page, 'standalone-offline-sideways.png');
      await page.setViewportSize({ width: 390, height: 844 });
    });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    if (server.http.listening) await server.stop();
  }
});

// Held sideways, the site's panel below the keypad has the room of one line and scrolls
// within it: the site's line shows whole all the same, when it comes and after the page
// turns, and the page itself does not move. Storage refused at the start gives a line at once.
test('held sideways, the site\'s line shows whole in the keypad\'s column and the screen stays', async () => {
  const server = await h.staticServer(root).start();
  const sideways = { width: 844, height: 390 };
  const context = await browser.newContext({ ...upright, viewport: sideways });
  try {
    await context.addInitScript(() => {
      indexedDB.open = () => { throw new DOMException('refused', 'SecurityError'); };
      CacheStorage.prototype.open = () => Promise.reject(new DOMException('refused', 'SecurityError'));
    });
    const { page, errors } = await open(context, server.url());
    await h.waitFor('the line about storage', async () => /private browsing/.test(await walk.statusLine(page)));
    await lineWhole(page, 'as it came');
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => { document.getElementById('keys').scrollTop = 0; });
    await page.setViewportSize(sideways);
    await lineWhole(page, 'after the page turned');
    await shot(page, 'standalone-line-sideways.png');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.stop();
  }
});

test('with sound on, phrase 5 starts a WebAudio source of its voice\'s length; between voices the audio rests', async () => {
  const server = await h.staticServer(root).start();
  const context = await browser.newContext(upright);
  try {
    const { page, d } = await open(context, server.url());
    // The line goes with the field's own Enter, as a phone's send key sends it; then the
    // field lets the focus go (no keyboard left open, no caret blinking on).
    d.type = async (line) => {
      await page.locator('#typed').fill(line);
      await page.locator('#typed').press('Enter');
      assert.notEqual(await page.evaluate(() => document.activeElement && document.activeElement.id), 'typed',
                      'the field keeps the focus after its line went');
    };
    await page.locator('#sound').click();
    await h.waitFor('the sound on', () => page.evaluate(() => window.pcscreen.sound === 'on'));
    await walk.toFrench(d);
    for (let n = 2; n <= 5; n++) await walk.next(d, n);
    const voice = await walk.voicePlaying(page, demoDir, 5);
    // Resampled to the device's rate: the same length to one sample of 11025 Hz.
    assert.ok(Math.abs(voice.seconds - voice.want) < 1 / 11025 + 1e-3, `${voice.seconds} s against ${voice.want} s`);
    // Once the voice has ended the audio is suspended (a running one renders silence on and
    // on); the next phrase's voice starts it again without a tap.
    await h.waitFor('the audio suspended after the last voice', () => page.evaluate(() =>
      window.pcscreen.voices.every((v) => v.state !== 'playing' || v.ended) && window.pcscreen.audio === 'suspended'), 15000);
    await walk.next(d, 6);
    const sixth = await walk.voicePlaying(page, demoDir, 6);
    assert.ok(Math.abs(sixth.seconds - sixth.want) < 1 / 11025 + 1e-3, `${sixth.seconds} s against ${sixth.want} s`);
    assert.equal(await page.evaluate(() => window.pcscreen.audio), 'running');
  } finally {
    await context.close();
    await server.stop();
  }
});

test('the record file changed in one visit is what the front end reads in the next', async () => {
  const server = await h.staticServer(root).start();
  const context = await browser.newContext(upright);
  try {
    let { page, d } = await open(context, server.url());
    const mine = 'Hello from the last visit.'.padEnd(75, ' ');
    // Record 2 of english.qry changed in the machine's file system, as a program writing it
    // would leave it; the site keeps it when a program ends.
    await page.evaluate(async (text) => {
      const FS = window.pcmachine.rootFS;
      const file = '/set/english.qry';
      const data = FS.readFile(file);
      data.set(new TextEncoder().encode(text), 75);
      FS.writeFile(file, data);
      const site = await import(new URL('site.js', document.baseURI).href);
      await site.after_program();
    }, mine);
    await page.close();
    ({ page, d } = await open(context, server.url()));
    await walk.toFrench(d);
    const list = await walk.list(d);
    assert.ok(list.includes(mine.trimEnd()), 'the list shows record 2 as the last visit left it:\n' + list);
  } finally {
    await context.close();
    await server.stop();
  }
});

// A phone upright inside a browser with its bars leaves about 390x664: the site's lines give
// way, the keypad's rows shrink to 44, and the keys and the line stay whole below the
// screen, none over another, the page itself not scrolling.
test('upright in a phone\'s browser with its bars the keypad and the line stay whole below the screen', async () => {
  const server = await h.staticServer(root).start();
  const context = await browser.newContext({ ...upright, viewport: { width: 390, height: 664 } });
  try {
    const { page } = await open(context, server.url());
    const layout = await page.evaluate(() => {
      const box = (el, name) => ({ name, ...el.getBoundingClientRect().toJSON() });
      const boxes = [box(document.getElementById('screen'), 'screen'),
                     ...[...document.querySelectorAll('#pad button, #line input, #line button')]
                       .map((el) => box(el, el.dataset.key || el.id || el.textContent.trim()))];
      return { boxes, height: innerHeight, scrolled: document.documentElement.scrollHeight };
    });
    assert.equal(overlapping(layout.boxes), null, 'controls over one another');
    for (const b of layout.boxes) {
      assert.ok(b.bottom <= layout.height + 0.5, `${b.name} ends at ${b.bottom} of ${layout.height}`);
      if (b.name !== 'screen') assert.ok(b.height >= 44, `${b.name} is ${b.height} high`);
    }
    assert.ok(layout.scrolled <= layout.height, `the page scrolls: ${layout.scrolled} of ${layout.height}`);
    await shot(page, 'standalone-short-upright.png');
  } finally {
    await context.close();
    await server.stop();
  }
});
