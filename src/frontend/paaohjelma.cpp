// The game's main: buffers, graphics mode and palette, then the main menu
// loop until the player quits.
#include "vomba.h"
#include "peli.h"
#include "tulokset.h"
#include "kuva.h"
#include "dos.h"
#include "hiiri.h"

namespace {

void banneri()
{
    cprintf("\nVomba 1.0 - tiilenrikkoja VGA:lle. Kiitos pelaamisesta!");
}

// A closed window ends the run like quitting does, except while an error's
// message waits for its key: then it ends as that error does.
void suljettu()
{
    if (virheodotus) dos_exit(1);
    loppu();
    dos_exit(0);
}

void kuvaruutu(const char* nimi)
{
    lataapcx(nimi, kakpus);
    nayta();
    getch();
}

} // namespace

void loppu()
{
    tila(3);
    banneri();
}

int vomba_main()
{
    dos_set_close_handler(suljettu);
    virheodotus = 0;

    // Both first, then the test: a half success is still a failure.
    kakpus = static_cast<unsigned char*>(dos_malloc(64000));
    kirjpus = static_cast<unsigned char*>(dos_malloc(64000));
    if (kakpus == nullptr || kirjpus == nullptr) {
        cprintf("Ohjelmavirhe: Ei tarpeeksi muistia kaksoispuskurille!\n");
        return 1;
    }

    tila(0x13);
    lataapaletti("vombakirja.pcx", paletti);
    aseta_paletti(paletti);

    int opt;
    int ken;
    int jatko;
    for (;;) {
        opt = alku();

        // Separate tests: a finished game falls through to the high scores.
        if (opt == 5) {
            pisteet = 0;
            elamat = 3;
            ken = 1;
            pallo[0] = 65;
            pallo[1] = 170;
            do {
                jatko = kentta(ken);
                ken++;
            } while (jatko == 1);
            opt = 3;
        }
        if (opt == 0) {
            loppu();
            return 0;
        }
        if (opt == 1) kuvaruutu("VAPUA.PCX");
        if (opt == 2) kuvaruutu("VINFO.PCX");
        if (opt == 3) tulostaulu();
        if (opt == 4) {
            kontrolli = kont();
            if (kontrolli == 1 && alustahiiri() == 0) {
                tila(3);
                cprintf("Laitteistovirhe: hiirt\xE4 ei voitu alustaa!");
                banneri();
                return 0;
            }
        }
    }
}
