// The standalone site in headless Chromium for bench/web.sh: served from SITE_DIR on
// loopback, opened at 390x844; prints one line a measurement.
//   node bench/web_page.js SITE_DIR
// - bytes fetched before the first notice is on the screen, as sent and gzip'd (what a static
//   host that compresses sends), by kind: the machine, the page, the English set;
// - navigation to the first notice: from the start of navigation to the first animation
//   frame whose screen text holds the notice (the page's own clock);
// - a phrase change, sound off: from the tap on 6 to the first painted frame that shows a
//   change of the screen, and to the frame that shows the new screen whole (its text as it
//   stays), over several changes once the language is in (the first one apart);
// - idle: the CPU time of every Chromium process over 10 s with the page open and nothing
//   changing, and beside it the same browser's over 10 s with an empty page; then again once
//   a voice has played.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const top = path.join(__dirname, '..');
const { chromium } = require(path.join(top, 'tests', 'browser', 'node_modules', 'playwright-core'));
const { staticServer } = require(path.join(top, 'tests', 'site', 'harness'));

const notice = 'VELDRANIK ver.';

function kind(pathname) {
  if (/\/machine\//.test(pathname)) return 'machine';
  if (/\/lang\//.test(pathname)) return 'English set';
  return 'page';
}

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}

// The renderers among them: where a page's own work shows.
function renderers(pids) {
  return pids.filter((p) => {
    try {
      return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
}

// Ticks of `pids` over `ms` milliseconds of `page` doing nothing.
async function idleTicks(page, pids, ms) {
  const t0 = pids.reduce((n, p) => n + cpuTicks(p), 0);
  await page.waitForTimeout(ms);
  return pids.reduce((n, p) => n + cpuTicks(p), 0) - t0;
}

// The browser and everything it started.
function family(root) {
  const children = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) out.push(...(children.get(out[i]) || []));
  return out;
}

(async () => {
  const site = process.argv[2];
  const server = await staticServer(path.resolve(site)).start();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
    isMobile: true, hasTouch: true });
  // The peer first: the same browser with an empty page, so that what the browser spends on
  // its own stands beside what the page adds.
  const empty = await browser.newPage();
  await empty.waitForTimeout(2000);
  const blankPids = family(process.pid).filter((p) => p !== process.pid);
  const [blankTicks, blankRendering] = await Promise.all([idleTicks(empty, blankPids, 10000),
                                                          idleTicks(empty, renderers(blankPids), 10000)]);
  await empty.close();
  const page = await context.newPage();
  // The first frame whose screen holds the notice, on the page's clock.
  await page.addInitScript((text) => {
    const look = () => {
      const s = window.pcscreen;
      if (s && typeof s.text === 'function' && s.text().includes(text)) {
        window.bench_first_notice = performance.now();
        return;
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, notice);
  const fetched = [];
  let noticeSeen = false;
  page.on('response', async (response) => {
    const url = new URL(response.url());
    const before = !noticeSeen;
    try {
      const body = await response.body();
      fetched.push({ path: url.pathname, bytes: body.length, gzip: zlib.gzipSync(body, { level: 9 }).length, before });
    } catch { /* no body (a redirect) */ }
  });
  await page.goto(server.url());
  await page.waitForFunction(() => window.bench_first_notice !== undefined, null, { timeout: 30000 });
  noticeSeen = true;
  const firstNotice = await page.evaluate(() => window.bench_first_notice);
  await page.waitForTimeout(300); // bodies of the responses still being read
  const sums = {};
  for (const f of fetched.filter((x) => x.before)) {
    const k = kind(f.path);
    sums[k] = sums[k] || { bytes: 0, gzip: 0, files: 0 };
    sums[k].bytes += f.bytes;
    sums[k].gzip += f.gzip;
    sums[k].files++;
  }
  let all = 0, allGzip = 0;
  for (const [k, s] of Object.entries(sums)) {
    console.log(`before the first notice, ${k}: ${s.files} files, ${s.bytes} bytes, ${s.gzip} gzip'd`);
    all += s.bytes;
    allGzip += s.gzip;
  }
  console.log(`before the first notice, all: ${all} bytes, ${allGzip} gzip'd ` +
    `(machine and page gzip'd: ${(sums.machine ? sums.machine.gzip : 0) + (sums.page ? sums.page.gzip : 0)})`);
  console.log(`navigation to the first notice: ${firstNotice.toFixed(1)} ms`);

  // To the first phrase (both notices, the device question), then 6 again and again.
  const tap = (key) => page.locator(`#pad button[data-key="${key}"]`).click();
  const screen = () => page.evaluate(() => window.pcscreen.text());
  const settle = async (ms = 400) => {
    let last = await screen(), still = 0;
    while (still < ms) {
      await page.waitForTimeout(50);
      const now = await screen();
      if (now === last) still += 50;
      else { still = 0; last = now; }
    }
    return last;
  };
  // Sound off (8) first: with it on, a key waits for the voice before it to end, as on the PC.
  for (const key of ['Enter', 'Enter', '2', 'Enter', '8']) {
    await tap(key);
    await settle();
  }
  // Timed in the page: the tap, then at each animation frame the screen's text and the last
  // paint, for 3 s; the new screen is the text it settles on.
  const record = () => page.evaluate(() => new Promise((done) => {
    const log = [];
    const start = performance.now();
    document.querySelector('#pad button[data-key="6"]').click();
    const look = () => {
      const s = window.pcscreen;
      const text = s.text();
      if (!log.length || log[log.length - 1].text !== text || log[log.length - 1].painted !== s.paintedAt)
        log.push({ at: performance.now() - start, text, painted: s.paintedAt - start });
      if (performance.now() - start > 3000) done(log);
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }));
  const first = [], whole = [];
  for (let i = 0; i < 11; i++) {
    const before = await screen();
    const log = await record();
    const final = await settle();
    const changed = log.find((e) => e.text !== before);
    const done = log.find((e) => e.text === final && e.text !== before);
    // The paint that came after the frame where the text was seen.
    const paintAfter = (e) => {
      if (!e) return -1;
      const p = log.find((x) => x.painted >= e.at - 17 && x.at >= e.at);
      return p ? Math.max(p.painted, 0) : -1;
    };
    first.push(paintAfter(changed));
    whole.push(paintAfter(done));
  }
  const summary = (values, what) => {
    const head = values.shift();
    const sorted = [...values].sort((a, b) => a - b);
    return `phrase change (6, sound off) to ${what}: first ${head.toFixed(1)} ms (the language comes in), ` +
      `then over ${sorted.length}: median ${sorted[sorted.length >> 1].toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms`;
  };
  console.log(summary(first, 'its first change painted'));
  console.log(summary(whole, 'the new screen painted whole'));

  await page.waitForTimeout(2000);
  // Chromium runs as a child of this node process: everything below it but this process; the
  // renderers alone show the page's own work.
  const pids = family(process.pid).filter((p) => p !== process.pid);
  const [pageTicks, rendering] = await Promise.all([idleTicks(page, pids, 10000),
                                              idleTicks(page, renderers(pids), 10000)]);
  console.log(`idle, page open 10 s: ${pageTicks} clock ticks over ${pids.length} Chromium processes, ` +
              `${rendering} in its renderers`);
  console.log(`idle, an empty page in the same browser 10 s (measured first): ${blankTicks} clock ` +
              `ticks over ${blankPids.length} Chromium processes, ${blankRendering} in its renderers`);

  // Sound on again (8, then Y), the phrase said once more (5), and idle once its voice has
  // ended: the page's audio is to rest between voices as it does before the first.
  for (const key of ['8', 'Y', '5']) {
    await tap(key);
    await settle();
  }
  const spoken = await page.waitForFunction(() => {
    const v = window.pcscreen.voices.filter((e) => e.state === 'playing');
    return v.length > 0 && v.every((e) => e.ended);
  }, null, { timeout: 30000 }).then(() => true, () => false);
  if (spoken) {
    await page.waitForTimeout(2000);
    const [afterVoice, afterVoiceRendering] = await Promise.all([idleTicks(page, pids, 10000),
                                                                 idleTicks(page, renderers(pids), 10000)]);
    console.log(`idle after a voice has played, page open 10 s: ${afterVoice} clock ticks, ` +
                `${afterVoiceRendering} in its renderers (the audio ${await page.evaluate(() => window.pcscreen.audio)})`);
  } else {
    console.log('idle after a voice: none was seen to end (sound on, the phrase said again)');
  }
  await browser.close();
  await server.stop();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
