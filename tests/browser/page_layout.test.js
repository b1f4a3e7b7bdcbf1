// The page as a hand uses it: every control big enough for a finger at the sizes of a phone
// upright and sideways and of a laptop, nothing clipped; and after the program has ended, a
// page that says so and offers nothing that could only work while it ran.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const h = require('./harness');

const { chromium, playwright } = h.browserOrSkip();
let browser;

test.before(async () => {
  browser = await playwright.chromium.launch({ executablePath: chromium, args: ['--no-sandbox'] });
});
test.after(async () => { if (browser) await browser.close(); });

// Every visible control's box, and whether the line's placeholder fits its field.
function controls(page) {
  return page.evaluate(() => {
    const out = [];
    for (const el of document.querySelectorAll('button, input')) {
      const b = el.getBoundingClientRect();
      if (el.hidden || (b.width === 0 && b.height === 0) || el.closest('[hidden]')) continue;
      out.push({ name: el.id || el.dataset.key || el.textContent.trim(), width: b.width,
                 height: b.height, left: b.left, top: b.top, right: b.right, bottom: b.bottom,
                 pad: !!el.closest('#pad') });
    }
    const field = document.getElementById('typed');
    const style = getComputedStyle(field);
    const measure = document.createElement('canvas').getContext('2d');
    measure.font = `${style.fontSize} ${style.fontFamily}`;
    const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const screen = document.getElementById('screen').getBoundingClientRect();
    return { out, placeholder: measure.measureText(field.placeholder).width, room,
             screen: { width: screen.width, height: screen.height },
             width: document.documentElement.clientWidth, height: document.documentElement.clientHeight };
  });
}

test('every control is at least 44 x 44 and the layout holds upright, sideways and on a laptop', async () => {
  const run = await h.startFrontEnd();
  try {
    // 390x664: a phone upright inside a browser with its bars.
    for (const [width, height] of [[390, 844], [390, 664], [844, 390], [1280, 800]]) {
      const context = await browser.newContext({ viewport: { width, height } });
      const page = await context.newPage();
      await page.goto(run.url);
      await h.waitFor('the first frame', () => page.evaluate(() => window.pcscreen.frames > 0));
      fs.mkdirSync(h.shotsDir, { recursive: true });
      await page.screenshot({ path: path.join(h.shotsDir, `layout-${width}x${height}.png`) });
      const c = await controls(page);
      const at = `${width}x${height}`;
      assert.ok(c.out.length >= 22, `${at}: ${c.out.length} controls`);
      for (const b of c.out) {
        assert.ok(b.width >= 44 && b.height >= 44, `${at}: ${b.name} is ${b.width}x${b.height}`);
        assert.ok(b.left >= -0.5 && b.top >= -0.5 && b.right <= c.width + 0.5 && b.bottom <= c.height + 0.5,
                  `${at}: ${b.name} is outside the page`);
        // Keys, not slabs: none much taller than wide.
        if (b.pad) assert.ok(b.height <= Math.max(72, b.width * 1.2), `${at}: ${b.name} is ${b.width}x${b.height}`);
      }
      // None lies over another (a row of keys squeezed under the line, say).
      assert.equal(h.overlapping(c.out), null, `${at}: controls over one another`);
      assert.ok(c.placeholder <= c.room + 0.5, `${at}: the placeholder needs ${c.placeholder} px of ${c.room}`);
      assert.ok(Math.abs(c.screen.width / c.screen.height - 4 / 3) < 0.01, `${at}: the screen is 4:3`);
      await context.close();
    }
  } finally {
    await h.stopFrontEnd(run);
  }
});

test('after the program ends the page says so and greys the keypad', async () => {
  const run = await h.startFrontEnd();
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true,
                                               isMobile: true });
    const page = await context.newPage();
    await page.goto(run.url);
    await h.waitFor('the first frame', () => page.evaluate(() => window.pcscreen.frames > 0));
    let n = 1;
    for (const key of ['Enter', 'Enter', '2', 'Enter', '9']) {
      await page.tap(`#pad button[data-key="${key}"]`);
      await h.waitFor(`screen ${n + 1}`, () => h.screens(run) > n);
      n++;
    }
    await page.tap('#pad button[data-key="Y"]');
    await h.waitFor('the front end to end', () => run.exited, 10000);
    await h.waitFor('the page to know', () => page.evaluate(() => window.pcscreen.ended), 5000)
      .catch((e) => { throw new Error(`${e.message}; the server's last words: ${h.serveLog(run).slice(-6).join(' | ')}`); });
    await page.screenshot({ path: path.join(h.shotsDir, 'after-the-end.png') });
    assert.equal(await page.textContent('#connection'), 'The program has ended.');
    const live = await page.evaluate(() =>
      [...document.querySelectorAll('button, input')].filter((el) => !el.disabled && !el.hidden &&
        !el.closest('[hidden]')).map((el) => el.id || el.dataset.key || el.textContent.trim()));
    assert.deepEqual(live, [], 'controls that cannot work any more');
    assert.equal(await page.isVisible('#sound'), false, 'no sound control');
    const greyed = await page.evaluate(() => Number(getComputedStyle(document.querySelector('#pad button')).opacity));
    assert.ok(greyed < 0.5, `the keypad's opacity is ${greyed}`);
    // No reconnecting to a server that is gone.
    const frames = await page.evaluate(() => window.pcscreen.frames);
    await h.sleep(1500);
    assert.equal(await page.evaluate(() => window.pcscreen.connected), false);
    assert.equal(await page.evaluate(() => window.pcscreen.frames), frames);
    await context.close();
  } finally {
    await h.stopFrontEnd(run);
  }
});
