// Placeholder until the headless runner lands.
#include "frontend/vomba.h"
#include "platform/vpc.h"
int main() { vpc::Machine::get().reset(nullptr); return vpc::Machine::get().run(vomba_main); }
