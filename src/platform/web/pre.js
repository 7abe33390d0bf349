// Before the game starts: the pictures and the delivered table into /game
// (memory only). The player's table comes from the page's store whenever
// the game opens it (library.js).
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/game');
  Module.files.forEach(function (f) { FS.writeFile('/game/' + f[0], f[1]); });
});
