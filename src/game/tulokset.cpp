// The high-score table: the game-end stage with its name entry, and the
// high-score screen.
#include "tulokset.h"

#include <cstring>

#include "peli.h"
#include "tulokset_taulu.h"
#include "anim.h"
#include "kuva.h"
#include "teksti.h"
#include "dos.h"
#include "nappis.h"

namespace {

bool kirjainnumero(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void nimensyotto(char nimi[11])
{
    ANIM kirj[10];

    lataapaletti("VOMBAKIRJA.PCX", paletti);
    aseta_paletti(paletti);
    lataapcx("VNIMI.PCX", kakpus);
    nayta();

    int pysayta = 0;
    int l = 0;
    nimi[0] = '\0';
    while (!pysayta) {
        int merkki = getch();
        if (merkki == 0) {
            getch();  // a key without a character: drop its scan code too
            continue;
        }
        if (kirjainnumero(merkki)) {
            nimi[l] = static_cast<char>(merkki);
            nimi[l + 1] = '\0';
            int frame = merkkikehys(static_cast<char>(merkki));
            alataa(kirj[l], 85 + 12 * l, 100, 0, 0, 12, 25, kirjpus, 1, 1, 1600, 64, frame);
            apiirra(kirj[l]);
            nayta();
            l++;
        } else if (merkki == 13) {
            pysayta = 1;
        } else if (merkki == 8) {
            if (l > 0) {
                l--;
                char pois = nimi[l];
                nimi[l] = '\0';
                if (kirjainnumero(pois)) apiilota(kirj[l]);  // a space left no glyph
                nayta();
            }
        } else if (merkki == 32) {
            nimi[l] = ' ';
            nimi[l + 1] = '\0';
            l++;
        }
        if (l == 10) pysayta = 1;
    }
}

} // namespace

int luerivi(std::FILE* tied, char* rivi, int koko, long& jaljella)
{
    auto lue = [&] {
        if (jaljella <= 0) return EOF;
        int c = std::fgetc(tied);
        if (c != EOF) jaljella--;
        return c;
    };
    int n = 0;
    int c = lue();
    if (c == EOF) {
        rivi[0] = '\0';
        return 0;
    }
    for (; c != EOF; c = lue()) {
        if (c != '\0' && n < koko - 1) rivi[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    rivi[n] = '\0';
    return 1;
}

TULOS tulkitse(const char* rivi)
{
    TULOS t{0, ""};
    const char* p = rivi;
    // As a formatted read of the number does, white space before it is skipped.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') p++;
    bool miinus = *p == '-';
    if (miinus) p++;
    if (*p < '0' || *p > '9') return t;
    long long arvo = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        arvo = arvo * 10 + (*p - '0');
        if (arvo > 2147483648LL) return t;  // not an int: no score at all
    }
    if (miinus) arvo = -arvo;
    if (arvo > 2147483647LL) return t;
    t.pisteet = static_cast<int>(arvo);

    // Three spaces part score and name; a hand-edited line may have fewer.
    for (int i = 0; i < 3 && *p == ' '; i++) p++;
    int n = 0;
    for (; *p != '\0' && *p != '\n' && n < 10; p++)
        if (static_cast<unsigned char>(*p) >= 32) t.nimi[n++] = *p;
    t.nimi[n] = '\0';
    return t;
}

void luetaulu(std::FILE* tied, TULOS taulu[5])
{
    char rivi[128];
    long jaljella = TAULURAJA;
    for (int i = 0; i < 5; i++) {
        if (luerivi(tied, rivi, sizeof rivi, jaljella))
            taulu[i] = tulkitse(rivi);
        else
            taulu[i] = TULOS{0, ""};
    }
}

int sijoitus(const TULOS taulu[5], int pisteet)
{
    if (pisteet <= taulu[4].pisteet) return 0;
    int p = 1;
    while (taulu[p - 1].pisteet >= pisteet) p++;
    return p;
}

void kirjoitataulu(std::FILE* tied, const TULOS taulu[5], int sija, int pisteet,
                   const char* nimi)
{
    int vanha = 0;
    for (int rivi = 1; rivi <= 5; rivi++) {
        if (rivi == sija) {
            std::fprintf(tied, "%d   %s\n", pisteet, nimi);
        } else {
            std::fprintf(tied, "%d   %s\n", taulu[vanha].pisteet, taulu[vanha].nimi);
            vanha++;
        }
    }
}

int pelinloppu()
{
    poistanappishandleri();

    std::FILE* tiedluku = dos_fopen("VMB.DAT", "rt");
    if (tiedluku == nullptr) {
        tila(3);
        cprintf("\nVirhe tiedoston VMB.DAT avauksessa!");
        dos_exit(1);
    }
    TULOS taulu[5];
    luetaulu(tiedluku, taulu);
    std::fclose(tiedluku);

    char nimi[11] = "";
    int sija = sijoitus(taulu, pisteet);
    if (sija != 0) nimensyotto(nimi);

    // A failed write leaves the old file as it was; the game goes on.
    std::FILE* tiedkirj = dos_fopen("VMB.DAT", "wt");
    if (tiedkirj != nullptr) {
        // The write holds the file's lock: read it again under it, so that a
        // game that ended while this one asked the name keeps its record.
        // Whether this score counts was settled when the game ended.
        if (std::FILE* uudelleen = dos_fopen("VMB.DAT", "rt")) {
            luetaulu(uudelleen, taulu);
            std::fclose(uudelleen);
            if (sija != 0) sija = sijoitus(taulu, pisteet);
        }
        kirjoitataulu(tiedkirj, taulu, sija, pisteet, nimi);
        std::fclose(tiedkirj);
    }
    return 0;
}

void tulostaulu()
{
    std::FILE* tied = dos_fopen("VMB.DAT", "rt");
    if (tied == nullptr) {
        tila(3);
        cprintf("Virhe tiedoston VMB.DAT avauksessa!");
        dos_exit(1);
    }
    lataapcx("VTULOS.PCX", kakpus);

    // The end of the file shows only to the read after the last line, so
    // five lines take six reads, the last one empty. The screen has room
    // for five lines of 20 cells from x 80: a longer file is read no
    // further, and tulosta draws nothing below the frame.
    char rivi[80];
    int y = 70;
    long jaljella = TAULURAJA;
    for (int n = 0; n < 6 && !std::feof(tied); n++) {
        rivi[0] = '\0';
        luerivi(tied, rivi, sizeof rivi, jaljella);
        if (std::strlen(rivi) > 20) rivi[20] = '\0';
        tulosta(rivi, y, 80);
        y += 25;
    }
    nayta();
    std::fclose(tied);
    getch();
}
