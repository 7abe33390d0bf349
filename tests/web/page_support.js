// What the browser tests share: the game's pictures as it decodes them,
// Debian's chromium, a page of the game, and reading its canvas.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

async function launch(scratch) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, args,
    userDataDir: fs.mkdtempSync(path.join(scratch, 'profile-')),
  });
}

// A page of the game at `url`, once its first graphics frame is shown;
// `before` runs in the page before its own scripts.
async function open(context, url, before = null, arg = null, viewport = { width: 1280, height: 900 }) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (before) await page.evaluateOnNewDocument(before, arg);
  await page.setViewport(viewport);
  await page.goto(url);
  await page.waitForFunction('window.vomba && vomba.frames > 0 && vomba.mode === 0x13', { timeout: 10000 });
  return page;
}

// Until the game waits for a key with none to come.
async function idle(page) {
  await page.waitForFunction(() => vomba.keyWait && !vomba.queue.length && !vomba.stopped, { timeout: 10000 });
}

// The canvas colour at the centre of each picture point [x, y], placed as
// the program places the picture: the largest 4:3 rectangle, centred.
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
  }, points, sw, sh);
}

// Where the paddle stands: the longest run of play-row pixels that differ
// from the play background.
async function paddleX(page, gameDir) {
  const background = decodePcx(path.join(gameDir, 'VTAUSTA.PCX'));
  const pal = decodePcx(path.join(gameDir, 'VOMBAKIRJA.PCX')).pal;
  const row = [];
  for (let x = 7; x < 168; x++) row.push([x, 185]);
  const got = await sample(page, row);
  let best = -1, bestLen = 0, runStart = -1;
  got.forEach((c, i) => {
    const index = background.pix[185 * 320 + row[i][0]];
    const want = pal.slice(3 * index, 3 * index + 3);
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

module.exports = { sleep, decodePcx, launch, open, idle, sample, paddleX };
