#!/usr/bin/env node
// The web build as a site: the page's keys, its failures said in words,
// offline play and installing, the folder to deploy, and two tabs sharing
// one table:
//   node site.test.js WEB_DIR HEADLESS_PROGRAM
'use strict';
const {
  assert, fs, path, sleep, webDir, open, state, idle, press, variant, headlessScores, assertLikeShot, runCases,
} = require('./support.js');

// The stored table as the page keeps it, read in the page.
const storedTable = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const r = indexedDB.open('/save', 21);
  r.onsuccess = () => {
    const g = r.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').get('/save/VMB.DAT');
    g.onsuccess = () => resolve(g.result ? new TextDecoder('latin1').decode(g.result.contents) : null);
    g.onerror = () => reject(g.error);
  };
  r.onerror = () => reject(r.error);
}));
const storeTable = (page, text) => page.evaluate((text) => new Promise((resolve, reject) => {
  const r = indexedDB.open('/save', 21);
  r.onsuccess = () => {
    const t = r.result.transaction(['FILE_DATA'], 'readwrite');
    t.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100666,
      contents: Uint8Array.from(text, (c) => c.charCodeAt(0)) }, '/save/VMB.DAT');
    t.oncomplete = () => resolve();
    t.onerror = () => reject(t.error);
  };
}), text);

// From the menu: a game given up at once, to the name entry.
async function toNameEntry(page) {
  await page.keyboard.press('Enter', { delay: 60 });
  await sleep(300);
  await page.keyboard.press('Escape', { delay: 60 });
  await sleep(50);
  await idle(page);
}

const failureText = (page) => page.$eval('#failure', (e) => (e.hidden ? '' : e.textContent));

const cases = {
  async 'the keys: only the game\'s are taken while it runs, none after; Enter and Space press Pelaa uudelleen'(
    browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url);
    await idle(page);
    // Whether the page takes each key from the browser: a key event as the
    // browser sends it, and whether the page cancelled it.
    const taken = (keys) => page.evaluate((keys) => keys.map(([code, key, mods]) => {
      const e = new KeyboardEvent('keydown', { code, key, cancelable: true, bubbles: true, ...mods });
      document.getElementById('canvas').dispatchEvent(e);
      const up = new KeyboardEvent('keyup', { code, key, cancelable: true, bubbles: true, ...mods });
      document.getElementById('canvas').dispatchEvent(up);
      return e.defaultPrevented;
    }), keys);
    const table = [
      ['ArrowDown', 'ArrowDown', {}, true], ['ArrowUp', 'ArrowUp', {}, true], ['KeyA', 'a', {}, true],
      ['Quote', 'ä', {}, true], ['Digit1', '1', {}, true], ['Backspace', 'Backspace', {}, true],
      ['F5', 'F5', {}, false], ['F1', 'F1', {}, false], ['Tab', 'Tab', {}, false],
      ['ArrowLeft', 'ArrowLeft', { altKey: true }, false], ['KeyR', 'r', { ctrlKey: true }, false],
      ['KeyL', 'l', { metaKey: true }, false], ['ControlLeft', 'Control', { ctrlKey: true }, false],
      ['ShiftLeft', 'Shift', { shiftKey: true }, false], ['Home', 'Home', {}, false],
    ];
    assert.deepStrictEqual(await taken(table.map((k) => k.slice(0, 3))), table.map((k) => k[3]),
      table.map((k) => `${k[0]}${JSON.stringify(k[2])}`).join(' '));
    // Tab moves to the page's own control.
    await page.keyboard.press('Tab');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'full');

    await page.focus('#canvas');
    await page.keyboard.press('Escape');   // LOPETA: the run ends
    await page.waitForFunction('vomba.status !== null', { timeout: 5000 });
    assert.deepStrictEqual(await taken(table.map((k) => k.slice(0, 3))), table.map(() => false),
      'after the run no key is the game\'s');
    for (const key of ['Enter', 'Space']) {
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'again');
      await page.keyboard.press(key);
      await page.waitForFunction('vomba.status === null && vomba.frames > 0 && vomba.keyWait', { timeout: 10000 });
      await page.keyboard.press('Escape');
      await page.waitForFunction('vomba.status !== null', { timeout: 5000 });
    }
    assert.strictEqual((await state(page)).status, 0);
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'a store the browser refuses: the sentence, and the score kept while the page stays, over a new run'(
    browser, url, urls) {
    const context = await browser.createBrowserContext();
    const page = await open(context, urls.low, undefined, (p) => p.evaluateOnNewDocument(() => {
      IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
    }));
    await idle(page);
    assert.strictEqual(await page.$eval('#status', (e) => e.textContent), '', 'nothing said before a store');
    await toNameEntry(page);
    await page.keyboard.type('Q');
    await press(page, 'Enter');
    await page.waitForFunction(() => document.getElementById('status').textContent !== '', { timeout: 5000 });
    assert.strictEqual(await page.$eval('#status', (e) => e.textContent),
      'Tämä selain ei anna tallentaa tuloksia: ne säilyvät vain, kunnes sivu suljetaan.');
    const table = '50   A\r\n40   B\r\n30   C\r\n20   D\r\n0   Q\r\n';
    const shot = headlessScores(table);
    await assertLikeShot(page, shot, 'the table with the score');
    await press(page, 'Escape');     // to the menu
    await page.keyboard.press('Escape');
    await page.waitForFunction('vomba.status !== null', { timeout: 5000 });
    await page.click('#again');
    await page.waitForFunction('vomba.status === null && vomba.frames > 0 && vomba.keyWait', { timeout: 10000 });
    await press(page, 'ArrowDown');
    await press(page, 'ArrowDown');
    await press(page, 'Enter');
    await assertLikeShot(page, shot, 'the table in the next run');
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'the basics of access: the canvas labelled and described, a live status, buttons legible, a description'(
    browser, url) {
    const context = await browser.createBrowserContext();
    const page = await open(context, url);
    await idle(page);
    const found = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const s = document.getElementById('status');
      // WCAG's contrast of two opaque colours.
      const lum = (css) => {
        const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map((v) => {
          const c = Number(v) / 255;
          return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const ratio = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
      const buttons = [...document.querySelectorAll('button')].map((b) => {
        const st = getComputedStyle(b);
        return { text: b.textContent.trim() || b.getAttribute('aria-label'), opacity: st.opacity,
          ratio: ratio(st.color, st.backgroundColor), opaque: !/rgba\(.*, 0(\.\d+)?\)$/.test(st.backgroundColor) };
      });
      return { label: c.getAttribute('aria-label'), fallback: c.textContent.trim(),
        described: document.getElementById(c.getAttribute('aria-describedby') || 'none')?.textContent.trim() || '',
        live: s.getAttribute('aria-live'), role: s.getAttribute('role'),
        description: document.querySelector('meta[name=description]')?.content || '', lang: document.documentElement.lang,
        buttons };
    });
    assert.match(found.label, /Vomba/);
    assert.match(found.fallback, /Nuolinäppäimet/);
    assert.match(found.described, /Enter/);
    assert.deepStrictEqual([found.live, found.role, found.lang], ['polite', 'status', 'fi']);
    assert.ok(found.description.length > 40, found.description);
    const poor = found.buttons.filter((b) => b.ratio < 4.5 || b.opacity !== '1' || !b.opaque);
    assert.deepStrictEqual(poor, [], 'every button legible');
    assert.ok(found.buttons.length >= 5);
    await context.close();
  },

  async 'failures said in words in place of the picture: wrong .wasm type, the program gone, file://, no WebAssembly'(
    browser, url, urls) {
    const context = await browser.createBrowserContext();
    const expect = async (where, words, before) => {
      const page = await context.newPage();
      page.errors = [];
      page.on('pageerror', (e) => page.errors.push(e.message));
      if (before) await before(page);
      await page.goto(where);
      await page.waitForFunction(() => !document.getElementById('failure').hidden, { timeout: 10000 });
      const text = await failureText(page);
      for (const w of words) assert.ok(text.includes(w), `"${w}" in: ${text}`);
      assert.ok(await page.$eval('#canvas', (c) => c.hidden), 'no black picture behind it');
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    };
    await expect(urls.wrongType, ['vomba.wasm', 'application/octet-stream', 'application/wasm']);
    await expect(urls.noWasm, ['vomba.wasm', '404', 'site']);
    await expect(url, ['yhteyttä', 'lataa sivu uudelleen'], async (page) => {
      await page.setRequestInterception(true);
      page.on('request', (r) => (r.url().endsWith('.wasm') ? r.abort('internetdisconnected') : r.continue()));
    });
    await expect(`file://${path.join(webDir, 'index.html')}`, ['file://', 'make web-run']);
    await expect(url, ['WebAssembly', 'uudemmalla selaimella'], (page) =>
      page.evaluateOnNewDocument(() => { delete window.WebAssembly; }));
    await context.close();
  },

  async 'offline after one visit: the server gone, a reload plays; the page is installable'(browser, url, urls, servers) {
    // The profile's own context: a private one is never installable.
    const context = browser.defaultBrowserContext();
    const page = await open(context, urls.offline);
    await idle(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller || caches.keys().then((k) => k.length),
      { timeout: 10000 });
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepStrictEqual(installabilityErrors, [], 'Chromium finds the page installable: ' + JSON.stringify(installabilityErrors));
    const manifest = await (await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.text())));
    assert.match(manifest, /"display": "fullscreen"/);

    servers.offline.closeAllConnections();
    await new Promise((r) => servers.offline.close(r));
    const gone = await page.evaluate(() => fetch('/nothing-cached', { cache: 'no-store' }).then(() => 'up', () => 'down'));
    assert.strictEqual(gone, 'down', 'the server is gone');
    await page.reload();
    await page.waitForFunction('window.vomba && vomba.frames > 0 && vomba.keyWait', { timeout: 10000 });
    assert.strictEqual(await failureText(page), '');
    await press(page, 'ArrowDown');
    await press(page, 'ArrowDown');
    await press(page, 'Enter');
    await assertLikeShot(page, headlessScores(fs.readFileSync(path.join(webDir, 'game', 'VMB.DAT'), 'latin1')),
      'the table offline');
    assert.deepStrictEqual(page.errors, []);
    await page.close();
  },

  async 'a new build deployed replaces the kept one at the next visits, its old cache gone'(browser, url, urls) {
    const context = await browser.createBrowserContext();
    const page = await open(context, urls.update.url);
    await idle(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 10000 });
    const before = await page.evaluate(() => caches.keys());
    assert.strictEqual(before.length, 1);
    // The next build: another page, and its worker with another version.
    const dir = urls.update.dir;
    fs.writeFileSync(path.join(dir, 'index.html'),
      fs.readFileSync(path.join(dir, 'index.html'), 'utf8').replace('<title>Vomba</title>', '<title>Vomba 2</title>'));
    fs.writeFileSync(path.join(dir, 'sw.js'),
      fs.readFileSync(path.join(dir, 'sw.js'), 'utf8').replace(/const CACHE = 'vomba-[0-9a-f]+'/, "const CACHE = 'vomba-0000000000000002'"));
    // The visit after the deploy looks for a new worker, which takes over
    // once it has the new files; the visit after that is the new build.
    await page.reload();
    await page.waitForFunction('window.vomba && vomba.frames > 0', { timeout: 10000 });
    await page.waitForFunction(() => caches.keys().then((k) => k.length === 1 && k[0] === 'vomba-0000000000000002'),
      { timeout: 10000, polling: 100 });
    await page.reload();
    await page.waitForFunction('window.vomba && vomba.frames > 0', { timeout: 10000 });
    assert.strictEqual(await page.title(), 'Vomba 2', 'the new page is served');
    assert.deepStrictEqual(page.errors, []);
    await context.close();
  },

  async 'the folder to deploy holds what the page loads and nothing else'(browser, url) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const asked = new Set();
    const note = (u) => { if (u.startsWith(url)) asked.add(decodeURIComponent(u.slice(url.length).split('?')[0]) || 'index.html'); };
    page.on('request', (r) => note(r.url()));
    await page.goto(url);
    await page.waitForFunction('window.vomba && vomba.frames > 0 && vomba.keyWait', { timeout: 10000 });
    const worker = await page.evaluate(() => navigator.serviceWorker.ready.then((r) => r.active.scriptURL));
    note(worker);
    // What the worker keeps for offline play, once it has it all.
    await page.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 10000 }).catch(() => {});
    const kept = await page.evaluate(async () => {
      const all = [];
      for (const k of await caches.keys()) for (const r of await (await caches.open(k)).keys()) all.push(r.url);
      return all;
    });
    kept.forEach(note);
    const files = [];
    const walk = (d, pre) => {
      for (const f of fs.readdirSync(d, { withFileTypes: true })) {
        if (f.isDirectory()) walk(path.join(d, f.name), pre + f.name + '/');
        else files.push(pre + f.name);
      }
    };
    walk(webDir, '');
    const unused = files.filter((f) => !asked.has(f));
    assert.deepStrictEqual(unused, [], 'every file of the folder is loaded by the page or its worker');
    assert.ok(files.length < 40, `${files.length} files`);
    await context.close();
  },

  async 'two tabs ending games at once keep both scores, 30 times; a stale tab shows the stored table'(browser, url) {
    const context = await browser.createBrowserContext();
    // Two windows side by side, both in view: headless shows one tab of a
    // profile at a time, so each page is told it is in view and focused.
    const inView = (page) => page.evaluateOnNewDocument(() => {
      Object.defineProperty(document, 'hidden', { get: () => false });
      Object.defineProperty(document, 'visibilityState', { get: () => 'visible' });
      for (const t of ['blur', 'visibilitychange']) window.addEventListener(t, (e) => e.stopImmediatePropagation(), true);
      document.addEventListener('visibilitychange', (e) => e.stopImmediatePropagation(), true);
    });
    const a = await open(context, url, undefined, inView);
    const b = await open(context, url, undefined, inView);
    await idle(a);
    await idle(b);
    const fresh = '50   A\r\n40   B\r\n30   C\r\n-10   D\r\n-20   E\r\n';
    let kept = 0;
    for (let i = 0; i < 30; i++) {
      await storeTable(a, fresh);
      await toNameEntry(a);
      await toNameEntry(b);
      await a.keyboard.type('Aa' + i);
      await b.keyboard.type('Bb' + i);
      await Promise.all([a.keyboard.press('Enter'), b.keyboard.press('Enter')]);
      // Both games end by showing the table, once it is stored.
      await idle(a);
      await idle(b);
      const stored = await storedTable(a);
      if (stored.includes(`0   Aa${i}\r\n`) && stored.includes(`0   Bb${i}\r\n`) && stored.startsWith('50   A\r\n40   B\r\n30   C\r\n'))
        kept++;
      else console.log(`     try ${i}: ${JSON.stringify(stored)}`);
      // Both on the table: on to the menu.
      await a.keyboard.press('Escape');
      await b.keyboard.press('Escape');
      await idle(a);
      await idle(b);
    }
    assert.strictEqual(kept, 30, 'both scores kept every time');

    // A tab that waited in the menu while the other stored a record shows
    // the stored table at its next high-score screen.
    await storeTable(a, '90   Uusi\r\n40   B\r\n30   C\r\n20   D\r\n10   E\r\n');
    await press(b, 'ArrowDown');
    await press(b, 'ArrowDown');
    await press(b, 'Enter');
    await assertLikeShot(b, headlessScores('90   Uusi\r\n40   B\r\n30   C\r\n20   D\r\n10   E\r\n'),
      'the stored table in the other tab');
    assert.deepStrictEqual([a.errors, b.errors], [[], []]);
    await context.close();
  },
};

runCases(cases, async (at, list) => {
  const url = await at(webDir);
  const urls = {
    wrongType: await at(webDir, { '.wasm': 'application/octet-stream' }),
    noWasm: await at(variant('no-wasm', (d) => fs.rmSync(path.join(d, 'vomba.wasm')))),
    offline: await at(webDir),
  };
  const servers = { offline: list[list.length - 1] };
  // A table that a score of 0 enters, so that giving up at once reaches the name.
  urls.low = await at(variant('low', (d) => fs.writeFileSync(path.join(d, 'game', 'VMB.DAT'),
    '50   A\r\n40   B\r\n30   C\r\n20   D\r\n-10   E\r\n')));
  const updated = variant('update', () => {});
  urls.update = { url: await at(updated), dir: updated };
  return [url, urls, servers];
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
