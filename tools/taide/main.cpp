// vomba-taide FOLDER: writes the game's pictures into FOLDER, and the
// high-score file there only when none exists yet.
// vomba-taide --ennatykset FOLDER: only the high-score file, when missing.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "taidekuva.h"
#include "kuvat.h"
#include "piirto.h"

namespace {

// Five made-up players, best first, in the file's own format.
const char* const ENNATYKSET =
    "5000   MAJAVA\r\n"
    "4000   KETTU\r\n"
    "3000   TONTTU\r\n"
    "2000   ILVES\r\n"
    "1000   SIILI\r\n";

bool ennatykset(const std::string& kansio) {
    std::string polku = kansio + "/VMB.DAT";
    struct stat st;
    if (::lstat(polku.c_str(), &st) == 0) return true;  // a player's table stays
    std::vector<std::uint8_t> tavut(ENNATYKSET, ENNATYKSET + std::strlen(ENNATYKSET));
    // Made under a temporary name and linked in, so that a table that
    // appears meanwhile is not replaced either.
    std::string valiaikainen = polku + ".uusi";
    if (!taide::kirjoita(valiaikainen, tavut)) return false;
    bool ok = ::link(valiaikainen.c_str(), polku.c_str()) == 0 || ::lstat(polku.c_str(), &st) == 0;
    std::remove(valiaikainen.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool vain_ennatykset = argc == 3 && std::strcmp(argv[1], "--ennatykset") == 0;
    if (argc != 2 && !vain_ennatykset) {
        std::fprintf(stderr, "usage: vomba-taide [--ennatykset] FOLDER\n");
        return 2;
    }
    std::string kansio = argv[argc - 1];
    ::mkdir(kansio.c_str(), 0777);
    bool ok = true;
    if (!vain_ennatykset) {
        struct Tiedosto {
            const char* nimi;
            taide::Kuva (*tee)();
        };
        const Tiedosto tiedostot[] = {
            {"VOMBAKIRJA.PCX", taide::kirjasin},  {"VVALIKKO.PCX", taide::paavalikko},
            {"VKONT.PCX", taide::ohjausvalikko},  {"VOPTIO.PCX", taide::osoitin},
            {"VAPUA.PCX", taide::ohjeet},         {"VINFO.PCX", taide::tietoja},
            {"KNIMET.PCX", taide::nimikyltit},    {"VLAUTA.PCX", taide::maila},
            {"VPALLO.PCX", taide::pallo},         {"VTAUSTA.PCX", taide::pelitausta},
            {"VNIMI.PCX", taide::nimenkysely},    {"VTULOS.PCX", taide::ennatykset},
        };
        for (const Tiedosto& t : tiedostot) {
            if (!taide::kirjoita(kansio + "/" + t.nimi, taide::pcx(t.tee()))) {
                std::fprintf(stderr, "vomba-taide: cannot write %s/%s\n", kansio.c_str(), t.nimi);
                ok = false;
            }
        }
        for (int taso = 1; taso <= 10; taso++) {
            std::string nimi = "PALIKAT" + std::to_string(taso) + ".PCX";
            if (!taide::kirjoita(kansio + "/" + nimi, taide::pcx(taide::palikat(taso)))) {
                std::fprintf(stderr, "vomba-taide: cannot write %s/%s\n", kansio.c_str(), nimi.c_str());
                ok = false;
            }
        }
    }
    if (!ennatykset(kansio)) {
        std::fprintf(stderr, "vomba-taide: cannot write %s/VMB.DAT\n", kansio.c_str());
        ok = false;
    }
    taide::siivoa();
    return ok ? 0 : 1;
}
