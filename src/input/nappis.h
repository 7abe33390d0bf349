// The key table, kept up to date by the game's own keyboard handler.
#pragma once

extern volatile unsigned char nappispuskuri[128];

void nappishandleri();
int asetanappishandleri();
int poistanappishandleri();
