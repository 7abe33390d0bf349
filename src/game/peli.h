// Game state for the whole run, and the level routine.
#pragma once

extern int pisteet;    // score
extern int elamat;     // lives
extern int kontrolli;  // 1 mouse, 2 keyboard
extern int pallo[2];   // the ball's start x and y for the next level

// Plays level k; 1 when it was cleared, 0 after the game-end stage.
int kentta(int k);
