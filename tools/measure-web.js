#!/usr/bin/env node
// The figures of the web build in headless chromium (make web first):
//   node tools/measure-web.js [build-web] [WIDTHxHEIGHT]   (the page's size, default 960x720)
// page load to the first menu frame, what the page transfers (gzip, as
// web-serve.js and static hosts send it), CPU of the renderer and the
// program's own wakes while the menu, the high-score screen and a picture
// wait for a key (WAIT_SECONDS each, default 20), against a blank page, CPU
// in play, and the frame times of play as the page shows them.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require(path.join(__dirname, '../tests/web/node_modules/puppeteer-core'));
const { serve } = require('./web-serve.js');

const dir = path.resolve(process.argv[2] || path.join(__dirname, '../build-web/site'));
const [width, height] = (process.argv[3] || '960x720').split('x').map(Number);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const period = 1000 / 70;
// CPU ticks are 10 ms: a long wait gives the waiting figures their resolution.
const waitSeconds = Number(process.env.WAIT_SECONDS || 20);

// CPU seconds of each renderer process of this browser (not of another
// Chromium on the machine), by pid, from /proc.
function rendererCpu(browserPid) {
  const tick = 100;  // USER_HZ on Linux
  const procs = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.set(Number(pid), { parent: Number(f[1]), renderer: cmd.includes('--type=renderer'),
        cpu: (Number(f[11]) + Number(f[12])) / tick });
    } catch (_) { /* gone meanwhile */ }
  }
  const ours = (pid) => {
    for (let p = procs.get(pid); p; p = procs.get(p.parent))
      if (p.parent === browserPid) return true;
    return false;
  };
  const cpu = new Map();
  for (const [pid, p] of procs) if (p.renderer && ours(pid)) cpu.set(pid, p.cpu);
  return cpu;
}

// CPU seconds spent between two readings by the renderers alive at both.
function spent(a, b) {
  let total = 0;
  for (const [pid, cpu] of b) if (a.has(pid)) total += cpu - a.get(pid);
  return total;
}

// Percent of a core the renderers spend over the next `seconds`.
async function cpuOver(browser, seconds) {
  const pid = browser.process().pid;
  const a = rendererCpu(pid);
  await sleep(seconds * 1000);
  return spent(a, rendererCpu(pid)) / seconds * 100;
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

  // Chromium's own floor: a blank page of the same size, doing nothing.
  const blank = await browser.newPage();
  await blank.setViewport({ width, height });
  await blank.goto('about:blank');
  await sleep(1000);
  const blankCpu = await cpuOver(browser, waitSeconds);
  await blank.close();

  // The three screens that wait for a key: CPU, and how often the program
  // itself woke (every resume of a wait, by a timer or by input).
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  await page.goto(url);
  await page.waitForFunction('window.vomba && vomba.keyWait', { timeout: 10000 });
  await page.evaluate(() => {
    const resume = vomba.resume.bind(vomba);
    vomba.wakes = 0;
    vomba.resume = () => { vomba.wakes++; resume(); };
  });
  const waiting = async (name) => {
    await page.waitForFunction('vomba.keyWait', { timeout: 10000 });
    await sleep(1000);
    const w0 = await page.evaluate(() => vomba.wakes);
    const cpu = await cpuOver(browser, waitSeconds);
    const wakes = (await page.evaluate(() => vomba.wakes)) - w0;
    return { name, cpu, wakes: wakes / waitSeconds };
  };
  const keys = async (...names) => {
    for (const k of names) await page.keyboard.press(k, { delay: 60 });
  };
  // The menu last: just after the load, the browser is still compiling the
  // program's code in the background.
  const screens = [];
  await keys('ArrowDown', 'ArrowDown', 'Enter');  // ENNÄTYKSET
  screens.push(await waiting('high-score screen'));
  await keys('Enter');
  await keys('ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');  // TIETOJA, a picture
  screens.push(await waiting('picture screen'));
  await keys('Enter');
  screens.push(await waiting('main menu'));

  // Play: a new game with the keyboard, the paddle sent left and right now
  // and then; ten seconds, or as long as the three balls last.
  await page.keyboard.press('Enter', { delay: 60 });
  await sleep(500);
  const from = await page.evaluate(() => vomba.presents.length);
  const t0 = Date.now();
  const cpuA = rendererCpu(browser.process().pid);
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press(i % 4 < 2 ? 'ArrowLeft' : 'ArrowRight', { delay: 60 });
    await sleep(440);
  }
  const playSeconds = (Date.now() - t0) / 1000;
  const playCpu = spent(cpuA, rendererCpu(browser.process().pid)) / playSeconds * 100;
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
  console.log(`renderer CPU, a blank page: ${r(blankCpu, 3)} % of a core over ${waitSeconds} s`);
  for (const w of screens)
    console.log(`${w.name} waiting: ${r(w.wakes, 2)} wakes of the program a second, renderer ${r(w.cpu, 3)} % of a core over ${waitSeconds} s`);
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
