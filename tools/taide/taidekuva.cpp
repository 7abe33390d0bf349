/*
 * Pastes indexed pictures together, encodes one as PCX bytes in memory, and puts bytes on disk.
 * The encoder does no file work and the writer knows nothing of the format, so pcx()'s result can
 * go straight to kirjoita().
 */
#include "taidekuva.h"

#include <cstdio>
#include <unistd.h>

#include "paletti.h"

namespace taide {

void Kuva::liita(const Kuva& k, int x, int y) {
    for (int yy = 0; yy < k.h; yy++)
        for (int xx = 0; xx < k.w; xx++)
            if (k.at(xx, yy)) aseta(x + xx, y + yy, k.at(xx, yy));
}

namespace {

// Low byte first: 319 is stored as 3F 01.
void sana(std::vector<std::uint8_t>& t, std::size_t kohta, int arvo) {
    t[kohta] = static_cast<std::uint8_t>(arvo & 0xFF);
    t[kohta + 1] = static_cast<std::uint8_t>((arvo >> 8) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> pcx(const Kuva& k) {
    std::vector<std::uint8_t> t(128, 0);
    t[0] = 10;  // ZSoft
    t[1] = 5;   // version with a 256-colour palette
    t[2] = 1;   // run-length coded
    t[3] = 8;   // bits per pixel
    sana(t, 8, k.w - 1);
    sana(t, 10, k.h - 1);
    sana(t, 12, 72);
    sana(t, 14, 72);
    t[65] = 1;  // one plane
    // Must match the row loop below, which emits exactly w bytes per row without padding.
    sana(t, 66, k.w);  // every width we write is even
    sana(t, 68, 1);    // colour palette
    sana(t, 70, k.w);
    sana(t, 72, k.h);

    for (int y = 0; y < k.h; y++) {
        int x = 0;
        while (x < k.w) {
            std::uint8_t v = k.at(x, y);
            int n = 1;
            while (x + n < k.w && n < 63 && k.at(x + n, y) == v) n++;
            // A byte with both top bits set is a run count, leaving six bits for lengths up to 63.
            // Five pixels of 7 become C5 07; a lone C5 must become C1 C5.
            if (n > 1 || v >= 0xC0) {
                t.push_back(static_cast<std::uint8_t>(0xC0 | n));
                t.push_back(v);
            } else {
                t.push_back(v);
            }
            x += n;
        }
    }

    t.push_back(0x0C);
    for (const Vari& v : paletti()) {
        t.push_back(static_cast<std::uint8_t>(widen_dac(v.r)));
        t.push_back(static_cast<std::uint8_t>(widen_dac(v.g)));
        t.push_back(static_cast<std::uint8_t>(widen_dac(v.b)));
    }
    return t;
}

bool kirjoita(const std::string& polku, const std::vector<std::uint8_t>& tavut) {
    // The same directory keeps the rename within one file system.
    std::string valiaikainen = polku + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(valiaikainen.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(tavut.data(), 1, tavut.size(), f) == tavut.size();
    // Buffered bytes may fail only at closing; fclose comes first so it runs even after a short
    // write.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(valiaikainen.c_str(), polku.c_str()) == 0;
    if (!ok) std::remove(valiaikainen.c_str());
    return ok;
}

}  // namespace taide
