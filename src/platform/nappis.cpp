// Placeholder until the key table lands.
#include "platform/nappis.h"
volatile unsigned char nappispuskuri[128];
void nappishandleri() {}
int asetanappishandleri() { return 1; }
int poistanappishandleri() { return 0; }
