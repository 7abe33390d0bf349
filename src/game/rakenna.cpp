// Building a level: the ten brick layouts and what every level shares.
#include <cstdlib>

#include "taso.h"
#include "kuva.h"
#include "dos.h"

namespace {

// Lays the palam - 2 bricks from (alkux, alkuy) along rows, wrapping back
// to alkux one row step lower once x has passed the wrap limit. Levels 3 and
// 4 bend the walk into their shapes after the wrap test.
void kavele(Taso& t, int xkoko, int ykoko, int rivileveys, int kehykset, int alkux, int alkuy,
            int xaskel, int raja, int riviaskel) {
    t.x = alkux;
    t.y = alkuy;
    for (t.l = 2; t.l < t.palam; t.l++) {
        if (t.x > raja) {
            t.x = alkux;
            t.y += riviaskel;
        }
        if (t.k == 3) {
            // Full rows joined by one brick, at the left end and then the right.
            if ((t.y == 30 || t.y == 70) && t.x > 33) {
                t.y += 10;
                t.x = 23;
            }
            if (t.y == 50) t.x = 143;
        }
        if (t.k == 4) {
            // A staircase that widens by a brick per row, aligned on the right.
            if (t.x == 23 && t.y == 20) t.x = 143;
            if (t.x == 23 && t.y == 30) t.x = 113;
            if (t.x == 23 && t.y == 40) t.x = 83;
            if (t.x == 23 && t.y == 50) t.x = 53;
        }
        alataa(t.ani[t.l], t.x, t.y, 0, 0, xkoko, ykoko, kakpus, 1, 1, rivileveys, kehykset,
               t.l % kehykset);
        t.naky[t.l] = 1;
        t.x += xaskel;
    }
}

// Level 9: every brick at random, x before y, overlaps allowed.
void sirottele(Taso& t) {
    for (t.l = 2; t.l < t.palam; t.l++) {
        t.sat = 10 + std::rand() % 150;
        t.sat2 = 6 + std::rand() % 165;
        alataa(t.ani[t.l], t.sat, t.sat2, 0, 0, 8, 7, kakpus, 1, 1, 8, 1, 0);
        t.naky[t.l] = 1;
    }
}

}  // namespace

bool rakennataso(Taso& t, int k) {
    t.k = k;
    t.pysayta = 0;
    // From the clock, so level 9 differs from game to game.
    std::srand(static_cast<unsigned>(dos_time()));
    for (int& n : t.naky) n = 0;

    switch (k) {
    case 1:
        lataapcx("PALIKAT1.PCX", kakpus);
        t.palam = 23;
        kavele(t, 15, 7, 18, 1, 23, 20, 20, 143, 20);
        break;
    case 2:
        lataapcx("PALIKAT2.PCX", kakpus);
        t.palam = 22;
        kavele(t, 15, 7, 18, 1, 23, 20, 40, 143, 10);
        break;
    case 3:
        lataapcx("PALIKAT3.PCX", kakpus);
        t.palam = 33;
        kavele(t, 15, 7, 18, 1, 23, 20, 20, 144, 10);
        break;
    case 4:
        lataapcx("PALIKAT4.PCX", kakpus);
        t.palam = 27;
        kavele(t, 15, 7, 258, 16, 23, 20, 30, 143, 10);
        break;
    case 5:
        lataapcx("PALIKAT5.PCX", kakpus);
        t.palam = 23;
        kavele(t, 15, 13, 18, 1, 23, 20, 20, 143, 20);
        break;
    case 6:
        lataapcx("PALIKAT6.PCX", kakpus);
        t.palam = 23;
        kavele(t, 15, 7, 66, 4, 23, 20, 20, 143, 20);
        break;
    case 7:
        lataapcx("PALIKAT7.PCX", kakpus);
        t.palam = 23;
        kavele(t, 15, 7, 66, 4, 23, 20, 20, 143, 20);
        break;
    case 8:
        lataapcx("PALIKAT8.PCX", kakpus);
        t.palam = 58;
        kavele(t, 17, 7, 74, 4, 21, 20, 17, 143, 7);
        break;
    case 9:
        lataapcx("PALIKAT9.PCX", kakpus);
        t.palam = 58;
        sirottele(t);
        break;
    case 10:
        lataapcx("PALIKAT10.PCX", kakpus);
        t.palam = 38;
        kavele(t, 39, 7, 82, 2, 29, 20, 41, 143, 9);
        break;
    default:
        return false;
    }

    lataapcx("KNIMET.PCX", kakpus);
    alataa(t.varasto[2], 250, 53, 0, 0, 28, 17, kakpus, 1, 1, 320, 10, k - 1);
    t.paloja = t.palam - 2;

    // The life icons are the paddle's own picture.
    lataapcx("VLAUTA.PCX", kakpus);
    alataa(t.ani[1], 65, 182, 0, 0, 30, 5, kakpus, 1, 1, 320, 1, 0);
    t.naky[1] = 1;
    alataa(t.varasto[0], 10, 195, 0, 0, 30, 5, kakpus, 1, 1, 320, 1, 0);
    alataa(t.varasto[1], 43, 195, 0, 0, 30, 5, kakpus, 1, 1, 320, 1, 0);

    lataapcx("VOMBAKIRJA.PCX", kirjpus);
    return true;
}
