#!/usr/bin/env node
// Every game in the page is recorded; one whose score enters the table is
// kept beside the stored table, and the line's button plays it again:
//   node watch.test.js WEB_DIR HEADLESS_PROGRAM
'use strict';
const {
  assert, fs, path, open, state, frames, idle, press, sample, variant, runCases, sleep,
} = require('./support.js');

// The replay's line at the top left of the picture: its ink and its box.
const overlayPoints = [];
for (let y = 2; y < 14; y++) for (let x = 2; x < 200; x++) overlayPoints.push([x, y]);
async function overlay(page) {
  const got = await sample(page, overlayPoints);
  const near = (c, w) => c.every((v, k) => Math.abs(v - w[k]) <= 2);
  return {
    ink: got.filter((c) => near(c, [0xF0, 0xF0, 0x60])).length,
    box: got.filter((c) => near(c, [0x10, 0x10, 0x30])).length,
    key: got.map((c) => c.join(',')).join(' '),
  };
}

// The frames the program shows, by run, from its log (the page is opened
// with ?log): [run, frame, hash].
async function logFrames(page) {
  await page.evaluateOnNewDocument(() => {
    window.shown = [];
    const log = console.log;
    console.log = function (t) {
      const m = typeof t === 'string' && /^vomba: frame (\d+) hash=(\w+)/.exec(t);
      if (m) { shown.push([window.vomba ? vomba.runs : 0, +m[1], m[2]]); return; }
      log.apply(console, arguments);
    };
  });
}

const framesOf = (page, run) => page.evaluate((r) => shown.filter((s) => s[0] === r).map((s) => [s[1], s[2]]), run);
const lastFrame = async (page, run) => {
  const f = await framesOf(page, run);
  return f.length ? f[f.length - 1][0] : 0;
};
const watchButtons = (page) => page.$$eval('#watch button', (bs) => bs.map((b) => +b.dataset.line));

// A game from the menu: some play with the paddle moving, Esc, a name and
// Enter; back when the table is stored. The frame the table was stored at.
async function playIntoTable(page, name, playFrames = 40) {
  await idle(page);
  await press(page, 'Enter', 20);
  for (let i = 0; i < playFrames; i++) {
    await page.keyboard.down(i % 20 < 10 ? 'ArrowRight' : 'ArrowLeft');
    await frames(page, 1);
  }
  await page.keyboard.up('ArrowRight');
  await page.keyboard.up('ArrowLeft');
  await press(page, 'Escape');
  for (const c of name) await press(page, c);
  const saves = (await state(page)).saves;
  await press(page, 'Enter');
  await page.waitForFunction((n) => vomba.saves > n, { timeout: 5000 }, saves);
  await page.waitForFunction(() => vomba.watchable.length > 0, { timeout: 5000 });
  return lastFrame(page, await page.evaluate(() => vomba.runs));
}

// Starts the kept game of line `line`; back once it shows frames.
async function watch(page, line) {
  const run = await page.evaluate(() => vomba.runs) + 1;
  await page.click(`#watch button[data-line="${line}"]`);
  await page.waitForFunction((r) => vomba.runs === r && shown.some((s) => s[0] === r), { timeout: 10000 }, run);
  return run;
}

// Frames shown by run `run` over `ms` milliseconds.
async function rate(page, run, ms) {
  const a = (await framesOf(page, run)).length;
  await sleep(ms);
  return (await framesOf(page, run)).length - a;
}

const cases = {
  async 'a game played into the table is kept, and its button shows the same frames again'(browser, url) {
    const context = await browser.createBrowserContext();
    const p = await open(context, url + '?log', undefined, logFrames);
    assert.deepStrictEqual(await watchButtons(p), [], 'the delivered table has no games');
    const kept = await playIntoTable(p, 'wa');
    // The game entered line 5 alone: only it has a game to watch.
    assert.deepStrictEqual(await watchButtons(p), [5]);
    const played = new Map(await framesOf(p, 1));
    assert.ok(kept > 60, `the game showed ${kept} frames`);

    const run = await watch(p, 5);
    await p.waitForFunction((k, r) => shown.filter((s) => s[0] === r).some((s) => s[1] >= k) || vomba.status !== null,
      { timeout: 60000, polling: 50 }, kept, run);
    const seen = await framesOf(p, run);
    const differ = seen.filter(([n, h]) => n <= kept && played.get(n) !== h).map(([n]) => n);
    assert.deepStrictEqual(differ.slice(0, 5), [], `${differ.length} watched frames differ from the game's`);
    const numbers = new Set(seen.map((s) => s[0]));
    const missing = [...played.keys()].filter((n) => n <= kept && !numbers.has(n));
    assert.deepStrictEqual(missing.slice(0, 5), [], `${missing.length} of the game's frames were not shown`);
    // Watching writes nothing: the stored table and its buttons stay.
    await p.waitForFunction(() => vomba.status !== null, { timeout: 60000 });
    assert.strictEqual((await state(p)).saves, 1);
    assert.deepStrictEqual(await watchButtons(p), [5]);
    assert.deepStrictEqual(p.errors, []);
    await context.close();
  },

  async 'Space holds, Right steps one frame, - and + the speed, Home, 5 and End seek, another key ends'(browser, url) {
    const context = await browser.createBrowserContext();
    const p = await open(context, url + '?log', undefined, logFrames);
    await playIntoTable(p, 'ww', 500);
    const played = new Map(await framesOf(p, 1));
    // The line it made depends on what it scored.
    let run = await watch(p, (await watchButtons(p))[0]);
    // Into the play, where every frame moves.
    await p.waitForFunction((r) => shown.filter((s) => s[0] === r).length > 150, { timeout: 30000, polling: 20 }, run);
    const normal = await rate(p, run, 1000);

    await p.keyboard.press('Space');
    await sleep(200);
    const held = await lastFrame(p, run);
    assert.strictEqual(await rate(p, run, 600), 0, 'no frame while held');
    const before = await overlay(p);
    assert.ok(before.ink > 50 && before.box > 200, `the replay's line over the picture: ${before.ink} ink, ${before.box} box`);
    for (let i = 1; i <= 3; i++) {
      await p.keyboard.press('ArrowRight');
      await sleep(300);
      assert.strictEqual(await lastFrame(p, run), held + i, `Right number ${i} showed one frame`);
    }
    // The line counts the frames it shows.
    assert.notStrictEqual((await overlay(p)).key, before.key, 'the line changed with the frames stepped');
    await p.keyboard.press('Space');
    await p.keyboard.press('Minus');
    await p.keyboard.press('Minus');
    await sleep(300);
    const quarter = await rate(p, run, 1000);
    assert.ok(quarter * 2.5 < normal && quarter > 0, `1/4: ${quarter} frames a second, at 1: ${normal}`);
    for (let i = 0; i < 3; i++) await p.keyboard.press('Equal');
    await sleep(300);
    const double = await rate(p, run, 1000);
    assert.ok(double > normal * 1.5, `2x: ${double} frames a second, at 1: ${normal}`);

    // Home: from the first frame again, the same frames.
    await p.keyboard.press('Home');
    run++;
    await p.waitForFunction((r) => vomba.runs === r && shown.filter((s) => s[0] === r).length > 20,
      { timeout: 10000 }, run);
    const again = await framesOf(p, run);
    assert.strictEqual(again[0][0], 1);
    assert.deepStrictEqual(again.filter(([n, h]) => played.get(n) !== h).slice(0, 3), []);
    // 5: from half way, the frames before it neither shown nor logged;
    // End: the last frame, held there.
    const kept = Math.max(...played.keys());
    for (const [key, share] of [['Digit5', 0.5], ['End', 1]]) {
      await p.keyboard.press(key);
      run++;
      await p.waitForFunction((r) => vomba.runs === r && shown.some((s) => s[0] === r), { timeout: 20000 }, run);
      const from = (await framesOf(p, run))[0][0];
      assert.ok(Math.abs(from - kept * share) < kept * 0.05, `${key}: the first frame shown ${from} of ${kept}`);
      if (key === 'End') {
        await sleep(300);
        assert.strictEqual(await rate(p, run, 600), 0, 'held at the last frame');
      } else {
        await sleep(500);
      }
      const seen = await framesOf(p, run);
      assert.deepStrictEqual(seen.filter(([n, h]) => played.get(n) !== h).slice(0, 3), [], `${key}: the game's frames`);
    }
    // Any other key ends it.
    await p.keyboard.press('KeyQ');
    await p.waitForFunction(() => vomba.status !== null, { timeout: 10000 });
    assert.ok((await state(p)).again);
    await sleep(200);
    assert.strictEqual((await overlay(p)).ink, 0, 'no replay line once it has ended');
    assert.deepStrictEqual(p.errors, []);
    await context.close();
  },

  async 'a line pushed off the table loses its game; a table edited elsewhere keeps none'(browser, url) {
    const context = await browser.createBrowserContext();
    const p = await open(context, url + '?log', undefined, logFrames);
    await playIntoTable(p, 'lo');
    assert.deepStrictEqual(await watchButtons(p), [5]);
    // A long game scores: its line comes above, and pushes the short one's off.
    await p.click('#watch'); // nothing there is a button for a run
    await p.keyboard.press('Escape');
    await p.waitForFunction(() => vomba.keyWait, { timeout: 10000 });
    await idle(p);
    await playIntoTable(p, 'hi', 500);
    const lines = await p.evaluate(() => vomba.watchable);
    const table = await p.evaluate(() => new Promise((resolve) => {
      const r = indexedDB.open('/save');
      r.onsuccess = () => {
        const g = r.result.transaction('FILE_DATA').objectStore('FILE_DATA').get('/save/VMB.DAT');
        g.onsuccess = () => resolve(new TextDecoder('latin1').decode(g.result.contents));
      };
    }));
    const rows = table.split('\r\n');
    assert.ok(!rows.includes('0   lo'), `the short game's line fell off: ${JSON.stringify(rows)}`);
    const hi = rows.findIndex((r) => r.endsWith('hi')) + 1;
    assert.ok(hi >= 1, 'the long game entered the table');
    assert.deepStrictEqual(lines, [hi], 'only the line of the game played here has a button');
    // Its game is the long one: watched, the frames are that run's.
    const played = new Map(await framesOf(p, 1));
    const run = await watch(p, hi);
    await p.waitForFunction((r) => shown.filter((s) => s[0] === r).length > 100, { timeout: 30000 }, run);
    const seen = await framesOf(p, run);
    assert.deepStrictEqual(seen.filter(([n, h]) => played.get(n) !== h).slice(0, 3), []);
    await p.keyboard.press('KeyQ');
    await p.waitForFunction(() => vomba.status !== null, { timeout: 10000 });

    // Another program's table (the same bytes but for one line): no line
    // of it was made here, and no button is offered.
    await p.evaluate(() => new Promise((resolve) => {
      const r = indexedDB.open('/save');
      r.onsuccess = () => {
        const s = r.result.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
        s.put({ timestamp: new Date(), mode: 0o100666,
          contents: new TextEncoder().encode('90   X\r\n80   Y\r\n70   Z\r\n60   V\r\n50   W\r\n') }, '/save/VMB.DAT')
          .onsuccess = () => resolve();
      };
    }));
    await p.evaluate(() => vomba.showWatch());
    assert.deepStrictEqual(await watchButtons(p), []);
    assert.deepStrictEqual(p.errors, []);
    await context.close();
  },
};

runCases(cases, async (at) => {
  // A table that a score of 0 enters as its last line.
  const table = '50   A\r\n40   B\r\n30   C\r\n20   D\r\n-10   E\r\n';
  const url = await at(variant('watch-table', (d) => fs.writeFileSync(path.join(d, 'game', 'VMB.DAT'), table)));
  return [url];
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
