// A page of `pcscreen serve` in headless Chromium for bench/browser.sh: opens ADDRESS, presses
// the keys given (one every WAIT_MS), stays for SECONDS, and prints what the page counted.
//   node bench/browser_page.js ADDRESS SECONDS [WAIT_MS KEY...]
'use strict';
const path = require('node:path');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'browser', 'node_modules', 'playwright-core'));

let ending = false;

(async () => {
  const [address, seconds, wait, ...keys] = process.argv.slice(2);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  // Ended by the benchmark: the browser goes with it.
  process.on('SIGTERM', () => {
    ending = true;
    browser.close().finally(() => process.exit(0));
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  await page.goto(address);
  await page.waitForFunction(() => window.pcscreen.frames > 0);
  console.log('page-ready');
  for (const key of keys) {
    await page.waitForTimeout(Number(wait));
    await page.keyboard.press(key);
  }
  await page.waitForTimeout(Number(seconds) * 1000);
  console.log(JSON.stringify(await page.evaluate(() => window.pcscreen)));
  await browser.close();
})().catch((e) => {
  if (ending) return;
  console.error(e);
  process.exit(1);
});
