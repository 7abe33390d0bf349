// Placeholder until the front end lands.
#include "frontend/vomba.h"
#include "platform/dos.h"
int vomba_main() { REGS r; r.ax = 0x13; int86(0x10, &r, &r); getch(); r.ax = 3; int86(0x10, &r, &r); return 0; }
void loppu() {}
int alku() { return 0; }
int kont() { return 2; }
