// The standalone site in WebKit (WebKitGTK's MiniBrowser through WebKitWebDriver, on an Xvfb
// display of its own) and in Chromium: the same walk with keypad taps and the typed line,
// from the notices to French, phrase 5, the list paged, phrase 5 picked, the map; WebKit's
// screens match Chromium's step by step; then WebKit opens the site again with its host gone.
// With sound on, WebKit plays phrase 5's voice and, after its audio rested, phrase 6's.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');
const walk = require('./walk');
const { prerequisites, startWebKit, pageOf } = require('./webdriver');

const webSite = process.env.WEB_SITE_DIR;
const demoDir = process.env.DEMO_DIR;
// The screenshots of WebKit are web.webkit's (tests/web), beside the Linux build's shots.
const p = prerequisites();
if (p.why) h.missing(p.why);
const { chromium, playwright } = h.chromiumOrMissing();
if (!demoDir || !fs.existsSync(path.join(demoDir, 'FREZ'))) h.missing('DEMO_DIR names the built language sets');
if (!webSite || !fs.existsSync(path.join(webSite, 'machine')))
  h.missing(`no standalone site in ${webSite} (tools/build web)`);
const root = h.assemble(webSite, null);
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

function webkitDriver(wd) {
  return {
    text: () => wd.run('return window.pcscreen && window.pcscreen.text ? window.pcscreen.text() : "";'),
    tap: (key) => wd.run('document.querySelector(`#pad button[data-key="${arguments[0]}"]`).click();', [key]),
    type: (line) => wd.run(`const f = document.getElementById('typed'); f.value = arguments[0];
      document.getElementById('line').requestSubmit();`, [line]),
    sleep: (ms) => new Promise((done) => setTimeout(done, ms))
  };
}

test('the walk in WebKit shows what it shows in Chromium, step by step, and opens again offline', async () => {
  const server = await h.staticServer(root).start();
  let chromiumScreens;
  const browser = await playwright.chromium.launch({ executablePath: chromium, args: ['--no-sandbox'] });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    await page.goto(server.url());
    chromiumScreens = await walk.whole(walk.driver(page));
  } finally {
    await browser.close();
  }

  const wd = await startWebKit();
  try {
    await wd.resize(390, 844);
    await wd.go(server.url());
    const d = webkitDriver(wd);
    const webkitScreens = await walk.whole(d);
    assert.equal(webkitScreens.length, chromiumScreens.length);
    for (let i = 0; i < webkitScreens.length; i++)
      assert.equal(webkitScreens[i][1], chromiumScreens[i][1], `the screen of step "${webkitScreens[i][0]}"`);

    // Kept by the service worker: the site opens with its host gone, French with it.
    await wd.runAsync('const done = arguments[0]; navigator.serviceWorker.ready.then(() => done(true));');
    await wd.go(server.url());
    await walk.until(d, 'the first notice under the service worker', (t) => t.includes(walk.notice));
    assert.ok(await wd.run('return !!navigator.serviceWorker.controller'), 'the page is under its service worker');
    await server.stop();
    await wd.go(server.url());
    const french = await walk.toFrench(d);
    assert.match(french, /FRENCH/);
    assert.doesNotMatch(french, /Error opening/);
  } finally {
    await wd.end();
    if (server.http.listening) await server.stop();
  }
});

// Taps through WebDriver's element click are the user's own gestures, so the sound opens as
// after a finger's tap (a script's click would not open it).
test('in WebKit, with sound on, phrase 5 starts a WebAudio source of its voice\'s length, and phrase 6 one after the audio rested', async () => {
  const server = await h.staticServer(root).start();
  const wd = await startWebKit();
  try {
    await wd.resize(390, 844);
    await wd.go(server.url());
    const page = pageOf(wd);
    const d = { ...webkitDriver(wd), tap: page.tap, type: page.type };
    await walk.until(d, 'the first notice', (t) => t.includes(walk.notice));
    await page.click('#sound');
    await h.waitFor('the sound on', () => page.evaluate(() => window.pcscreen.sound === 'on'));
    await walk.toFrench(d);
    for (let n = 2; n <= 5; n++) await walk.next(d, n);
    for (const n of [5, 6]) {
      if (n === 6) {
        await h.waitFor('the audio suspended after the last voice', () => page.evaluate(() =>
          window.pcscreen.voices.every((v) => v.state !== 'playing' || v.ended) && window.pcscreen.audio === 'suspended'), 15000);
        await walk.next(d, 6);
      }
      const voice = await walk.voicePlaying(page, demoDir, n);
      // Decoded from the set's Opus (through GStreamer) and resampled to the device's rate:
      // the same length to one sample of 11025 Hz.
      assert.ok(Math.abs(voice.seconds - voice.want) < 1 / 11025 + 1e-3, `phrase ${n}: ${voice.seconds} s against ${voice.want} s`);
    }
  } finally {
    await wd.end();
    await server.stop();
  }
});
