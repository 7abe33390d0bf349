// The game state for the whole run.
#include "peli.h"

int pisteet = 0;
int elamat = 3;
int kontrolli = 2;
int pallo[2] = {0, 0};
