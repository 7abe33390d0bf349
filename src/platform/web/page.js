// The page around the game: the canvas, the text screen, the keyboard and
// the mouse, focus, full screen, and a fresh machine for each run.
'use strict';

(function () {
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
  // The characters the BIOS gives for keys whose `key` is a name.
  const named = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27 };

  const screen = document.getElementById('screen');
  const canvas = document.getElementById('canvas');
  const ctx = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const again = document.getElementById('again');
  const status = document.getElementById('status');
  const full = document.getElementById('full');
  const params = new URLSearchParams(location.search);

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
    settings: '',       // the player's settings, the settings file's text
    settingsProblems: [],  // lines of them the program could not use
    pauseKey: 0,        // the settings' pause key besides Pause (make, 0x100 for 0xE0)
    scaleKind: 0,       // 0 fit, 1 a whole multiple scaleMultiple, 2 whole multiples
    scaleMultiple: 0,
    fullscreenAsked: false,
    saves: 0,
    saveError: '',
    status: null,       // exit status once a run has ended
    runs: 0,

    queue: [],
    wakeUp: null,
    timer: 0,
    module: null,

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
    saved() { this.saves++; if (this.saveError) { this.saveError = ''; this.say(''); } },
    saveFailed(what, err) {
      this.saveError = String(err && (err.message || err.name) || err);
      this.say(what === 'load' ? 'Tuloksia ei voitu lukea selaimesta: ' + this.saveError
                               : 'Tuloksia ei voitu tallentaa selaimeen: ' + this.saveError);
    },
    say(msg) { status.textContent = msg; status.hidden = !msg; },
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
    ended(code) {
      this.status = code;
      this.queue = [];
      this.mouseWanted = false;
      this.setMode(3);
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
      }
      this.updateLock();
    },
    updateLock() {
      const want = this.mouseWanted && this.mode === 0x13 && !this.stopped && this.status === null;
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
      this.settings = readSettings();
      this.settingsProblems = [];
      filesReady.then((files) => {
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
            program.then((m) => WebAssembly.instantiate(m, imports)).then((i) => receive(i));
            return {};
          },
        }).then((m) => { this.module = m; });
      });
    },
  };

  // The pictures and the delivered table, fetched once for every run.
  const filesReady = fetch('files.txt').then((r) => r.text()).then((list) =>
    Promise.all(list.split('\n').filter((n) => n).map((name) =>
      fetch(name).then((r) => (r.ok ? r.arrayBuffer() : null))
        .then((b) => (b ? [name.replace(/^.*\//, ''), new Uint8Array(b)] : null)))))
    .then((all) => all.filter((f) => f));
  const program = WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(fetch('vomba.wasm'))
    : fetch('vomba.wasm').then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));

  function keyEvent(e, down) {
    if (settingsForm.contains(document.activeElement) && !settingsForm.hidden) return;
    if (down && page.fullscreenAsked && !document.fullscreenElement) {
      // Full screen at start, as the settings ask: the browser allows it
      // only on the player's first key or click.
      page.fullscreenAsked = false;
      screen.requestFullscreen().catch(() => {});
    }
    let make = plain[e.code], ext = false;
    if (make === undefined && extended[e.code] !== undefined) { make = extended[e.code]; ext = true; }
    if (e.code === 'Pause' || (make !== undefined && page.pauseKey && (make | (ext ? 0x100 : 0)) === page.pauseKey)) {
      if (down && !e.repeat && page.mode === 0x13 && page.status === null) {
        page.held = !page.held;
        page.updateStopped();
      }
      e.preventDefault();
      return;
    }
    // Browser and desktop shortcuts stay theirs.
    if (e.code === 'F11' || e.code === 'F12' || e.ctrlKey && e.code !== 'ControlLeft' && e.code !== 'ControlRight'
        || e.metaKey) return;
    if (make === undefined) return;
    e.preventDefault();
    if (page.stopped || page.status !== null) return;
    let ch = -1;
    if (down) {
      if (named[e.key] !== undefined) ch = named[e.key];
      else if (e.key.length === 1 && e.key.charCodeAt(0) < 256) ch = e.key.charCodeAt(0);
    }
    // The program turns it into the PC's key as the settings say.
    page.push([6, make | (ext ? 0x100 : 0) | (down ? 0x200 : 0) | (e.repeat ? 0x400 : 0), ch]);
  }
  window.addEventListener('keydown', (e) => keyEvent(e, true));
  window.addEventListener('keyup', (e) => keyEvent(e, false));

  // Pointer motion in 1/256 of a CSS pixel; the program turns it into
  // mickeys at the picture's present scale.
  document.addEventListener('mousemove', (e) => {
    if (document.pointerLockElement !== canvas || page.stopped) return;
    const dx = Math.round(e.movementX * 256), dy = Math.round(e.movementY * 256);
    if (dx || dy) page.push([2, dx, dy]);
  });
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

  canvas.addEventListener('click', () => {
    if (page.held) { page.held = false; page.updateStopped(); }
    if (page.mouseWanted && page.mode === 0x13 && !page.stopped) page.lock();
  });
  window.addEventListener('blur', () => { page.blurred = true; page.updateStopped(); });
  window.addEventListener('focus', () => { page.blurred = false; page.updateStopped(); });
  document.addEventListener('visibilitychange', () => page.updateStopped());

  // The canvas has as many pixels as it covers on the screen, so that the
  // program's own scaling is what the player sees.
  function fit(w, h) {
    if (w === canvas.width && h === canvas.height) return;
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = (w / devicePixelRatio) + 'px';
    canvas.style.height = (h / devicePixelRatio) + 'px';
    page.push([4, 0, 0]);
  }
  function fitBox() {
    // A whole multiple the player chose: no larger than it.
    let w = screen.clientWidth, h = screen.clientHeight;
    if (page.scaleKind === 1 && page.scaleMultiple > 0) {
      w = Math.min(w, 320 * page.scaleMultiple);
      h = Math.min(h, 240 * page.scaleMultiple);
    }
    fit(Math.max(1, Math.round(w * devicePixelRatio)), Math.max(1, Math.round(h * devicePixelRatio)));
  }
  new ResizeObserver(fitBox).observe(screen);
  fitBox();

  full.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else screen.requestFullscreen().catch(() => {});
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

  window.vomba = page;
  page.start();
})();
