#!/usr/bin/env node
// The web build on an emulated phone by touch alone, and with a game
// controller through the Gamepad API:
//   node touch.test.js WEB_DIR HEADLESS_PROGRAM
'use strict';
const {
  assert, fs, path, sleep, open, state, frames, idle, paddleX, variant, headlessScores, assertLikeShot, runCases,
  phone, centre, tapButton,
} = require('./support.js');

const button = (n) => `#touch button[data-key="${n}"]`;
const UP = button(0), DOWN = button(1), LEFT = button(2), RIGHT = button(3), ENTER = button(4), ESC = button(5);

// A tap, then the game's next wait for a key.
async function tap(page, sel) {
  await tapButton(page, sel);
  await sleep(50);
  await idle(page);
}

// The controls menu: from the keyboard to the mouse (HIIRI), by touch.
async function chooseMouse(page) {
  await tap(page, DOWN);
  await tap(page, ENTER);
  await tap(page, DOWN);
  await tap(page, ENTER);
}

// A finger drawn across the picture by `dx` CSS pixels in `steps`, a frame each.
async function drag(page, dx, steps = 10) {
  const [x, y] = await centre(page, '#canvas');
  const t = await page.touchscreen.touchStart(x, y);
  for (let i = 1; i <= steps; i++) {
    await t.move(x + dx * i / steps, y + 3 * i);
    await frames(page, 1);
  }
  await t.end();
  await frames(page, 4);
}

// The test answers the page's navigator.getGamepads: this machine has no
// pad, so the test stands in for one in the standard layout.
function fakePad(page) {
  return page.evaluateOnNewDocument(() => {
    const pad = { index: 0, id: 'test pad', connected: false, mapping: 'standard', timestamp: 0,
      axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.testPad = pad;
    navigator.getGamepads = () => [pad.connected ? pad : null, null, null, null];
    window.plugPad = (on) => {
      pad.connected = on;
      const e = new Event(on ? 'gamepadconnected' : 'gamepaddisconnected');
      e.gamepad = pad;
      window.dispatchEvent(e);
    };
  });
}
const setButton = (page, i, on) => page.evaluate((i, on) => {
  testPad.buttons[i] = { pressed: on, value: on ? 1 : 0 };
}, i, on);
const padButton = { a: 0, b: 1, back: 8, start: 9, up: 12, down: 13, left: 14, right: 15 };
async function padPress(page, name, wait = true) {
  await setButton(page, padButton[name], true);
  await sleep(120);
  await setButton(page, padButton[name], false);
  await sleep(120);
  if (wait) await idle(page);
}

const cases = {
  async 'a whole game on a phone by touch: the picture at its largest, the buttons, the name typed, the table'(
    browser, url, table) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url, phone);
    await idle(page);
    // As wide as the phone, at 4:3, the controls below it and not over it.
    const box = await page.evaluate(() => {
      const r = (s) => {
        const b = document.querySelector(s).getBoundingClientRect();
        return { width: b.width, height: b.height, top: b.top, bottom: b.bottom };
      };
      return { canvas: r('#canvas'), pad: r('#touch button[data-key="3"]'), layout: vomba.layout };
    });
    assert.strictEqual(box.layout, 'below');
    assert.strictEqual(box.canvas.width, 390);
    assert.ok(Math.abs(box.canvas.height - 292.5) <= 1, `the picture is ${box.canvas.height} high`);
    assert.ok(box.pad.top >= box.canvas.bottom, 'the buttons stand below the picture');

    await tapButton(page, ENTER);    // UUSI PELI, with the keyboard's controls
    await frames(page, 30);
    const start = await paddleX(page);
    // A held Right repeats as a key held on the keyboard does.
    await tapButton(page, RIGHT, 1200);
    await frames(page, 4);
    const moved = await paddleX(page);
    assert.ok(moved > start + 20, `a held Right took the paddle from ${start} to ${moved}`);
    await tapButton(page, ESC, 80);  // the game ends at once: 0 points make the table
    await idle(page);

    // The phone's keyboard: the name field has the focus at the name entry
    // by itself; its text goes in as keys.
    const typingFocused = () => page.evaluate(() => document.activeElement === document.getElementById('typing'));
    assert.ok(await typingFocused(), 'the name field has the focus at the name entry');
    await page.evaluate(() => document.getElementById('canvas').focus());
    await tapButton(page, '#keyboard');
    assert.ok(await typingFocused(), 'the abc button gives it the focus again');
    const cdp = await page.createCDPSession();
    for (const c of ['T', 'i', 'i', 'x', 'a']) {
      await cdp.send('Input.insertText', { text: c });
      await idle(page);
    }
    await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Backspace', code: 'Backspace',
      windowsVirtualKeyCode: 8 });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Backspace', code: 'Backspace',
      windowsVirtualKeyCode: 8 });
    await idle(page);
    await cdp.detach();
    const saves = (await state(page)).saves;
    await tap(page, ENTER);
    await page.waitForFunction((n) => vomba.saves > n, { timeout: 5000 }, saves);
    assert.ok(await page.evaluate(() => document.activeElement === document.getElementById('typing')),
      'the on-screen Enter leaves the keyboard up');
    const expected = table.replace('-10   E\r\n', '').replace('20   D\r\n', '20   D\r\n0   Tiix\r\n');
    await assertLikeShot(page, headlessScores(expected), 'the table after a game by touch');
    await tap(page, ESC);
    await tap(page, UP);             // the cursor wraps or stays: either way the menu answers
    // Play again: the keyboard goes.
    await tapButton(page, ENTER);
    await frames(page, 40);
    assert.ok(!(await typingFocused()), 'no name field in play');
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'a drag moves the paddle one to one once the mouse is chosen, and not before'(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url, phone);
    await idle(page);
    await tapButton(page, ENTER);
    await frames(page, 30);
    const still = await paddleX(page);
    await drag(page, 80);
    assert.strictEqual(await paddleX(page), still, 'with the keyboard chosen a drag is a mouse the game ignores');
    await tapButton(page, ESC, 80);
    await idle(page);
    await tap(page, ENTER);          // no name
    await tap(page, ESC);            // the table

    await chooseMouse(page);
    await tapButton(page, ENTER);
    await frames(page, 30);
    const start = await paddleX(page);
    // 64 CSS pixels of the finger across a picture 390 of them wide.
    const want = Math.round(64 * 320 / 390);
    await drag(page, 64);
    const right = await paddleX(page);
    assert.ok(Math.abs(right - start - want) <= 2, `a drag right took the paddle from ${start} to ${right}, not ${want} on`);
    await drag(page, -64);
    const back = await paddleX(page);
    assert.ok(Math.abs(back - start) <= 2, `a drag back took it to ${back}, not ${start}`);
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'a swipe or a double tap leaves the page where it is, unzoomed, in the landscape layout too'(browser, url) {
    const context = await browser.createBrowserContext();
    const first = await context.newPage();
    await first.goto(url + 'files.txt');   // a page to go back to
    const page = await context.newPage();
    await first.close();
    await page.setViewport({ ...phone, width: 844, height: 390 });
    await page.goto(url + 'files.txt');
    await page.goto(url);
    await page.waitForFunction('window.vomba && vomba.frames > 0 && vomba.keyWait', { timeout: 10000 });
    assert.strictEqual(await page.evaluate(() => vomba.layout), 'sides');
    // Room on both sides: every button of the page beside the picture, none over it.
    const over = await page.evaluate(() => {
      const c = document.getElementById('canvas').getBoundingClientRect();
      return [...document.querySelectorAll('#touch button, #full, #settings-open')].filter((b) => {
        const r = b.getBoundingClientRect();
        return r.right > c.left && r.left < c.right && r.bottom > c.top && r.top < c.bottom;
      }).map((b) => b.id || b.textContent);
    });
    assert.deepStrictEqual(over, [], 'no button over the picture');
    const styles = await page.evaluate(() => [getComputedStyle(document.body).touchAction,
      getComputedStyle(document.getElementById('canvas')).touchAction,
      getComputedStyle(document.documentElement).overscrollBehaviorX]);
    assert.deepStrictEqual(styles, ['none', 'none', 'none']);
    const at = page.url();
    // From the left edge across the screen, as the back gesture goes.
    for (const [x0, x1] of [[2, 600], [840, 100]]) {
      const t = await page.touchscreen.touchStart(x0, 200);
      for (let i = 1; i <= 12; i++) await t.move(x0 + (x1 - x0) * i / 12, 200 + i);
      await t.end();
    }
    const [x, y] = await centre(page, '#canvas');
    await page.touchscreen.tap(x, y);
    await sleep(60);
    await page.touchscreen.tap(x, y);
    await sleep(600);
    assert.strictEqual(page.url(), at);
    const view = await page.evaluate(() => [scrollX, scrollY, visualViewport.scale, vomba.status]);
    assert.deepStrictEqual(view, [0, 0, 1, null]);
    await context.close();
  },

  async 'the screen kept awake in play and let go when the frames stop'(browser, url) {
    const context = await browser.createBrowserContext();
    // The test stands in for the browser's Screen Wake Lock and notes each
    // lock taken and let go.
    const page = await open(context, url, phone, (p) => p.evaluateOnNewDocument(() => {
      window.locks = [];
      Object.defineProperty(navigator, 'wakeLock', { value: { request: (kind) => {
        const l = new EventTarget();
        l.type = kind;
        l.released = false;
        l.release = () => { l.released = true; l.dispatchEvent(new Event('release')); return Promise.resolve(); };
        locks.push(l);
        return Promise.resolve(l);
      } } });
    }));
    await idle(page);
    await sleep(2500);
    const held = () => page.evaluate(() => locks.filter((l) => !l.released).map((l) => l.type));
    assert.deepStrictEqual(await held(), [], 'none while the menu waits');
    await tapButton(page, ENTER);
    await frames(page, 20);
    assert.deepStrictEqual(await held(), ['screen'], 'the screen kept awake in play');
    await tapButton(page, ESC, 80);
    await idle(page);
    await page.waitForFunction(() => locks.every((l) => l.released), { timeout: 5000, polling: 100 });
    await context.close();
  },

  async 'a game controller: d-pad and A in the menus, a held stick repeating, unplugged and back, B to end'(
    browser, url, table) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url, { width: 960, height: 720 }, fakePad);
    await idle(page);
    await page.evaluate(() => plugPad(true));
    // ENNÄTYKSET by the d-pad and A: the table as the headless game shows it.
    await padPress(page, 'down');
    await padPress(page, 'down');
    await padPress(page, 'a');
    // Above the letter picker, which a pad's player gets at a key wait.
    await assertLikeShot(page, headlessScores(table), 'the table chosen by pad', 320, 200, 5, (x, y) => y < 184);
    assert.ok(await page.evaluate(() => vomba.frames > 0));
    await padPress(page, 'b');       // any key goes on
    await padPress(page, 'up');
    await padPress(page, 'up');
    await padPress(page, 'start', false);   // UUSI PELI
    await frames(page, 30);

    // One step at once, none more for the half second before the repeat,
    // then the repeats.
    const x0 = await paddleX(page);
    await page.evaluate(() => { testPad.axes[0] = 0.9; });
    await sleep(300);
    const x1 = await paddleX(page);
    await sleep(1100);
    const x2 = await paddleX(page);
    await page.evaluate(() => { testPad.axes[0] = 0; });
    await frames(page, 4);
    const step = x1 - x0;
    assert.ok(step > 0, `the stick moved the paddle from ${x0} (to ${x1})`);
    assert.ok(x2 - x1 >= 5 * step, `the held stick repeated: ${x1} to ${x2}, steps of ${step}`);
    const x3 = await paddleX(page);
    await sleep(300);
    assert.strictEqual(await paddleX(page), x3, 'the stick let go stops the paddle');

    // Unplugged while Left is held: the key is let go; plugged in again, it plays.
    await setButton(page, padButton.left, true);
    await sleep(150);
    await page.evaluate(() => plugPad(false));
    await sleep(600);
    const x4 = await paddleX(page);
    await sleep(400);
    assert.strictEqual(await paddleX(page), x4, 'an unplugged pad holds no key');
    await setButton(page, padButton.left, false);
    await page.evaluate(() => plugPad(true));
    await setButton(page, padButton.b, true);
    await sleep(150);
    await setButton(page, padButton.b, false);
    await page.waitForFunction(() => vomba.keyWait, { timeout: 5000 });
    assert.ok((await state(page)).frames > 0);
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },
};

runCases(cases, async (at) => {
  // A table that a score of 0 enters, so that Esc at once reaches the name.
  const table = '50   A\r\n40   B\r\n30   C\r\n20   D\r\n-10   E\r\n';
  const dir = variant('touch-table', (d) => fs.writeFileSync(path.join(d, 'game', 'VMB.DAT'), table));
  const url = await at(dir);
  return [url, table];
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
