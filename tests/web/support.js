// What the browser tests share: the served build, the browser, the page's
// state, and the picture read back from the canvas.
//   node X.test.js WEB_DIR [HEADLESS_PROGRAM]
// (the headless program for the tests that compare with its pictures)
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('../../tools/web-serve.js');

const program = path.basename(process.argv[1] || 'X.test.js');
const [webDir, headless] = process.argv.slice(2).map((a) => path.resolve(a));
if (!webDir || !fs.existsSync(path.join(webDir, 'index.html'))) {
  console.error(`usage: ${program} WEB_DIR [HEADLESS_PROGRAM] (WEB_DIR from make web)`);
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vomba-web-'));

// --- Pictures as the game decodes them -------------------------------------

function decodePcx(file) {
  const b = fs.readFileSync(file);
  const w = b.readUInt16LE(8) - b.readUInt16LE(4) + 1, h = b.readUInt16LE(10) - b.readUInt16LE(6) + 1;
  const bpl = b.readUInt16LE(66);
  const pix = new Uint8Array(w * h);
  let at = 128;
  for (let y = 0; y < h; y++) {
    let x = 0;
    while (x < bpl) {
      let v = b[at++], n = 1;
      if ((v & 0xC0) === 0xC0) { n = v & 0x3F; v = b[at++]; }
      for (; n > 0 && x < bpl; n--, x++) if (x < w) pix[y * w + x] = v;
    }
  }
  // The game's DAC holds six bits, widened again when shown.
  const pal = [];
  for (let i = 0; i < 768; i++) {
    const v = b[b.length - 768 + i] >> 2;
    pal.push((v << 2) | (v >> 4));
  }
  return { w, h, pix, pal };
}

const gameDir = path.join(webDir, 'game');
const palette = decodePcx(path.join(gameDir, 'VOMBAKIRJA.PCX')).pal;
const rgbOf = (index) => palette.slice(3 * index, 3 * index + 3);

// A grid of points of a 320 x 200 picture with their values. At three
// canvas pixels or more to a picture pixel, the centre of each is never
// blended with its neighbours.
function gridPoints(pic, keep = () => true, step = 3, sw = 320, sh = 200) {
  const out = [];
  for (let y = 1; y < sh; y += step)
    for (let x = 1; x < sw; x += step) if (keep(x, y)) out.push([x, y, pic.pix[y * sw + x]]);
  return out;
}

// --- The browser -------------------------------------------------------------

async function launch() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, args,
    userDataDir: fs.mkdtempSync(path.join(scratch, 'profile-')),
  });
}

const last = { page: null };
// A phone held upright, by touch.
const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// `before(page)` runs before the page loads (to put in stand-ins).
async function open(context, url, viewport = { width: 1280, height: 900 }, before = null) {
  const page = await context.newPage();
  last.page = page;
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport(viewport);
  if (before) await before(page);
  await page.goto(url);
  await page.waitForFunction('window.vomba && vomba.frames > 0 && vomba.mode === 0x13', { timeout: 10000 });
  return page;
}

const state = (page) => page.evaluate(() => ({
  frames: vomba.frames, mode: vomba.mode, status: vomba.status, stopped: vomba.stopped, saves: vomba.saves,
  text: vomba.lines.join('\n'), again: !document.getElementById('again').hidden,
  mouse: vomba.mouseWanted,
  locked: document.pointerLockElement === document.getElementById('canvas'),
}));

// Lets the game run `n` frames of its own.
async function frames(page, n) {
  const start = (await state(page)).frames;
  await page.waitForFunction((f) => vomba.frames >= f, { timeout: 10000, polling: 10 }, start + n);
}

// Lets the game run until it waits for a key with none to come.
async function idle(page) {
  await page.waitForFunction(() => vomba.keyWait && !vomba.queue.length && !vomba.stopped, { timeout: 10000, polling: 20 });
}

// A key, then `settle` frames of play, or (0) until the game waits for a key.
async function press(page, key, settle = 0) {
  // Held for two frames, as a finger does: the game looks at its key table
  // once a frame, and a release clears the key.
  await page.keyboard.press(key, { delay: 60 });
  if (settle) await frames(page, settle);
  else {
    await sleep(50);
    await idle(page);
  }
}

// The canvas colour at the centre of each picture point, placed as the
// program places the picture: the largest 4:3 rectangle, centred.
async function sample(page, points, sw = 320, sh = 200) {
  return page.evaluate((pts, sw, sh) => {
    const c = document.getElementById('canvas');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let w = c.width, h = Math.floor(c.width * 3 / 4);
    if (h > c.height) { h = c.height; w = Math.floor(c.height * 4 / 3); }
    const px = Math.floor((c.width - w) / 2), py = Math.floor((c.height - h) / 2);
    return pts.map(([x, y]) => {
      const cx = px + Math.floor((x + 0.5) * w / sw), cy = py + Math.floor((y + 0.5) * h / sh);
      const i = 4 * (cy * c.width + cx);
      return [data[i], data[i + 1], data[i + 2]];
    });
  }, points.map((p) => [p[0], p[1]]), sw, sh);
}

function assertPicture(got, points, colourOf, what) {
  const wrong = [];
  points.forEach((p, i) => {
    const want = colourOf(p);
    if (got[i].some((v, k) => Math.abs(v - want[k]) > 2)) wrong.push(`(${p[0]},${p[1]}) ${got[i]} != ${want}`);
  });
  assert.ok(points.length > 100, `${what}: too few points to compare`);
  assert.deepStrictEqual(wrong.slice(0, 5), [], `${what}: ${wrong.length} of ${points.length} points differ`);
}

// Where the paddle stands: the longest run of play-row pixels that differ
// from the play background.
const background = decodePcx(path.join(gameDir, 'VTAUSTA.PCX'));
async function paddleX(page) {
  const row = [];
  for (let x = 7; x < 168; x++) row.push([x, 185]);
  const got = await sample(page, row);
  let best = -1, bestLen = 0, runStart = -1;
  got.forEach((c, i) => {
    const want = rgbOf(background.pix[185 * 320 + row[i][0]]);
    const differs = c.some((v, k) => Math.abs(v - want[k]) > 2);
    if (differs && runStart < 0) runStart = i;
    if ((!differs || i === got.length - 1) && runStart >= 0) {
      const len = (differs ? i + 1 : i) - runStart;
      if (len > bestLen) { bestLen = len; best = row[runStart][0]; }
      runStart = -1;
    }
  });
  assert.ok(bestLen >= 10, 'no paddle on the play row');
  return best;
}

// A copy of the build with other files in the game's folder.
function variant(name, change) {
  const dir = path.join(scratch, name);
  fs.cpSync(webDir, dir, { recursive: true });
  change(dir);
  return dir;
}

// The high-score screen of this table as the headless program shows it.
function headlessScores(table) {
  if (!headless || !fs.existsSync(headless)) throw new Error(`usage: ${program} WEB_DIR HEADLESS_PROGRAM`);
  const dir = fs.mkdtempSync(path.join(scratch, 'headless-'));
  for (const f of fs.readdirSync(gameDir)) fs.copyFileSync(path.join(gameDir, f), path.join(dir, f));
  fs.writeFileSync(path.join(dir, 'VMB.DAT'), table);
  fs.writeFileSync(path.join(dir, 'script'), 'wait 10\nkey down\nwait 4\nkey down\nwait 4\nkey enter\nwait 20\nshot s.png\n');
  execFileSync(headless, ['--script', 'script', '--shots', '.'], { cwd: dir, stdio: 'ignore' });
  return fs.readFileSync(path.join(dir, 's.png')).toString('base64');
}

// Compares the canvas with a 320 x 200 PNG at every 5th point.
// Compares the canvas with a PNG of sw x sh (the frame, or the text screen)
// at a grid of its points.
// `keep(x, y)` leaves out points (what is drawn over the frame).
async function assertLikeShot(page, png, what, sw = 320, sh = 200, step = 5, keep = () => true) {
  const shot = await page.evaluate(async (b64, sw, sh) => {
    const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const c = new OffscreenCanvas(sw, sh);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    return Array.from(g.getImageData(0, 0, sw, sh).data);
  }, png, sw, sh);
  const pic = { pix: new Uint32Array(sw * sh) };
  for (let i = 0; i < sw * sh; i++)
    pic.pix[i] = (shot[4 * i] << 16) | (shot[4 * i + 1] << 8) | shot[4 * i + 2];
  const points = gridPoints(pic, keep, step, sw, sh);
  const colour = (p) => [(p[2] >> 16) & 255, (p[2] >> 8) & 255, p[2] & 255];
  assertPicture(await sample(page, points, sw, sh), points, colour, what);
  return points.filter((p) => p[2] !== 0).length;
}

// A key the US layout of puppeteer does not know: the Finnish ä.
async function typeChar(page, key, code, vk) {
  const cdp = await page.createCDPSession();
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text: key, unmodifiedText: key,
    windowsVirtualKeyCode: vk });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode: vk });
  await cdp.detach();
}

// The centre of an element of the page, in CSS pixels.
const centre = (page, sel) => page.$eval(sel, (e) => {
  const r = e.getBoundingClientRect();
  return [r.x + r.width / 2, r.y + r.height / 2];
});

// A finger on one of the page's buttons for `ms`, then lifted.
async function tapButton(page, sel, ms = 60) {
  const [x, y] = await centre(page, sel);
  await page.touchscreen.touchStart(x, y);
  await sleep(ms);
  await page.touchscreen.touchEnd();
}

// Runs the cases (VOMBA_WEB_CASE picks some by name) in one browser, each
// given the browser and what `setup` returns; ends the process.
async function runCases(cases, setup) {
  const servers = [];
  const at = async (dir, types) => {
    const s = await serve(dir, 0, '127.0.0.1', types);
    servers.push(s);
    return `http://127.0.0.1:${s.address().port}/`;
  };
  const env = await setup(at, servers);
  const only = process.env.VOMBA_WEB_CASE;
  const browser = await launch();
  let failed = 0;
  for (const [name, run] of Object.entries(cases)) {
    if (only && !name.includes(only)) continue;
    const t0 = Date.now();
    last.page = null;
    try {
      await run(browser, ...env);
      console.log(`ok   ${name} (${Date.now() - t0} ms)`);
    } catch (e) {
      failed++;
      if (last.page && !last.page.isClosed()) {
        const where = path.join(os.tmpdir(), `vomba-web-failure-${process.pid}-${failed}.png`);
        try {
          console.log(`     state ${JSON.stringify(await state(last.page))}`);
          await last.page.screenshot({ path: where });
          console.log(`     the page as it was: ${where}`);
        } catch (_) { /* the page is gone */ }
      }
      console.log(`FAIL ${name}\n     ${String(e.stack || e).split('\n').slice(0, 6).join('\n     ')}`);
    }
  }
  await browser.close();
  servers.forEach((s) => { s.closeAllConnections?.(); s.close(); });
  fs.rmSync(scratch, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
}

module.exports = {
  assert, fs, os, path, execFileSync, puppeteer, serve, webDir, headless, sleep, scratch, decodePcx, gameDir,
  palette, rgbOf, gridPoints, launch, last, open, state, frames, idle, press, sample, assertPicture, background,
  paddleX, variant, headlessScores, assertLikeShot, typeChar, runCases, phone, centre, tapButton,
};
