// Placeholder until the graphics land.
#include "graphics/kuva.h"
#include "graphics/anim.h"
#include "graphics/teksti.h"
unsigned char* kakpus; unsigned char* kirjpus; unsigned char paletti[768];
void lataapcx(const char*, unsigned char*) {}
void lataapaletti(const char*, unsigned char*) {}
void aseta_paletti(const unsigned char*) {}
void odota() {}
void nayta() {}
ANIM::ANIM() : kehys{}, nytkehys(0), kehykset(0), bittikartta(nullptr), tausta(nullptr), x(0), y(0), xkoko(0), ykoko(0), xnopeus(0), ynopeus(0) {}
ANIM::~ANIM() {}
void alataa(ANIM&, int, int, int, int, int, int, const unsigned char*, int, int, int, int, int) {}
void apiirra(ANIM&) {}
void apiilota(ANIM&) {}
void asiirra(ANIM&) {}
void aaseta(ANIM&, int, int) {}
void aasetanopeus(ANIM&, int, int) {}
void aanimoi(ANIM&) {}
int atormaako(const ANIM&, const ANIM&) { return 0; }
int merkkikehys(char) { return 26; }
void tulosta(const char*, int, int) {}
