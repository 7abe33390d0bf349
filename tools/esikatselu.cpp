// vomba-esikatselu FOLDER OUT.png: every picture of FOLDER decoded by the
// game's own loader, in the game palette, on one contact sheet; and a play
// screen put together from the sheets the way the level builds it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kuva.h"
#include "png_file.h"
#include "vga_dac.h"

namespace {

constexpr int LEVEYS = 1664;
constexpr int KORKEUS = 740;

std::vector<unsigned char> kangas(LEVEYS* KORKEUS * 3, 24);
unsigned char paletti_[768];

struct Purettu {
    std::string polku;
    std::vector<unsigned char> px = std::vector<unsigned char>(64000, 0);
};

Purettu pura(const std::string& kansio, const char* nimi) {
    Purettu p;
    p.polku = kansio + "/" + nimi;
    lataapcx(p.polku.c_str(), p.px.data());
    return p;
}

// Part (sx, sy, w, h) of a decoded picture of row width `rivi`, at (dx, dy), `k` times bigger.
void liita(const Purettu& p, int rivi, int sx, int sy, int w, int h, int dx, int dy, int k) {
    for (int y = 0; y < h * k; y++)
        for (int x = 0; x < w * k; x++) {
            int tx = dx + x, ty = dy + y;
            if (tx < 0 || ty < 0 || tx >= LEVEYS || ty >= KORKEUS) continue;
            long i = static_cast<long>(sy + y / k) * rivi + sx + x / k;
            if (i < 0 || i >= 64000) continue;
            unsigned char c = p.px[static_cast<std::size_t>(i)];
            for (int j = 0; j < 3; j++) {
                kangas[(static_cast<std::size_t>(ty) * LEVEYS + tx) * 3 + j] = widen_dac(paletti_[c * 3 + j]);
            }
        }
}

// Like a sprite: colour 0 left out.
void sprite(std::vector<unsigned char>& ruutu, const Purettu& p, int rivi, int sx, int sy, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char c = p.px[static_cast<std::size_t>((sy + y) * rivi + sx + x)];
            if (c && dx + x < 320 && dy + y < 200) ruutu[static_cast<std::size_t>((dy + y) * 320 + dx + x)] = c;
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vomba-esikatselu FOLDER OUT.png\n");
        return 2;
    }
    std::string kansio = argv[1];
    lataapaletti((kansio + "/VOMBAKIRJA.PCX").c_str(), paletti_);

    // The font sheet's 64 glyphs, twice the size.
    liita(pura(kansio, "VOMBAKIRJA.PCX"), 1600, 0, 0, 832, 27, 0, 0, 2);

    const char* ruudut[] = {"VVALIKKO.PCX", "VKONT.PCX", "VAPUA.PCX", "VINFO.PCX", "VTULOS.PCX", "VNIMI.PCX",
                            "VTAUSTA.PCX"};
    for (int i = 0; i < 7; i++) liita(pura(kansio, ruudut[i]), 320, 0, 0, 320, 200, (i % 5) * 328, 60 + (i / 5) * 208, 1);

    // A play screen of level 4, built as the level builds it.
    Purettu tausta = pura(kansio, "VTAUSTA.PCX");
    Purettu palikat = pura(kansio, "PALIKAT4.PCX");
    Purettu kyltit = pura(kansio, "KNIMET.PCX");
    Purettu maila = pura(kansio, "VLAUTA.PCX");
    Purettu pallo = pura(kansio, "VPALLO.PCX");
    Purettu kirjasin = pura(kansio, "VOMBAKIRJA.PCX");
    Purettu ruutu = tausta;
    int l = 2;
    for (int y = 60; y <= 80; y += 10)
        for (int x = 23; x <= 143; x += 30, l++) sprite(ruutu.px, palikat, 258, 1 + (l % 16) * 16, 1, 15, 7, x, y);
    sprite(ruutu.px, kyltit, 320, 1 + 3 * 29, 1, 28, 17, 250, 53);
    sprite(ruutu.px, maila, 320, 1, 1, 30, 5, 65, 182);
    sprite(ruutu.px, maila, 320, 1, 1, 30, 5, 10, 195);
    sprite(ruutu.px, maila, 320, 1, 1, 30, 5, 43, 195);
    sprite(ruutu.px, pallo, 320, 1, 1, 5, 5, 90, 150);
    const char* pisteet = "1230";
    for (int i = 0; pisteet[i]; i++) sprite(ruutu.px, kirjasin, 1600, 1 + 13 * (pisteet[i] - 21), 1, 12, 25, 250 + 12 * i, 80);
    liita(ruutu, 320, 0, 0, 320, 200, 2 * 328, 268, 1);

    // The small sheets, three times the size.
    int y = 480;
    for (int taso = 1; taso <= 10; taso++) {
        const int leveys[10] = {18, 18, 18, 258, 18, 66, 66, 74, 8, 82};
        const int korkeus[10] = {9, 9, 9, 9, 15, 9, 9, 9, 9, 9};
        std::string nimi = "PALIKAT" + std::to_string(taso) + ".PCX";
        Purettu p = pura(kansio, nimi.c_str());
        int x = taso <= 5 ? 0 : 830;
        int yy = y + ((taso - 1) % 5) * 50;
        liita(p, leveys[taso - 1], 0, 0, leveys[taso - 1], korkeus[taso - 1], x, yy, 3);
    }
    liita(pura(kansio, "KNIMET.PCX"), 320, 0, 0, 292, 19, 984, 268, 2);
    liita(pura(kansio, "VLAUTA.PCX"), 320, 0, 0, 34, 7, 984, 320, 4);
    liita(pura(kansio, "VPALLO.PCX"), 320, 0, 0, 26, 7, 1140, 320, 6);
    liita(pura(kansio, "VOPTIO.PCX"), 8, 0, 0, 8, 9, 1310, 320, 6);

    if (!vpc::write_png_file(argv[2], LEVEYS, KORKEUS, 3, kangas.data())) {
        std::fprintf(stderr, "vomba-esikatselu: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
