// Text with the bitmap font: each character a sprite cut from the sheet.
#include "teksti.h"

#include <cstring>

#include "anim.h"
#include "kuva.h"

int merkkikehys(char c) {
    // Signed, so that 128 to 255 fall to the default glyph.
    signed char m = static_cast<signed char>(c);
    if (m >= 65 && m <= 90) return m - 65;
    if (m >= 97 && m <= 122) return m - 97;
    if (m >= 48 && m <= 57) return m - 21;
    return 26;
}

void tulosta(const char* mjono, int y, int x) {
    ANIM kirj[30];

    lataapcx("VOMBAKIRJA.PCX", kirjpus);
    lataapaletti("VOMBAKIRJA.PCX", paletti);
    aseta_paletti(paletti);

    // Only characters that fit whole are drawn: no more than the 30
    // records, none past an edge of the working frame.
    int pituus = static_cast<int>(std::strlen(mjono));
    bool mahtuu[30] = {};
    for (int j = 0; j < pituus && j < 30; j++) {
        int gx = x + 12 * j;
        mahtuu[j] = gx >= 0 && gx + 12 <= 320 && y >= 0 && y + 25 <= 200;
    }

    for (int j = 0; j < pituus && j < 30; j++)
        if (mahtuu[j])
            alataa(kirj[j], x + 12 * j, y, 0, 0, 12, 25, kirjpus, 1, 1, 1600, 64,
                   merkkikehys(mjono[j]));
    for (int j = 0; j < pituus && j < 30; j++)
        if (mahtuu[j]) apiirra(kirj[j]);
}
