// The site in WebKit, the engine of every iPhone browser (WebKitGTK's MiniBrowser through
// WebKitWebDriver, on an Xvfb display of its own), walked at a phone's size beside the Linux
// build as web.walk walks it in Chromium: taps and the typed line as a user's own, and at
// every step the page's journal holds the Linux build's screens and lines, its canvas the
// pixels of `pcscreen shot --aspect`, and at the pictures kept, what the screen shows the
// shot scaled (tests/web/side_by_side.js).
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const site = require('../site/harness');
const { prerequisites, startWebKit, pageOf } = require('../site/webdriver');
const { shownAgainst, waitFor } = require('../browser/harness');
const { startLinux, stopLinux, linuxShot, steps, walk } = require('./side_by_side');

const siteDir = process.env.WEB_SITE_DIR;
const shotsDir = process.env.SHOTS_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'web-shots-'));
if (!siteDir || !process.env.PCSCREEN_BIN_DIR || !process.env.DEMO_DIR)
  site.missing('WEB_SITE_DIR, PCSCREEN_BIN_DIR and DEMO_DIR name the builds (run through ctest)');
if (!fs.existsSync(path.join(siteDir, 'machine', 'veldranik.wasm')))
  site.missing(`no site in ${siteDir}: build it with tools/build web`);
const p = prerequisites();
if (p.why) site.missing(p.why);

test('in WebKit the site walks from the notices to French, phrase 5, the list and the map as the Linux build does', async () => {
  const server = site.staticServer(siteDir, '/veldranik/');
  await server.start();
  const linux = startLinux();
  // Two device pixels a CSS pixel, as a phone has two or three.
  const wd = await startWebKit({ scale: 2 });
  try {
    await wd.resize(390, 844);
    await wd.go(server.url() + '?journal');
    const page = pageOf(wd);
    const started = Date.now();
    const keys = await walk(page, linux, steps, { shots: shotsDir, prefix: 'webkit' });
    console.log(`walked ${steps.length} steps, ${keys} keys, in ${Date.now() - started} ms`);
    assert.deepEqual(await page.evaluate(() => window.pcscreen.failures), [], 'no program failed');

    // Held sideways: the screen beside the keypad, still the shot scaled.
    await wd.resize(844, 390);
    await waitFor('the page laid out sideways', () => page.evaluate(() =>
      matchMedia('(orientation: landscape)').matches && document.getElementById('screen').getBoundingClientRect().right <
        document.getElementById('keys').getBoundingClientRect().left + 1));
    const onScreen = await shownAgainst(page, await page.canvasShot(), linuxShot(linux, 'sideways'));
    assert.ok(onScreen.bad <= onScreen.pixels * 0.002,
              `sideways: ${onScreen.bad} of ${onScreen.pixels} pixels on the screen (${onScreen.size}) are not the shot's`);
    await page.screenshot(path.join(shotsDir, 'webkit-sideways-map.png'));
  } finally {
    await wd.end();
    stopLinux(linux);
    await server.stop();
  }
});
