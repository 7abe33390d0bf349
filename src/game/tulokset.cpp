// Placeholder until the high-score table lands.
#include "game/tulokset.h"
int pelinloppu() { return 0; }
void tulostaulu() {}
