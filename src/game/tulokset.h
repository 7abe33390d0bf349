// The high-score table in "VMB.DAT".
#pragma once

// The game-end stage: removes the keyboard handler, reads the table, asks a
// qualifying player's name, writes the table back. Returns 0.
int pelinloppu();
// The high-score screen: the table over "VTULOS.PCX" until a key.
void tulostaulu();
