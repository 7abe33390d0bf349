// Playing a level: life after life, frame after frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "peli.h"
#include "taso.h"
#include "kuva.h"
#include "hiiri.h"
#include "nappis.h"

void rakennanumerot(Taso& t) {
    // Five digits fit right of the playfield; the built-in levels stay
    // within four, and a longer score shows its first five.
    char luku[12];
    std::snprintf(luku, sizeof luku, "%d", pisteet);
    std::snprintf(t.pis, sizeof t.pis, "%.5s", luku);
    for (int i = 0; t.pis[i] != '\0'; i++) {
        t.frame = t.pis[i] - 21;  // '0' is glyph 27
        alataa(t.pist[i], 250 + 12 * i, 80, 0, 0, 12, 25, kirjpus, 1, 1, 1600, 64, t.frame);
    }
}

void aloitaelama(Taso& t) {
    asetanappishandleri();
    lataapcx("VPALLO.PCX", kakpus);
    alataa(t.ani[0], pallo[0], pallo[1], 1, -1, 5, 5, kakpus, 1, 1, 320, 4, 0);
    t.naky[0] = 1;
    lataapcx("VTAUSTA.PCX", kakpus);
    t.pysayta = 0;
    rakennanumerot(t);
}

int pelaaruutu(Taso& t) {
    ANIM& p = t.ani[0];
    ANIM& lauta = t.ani[1];
    const int numeroita = static_cast<int>(std::strlen(t.pis));

    for (int i = 0; i < t.palam; i++)
        if (t.naky[i]) apiirra(t.ani[i]);
    // The icons count the spare balls.
    if (elamat == 3) apiirra(t.varasto[1]);
    if (elamat > 1) apiirra(t.varasto[0]);
    apiirra(t.varasto[2]);
    for (int i = 0; i < numeroita; i++) apiirra(t.pist[i]);

    odota();
    odota();
    nayta();

    // Reverse order, so overlapping sprites give the background back exactly.
    for (int i = numeroita - 1; i >= 0; i--) apiilota(t.pist[i]);
    for (int i = t.palam - 1; i >= 0; i--)
        if (t.naky[i]) apiilota(t.ani[i]);
    for (int i = 0; i < t.palam; i++)
        if (t.naky[i]) asiirra(t.ani[i]);
    for (int i = 0; i < t.palam; i++)
        if (t.naky[i]) aanimoi(t.ani[i]);

    if (atormaako(p, lauta)) {
        p.ynopeus = -p.ynopeus;
        t.sat = std::rand() % 3;
        if (p.ynopeus + t.sat != 0) p.ynopeus += t.sat;
        // Always away upward, also when the ball touched it while rising.
        if (p.ynopeus > 0) p.ynopeus = -1;
        if (p.xnopeus > 0)
            p.xnopeus += t.sat;
        else
            p.xnopeus -= t.sat;
    }

    if (p.x + p.xnopeus > 163 || p.x + p.xnopeus < 7) p.xnopeus = -p.xnopeus;
    if (p.y + p.ynopeus <= 3) p.ynopeus = -p.ynopeus;
    if (p.y + p.ynopeus > 182) {
        t.pysayta = 1;
        elamat--;
        aaseta(p, 65, 170);
        aasetanopeus(p, 1, -1);
    }

    for (int i = 2; i < t.palam; i++) {
        if (t.naky[i] && atormaako(p, t.ani[i])) {
            t.naky[i] = 0;
            pisteet += 20;
            p.xnopeus = -p.xnopeus;
            p.ynopeus = -p.ynopeus;
            t.paloja--;
            rakennanumerot(t);
        }
    }

    if (pisteet > 9999 && elamat <= 2) {
        elamat++;
        pisteet -= 10000;
    }

    if (t.paloja <= 0) {
        pisteet += 100;
        pallo[0] = p.x;
        pallo[1] = p.y;
        return RUUTU_TASO_LAPI;
    }

    if (t.pysayta == 0) {
        if (p.ynopeus > 5) p.ynopeus = 5;
        if (p.xnopeus > 5) p.xnopeus = 5;
        // Leftward too, so that the ball is as fast either way.
        if (p.xnopeus < -5) p.xnopeus = -5;
        if (p.ynopeus == 0) p.ynopeus = 1;
        if (p.xnopeus == 0) p.xnopeus = 1;
        if (p.ynopeus < -5) p.ynopeus = -5;
    }

    if (kontrolli == 1) {
        lauta.x = luehiiri();
        if (nappispuskuri[1] == 1) {
            t.pysayta = 1;
            elamat = 0;
        }
    } else if (kontrolli == 2) {
        // The handler may set an entry between our test and our store; that
        // press is then taken by this step.
        if (nappispuskuri[77] == 1) {
            lauta.x += 4;
            nappispuskuri[77] = 0;
        }
        if (nappispuskuri[75] == 1) {
            lauta.x -= 4;
            nappispuskuri[75] = 0;
        }
        if (nappispuskuri[1] == 1) {
            t.pysayta = 1;
            elamat = 0;
            nappispuskuri[1] = 0;
            return RUUTU_PELI_LOPPUI;
        }
        if (lauta.x <= 8) lauta.x = 9;
        if (lauta.x > 139) lauta.x = 139;
    }

    return t.pysayta ? RUUTU_PYSAYTETTY : RUUTU_JATKUU;
}

int pelaa(Taso& t) {
    while (elamat > 0) {
        aloitaelama(t);
        while (t.pysayta == 0) {
            switch (pelaaruutu(t)) {
            case RUUTU_TASO_LAPI:
                return 1;
            case RUUTU_PELI_LOPPUI:
                return 0;
            default:
                break;
            }
        }
    }
    return 0;
}
