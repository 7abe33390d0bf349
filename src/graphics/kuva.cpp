// The working frame, the font sheet buffer, the palette, PCX loading, the
// retrace wait and the full-screen copy.
#include "kuva.h"

#include <cstdio>

#include "dos.h"
#include "nappis.h"

unsigned char* kakpus;
unsigned char* kirjpus;
unsigned char paletti[768];
int virheodotus;

namespace {

// Both buffers that pictures are decoded into hold this much.
constexpr long PUSKURIKOKO = 64000;

}  // namespace

void tila(unsigned short moodi) {
    REGS r;
    r.ax = moodi;  // AH 0: set mode
    int86(0x10, &r, &r);
}

void lataapcx(const char* tiednimi, unsigned char* puskuri) {
    long asema = 0;
    std::FILE* tiedosto = dos_fopen(tiednimi, "rb");
    if (!tiedosto) {
        // During play the game's keyboard handler is in place: off first,
        // so that the key wait below can end.
        poistanappishandleri();
        tila(3);
        cprintf("Virhe PCX-tiedoston avauksessa: Tiedostoa %s ei l\xF6ydy!\n", tiednimi);
        virheodotus = 1;
        getch();
        dos_exit(1);
    }

    // A header cut short reads EOF, taken as the byte 255 like any other
    // missing byte; the size is then simply large.
    std::fseek(tiedosto, 8, SEEK_SET);
    long ala = static_cast<unsigned char>(std::fgetc(tiedosto));
    long yla = static_cast<unsigned char>(std::fgetc(tiedosto));
    long xkoko = ala + 256 * yla + 1;
    ala = static_cast<unsigned char>(std::fgetc(tiedosto));
    yla = static_cast<unsigned char>(std::fgetc(tiedosto));
    long ykoko = ala + 256 * yla + 1;

    // The buffer ends at 64000 bytes whatever the header claims: a bigger
    // picture keeps its first 64000 pixels and a run that crosses the end
    // of the buffer is cut there.
    long pikseleita = xkoko * ykoko;
    if (pikseleita > PUSKURIKOKO) pikseleita = PUSKURIKOKO;

    std::fseek(tiedosto, 128, SEEK_SET);
    while (asema < pikseleita) {
        // Past the end fgetc gives EOF, which is no run code: it lands as
        // a pixel of colour 255, and so does a run's missing data byte.
        int tavu1 = std::fgetc(tiedosto);
        if (tavu1 > 192) {
            unsigned char tavu2 = static_cast<unsigned char>(std::fgetc(tiedosto));
            long loppu = asema + (tavu1 - 192);
            if (loppu > PUSKURIKOKO) loppu = PUSKURIKOKO;
            while (asema < loppu) puskuri[asema++] = tavu2;
        } else {
            puskuri[asema++] = static_cast<unsigned char>(tavu1);
        }
    }
    std::fclose(tiedosto);
}

void lataapaletti(const char* tiedostonimi, unsigned char* paletti) {
    std::FILE* tiedosto = dos_fopen(tiedostonimi, "rb");
    if (!tiedosto) {
        // On the screen as it is; the mode switch afterwards clears it.
        poistanappishandleri();
        cprintf("Virhe: PCX-tiedostoa ei l\xF6ydy!\n");
        virheodotus = 1;
        getch();
        tila(3);
        dos_exit(1);
    }
    // A file shorter than a palette is read from its start; the bytes it
    // lacks read as EOF, and EOF / 4 is 0.
    if (std::fseek(tiedosto, -768, SEEK_END) != 0) std::fseek(tiedosto, 0, SEEK_SET);
    for (int c = 0; c < 768; c++) {
        int tavu = std::fgetc(tiedosto);
        paletti[c] = static_cast<unsigned char>(tavu == EOF ? 0 : tavu / 4);
    }
    std::fclose(tiedosto);
}

void aseta_paletti(const unsigned char* paletti) {
    outportb(0x3C8, 0);
    for (int c = 0; c < 768; c++) outportb(0x3C9, paletti[c]);
}

void odota() {
    // A retrace already under way is let pass: wait for the next to begin.
    while (inportb(0x3DA) & 8) {
    }
    while (!(inportb(0x3DA) & 8)) {
    }
}

void nayta() {
    _dosmemputl(kakpus, 16000, 0xA0000);
}
