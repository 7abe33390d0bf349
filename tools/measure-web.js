#!/usr/bin/env node
// The figures of the web build in headless chromium (make web first):
//   node tools/measure-web.js [build-web] [WIDTHxHEIGHT]   (the page's size, default 960x720)
// page load to the first menu frame, what the page transfers (gzip, as
// web-serve.js and static hosts send it), CPU of the renderer while the menu
// waits and in play, and the frame times of play as the page shows them.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require(path.join(__dirname, '../tests/web/node_modules/puppeteer-core'));
const { serve } = require('./web-serve.js');

const dir = path.resolve(process.argv[2] || path.join(__dirname, '../build-web'));
const [width, height] = (process.argv[3] || '960x720').split('x').map(Number);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const period = 1000 / 70;

// CPU seconds of every renderer process of the browser, from /proc.
function rendererCpu(browserPid) {
  const tick = 100;  // USER_HZ on Linux
  let total = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmd, stat;
    try {
      cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch (_) { continue; }
    if (!cmd.includes('--type=renderer')) continue;
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    // f[1] is the parent; renderers are children of the browser (or its zygote).
    total += (Number(f[11]) + Number(f[12])) / tick;
  }
  return total;
}

async function cpuOver(browser, seconds) {
  const pid = browser.process().pid;
  const a = rendererCpu(pid);
  await sleep(seconds * 1000);
  return (rendererCpu(pid) - a) / seconds * 100;
}

(async () => {
  const server = await serve(dir, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vomba-measure-'));
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args, userDataDir: profile });

  // Load: five fresh loads with the cache off.
  const loads = [];
  let bytes = 0;
  for (let i = 0; i < 5; i++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    let transfer = 0;
    cdp.on('Network.loadingFinished', (e) => { transfer += e.encodedDataLength; });
    await page.setViewport({ width, height });
    await page.goto(url);
    await page.waitForFunction('window.vomba && vomba.firstFrameAt > 0', { timeout: 10000 });
    await sleep(300);
    loads.push(await page.evaluate(() => vomba.firstFrameAt));
    bytes = transfer;
    await context.close();
  }
  loads.sort((a, b) => a - b);

  const page = await browser.newPage();
  await page.setViewport({ width, height });
  await page.goto(url);
  await page.waitForFunction('window.vomba && vomba.keyWait', { timeout: 10000 });
  await sleep(1000);
  const menuCpu = await cpuOver(browser, 10);

  // Play: a new game with the keyboard, the paddle sent left and right now
  // and then; ten seconds, or as long as the three balls last.
  await page.keyboard.press('Enter', { delay: 60 });
  await sleep(500);
  const from = await page.evaluate(() => vomba.presents.length);
  const t0 = Date.now();
  const cpuA = rendererCpu();
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press(i % 4 < 2 ? 'ArrowLeft' : 'ArrowRight', { delay: 60 });
    await sleep(440);
  }
  const playSeconds = (Date.now() - t0) / 1000;
  const playCpu = (rendererCpu() - cpuA) / playSeconds * 100;
  const times = await page.evaluate((n) => vomba.presents.slice(n), from);
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  // A ball lost waits before the next: only the stretches of steady play count.
  const play = gaps.filter((g) => g < 200);
  const fps = play.length / (play.reduce((a, b) => a + b, 0) / 1000);
  const over = play.filter((g) => g > 2 * period + period / 2).length;

  const r = (v, d = 1) => v.toFixed(d);
  console.log(`a page of ${width} x ${height}`);
  console.log(`page load to the first menu frame: median ${r(loads[2], 0)} ms (of 5: ${loads.map((v) => r(v, 0)).join(', ')})`);
  console.log(`transferred: ${bytes} bytes (${r(bytes / 1024)} KiB), gzip`);
  console.log(`renderer CPU, menu waiting: ${r(menuCpu, 2)} % of a core over 10 s`);
  console.log(`renderer CPU, play: ${r(playCpu, 2)} % of a core over ${r(playSeconds)} s`);
  console.log(`play: ${play.length} frame intervals, ${r(fps, 2)} frames a second, longest ${r(Math.max(...play))} ms, ` +
    `${over} longer than two retrace periods and a half (${r(2.5 * period)} ms)`);
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
