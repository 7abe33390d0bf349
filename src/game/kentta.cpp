// Placeholder until the game lands.
#include "game/peli.h"
int pisteet = 0, elamat = 3, kontrolli = 2;
int pallo[2] = {0, 0};
int kentta(int) { return 0; }
