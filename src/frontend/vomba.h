// The program: entry, main loop and the two menus.
#pragma once

// The game's main; its result is the exit status.
int vomba_main();
// Text mode and the exit banner.
void loppu();
// Main menu: 0 quit, 1 help, 2 info, 3 high scores, 4 controls, 5 new game.
int alku();
// Control menu: 1 mouse, 2 keyboard.
int kont();
