// Before the game starts: the pictures into /game (memory only), the
// player's table from the browser's database (IDBFS at /save) over the
// delivered one. Every table the game writes goes back to the database.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/game');
  Module.files.forEach(function (f) { FS.writeFile('/game/' + f[0], f[1]); });
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('vomba-table');
  FS.syncfs(true, function (err) {
    if (err) {
      Module.page.saveFailed('load', err);
    } else if (FS.analyzePath('/save/VMB.DAT').exists) {
      FS.writeFile('/game/VMB.DAT', FS.readFile('/save/VMB.DAT'));
    }
    removeRunDependency('vomba-table');
  });
});

// One store at a time; a table written meanwhile is stored right after.
Module.saving = false;
Module.saveAgain = false;
Module.saveTable = function () {
  if (Module.saving) { Module.saveAgain = true; return; }
  var data;
  try {
    data = FS.readFile('/game/VMB.DAT');
    FS.writeFile('/save/VMB.DAT', data);
  } catch (e) {
    Module.page.saveFailed('save', e);
    return;
  }
  Module.saving = true;
  FS.syncfs(false, function (err) {
    Module.saving = false;
    if (err) Module.page.saveFailed('save', err);
    else Module.page.saved(data);
    if (Module.saveAgain) { Module.saveAgain = false; Module.saveTable(); }
  });
};
