#!/usr/bin/env node
// The web build in Debian's chromium, headless, served on 127.0.0.1:
//   node browser.test.js WEB_DIR HEADLESS_PROGRAM
// Each case runs in a browser context of its own (its own database).
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('../../tools/web-serve.js');

const [webDir, headless] = process.argv.slice(2).map((a) => path.resolve(a));
if (!webDir || !headless || !fs.existsSync(path.join(webDir, 'index.html'))) {
  console.error('usage: browser.test.js WEB_DIR HEADLESS_PROGRAM (WEB_DIR from make web)');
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

let lastPage = null;
async function open(context, url, viewport = { width: 1280, height: 900 }) {
  const page = await context.newPage();
  lastPage = page;
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport(viewport);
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
  await page.waitForFunction((f) => vomba.frames >= f, { timeout: 10000 }, start + n);
}

// Lets the game run until it waits for a key with none to come.
async function idle(page) {
  await page.waitForFunction(() => vomba.keyWait && !vomba.queue.length && !vomba.stopped, { timeout: 10000 });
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
async function assertLikeShot(page, png, what, sw = 320, sh = 200, step = 5) {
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
  const points = gridPoints(pic, () => true, step, sw, sh);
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

// --- The cases -------------------------------------------------------------------

const cases = {
  async 'the main menu is the picture, at 4:3 between black bars'(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url);
    await idle(page);
    const menu = decodePcx(path.join(gameDir, 'VVALIKKO.PCX'));
    // Left of the labels the cursor moves: not the picture's own pixels.
    const points = gridPoints(menu, (x) => x > 75 || x < 40);
    assertPicture(await sample(page, points), points, (p) => rgbOf(p[2]), 'main menu');
    const bars = await page.evaluate(() => {
      const d = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 30, 900).data;
      return Math.max(...d.filter((v, i) => i % 4 !== 3));
    });
    assert.strictEqual(bars, 0, 'the bars beside a 4:3 picture in 1280 x 900 are black');
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'a game by keyboard: Right moves the paddle, Esc, a name with ä, the table, a reload'(browser, url, table) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url);
    await idle(page);
    await press(page, 'Enter', 30);
    const before = await paddleX(page);
    // Held, with the repeats the keyboard sends.
    for (let i = 0; i < 15; i++) {
      await page.keyboard.down('ArrowRight');
      await frames(page, 1);
    }
    await page.keyboard.up('ArrowRight');
    const after = await paddleX(page);
    assert.ok(after > before + 10, `Right moved the paddle from ${before} to ${after}`);

    // Every key the page turns into a BIOS character, as the machine gets it.
    await page.evaluate(() => {
      window.typed = [];
      const push = vomba.push.bind(vomba);
      // Keys go to the program as whole keys (kind 6), which the settings may map.
      vomba.push = (e) => { if ((e[0] === 1 || e[0] === 6) && e[2] >= 0) typed.push(e[2]); push(e); };
    });
    await press(page, 'Escape');
    for (const k of ['KeyM', 'ä', 'KeyK', 'KeyI']) {
      if (k === 'ä') await typeChar(page, 'ä', 'Quote', 222);
      else await page.keyboard.press(k === 'KeyM' ? 'M' : k.slice(3).toLowerCase());
      await idle(page);
    }
    const saves = (await state(page)).saves;
    await press(page, 'Enter');
    assert.deepStrictEqual(await page.evaluate(() => typed), [27, 77, 0xE4, 107, 105, 13]);
    await page.waitForFunction((n) => vomba.saves > n, { timeout: 5000 }, saves);
    // The game keeps letters and digits only: ä does not enter the name.
    const expected = table.replace('-10   E\r\n', '').replace('20   D\r\n', '20   D\r\n0   Mki\r\n');
    const shot = headlessScores(expected);
    await assertLikeShot(page, shot, 'the table after the game');

    await page.reload();
    await page.waitForFunction('window.vomba && vomba.frames > 0', { timeout: 10000 });
    await idle(page);
    await press(page, 'ArrowDown');
    await press(page, 'ArrowDown');
    await press(page, 'Enter');
    await assertLikeShot(page, shot, 'the table after a reload');
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'a database that fails is said on the page, and the game plays on'(browser, url, table) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = function () { throw new DOMException('no room', 'QuotaExceededError'); };
    });
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(e.message));
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(url);
    await page.waitForFunction('window.vomba && vomba.frames > 0 && vomba.mode === 0x13', { timeout: 10000 });
    await idle(page);
    const said = await page.$eval('#status', (e) => (e.hidden ? '' : e.textContent));
    assert.match(said, /^Tuloksia ei voitu lukea selaimesta: /);
    await press(page, 'ArrowDown');
    await press(page, 'ArrowDown');
    await press(page, 'Enter');
    // The delivered table, shown as ever.
    await assertLikeShot(page, headlessScores(table), 'the table without a database');
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'the mouse chosen: the paddle follows the pointer'(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url);
    await idle(page);
    await press(page, 'ArrowDown');
    await press(page, 'Enter');
    await press(page, 'ArrowDown');   // from the keyboard to the mouse
    await press(page, 'Enter');
    await press(page, 'Enter', 30);   // a new game
    await page.mouse.click(500, 350);
    await frames(page, 4);
    assert.ok(await page.evaluate(() => document.pointerLockElement === document.getElementById('canvas')),
      'the pointer is locked to the canvas');
    const start = await paddleX(page);
    for (let i = 0; i < 10; i++) { await page.mouse.move(500 + 6 * (i + 1), 350); await frames(page, 1); }
    await frames(page, 4);
    const right = await paddleX(page);
    // As far on the screen as the pointer went: 60 CSS pixels, at 1200
    // of them across the 320 of the picture.
    const want = Math.round(60 * 320 / 1200);
    assert.ok(Math.abs(right - start - want) <= 2, `a move right took the paddle from ${start} to ${right}, not ${want} on`);
    for (let i = 0; i < 10; i++) { await page.mouse.move(560 - 6 * (i + 1), 350); await frames(page, 1); }
    await frames(page, 4);
    const left = await paddleX(page);
    assert.ok(Math.abs(left - start) <= 2, `a move back left took the paddle from ${right} to ${left}, not ${start}`);
    await context.close();
  },

  async 'losing the focus or Pause stops the clock under the sign; coming back or a click goes on'(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url);
    await press(page, 'Enter', 20);
    const grid = gridPoints(background, () => true, 17);
    const playing = await sample(page, grid);
    // The sign dims the picture: most points darker than in play.
    const dimmed = async () => {
      const got = await sample(page, grid);
      return got.filter((c, i) => c[0] + c[1] + c[2] < playing[i][0] + playing[i][1] + playing[i][2] - 30).length /
        grid.length;
    };
    const stoppedFor = async (what) => {
      await page.waitForFunction('vomba.stopped', { timeout: 5000 });
      const held = (await state(page)).frames;
      await sleep(500);
      assert.strictEqual((await state(page)).frames, held, `no frame of play ${what}`);
      assert.ok(await dimmed() > 0.6, `the sign ${what}`);
    };
    const goesOn = async (what) => {
      await page.waitForFunction('!vomba.stopped', { timeout: 5000 });
      await frames(page, 5);
      assert.ok(await dimmed() < 0.2, `no sign once going on ${what}`);
    };

    const other = await context.newPage();
    await other.bringToFront();
    await stoppedFor('while the page is in the background');
    await page.bringToFront();
    await goesOn('after the page came back');

    await page.keyboard.press('Pause');
    await stoppedFor('after Pause');
    await page.keyboard.press('ArrowRight', { delay: 60 });
    assert.ok((await state(page)).stopped, 'other keys leave the pause on');
    await page.mouse.click(640, 450);
    await goesOn('after a click');
    await context.close();
  },

  async 'a page that did not run for a while goes on at its pace, without the missed frames at once'(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url);
    await press(page, 'Enter', 20);
    // The page's thread held for 1.5 s, as a tab the browser froze or a
    // machine asleep leave it.
    const before = await page.evaluate(() => {
      const f = vomba.frames, end = performance.now() + 1500;
      while (performance.now() < end) { /* held */ }
      return f;
    });
    await sleep(500);
    const s = await state(page);
    // 35 frames a second: some 17 in the half second, not the 52 missed on top.
    const shown = s.frames - before;
    assert.ok(shown >= 6 && shown <= 24, `${shown} frames in the half second after the page ran again`);
    assert.ok(!s.stopped && s.status === null, 'still in play');
    await context.close();
  },

  async 'a missing picture: its message on the text screen, a key, and Pelaa uudelleen'(browser, url, table, urls) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    // At 1920 x 1440 each of the text screen's 720 x 400 pixels is two
    // canvas pixels or more, so their centres are never blended.
    await page.setViewport({ width: 1920, height: 1440 });
    await page.goto(urls.missing);
    await page.waitForFunction('window.vomba && vomba.mode === 3 && vomba.keyWait && vomba.lines.length', { timeout: 10000 });
    // The same screen as the headless program shows for the same folder.
    const dir = fs.mkdtempSync(path.join(scratch, 'headless-'));
    for (const f of fs.readdirSync(gameDir)) if (f !== 'VVALIKKO.PCX') fs.copyFileSync(path.join(gameDir, f), path.join(dir, f));
    fs.writeFileSync(path.join(dir, 'script'), 'wait 10\nshot t.png\n');
    try { execFileSync(headless, ['--script', 'script', '--shots', '.'], { cwd: dir, stdio: 'ignore' }); } catch (_) { /* status 1 */ }
    const lit = await assertLikeShot(page, fs.readFileSync(path.join(dir, 't.png')).toString('base64'),
      'the text screen', 720, 400, 2);
    assert.ok(lit > 100, 'the message stands on the text screen');
    assert.match((await state(page)).text, /Virhe PCX-tiedoston avauksessa: Tiedostoa VVALIKKO.PCX ei löydy!/);
    assert.strictEqual((await state(page)).status, null, 'the message waits for its key');
    await page.keyboard.press('Enter');
    await page.waitForFunction('vomba.status !== null', { timeout: 10000 });
    const s = await state(page);
    assert.strictEqual(s.status, 1);
    assert.ok(s.again);
    await context.close();
  },

  async 'quitting shows the banner; Pelaa uudelleen starts the machine afresh'(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url);
    await idle(page);
    await page.keyboard.press('Escape');
    await page.waitForFunction('vomba.status !== null', { timeout: 5000 });
    const s = await state(page);
    assert.strictEqual(s.status, 0);
    assert.match(s.text, /Kiitos pelaamisesta!/);
    assert.strictEqual(await page.$eval('#again', (b) => b.textContent), 'Pelaa uudelleen');
    await page.click('#again');
    await page.waitForFunction('vomba.status === null && vomba.mode === 0x13 && vomba.frames > 0', { timeout: 10000 });
    await idle(page);
    const menu = decodePcx(path.join(gameDir, 'VVALIKKO.PCX'));
    const points = gridPoints(menu, (x) => x > 75 || x < 40, 11);
    assertPicture(await sample(page, points), points, (p) => rgbOf(p[2]), 'the menu of the second run');
    assert.ok(!(await state(page)).again);
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },
};

(async () => {
  // A table that a score of 0 enters, so that Esc at once reaches the name.
  const table = '50   A\r\n40   B\r\n30   C\r\n20   D\r\n-10   E\r\n';
  const servers = [];
  const at = async (dir) => {
    const s = await serve(dir, 0);
    servers.push(s);
    return `http://127.0.0.1:${s.address().port}/`;
  };
  const url = await at(variant('low-table', (d) => fs.writeFileSync(path.join(d, 'game', 'VMB.DAT'), table)));
  const urls = {
    missing: await at(variant('missing', (d) => {
      fs.rmSync(path.join(d, 'game', 'VVALIKKO.PCX'));
      const list = fs.readFileSync(path.join(d, 'files.txt'), 'utf8');
      fs.writeFileSync(path.join(d, 'files.txt'), list.replace('game/VVALIKKO.PCX\n', ''));
    })),
  };
  const only = process.env.VOMBA_WEB_CASE;
  const browser = await launch();
  let failed = 0;
  for (const [name, run] of Object.entries(cases)) {
    if (only && !name.includes(only)) continue;
    const t0 = Date.now();
    try {
      await run(browser, url, table, urls);
      console.log(`ok   ${name} (${Date.now() - t0} ms)`);
    } catch (e) {
      failed++;
      if (lastPage && !lastPage.isClosed()) {
        const where = path.join(os.tmpdir(), `vomba-web-failure-${failed}.png`);
        try {
          console.log(`     state ${JSON.stringify(await state(lastPage))}`);
          await lastPage.screenshot({ path: where });
          console.log(`     the page as it was: ${where}`);
        } catch (_) { /* the page is gone */ }
      }
      console.log(`FAIL ${name}\n     ${String(e.stack || e).split('\n').slice(0, 6).join('\n     ')}`);
    }
  }
  await browser.close();
  servers.forEach((s) => s.close());
  fs.rmSync(scratch, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
