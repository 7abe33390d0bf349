// The page around the game: the canvas, the text screen, the keyboard, the
// mouse, touch and game controllers, focus, full screen, the table in the
// browser's database, and a fresh machine for each run.
'use strict';

(function () {
  if (window.vombaTooOld) return;  // said by the page itself

  // KeyboardEvent.code to the set-1 make code of that physical key; the
  // cursor block and the other grey keys also send 0xE0 first.
  const plain = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
    Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E,
    Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
    KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C,
    ControlLeft: 0x1D, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23,
    KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A,
    Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32,
    Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38,
    Space: 0x39, CapsLock: 0x3A, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41,
    F8: 0x42, F9: 0x43, F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48,
    Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E,
    Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56,
  };
  const extended = {
    NumpadEnter: 0x1C, ControlRight: 0x1D, NumpadDivide: 0x35, AltRight: 0x38, Home: 0x47, ArrowUp: 0x48,
    PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F, ArrowDown: 0x50, PageDown: 0x51,
    Insert: 0x52, Delete: 0x53, MetaLeft: 0x5B, MetaRight: 0x5C, ContextMenu: 0x5D,
  };
  // The keys the game reads (menus, play, the name entry, a key to go on),
  // besides those that type a character; every other key stays the
  // browser's.
  const gameKeys = new Set(['Escape', 'Enter', 'NumpadEnter', 'Space', 'Backspace', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight']);
  // A watcher's keys (Home, + on the keypad, ...) are the replay's.
  const takes = (e) => gameKeys.has(e.code) || (e.key.length === 1 && plain[e.code] !== undefined) ||
    (page.watching > 0 && (plain[e.code] !== undefined || extended[e.code] !== undefined));
  // The characters the BIOS gives for keys whose `key` is a name.
  const named = { Enter: 13, Backspace: 8, Escape: 27 };
  // A typed character's key on a Finnish keyboard, for text that comes
  // without keys (a phone's keyboard).
  const charKey = { ' ': 'Space', 'ä': 'Quote', 'ö': 'Semicolon', 'å': 'BracketLeft', '-': 'Slash' };

  const $ = (id) => document.getElementById(id);
  const screen = $('screen'), canvas = $('canvas'), again = $('again'), status = $('status'), full = $('full');
  const watchBar = $('watch');
  const failure = $('failure'), touch = $('touch'), typing = $('typing'), hint = $('hint');
  const ctx = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const params = new URLSearchParams(location.search);

  // --- The table in the browser's database, where earlier pages kept it
  // too (the layout of Emscripten's IDBFS: database /save, store FILE_DATA).
  const store = {
    db: null,
    memory: null,       // the last table, when the database is not there
    failed: false,
    open() {
      if (!this.db) {
        this.db = new Promise((resolve, reject) => {
          const req = indexedDB.open('/save', 21);
          req.onupgradeneeded = () => {
            const s = req.result.objectStoreNames.contains('FILE_DATA')
              ? req.transaction.objectStore('FILE_DATA') : req.result.createObjectStore('FILE_DATA');
            if (!s.indexNames.contains('timestamp')) s.createIndex('timestamp', 'timestamp', { unique: false });
          };
          req.onsuccess = () => resolve(req.result);
          req.onerror = () => reject(req.error);
          req.onblocked = () => reject(new Error('blocked'));
        });
        this.db.catch(() => { this.db = null; });
      }
      return this.db;
    },
    request(mode, work) {
      return this.open().then((db) => new Promise((resolve, reject) => {
        const t = db.transaction(['FILE_DATA'], mode);
        const r = work(t.objectStore('FILE_DATA'));
        t.oncomplete = () => resolve(r.result);
        t.onerror = t.onabort = () => reject(t.error || new Error('aborted'));
      }));
    },
    read() {
      return this.request('readonly', (s) => s.get('/save/VMB.DAT'))
        .then((e) => (e && e.contents ? new Uint8Array(e.contents) : this.memory))
        .catch(() => { page.noStorage(); return this.memory; });
    },
    write(data, games) {
      this.memory = data;
      if (games) this.memoryGames = games;
      return this.request('readwrite', (s) => {
        // The games kept beside the lines go with the table, in one step.
        if (games) {
          for (const n of gameNames) {
            if (games[n]) s.put({ timestamp: new Date(), mode: 0o100666, contents: games[n] }, gameKey(n));
            else s.delete(gameKey(n));
          }
        }
        return s.put({ timestamp: new Date(), mode: 0o100666, contents: data }, '/save/VMB.DAT');
      }).then(() => true, () => { page.noStorage(); return false; });
    },
    // The games kept beside the table's lines: { '1': bytes or null, ...,
    // table: the table they belong to }.
    memoryGames: null,
    readGames() {
      return this.request('readonly', (s) => {
        const got = {};
        for (const n of gameNames) {
          const r = s.get(gameKey(n));
          r.onsuccess = () => { got[n] = r.result && r.result.contents ? new Uint8Array(r.result.contents) : null; };
        }
        return { get result() { return got; } };
      }).catch(() => this.memoryGames || {});
    },
  };
  const gameNames = ['1', '2', '3', '4', '5', 'table'];
  const gameKey = (n) => '/save/recordings/' + n + '.txt';
  const sameBytes = (a, b) => !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);

  // --- What the program and the tests see of the page.
  const page = {
    logging: params.has('log'),
    lines: [],          // console output, the last 25 lines
    mode: 3,
    frames: 0,          // frames handed to the canvas
    presents: [],       // their times, the last few thousand
    firstFrameAt: 0,    // the first frame of mode 13h
    stopped: false,     // the clock stands still
    held: false,        // by the pause key
    blurred: false,
    mouseWanted: false,
    keyWait: false,     // the program waits for input alone
    saves: 0,
    storage: true,      // the database keeps the table
    status: null,       // exit status once a run has ended
    runs: 0,
    touch: false,       // the touch controls are shown
    byTouch: false,     // the last key came from the page's buttons
    played: 0,          // frames shown since the last key wait
    layout: '',         // where they are: below, sides or over
    settings: '',       // the player's settings, the settings file's text
    settingsProblems: [],  // lines of them the program could not use
    pauseKey: 0,        // the settings' pause key besides Pause (make, 0x100 for 0xE0)
    scaleKind: 0,       // 0 fit, 1 a whole multiple scaleMultiple, 2 whole multiples
    scaleMultiple: 0,
    fullscreenAsked: false,

    queue: [],
    wakeUp: null,
    timer: 0,
    module: null,
    release: null,      // lets go of the tabs' table lock

    now() { return performance.now(); },
    log(line) { console.log('vomba: ' + line); },
    next() { return this.queue.shift(); },
    push(e) {
      if (this.status !== null) return;
      const last = this.queue[this.queue.length - 1];
      if (e[0] === 2 && last && last[0] === 2) { last[1] += e[1]; last[2] += e[2]; }
      else this.queue.push(e);
      this.wake();
    },
    wait(ms, wakeUp) {
      this.wakeUp = wakeUp;
      this.keyWait = ms < 0;
      if (this.keyWait && lifting.size) letGo();
      if (this.keyWait) {
        // The first key wait after play, by touch: the name entry (or the
        // table) comes, and the phone's keyboard with the name field.
        if (this.touch && this.byTouch && this.mode === 0x13 && this.played > 35 && !page.failed)
          typing.focus({ preventScroll: true });
        this.played = 0;
      }
      if (this.queue.length) this.wake();
      else if (ms >= 0) this.timer = setTimeout(() => this.resume(), ms);
    },
    // Input wakes the program once the event's own handler is done.
    wake() {
      if (!this.wakeUp || this.posted) return;
      clearTimeout(this.timer);
      this.posted = true;
      queueMicrotask(() => this.resume());
    },
    resume() {
      this.posted = false;
      const w = this.wakeUp;
      this.wakeUp = null;
      this.keyWait = false;
      if (w) w();
    },

    canvasSize() { return [canvas.width, canvas.height]; },
    pixelRatio() { return devicePixelRatio || 1; },
    blit(buffer, ptr, w, h, rects) {
      if (w !== canvas.width || h !== canvas.height) return;
      // The same picture in the program's memory until it grows or moves.
      let image = this.image;
      if (!image || image.data.buffer !== buffer || image.data.byteOffset !== ptr || image.width !== w ||
          image.height !== h)
        image = this.image = new ImageData(new Uint8ClampedArray(buffer, ptr, w * h * 4), w, h);
      for (let i = 0; i < rects.length; i += 4)
        ctx.putImageData(image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
      const t = performance.now();
      if (!this.firstFrameAt) this.firstFrameAt = t;
      this.frames++;
      this.presents.push(t);
      if (this.presents.length > 4000) this.presents.splice(0, 2000);
      awake.frame(t);
      if (lifting.size) letGo();
      // Play again: the keyboard goes.
      if (++this.played > 35 && document.activeElement === typing) canvas.focus({ preventScroll: true });
    },
    setMode(mode) {
      this.mode = mode;
      this.updateLock();
    },
    setMouseWanted(wanted) {
      this.mouseWanted = wanted;
      this.updateLock();
    },
    // The console's lines as the program printed them (the text screen
    // shows them on the canvas).
    print(line) {
      this.lines.push(line);
      if (this.lines.length > 25) this.lines.splice(0, this.lines.length - 25);
    },
    // What of the settings the page carries out itself.
    choices(kind, multiple, fullscreen, pauseKey) {
      this.scaleKind = kind;
      this.scaleMultiple = multiple;
      this.fullscreenAsked = fullscreen;
      this.pauseKey = pauseKey;
      fitBox();
    },
    // The pause key of a pad.
    hold() {
      if (this.mode !== 0x13 || this.status !== null) return;
      this.held = !this.held;
      this.updateStopped();
    },
    // The stored table, read again for each open of it; a write first takes
    // the lock every tab of the page shares, kept until tableDone().
    tableOpen(lock) {
      const read = () => store.read().then((data) => store.readGames().then((games) => {
        this.games = games;
        return data;
      }));
      if (!lock) return read();
      return new Promise((resolve) => {
        let got = false;
        const take = (release) => {
          if (got) { release(); return; }
          got = true;
          this.release = release;
          read().then(resolve);
        };
        if (!navigator.locks) { take(() => {}); return; }
        navigator.locks.request('vomba VMB.DAT', () => new Promise((release) => take(release)))
          .catch(() => take(() => {}));
        // A tab that never lets go (it cannot: the lock ends with it) is
        // not waited on for ever.
        setTimeout(() => take(() => {}), 5000);
      });
    },
    tableDone(data, games) {
      const release = this.release || (() => {});
      this.release = null;
      if (!data) { release(); return; }
      store.write(data, games).then((ok) => { if (ok) this.saved(data); }).finally(() => {
        release();
        this.showWatch();
      });
    },
    // The stored games into the program's folder, as they were kept.
    games: {},
    putGames(FS) {
      try { FS.mkdir('/game/recordings'); } catch (e) { /* there */ }
      for (const n of gameNames) {
        const path = '/game/recordings/' + n + '.txt';
        try { FS.unlink(path); } catch (e) { /* none */ }
        if (this.games && this.games[n]) FS.writeFile(path, this.games[n]);
      }
    },
    // A button to watch each line of the stored table that has its game.
    watchable: [],
    showWatch() {
      return store.read().then((table) => store.readGames().then((games) => {
        const lines = [];
        if (table && sameBytes(games.table, table)) {
          const text = new TextDecoder('latin1').decode(table).split('\n');
          for (let i = 0; i < 5 && i < text.length; i++)
            if (games[String(i + 1)] && text[i].trim()) lines.push([i + 1, text[i].replace(/\r$/, '').trim()]);
        }
        this.watchable = lines.map((l) => l[0]);
        watchBar.replaceChildren(...lines.map(([n, label]) => {
          const b = document.createElement('button');
          b.className = 'watch';
          b.dataset.line = n;
          b.textContent = 'Katso ' + n + '. ' + label.replace(/\s+/g, ' ');
          b.title = 'Katso peli, jolla rivi ' + n + ' tuli listalle';
          b.addEventListener('click', (e) => {
            this.watch(n);
            if (e.detail > 0) canvas.focus({ preventScroll: true });
          });
          return b;
        }));
        watchBar.hidden = lines.length === 0;
        fitBox();
      }));
    },
    // Plays the kept game of line `n` in the canvas (ending a run first).
    watching: 0,       // the line whose game this run shows, 0: a game played
    watchNext: 0,      // the line the next run shows
    watchAgain: null,  // [frame, speed] the program asked the next run to show from
    watchFrom: null,
    watchFromNext: null,
    watch(n) {
      this.watchNext = n;
      if (this.status === null && this.module) {
        this.nextRun = () => this.start();
        this.push([5, 0, 0]);
      } else {
        this.start();
      }
    },
    saved() { this.saves++; },
    noStorage() {
      if (!this.storage) return;
      this.storage = false;
      this.say('Tämä selain ei anna tallentaa tuloksia: ne säilyvät vain, kunnes sivu suljetaan.');
    },
    say(msg) {
      status.textContent = msg;
      fitBox();
    },
    ended(code) {
      this.status = code;
      this.queue = [];
      this.mouseWanted = false;
      this.setMode(3);
      awake.off();
      releaseKeys();
      if (this.release) { this.release(); this.release = null; }
      const next = this.nextRun;
      this.nextRun = null;
      if (this.watching && this.watchAgain) {
        // A seek (Home too): the game again from its start, shown from there.
        this.watchFromNext = this.watchAgain;
        this.watchAgain = null;
        this.watchNext = this.watching;
        setTimeout(() => this.start(), 0);
        return;
      }
      this.showWatch();
      if (next) { setTimeout(next, 0); return; }
      again.hidden = false;
      again.focus();
    },

    // --- The clock stops while the page is in the background, has lost
    // the focus, or the player has pressed Pause; the program then shows
    // its sign over the picture.
    updateStopped() {
      const stop = this.held || this.blurred || document.hidden;
      if (stop !== this.stopped) {
        this.stopped = stop;
        this.push([3, stop ? 1 : 0, 0]);
        if (stop) releaseKeys();
      }
      this.updateLock();
    },
    updateLock() {
      const want = this.mouseWanted && this.mode === 0x13 && !this.stopped && this.status === null && !this.touch;
      if (!want && document.pointerLockElement === canvas) document.exitPointerLock();
      // Without a click or a key just before, the browser refuses; the
      // next click on the canvas asks again.
      if (want) this.lock();
    },
    lock() {
      if (document.pointerLockElement === canvas || !canvas.requestPointerLock) return;
      const p = canvas.requestPointerLock();
      if (p && p.catch) p.catch(() => {});
    },

    start() {
      this.watching = this.watchNext;
      this.watchNext = 0;
      this.watchFrom = this.watchFromNext;
      this.watchFromNext = null;
      again.hidden = true;
      this.lines = [];
      this.queue = [];
      this.status = null;
      this.wakeUp = null;
      this.posted = false;
      this.firstFrameAt = 0;
      this.frames = 0;
      this.runs++;
      this.setMode(3);
      this.stopped = false;
      this.updateStopped();
      canvas.focus({ preventScroll: true });
      this.settings = readSettings();
      this.settingsProblems = [];
      loading.then(([files, program]) => {
        createVomba({
          page: this,
          files: files,
          settings: this.settings,
          // No terminal: a key read in text mode must not open a prompt.
          stdin: () => null,
          print: (line) => { console.log(line); this.print(line); },
          printErr: (line) => {
            console.warn(line);
            if (line.startsWith('vomba: settings:')) this.settingsProblems.push(line.slice(7));
          },
          instantiateWasm: (imports, receive) => {
            WebAssembly.instantiate(program, imports).then((i) => receive(i), (e) => failed('start', e));
            return {};
          },
        }).then((m) => { this.module = m; });
      }, (why) => failed(why.what || 'start', why));
    },
  };
  window.vomba = page;

  // --- A load that fails is said in place of the picture, with what to do.
  const texts = {
    file: ['Vomba ei käynnisty tiedostosta',
      'Sivu on avattu levyltä (<code>file://</code>), ja selain ei anna sen ladata pelin ohjelmaa ja kuvia sieltä.',
      'Avaa peli verkkopalvelimen kautta: esimerkiksi <code>make web-run</code> ja osoite ' +
      '<code>http://127.0.0.1:8070/</code>, tai kopioi kansio <code>site</code> mille tahansa verkkopalvelimelle.'],
    type: ['Palvelin antaa pelin ohjelman väärän tyyppisenä',
      'Tiedosto <code>vomba.wasm</code> tulee tyyppinä <code>%s</code>, ja selain ajaa WebAssemblyä vain tyyppinä ' +
      '<code>application/wasm</code>.',
      'Sivun ylläpitäjä: aseta palvelimelle .wasm-tiedostojen tyypiksi <code>application/wasm</code>.'],
    missing: ['Pelin tiedosto puuttuu palvelimelta',
      'Palvelin ei antanut tiedostoa <code>%s</code> (vastaus %s).',
      'Sivun ylläpitäjä: kopioi palvelimelle koko kansio <code>site</code>, jonka <code>make web</code> tekee.'],
    offline: ['Peliä ei voitu ladata',
      'Palvelimeen ei saatu yhteyttä, eikä peliä ole vielä tallennettu tähän selaimeen.',
      'Tarkista verkkoyhteys ja lataa sivu uudelleen. Yhden onnistuneen latauksen jälkeen peli toimii myös ilman verkkoa.'],
    start: ['Peli ei käynnistynyt',
      'Selain ei pystynyt käynnistämään pelin ohjelmaa.',
      'Lataa sivu uudelleen; ellei se auta, kokeile toista selainta.'],
  };
  function failed(what, detail) {
    const t = texts[what] || texts.start;
    const fill = (s) => s.replace('%s', String(detail && detail.value || '').replace(/[<>&]/g, ''))
      .replace('%s', String(detail && detail.status || ''));
    failure.innerHTML = '<h1>' + t[0] + '</h1>' + t.slice(1).map((s) => '<p>' + fill(s) + '</p>').join('');
    failure.hidden = false;
    page.failed = what;
    canvas.hidden = true;
    touch.hidden = true;
    if (detail && !(detail instanceof Error) && detail.error) console.warn(detail.error);
    else if (detail instanceof Error) console.warn(detail);
  }

  // The program and its files, fetched once for every run; each failure
  // carries what it was.
  function get(name) {
    return fetch(name).then((r) => {
      if (!r.ok) throw { what: 'missing', value: name, status: r.status };
      return r;
    }, (e) => { throw { what: 'offline', error: e }; });
  }
  const loading = location.protocol === 'file:' ? Promise.reject({ what: 'file' }) : Promise.all([
    get('files.txt').then((r) => r.text()).then((list) =>
      Promise.all(list.split('\n').filter((n) => n).map((name) =>
        get(name).then((r) => r.arrayBuffer()).then((b) => [name.replace(/^.*\//, ''), new Uint8Array(b)])))),
    get('vomba.wasm').then((r) => {
      const type = (r.headers.get('Content-Type') || '').split(';')[0].trim();
      if (type !== 'application/wasm') throw { what: 'type', value: type || '(ei tyyppiä)' };
      return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(r)
        : r.arrayBuffer().then((b) => WebAssembly.compile(b));
    }),
    new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = 'vomba.js';
      s.onload = () => (typeof createVomba === 'function' ? resolve() : reject({ what: 'start' }));
      s.onerror = () => reject({ what: 'missing', value: 'vomba.js', status: '?' });
      document.body.appendChild(s);
    }),
  ]);
  loading.catch(() => {});

  // --- The keyboard.
  const down = new Map();   // keys sent down, by code: their make code and 0xE0
  // The program turns a key into the PC's key as the settings say.
  function send(make, ext, release, ch, repeat = false) {
    page.push([6, make | (ext ? 0x100 : 0) | (release ? 0 : 0x200) | (repeat ? 0x400 : 0), release ? -1 : ch]);
  }
  function releaseKeys() {
    for (const [, k] of down) send(k[0], k[1], true, -1);
    down.clear();
    for (const b of touch.querySelectorAll('button.on')) hold(b, false);
    for (const b of lifting) touchPush(b, false);
    lifting.clear();
  }
  function keyEvent(e, isDown) {
    // Once the run has ended nothing is the game's: Enter presses the button.
    if (page.status !== null || page.failed) return;
    if (e.target !== typing) page.byTouch = false;
    if (settingsForm.contains(document.activeElement) && !settingsForm.hidden) return;
    if (isDown && page.fullscreenAsked && !document.fullscreenElement) {
      // Full screen at start, as the settings ask: the browser allows it
      // only on the player's first key or click.
      page.fullscreenAsked = false;
      $('app').requestFullscreen().catch(() => {});
    }
    let pm = plain[e.code], pext = false;
    if (pm === undefined && extended[e.code] !== undefined) { pm = extended[e.code]; pext = true; }
    if (e.code === 'Pause' || (pm !== undefined && page.pauseKey && (pm | (pext ? 0x100 : 0)) === page.pauseKey)) {
      if (isDown && !e.repeat && page.mode === 0x13) {
        page.held = !page.held;
        page.updateStopped();
      }
      e.preventDefault();
      return;
    }
    if (!isDown) {
      const k = down.get(e.code);
      if (k) {
        down.delete(e.code);
        if (!e.code.startsWith('Shift')) e.preventDefault();
        send(k[0], k[1], true, -1);
      }
      return;
    }
    // Browser and desktop shortcuts stay theirs, and so do the keys the
    // game never reads (Tab moves between the page's controls).
    // Shift goes to the game as well (it shifts letters), but is not taken.
    const shift = e.code === 'ShiftLeft' || e.code === 'ShiftRight';
    if (shift && !e.ctrlKey && !e.metaKey && !e.altKey && !page.stopped) {
      down.set(e.code, [plain[e.code], false]);
      send(plain[e.code], false, false, -1, e.repeat);
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey || !takes(e)) return;
    const t = e.target;
    // Enter and Space press a focused button of the page.
    if (t instanceof HTMLButtonElement && (e.code === 'Enter' || e.code === 'NumpadEnter' || e.code === 'Space'))
      return;
    // Characters typed into the name field come through its own input.
    if (t === typing && e.key.length === 1) return;
    e.preventDefault();
    if (page.stopped) return;
    let make = plain[e.code], ext = false;
    if (make === undefined) { make = extended[e.code]; ext = true; }
    let ch = -1;
    if (named[e.key] !== undefined) ch = named[e.key];
    else if (e.key.length === 1 && e.key.charCodeAt(0) < 256) ch = e.key.charCodeAt(0);
    down.set(e.code, [make, ext]);
    send(make, ext, false, ch, e.repeat);
  }
  window.addEventListener('keydown', (e) => keyEvent(e, true));
  window.addEventListener('keyup', (e) => keyEvent(e, false));

  // A typed character, as its key pressed and let go.
  function typeChar(c) {
    if (page.status !== null || page.stopped) return;
    const code = c.length === 1 && c.charCodeAt(0) < 256 ? c.charCodeAt(0) : -1;
    if (code < 0) return;
    const lower = c.toLowerCase();
    const name = /[a-z]/.test(lower) ? 'Key' + lower.toUpperCase() : /[0-9]/.test(c) ? 'Digit' + c
      : charKey[lower] || 'Slash';
    send(plain[name], false, false, code);
    send(plain[name], false, true, -1);
  }
  function tapKey(name, ch) {
    if (page.status !== null || page.stopped) return;
    send(plain[name], false, false, ch);
    send(plain[name], false, true, -1);
  }
  // The name field: a phone's own keyboard types into it; what it types
  // goes to the game as keys, and the field stays empty.
  typing.addEventListener('beforeinput', (e) => {
    if (e.inputType === 'insertText' && e.data) for (const c of e.data) typeChar(c);
    else if (e.inputType === 'deleteContentBackward') tapKey('Backspace', 8);
    else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') tapKey('Enter', 13);
    else return;
    e.preventDefault();
  });
  typing.addEventListener('compositionend', (e) => {
    for (const c of e.data || '') typeChar(c);
    typing.value = '';
  });
  typing.addEventListener('input', (e) => { if (!e.isComposing) typing.value = ''; });

  // --- The mouse: pointer motion in 1/256 of a CSS pixel; the program
  // turns it into mickeys at the picture's present scale.
  document.addEventListener('mousemove', (e) => {
    if (document.pointerLockElement !== canvas || page.stopped) return;
    const dx = Math.round(e.movementX * 256), dy = Math.round(e.movementY * 256);
    if (dx || dy) page.push([2, dx, dy]);
  });
  canvas.addEventListener('click', () => {
    if (page.held) { page.held = false; page.updateStopped(); }
    if (page.mouseWanted && page.mode === 0x13 && !page.stopped && !page.touch) page.lock();
  });
  window.addEventListener('blur', () => { page.blurred = true; page.updateStopped(); });
  window.addEventListener('focus', () => { page.blurred = false; page.updateStopped(); });
  document.addEventListener('visibilitychange', () => { page.updateStopped(); awake.check(); });

  // --- Touch. A finger drawn over the screen is the mouse, as far on the
  // screen as the finger goes, while the game has the mouse set up (as the
  // window gives the mouse only then); the buttons are the keys.
  let finger = null;
  screen.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse') return;
    if (!page.touch) showTouch(true);
    if (page.held) { page.held = false; page.updateStopped(); }
    const b = e.target.closest && e.target.closest('#touch button');
    if (b) {
      e.preventDefault();  // the name field keeps the focus, and its keyboard stays up
      if (b === $('keyboard')) { typing.focus({ preventScroll: true }); return; }
      b.setPointerCapture(e.pointerId);
      hold(b, true);
      return;
    }
    if (finger === null) finger = { id: e.pointerId, x: e.clientX, y: e.clientY };
  });
  screen.addEventListener('pointermove', (e) => {
    if (!finger || e.pointerId !== finger.id) return;
    const dx = e.clientX - finger.x, dy = e.clientY - finger.y;
    finger.x = e.clientX;
    finger.y = e.clientY;
    if (page.stopped || page.mode !== 0x13 || !page.mouseWanted) return;
    const mx = Math.round(dx * 256), my = Math.round(dy * 256);
    if (mx || my) page.push([2, mx, my]);
  });
  const lift = (e) => {
    if (finger && e.pointerId === finger.id) finger = null;
    const b = e.target.closest && e.target.closest('#touch button.on');
    if (b) hold(b, false);
  };
  screen.addEventListener('pointerup', lift);
  screen.addEventListener('pointercancel', lift);
  // No long-press menu, no double-tap zoom.
  screen.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('dblclick', (e) => e.preventDefault());
  // In play the game looks at its keys once a frame, and the browser holds
  // back timers (the game's frames) for a moment after a finger comes down:
  // a quick tap stays down until the game has drawn two frames with it.
  const lifting = new Set();
  // As a pad's d-pad, A and B, but never the letter picker: a phone has its
  // own keyboard.
  const touchButtons = [11, 12, 13, 14, 0, 1];
  const touchPush = (b, on) => page.push([10, touchButtons[Number(b.dataset.key)], on ? 1 : 0]);
  function hold(b, on) {
    if (b.classList.contains('on') === on) return;
    b.classList.toggle('on', on);
    page.byTouch = true;
    if (on) {
      lifting.delete(b);
      b.downAt = page.frames;
      if (page.status === null && !page.stopped) touchPush(b, true);
    } else {
      lifting.add(b);
      b.upAt = performance.now();
      letGo();
      // Frames come only in play: elsewhere the key goes up soon anyway.
      setTimeout(letGo, 150);
    }
  }
  function letGo() {
    for (const b of lifting) {
      if (page.frames - b.downAt < 2 && page.mode === 0x13 && !page.keyWait && page.status === null &&
          performance.now() - b.upAt < 140) continue;
      lifting.delete(b);
      if (page.status === null) touchPush(b, false);
    }
  }
  function showTouch(on) {
    page.touch = on;
    touch.hidden = !on || !!page.failed;
    page.updateLock();
    fitBox();
  }

  // --- Game pads, through the Gamepad API: looked at while one is there.
  // A standard pad's buttons by index as the program numbers them (SDL's
  // order): A, B, X, Y, the shoulders, Back, Start, the sticks, the d-pad,
  // the guide; the triggers do nothing. Of a pad with no standard mapping,
  // the first two buttons are A and B and the first two axes the stick.
  const padStandard = [0, 1, 2, 3, 9, 10, -1, -1, 4, 6, 7, 8, 11, 12, 13, 14, 5];
  const pads = { last: new Map(), timer: 0 };
  function lookAtPads() {
    const seen = new Set();
    for (const gp of (navigator.getGamepads ? navigator.getGamepads() : [])) {
      if (!gp || !gp.connected) continue;
      seen.add(gp.index);
      let was = pads.last.get(gp.index);
      if (!was) pads.last.set(gp.index, was = { buttons: [], axes: [0, 0] });
      const standard = gp.mapping === 'standard';
      gp.buttons.forEach((b, i) => {
        const to = standard ? padStandard[i] : (i < 2 ? i : -1);
        if (to === undefined || to < 0) return;
        const pressed = !!(b && b.pressed);
        if (pressed === !!was.buttons[i]) return;
        was.buttons[i] = pressed;
        page.push([7, gp.index * 32 + to, pressed ? 1 : 0]);
      });
      for (let a = 0; a < 2 && a < gp.axes.length; a++) {
        const v = Math.max(-32768, Math.min(32767, Math.round(gp.axes[a] * 32767)));
        if (Math.abs(v - was.axes[a]) < 1024 && v !== 0) continue;
        if (v === was.axes[a]) continue;
        was.axes[a] = v;
        page.push([8, gp.index * 32 + a, v]);
      }
    }
    for (const i of [...pads.last.keys()])
      if (!seen.has(i)) { pads.last.delete(i); page.push([9, i, 0]); }
    if (!pads.last.size && !seen.size) { clearInterval(pads.timer); pads.timer = 0; }
  }
  window.addEventListener('gamepadconnected', () => {
    if (!pads.timer) pads.timer = setInterval(lookAtPads, 16);
  });
  window.addEventListener('gamepaddisconnected', lookAtPads);

  // --- The screen kept awake while frames come (play; menus wait unseen).
  const awake = {
    lock: null,
    asking: false,
    lastFrame: 0,
    timer: 0,
    frame(t) {
      this.lastFrame = t;
      if (!this.lock && !this.asking && !document.hidden && navigator.wakeLock && page.status === null) {
        this.asking = true;
        navigator.wakeLock.request('screen').then((l) => {
          this.asking = false;
          this.lock = l;
          l.addEventListener('release', () => { if (this.lock === l) this.lock = null; });
          this.check();
        }, () => { this.asking = false; });
      }
    },
    // Let go two seconds after the last frame.
    check() {
      clearTimeout(this.timer);
      if (!this.lock) return;
      const idle = performance.now() - this.lastFrame;
      if (idle > 2000 || document.hidden || page.status !== null) this.off();
      else this.timer = setTimeout(() => this.check(), 2100 - idle);
    },
    off() {
      clearTimeout(this.timer);
      if (this.lock) { const l = this.lock; this.lock = null; l.release().catch(() => {}); }
    },
  };

  // --- The picture's place. The canvas has as many pixels as it covers on
  // the screen, so that the program's own scaling is what the player sees.
  // With the keyboard and mouse it covers the page (the bars are the
  // program's); by touch it covers the 4:3 picture alone, with the
  // controls below or beside it where there is room, over it where not.
  function fit(w, h) {
    if (w === canvas.width && h === canvas.height) return;
    canvas.width = w;
    canvas.height = h;
    page.push([4, 0, 0]);
  }
  const place = (el, x, y, w, h) => Object.assign(el.style, { left: x + 'px', top: y + 'px', width: w + 'px',
    height: h + 'px' });
  function fitBox() {
    const W = screen.clientWidth, H = screen.clientHeight, r = devicePixelRatio || 1;
    let x = 0, y = 0, w = W, h = H;
    if (!page.touch && page.scaleKind === 1 && page.scaleMultiple > 0) {
      // A whole multiple the player chose: no larger than it.
      w = Math.min(W, 320 * page.scaleMultiple);
      h = Math.min(H, 240 * page.scaleMultiple);
      x = Math.floor((W - w) / 2);
      y = Math.floor((H - h) / 2);
    }
    if (page.touch) {
      // Whole device pixels, 4:3.
      w = Math.min(W, Math.floor(H * 4 / 3));
      h = Math.floor(w * 3 / 4);
      const padbox = $('padbox'), actbox = $('actbox');
      const below = H - h, side = (W - w) / 2;
      let b;
      if (below >= 150 && below >= side) {
        page.layout = 'below';
        b = Math.min(72, Math.floor(below / 3.6), Math.floor(W / 8));
        x = Math.floor((W - w) / 2);
        place(padbox, 0, h, W / 2, below);
        place(actbox, W / 2, h, W / 2, below);
        place(hint, 0, h + 4, W, 20);
        full.style.top = (h + 30) + 'px';
      } else if (side >= 110) {
        page.layout = 'sides';
        y = Math.floor((H - h) / 2);
        x = Math.floor(side);
        b = Math.min(72, Math.floor(side / 3.3), Math.floor(H / 4.5));
        place(padbox, 0, 0, side, H);
        place(actbox, side + w, 0, side, H);
        place(hint, 4, H - 64, side - 8, 60);
      } else {
        page.layout = 'over';
        x = Math.floor((W - w) / 2);
        y = Math.floor((H - h) / 2);
        b = Math.max(40, Math.min(64, Math.floor(h / 9)));
        place(padbox, x, y + h - 3.6 * b, 3.6 * b, 3.6 * b);
        place(actbox, x + w - 2.6 * b, y + h - 3.8 * b, 2.6 * b, 3.8 * b);
        place(hint, x, y + 2, w, 20);
      }
      if (page.layout !== 'below') full.style.top = '';
      // Beside the picture, the two page buttons stand one above the other
      // in the strip on the right.
      const so = $('settings-open').style;
      so.top = page.layout === 'sides' ? '2.6em' : full.style.top;
      so.right = page.layout === 'sides' ? '0.5em' : '';
      touch.className = page.layout;
      touch.style.setProperty('--b', b + 'px');
      hint.hidden = page.layout === 'over';
    }
    place(canvas, x, y, w, h);
    fit(Math.max(1, Math.round(w * r)), Math.max(1, Math.round(h * r)));
  }
  new ResizeObserver(fitBox).observe(screen);
  matchMedia('(resolution: ' + (devicePixelRatio || 1) + 'dppx)').addEventListener?.('change', fitBox);

  // A phone or a tablet: the controls from the start.
  if (matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0 && !matchMedia('(pointer: fine)').matches)
    page.touch = true;
  touch.hidden = !page.touch;
  fitBox();

  full.addEventListener('click', (e) => {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('app').requestFullscreen().catch(() => {});
    // A click leaves the keys to the game; Enter or Space on the focused
    // button keeps the focus there, as a keyboard user expects.
    if (e.detail > 0) canvas.focus({ preventScroll: true });
  });
  again.addEventListener('click', () => page.start());

  // --- The player's settings: the settings file's text, kept in the
  // browser's storage and chosen in a form on the page. They take effect
  // when the program next starts.
  const settingsKey = 'vomba.conf';
  function readSettings() {
    try { return localStorage.getItem(settingsKey) || ''; } catch (_) { return ''; }
  }
  const keyNames = { Escape: 'esc', Minus: 'minus', Equal: 'equals', Backspace: 'backspace', Tab: 'tab',
    BracketLeft: 'leftbracket', BracketRight: 'rightbracket', Enter: 'enter', ControlLeft: 'lctrl',
    Semicolon: 'semicolon', Quote: 'apostrophe', Backquote: 'grave', ShiftLeft: 'lshift', Backslash: 'backslash',
    Comma: 'comma', Period: 'period', Slash: 'slash', ShiftRight: 'rshift', NumpadMultiply: 'kp_multiply',
    AltLeft: 'lalt', Space: 'space', CapsLock: 'capslock', NumLock: 'numlock', ScrollLock: 'scrolllock',
    NumpadSubtract: 'kp_minus', NumpadAdd: 'kp_plus', NumpadDecimal: 'kp_period', IntlBackslash: 'less',
    NumpadEnter: 'kp_enter', ControlRight: 'rctrl', NumpadDivide: 'kp_divide', AltRight: 'ralt', Home: 'home',
    ArrowUp: 'up', PageUp: 'pageup', ArrowLeft: 'left', ArrowRight: 'right', End: 'end', ArrowDown: 'down',
    PageDown: 'pagedown', Insert: 'insert', Delete: 'delete', MetaLeft: 'lgui', MetaRight: 'rgui',
    ContextMenu: 'menu', Pause: 'pause' };
  for (const c of 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') keyNames['Key' + c] = c.toLowerCase();
  for (let d = 0; d <= 9; d++) { keyNames['Digit' + d] = String(d); keyNames['Numpad' + d] = 'kp' + d; }
  for (let f = 1; f <= 12; f++) keyNames['F' + f] = 'f' + f;

  const settingsForm = document.getElementById('settings');
  const settingsOpen = document.getElementById('settings-open');
  const formKeys = [['left', 'Vasen'], ['right', 'Oikea'], ['up', 'Ylös'], ['down', 'Alas'], ['enter', 'Enter'],
    ['esc', 'Esc'], ['pause', 'Tauko']];
  const formFields = ['left', 'right', 'up', 'down', 'enter', 'esc', 'pause', 'repeat', 'mouse_speed', 'scale',
    'fullscreen'];
  const keyRows = document.getElementById('settings-keys');
  for (const [name, label] of formKeys) {
    const row = document.createElement('label');
    row.textContent = label + ' ';
    const input = document.createElement('input');
    input.readOnly = true;
    input.name = name;
    input.placeholder = 'oletus';
    input.addEventListener('keydown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.code === 'Tab') return;
      input.value = keyNames[e.code] || '';
    });
    const clear = document.createElement('button');
    clear.type = 'button';
    clear.textContent = '\u2715';
    clear.title = 'Oletus';
    clear.addEventListener('click', () => { input.value = ''; });
    row.append(input, clear);
    keyRows.append(row);
  }
  // The text's values into the form, and back: lines the form does not
  // show (the pad's buttons, comments) are kept as they are.
  function settingsValues(text) {
    const v = {};
    for (const line of text.split('\n')) {
      const m = /^\s*([A-Za-z_]+)\s*=\s*([^#]*?)\s*(#.*)?$/.exec(line);
      if (m) v[m[1].toLowerCase()] = m[2];
    }
    return v;
  }
  function fillForm() {
    const v = settingsValues(readSettings());
    const f = settingsForm.elements;
    for (const [name] of formKeys) f[name].value = v[name] || '';
    const rep = /^(\d+)\s*,\s*(\d+)$/.exec(v.repeat || '');
    f.own_repeat.checked = !!rep;
    f.delay.value = rep ? rep[1] : 250;
    f.rate.value = rep ? rep[2] : 30;
    f.mouse_speed.value = v.mouse_speed || '';
    f.scale.value = v.scale || '';
    f.fullscreen.checked = /^(yes|true|on|1)$/i.test(v.fullscreen || '');
    document.getElementById('settings-problems').textContent = page.settingsProblems.join('\n');
  }
  function formText() {
    const f = settingsForm.elements;
    const kept = readSettings().split('\n').filter((line) => {
      const m = /^\s*([A-Za-z_]+)\s*=/.exec(line);
      return line.trim() && !(m && formFields.includes(m[1].toLowerCase()));
    });
    const out = [];
    for (const [name] of formKeys) if (f[name].value) out.push(`${name} = ${f[name].value}`);
    if (f.own_repeat.checked) out.push(`repeat = ${f.delay.value},${f.rate.value}`);
    if (f.mouse_speed.value) out.push(`mouse_speed = ${f.mouse_speed.value}`);
    if (f.scale.value) out.push(`scale = ${f.scale.value}`);
    if (f.fullscreen.checked) out.push('fullscreen = yes');
    return kept.concat(out).map((l) => l + '\n').join('');
  }
  settingsOpen.addEventListener('click', () => {
    fillForm();
    settingsForm.hidden = false;
    settingsForm.elements.left.focus();
  });
  document.getElementById('settings-close').addEventListener('click', () => { settingsForm.hidden = true; });
  settingsForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const note = document.getElementById('settings-note');
    try {
      localStorage.setItem(settingsKey, formText());
      note.textContent = page.status === null ? 'Tallennettu: voimassa seuraavasta käynnistyksestä.' : 'Tallennettu.';
    } catch (_) {
      note.textContent = 'Selain ei salli asetusten tallentamista.';
      return;
    }
    if (page.status !== null) settingsForm.hidden = true;
  });

  // Offline, and installable: the service worker keeps the page's files.
  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch(() => {});

  if (location.protocol === 'file:') {
    failed('file');
  } else {
    // Whether the table can be kept is said at once, not at a game's end.
    store.open().catch(() => page.noStorage());
    page.start();
    page.showWatch();
  }
})();
