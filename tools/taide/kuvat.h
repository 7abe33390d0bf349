// Every picture of the game, each made from nothing but code.
#pragma once

#include "taidekuva.h"

namespace taide {

// The sheets.
Kuva kirjasin();        // VOMBAKIRJA: 64 glyphs of 12 x 25
Kuva palikat(int taso); // PALIKAT1..10
Kuva nimikyltit();      // KNIMET: ten 28 x 17 signs
Kuva maila();           // VLAUTA: 30 x 5
Kuva pallo();           // VPALLO: four 5 x 5 frames
Kuva osoitin();         // VOPTIO: a 6 x 7 arrow

// The full screens, 320 x 200.
Kuva paavalikko();      // VVALIKKO
Kuva ohjausvalikko();   // VKONT
Kuva ohjeet();          // VAPUA
Kuva tietoja();         // VINFO
Kuva ennatykset();      // VTULOS
Kuva nimenkysely();     // VNIMI
Kuva pelitausta();      // VTAUSTA

}  // namespace taide
