// The main menu and the control menu: a picture with its labels and a
// cursor beside the current choice, moved with Up and Down.
#include "vomba.h"
#include "peli.h"
#include "anim.h"
#include "kuva.h"
#include "dos.h"

namespace {

// Choices ala..yla; the cursor of choice n stands at y = ykanta + vali * (yla - n).
int valikko(const char* kuva, int alkuoptio, int ala, int yla, int x, int ykanta, int vali,
            int esc)
{
    int valinta = 0;
    int optio = alkuoptio;
    ANIM optioani;

    // The cursor is cut before the menu picture is decoded over its sheet.
    lataapcx("VOPTIO.PCX", kakpus);
    alataa(optioani, x, ykanta, 0, 0, 6, 7, kakpus, 1, 1, 8, 1, 0);
    lataapcx(kuva, kakpus);
    nayta();

    while (valinta == 0) {
        optioani.y = ykanta + vali * (yla - optio);
        apiirra(optioani);
        odota();
        nayta();
        apiilota(optioani);
        asiirra(optioani);
        aanimoi(optioani);

        // An arrow comes as 0 and then its scan code: the 0 only redraws.
        int merkki = getch();
        if (merkki == 72 && optio < yla) optio++;
        if (merkki == 80 && optio > ala) optio--;
        if (merkki == 13) valinta = 1;
        if (merkki == 27) {
            optio = esc;
            valinta = 1;
        }
    }
    return optio;
}

} // namespace

int alku()
{
    return valikko("VVALIKKO.PCX", 5, 0, 5, 60, 65, 21, 0);
}

int kont()
{
    return valikko("VKONT.PCX", kontrolli, 1, 2, 69, 91, 26, 2);
}
