#!/usr/bin/env node
// The figures of the web build in headless chromium (make web first):
//   node tools/measure-web.js [build-web/site] [WIDTHxHEIGHT[@DPR]]
// (the page's size, default 960x720; with @DPR above 1 and a page taller
// than wide, a phone: touch and a mobile viewport at that pixel ratio).
// Page load to the first menu frame (cache off; on localhost and throttled
// to 150 ms and 1.6 Mbit/s), what the page transfers (gzip, as web-serve.js
// and static hosts send it), CPU of the renderer and the GPU process and the
// program's own wakes while the menu, the high-score screen and a picture
// wait for a key (WAIT_SECONDS each, default 20), against a blank page; CPU
// in play against a bare page that changes a 40 x 40 square of a canvas of
// the same size 35 times a second; the frame times of play; and a reload
// with the server gone after one visit.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require(path.join(__dirname, '../tests/web/node_modules/puppeteer-core'));
const { serve } = require('./web-serve.js');

const dir = path.resolve(process.argv[2] || path.join(__dirname, '../build-web/site'));
const size = /^(\d+)x(\d+)(?:@(\d+(?:\.\d+)?))?$/.exec(process.argv[3] || '960x720');
if (!size) {
  console.error('usage: measure-web.js [SITE] [WIDTHxHEIGHT[@DPR]]');
  process.exit(2);
}
const [width, height, dpr] = [Number(size[1]), Number(size[2]), Number(size[3] || 1)];
const phone = dpr > 1 && height > width;
const viewport = { width, height, deviceScaleFactor: dpr, isMobile: phone, hasTouch: phone };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const period = 1000 / 70;
// CPU ticks are 10 ms: a long wait gives the waiting figures their resolution.
const waitSeconds = Number(process.env.WAIT_SECONDS || 20);

// CPU seconds of each renderer process of this browser (not of another
// Chromium on the machine), by pid, from /proc.
function rendererCpu(browserPid, kind = '--type=renderer') {
  const tick = 100;  // USER_HZ on Linux
  const procs = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.set(Number(pid), { parent: Number(f[1]), renderer: cmd.includes(kind),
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

// Percent of a core the renderers (and the GPU process) spend over the
// next `seconds`, or while `during` runs.
async function cpuOver(browser, seconds, during = null) {
  const pid = browser.process().pid;
  const a = rendererCpu(pid), ga = rendererCpu(pid, '--type=gpu-process');
  const t0 = Date.now();
  if (during) await during();
  else await sleep(seconds * 1000);
  const took = (Date.now() - t0) / 1000;
  return { cpu: spent(a, rendererCpu(pid)) / took * 100, gpu: spent(ga, rendererCpu(pid, '--type=gpu-process')) / took * 100,
    seconds: took };
}

(async () => {
  const server = await serve(dir, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vomba-measure-'));
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args, userDataDir: profile });

  // Load: fresh loads with the cache off (each in a private context, so no
  // service worker serves them), on localhost as it is and throttled.
  let bytes = 0;
  const load = async (throttle) => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    if (throttle) {
      await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150,
        downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8 });
    }
    let transfer = 0;
    cdp.on('Network.loadingFinished', (e) => { transfer += e.encodedDataLength; });
    await page.setViewport(viewport);
    await page.goto(url);
    await page.waitForFunction('window.vomba && vomba.firstFrameAt > 0', { timeout: 60000 });
    await sleep(300);
    const at = await page.evaluate(() => vomba.firstFrameAt);
    bytes = transfer;
    await context.close();
    return at;
  };
  const loads = [], slow = [];
  for (let i = 0; i < 5; i++) loads.push(await load(false));
  for (let i = 0; i < 3; i++) slow.push(await load(true));
  loads.sort((a, b) => a - b);
  slow.sort((a, b) => a - b);

  // Chromium's own floor: a blank page of the same size, doing nothing.
  const blank = await browser.newPage();
  await blank.setViewport(viewport);
  await blank.goto('about:blank');
  await sleep(1000);
  const blankCpu = await cpuOver(browser, waitSeconds);
  await blank.close();

  // The three screens that wait for a key: CPU, and how often the program
  // itself woke (every resume of a wait, by a timer or by input).
  const page = await browser.newPage();
  await page.setViewport(viewport);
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

  // A bare page of the same size that changes a 40 x 40 square of a canvas
  // as large as the game's (the page, or by touch the picture alone) 35
  // times a second: Chromium's own cost of showing a canvas that changes,
  // against which play is measured.
  const box = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  const bare = await browser.newPage();
  await bare.setViewport(viewport);
  await bare.setContent(`<meta name="viewport" content="width=device-width, initial-scale=1">
    <body style="margin:0;background:#000;overflow:hidden"><canvas id="c"></canvas><script>
    const c = document.getElementById('c'), r = devicePixelRatio, [x, y, w, h] = ${JSON.stringify(box)};
    c.width = Math.round(w * r); c.height = Math.round(h * r);
    Object.assign(c.style, { position: 'absolute', left: x + 'px', top: y + 'px', width: w + 'px', height: h + 'px' });
    const g = c.getContext('2d', { alpha: false, desynchronized: true });
    let n = 0;
    setInterval(() => { g.fillStyle = n++ % 2 ? '#f80' : '#08f'; g.fillRect(100, 100, 40, 40); }, 1000 / 35);
    </script></body>`);
  await sleep(1000);
  const bareCpu = await cpuOver(browser, 10);
  await bare.close();
  await page.bringToFront();

  // Play: a new game with the keyboard, the paddle sent left and right now
  // and then; ten seconds, or as long as the three balls last.
  await page.keyboard.press('Enter', { delay: 60 });
  await sleep(500);
  const from = await page.evaluate(() => vomba.presents.length);
  const playCpu = await cpuOver(browser, 0, async () => {
    for (let i = 0; i < 20; i++) {
      await page.keyboard.press(i % 4 < 2 ? 'ArrowLeft' : 'ArrowRight', { delay: 60 });
      await sleep(440);
    }
  });
  const playSeconds = playCpu.seconds;
  const times = await page.evaluate((n) => vomba.presents.slice(n), from);
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  // A ball lost waits before the next: only the stretches of steady play count.
  const play = gaps.filter((g) => g < 200);
  const fps = play.length / (play.reduce((a, b) => a + b, 0) / 1000);
  const over = play.filter((g) => g > 2 * period + period / 2).length;

  await page.close();

  // Offline: one visit in the profile's own context (its worker keeps the
  // files), then the server gone and the page loaded again.
  const visit = await browser.newPage();
  await visit.setViewport(viewport);
  await visit.goto(url);
  await visit.waitForFunction('window.vomba && vomba.firstFrameAt > 0', { timeout: 10000 });
  await visit.evaluate(() => navigator.serviceWorker.ready);
  await visit.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 10000 }).catch(() => {});
  server.closeAllConnections();
  await new Promise((done) => server.close(done));
  await visit.reload();
  let offline = 'no first frame';
  try {
    await visit.waitForFunction('window.vomba && vomba.firstFrameAt > 0', { timeout: 10000 });
    offline = `${Math.round(await visit.evaluate(() => vomba.firstFrameAt))} ms to the first menu frame`;
  } catch (_) { /* said as it is */ }

  const r = (v, d = 1) => v.toFixed(d);
  const both = (c, d = 2) => `renderer ${r(c.cpu, d)} %, GPU process ${r(c.gpu, d)} % of a core`;
  console.log(`a page of ${width} x ${height}${dpr > 1 ? ` at ${dpr} device pixels a CSS pixel` : ''}${phone ? ', by touch' : ''}`);
  console.log(`page load to the first menu frame: median ${r(loads[2], 0)} ms (of 5: ${loads.map((v) => r(v, 0)).join(', ')})`);
  console.log(`the same throttled to 150 ms and 1.6 Mbit/s: median ${r(slow[1], 0)} ms (of 3: ${slow.map((v) => r(v, 0)).join(', ')})`);
  console.log(`transferred: ${bytes} bytes (${r(bytes / 1024)} KiB), gzip`);
  console.log(`a blank page: ${both(blankCpu, 3)} over ${waitSeconds} s`);
  for (const w of screens)
    console.log(`${w.name} waiting: ${r(w.wakes, 2)} wakes of the program a second, ${both(w.cpu, 3)} over ${waitSeconds} s`);
  console.log(`a bare page changing a 40 x 40 square 35 times a second: ${both(bareCpu)} over ${r(bareCpu.seconds)} s`);
  console.log(`play: ${both(playCpu)} over ${r(playSeconds)} s; the renderer ${r(playCpu.cpu - bareCpu.cpu, 2)} % above the bare page`);
  console.log(`offline reload after one visit, the server gone: ${offline}`);
  console.log(`play: ${play.length} frame intervals, ${r(fps, 2)} frames a second, longest ${r(Math.max(...play))} ms, ` +
    `${over} longer than two retrace periods and a half (${r(2.5 * period)} ms)`);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
