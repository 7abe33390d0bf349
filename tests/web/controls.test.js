#!/usr/bin/env node
// The player's controls in the page, in Debian's chromium, headless:
//   node controls.test.js WEB_DIR
// the settings kept in the page's storage (keys of the player's choice, a
// pause key, the machine's own key repeat), and a game controller through
// the Gamepad API with the letter picker for the name. The machine has no
// controller: the page's own navigator.getGamepads is answered by the test.
'use strict';
const {
  assert, fs, path, sleep, open: openPage, idle, sample, paddleX, variant, runCases,
} = require('./support.js');

// A page of the game at `url`; `before(arg)` runs in the page before its own scripts.
const open = (context, url, before = null, arg = null) =>
  openPage(context, url, undefined, before && ((page) => page.evaluateOnNewDocument(before, arg)));

const shots = process.env.VOMBA_WEB_SHOTS;  // a folder for pictures to look at, if given

// A table that a score of 0 enters, so that giving up at once reaches the name.
const table = '50   A\r\n40   B\r\n30   C\r\n20   D\r\n-10   E\r\n';

// The tables the page stores, as the program wrote them.
async function watchSaves(page) {
  await page.evaluate(() => {
    window.stored = [];
    const saved = vomba.saved.bind(vomba);
    vomba.saved = (data) => { stored.push(new TextDecoder('latin1').decode(data)); saved(data); };
  });
}
async function lastStored(page, what) {
  await page.waitForFunction(() => stored.length > 0, { timeout: 5000 });
  const t = await page.evaluate(() => stored[stored.length - 1]);
  assert.ok(t.includes(what), `the table holds ${JSON.stringify(what)}: ${JSON.stringify(t)}`);
}

// Held for two frames, as a finger does.
async function press(page, key) {
  await page.keyboard.press(key, { delay: 60 });
  await sleep(60);
}

const kRim = [0xF0, 0xC8, 0x50];
const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2);
async function pickerShown(page) { return same((await sample(page, [[160, 184]]))[0], kRim); }
async function lit(page, cell) { return same((await sample(page, [[4 + 8 * cell + 4, 187]]))[0], kRim); }

const cases = {
  async 'the page\'s settings: keys of the player\'s choice, a pause key, a bad line named'(browser, url) {
    const context = await browser.createBrowserContext();
    const settings = 'left = a\nright = d\nenter = space\nbogus\npause = f1\n';
    const page = await open(context, url, (text) => localStorage.setItem('vomba.conf', text), settings);
    await watchSaves(page);
    await idle(page);
    assert.deepStrictEqual(await page.evaluate(() => vomba.settingsProblems),
      ['settings:4: "bogus" is not "key = value"; the line is ignored']);
    await press(page, 'Space');  // Enter: a game
    await sleep(500);
    const x0 = await paddleX(page);
    for (let i = 0; i < 3; i++) await press(page, 'd');
    const x1 = await paddleX(page);
    assert.strictEqual(x1, x0 + 12, `d is Right: from ${x0} to ${x1}`);
    await press(page, 'a');
    assert.strictEqual(await paddleX(page), x1 - 4, 'a is Left');
    await press(page, 'F1');
    await page.waitForFunction(() => vomba.stopped && vomba.held, { timeout: 3000 });
    await press(page, 'F1');
    await page.waitForFunction(() => !vomba.stopped, { timeout: 3000 });
    await press(page, 'Escape');
    await idle(page);
    for (const k of ['q', 'z']) { await press(page, k); await idle(page); }
    await press(page, 'Space');  // Enter ends the name
    await lastStored(page, '0   qz\r\n');
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'the page\'s settings form writes the settings file\'s text'(browser, url) {
    const context = await browser.createBrowserContext();
    // A line the form does not show, there before (and only before) the form is used.
    const page = await open(context, url, () => {
      if (localStorage.getItem('vomba.conf') === null) localStorage.setItem('vomba.conf', 'pad_x = enter\n');
    });
    await page.click('#settings-open');
    await page.click('#settings input[name=left]');
    await page.keyboard.press('j');
    await page.click('#settings input[name=pause]');
    await page.keyboard.press('Tab');  // Tab moves on, it is not taken
    await page.keyboard.press('F2');
    await page.click('#settings input[name=own_repeat]');
    await page.select('#settings select[name=scale]', '2');
    if (shots) await page.screenshot({ path: path.join(shots, 'settings-browser.png') });
    await page.click('#settings button[type=submit]');
    const text = await page.evaluate(() => localStorage.getItem('vomba.conf'));
    assert.strictEqual(text, 'pad_x = enter\nleft = j\npause = f2\nrepeat = 250,30\nscale = 2\n');
    // Taken at the next start: the picture at most twice 320 x 240.
    await page.reload();
    await page.waitForFunction('window.vomba && vomba.frames > 0 && vomba.scaleKind === 1', { timeout: 10000 });
    const size = await page.evaluate(() => [canvas.width / devicePixelRatio, canvas.height / devicePixelRatio]);
    assert.deepStrictEqual(size, [640, 480]);
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  // Puppeteer's key held sends one keydown: only the machine's own repeat
  // moves the paddle on.
  async 'repeat = 250,30: the machine repeats a held key itself'(browser, url) {
    const moved = {};
    for (const settings of ['', 'repeat = 250,30\n']) {
      const context = await browser.createBrowserContext();
      const page = await open(context, url, (text) => localStorage.setItem('vomba.conf', text), settings);
      await idle(page);
      await press(page, 'Enter');
      await sleep(500);
      const x0 = await paddleX(page);
      await page.keyboard.down('ArrowRight');
      await sleep(600);
      await page.keyboard.up('ArrowRight');
      await sleep(100);
      moved[settings] = ((await paddleX(page)) - x0) / 4;
      await context.close();
    }
    assert.strictEqual(moved[''], 1, 'no repeat of its own by default');
    // 600 ms: the press, one at 250 ms, then 30 a second: about 12.
    assert.ok(moved['repeat = 250,30\n'] >= 9 && moved['repeat = 250,30\n'] <= 14, JSON.stringify(moved));
  },

  async 'a game with a pad alone through the Gamepad API, the name typed on the picker'(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url, () => {
      window.testPad = {
        index: 0, id: 'Test pad (standard)', mapping: 'standard', connected: true, timestamp: 0,
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })), axes: [0, 0, 0, 0],
      };
      navigator.getGamepads = () => [window.testPad];
    });
    await watchSaves(page);
    await idle(page);
    await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
    // The page looks at its pads 60 times a second: each press held a while.
    const push = async (button) => {
      await page.evaluate((b) => { testPad.buttons[b].pressed = true; }, button);
      await sleep(90);
      await page.evaluate((b) => { testPad.buttons[b].pressed = false; }, button);
      await sleep(90);
    };
    const A = 0, B = 1, LEFT = 14, RIGHT = 15;
    assert.ok(!(await pickerShown(page)), 'no picker before the pad is used');
    await push(A);  // a game
    await sleep(400);
    assert.ok(!(await pickerShown(page)), 'no picker in play');
    await push(B);  // given up
    await idle(page);
    assert.ok(await pickerShown(page), 'the picker over the name entry');
    assert.ok(await lit(page, 38), 'Enter chosen first');
    // P, A, D: round from Enter to A, then on; the stick moves it too.
    await push(RIGHT);
    for (let i = 0; i < 15; i++) await push(RIGHT);
    assert.ok(await lit(page, 15), 'P chosen');
    if (shots) await page.screenshot({ path: path.join(shots, 'picker-browser.png') });
    await push(A);
    await page.evaluate(() => { testPad.axes[0] = -1; });
    await sleep(700);  // held: the first move, then the repeats from 500 ms
    await page.evaluate(() => { testPad.axes[0] = 0; });
    await sleep(60);
    for (let cell = 0; cell < 39 && !(await lit(page, 0)); cell++) await push(LEFT);
    await push(A);
    for (let i = 0; i < 3; i++) await push(RIGHT);
    await push(A);
    for (let i = 0; i < 4; i++) await push(LEFT);
    assert.ok(await lit(page, 38), 'back to Enter');
    // A key of the keyboard takes it away; the pad brings it back.
    await press(page, 'ShiftLeft');
    assert.ok(!(await pickerShown(page)), 'gone at a key of the keyboard');
    await push(13);  // down: the name entry drops it, and waits again
    await idle(page);
    assert.ok(await pickerShown(page), 'back with the pad');
    await push(A);  // Enter
    await lastStored(page, '0   PAD\r\n');
    await push(B);  // the table, to the menu
    await idle(page);
    await push(B);  // quits
    await page.waitForFunction('vomba.status !== null', { timeout: 5000 });
    assert.strictEqual(await page.evaluate(() => vomba.status), 0);
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },
};

runCases(cases, async (at) => {
  const url = await at(variant('site', (d) => fs.writeFileSync(path.join(d, 'game', 'VMB.DAT'), table)));
  return [url];
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
