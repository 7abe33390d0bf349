#!/usr/bin/env node
// The web build in Debian's chromium, headless, served on 127.0.0.1:
//   node browser.test.js WEB_DIR HEADLESS_PROGRAM
// Each case runs in a browser context of its own (its own database).
'use strict';
const {
  assert, fs, path, execFileSync, scratch, decodePcx, gameDir, rgbOf, gridPoints, open, state, frames, idle,
  press, sample, assertPicture, background, paddleX, variant, headlessScores, assertLikeShot, typeChar, runCases,
  sleep, headless,
} = require('./support.js');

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
    // One sentence of the page's own, never the error's text, and not over
    // the picture: the canvas starts below it.
    const said = await page.$eval('#status', (e) => (e.hidden ? '' : e.textContent));
    assert.strictEqual(said, 'Tämä selain ei anna tallentaa tuloksia: ne säilyvät vain, kunnes sivu suljetaan.');
    const [bar, pic] = await page.evaluate(() => [document.getElementById('status').getBoundingClientRect().bottom,
      document.getElementById('canvas').getBoundingClientRect().top]);
    assert.ok(pic >= bar, `the picture (from ${pic}) starts below the sentence (to ${bar})`);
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

runCases(cases, async (at) => {
  // A table that a score of 0 enters, so that Esc at once reaches the name.
  const table = '50   A\r\n40   B\r\n30   C\r\n20   D\r\n-10   E\r\n';
  const url = await at(variant('low-table', (d) => fs.writeFileSync(path.join(d, 'game', 'VMB.DAT'), table)));
  const urls = {
    missing: await at(variant('missing', (d) => {
      fs.rmSync(path.join(d, 'game', 'VVALIKKO.PCX'));
      const list = fs.readFileSync(path.join(d, 'files.txt'), 'utf8');
      fs.writeFileSync(path.join(d, 'files.txt'), list.replace('game/VVALIKKO.PCX\n', ''));
    })),
  };
  return [url, table, urls];
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
