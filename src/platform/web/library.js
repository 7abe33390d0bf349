// The program's side of the page: each function hands over to the page
// object (page.js) that created this instance as Module.page.
mergeInto(LibraryManager.library, {
  vomba_page_now: function () { return performance.now(); },
  vomba_page_wall: function () { return Date.now() / 1000; },
  vomba_page_wait__sig: 'vi',
  vomba_page_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) { Module.page.wait(ms, wakeUp); });
  },
  vomba_page_event: function (v) {
    var e = Module.page.next();
    if (!e) return 0;
    HEAP32[v >> 2] = e[1] | 0;
    HEAP32[(v >> 2) + 1] = e[2] | 0;
    return e[0];
  },
  vomba_page_canvas_size: function (w, h) {
    var s = Module.page.canvasSize();
    HEAP32[w >> 2] = s[0];
    HEAP32[h >> 2] = s[1];
  },
  vomba_page_pixel_ratio: function () { return Module.page.pixelRatio(); },
  vomba_page_blit: function (pixels, w, h, rects, n) {
    Module.page.blit(HEAPU8.buffer, pixels, w, h, HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * n));
  },
  vomba_page_mode: function (mode) { Module.page.setMode(mode); },
  vomba_page_mouse_wanted: function (wanted) { Module.page.setMouseWanted(wanted !== 0); },
  vomba_page_log: function (line) { Module.page.log(UTF8ToString(line)); },
  vomba_page_logging: function () { return Module.page.logging ? 1 : 0; },
  vomba_page_table__sig: 'vi',
  vomba_page_table: function (lock) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.tableOpen(lock !== 0).then(function (data) {
        if (data) FS.writeFile('/game/VMB.DAT', data);
        Module.page.putGames(FS);
        wakeUp();
      });
    });
  },
  vomba_page_table_done: function (written) {
    var data = null, games = null;
    if (written) {
      try { data = FS.readFile('/game/VMB.DAT'); } catch (e) { data = null; }
      // The games kept beside the table's lines, stored with it.
      games = {};
      ['1', '2', '3', '4', '5', 'table'].forEach(function (n) {
        try { games[n] = FS.readFile('/game/recordings/' + n + '.txt'); } catch (e) { games[n] = null; }
      });
    }
    Module.page.tableDone(data, games);
  },
  vomba_page_ended: function (status) { Module.page.ended(status); },
  vomba_page_settings: function (text, size) {
    var bytes = new TextEncoder().encode(Module.settings || '');
    HEAPU8.set(bytes.subarray(0, Math.max(0, size)), text);
    return bytes.length;
  },
  vomba_page_choices: function (kind, multiple, fullscreen, pause) {
    Module.page.choices(kind, multiple, fullscreen !== 0, pause);
  },
  vomba_page_hold: function () { Module.page.hold(); },
  vomba_page_watch: function () { return Module.page.watching | 0; },
  vomba_page_watch_again: function (frame, speed) { Module.page.watchAgain = [frame, speed]; },
  vomba_page_watch_from: function (speed) {
    var at = Module.page.watchFrom;
    if (!at) return 0;
    HEAP32[speed >> 2] = at[1];
    return at[0];
  },
  vomba_page_say: function (text) { Module.page.say(UTF8ToString(text)); },
});
