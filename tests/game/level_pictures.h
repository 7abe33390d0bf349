// Pictures of known geometry and colour for the level code's tests and
// benchmark. They are plain opaque rectangles, so a contact happens exactly
// where the rectangles meet. Colours: brick frame n 10 + n, sign frame n
// 100 + n, ball frame n 246 + n, paddle 251, glyph n 160 + n, background
// 1 to 4 in 8 x 8 squares.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "pcx_write.h"
#include "peli.h"
#include "kuva.h"

namespace leveltest {

constexpr int BALL_COLOUR = 246;
constexpr int PADDLE_COLOUR = 251;

// An 8-bit PCX file (version 5, RLE, one plane, palette at the end).
inline void write_pcx(const std::string& polku, int w, int h, const std::vector<unsigned char>& px) {
    vomba::testing::Bytes paletti;
    for (int i = 0; i < 256; i++) {
        // Dark greys for the background, bright scattered colours above.
        bool tausta = i < 8;
        paletti.push_back(static_cast<unsigned char>(tausta ? 40 + 8 * i : (i * 67) & 255));
        paletti.push_back(static_cast<unsigned char>(tausta ? 40 + 8 * i : (i * 151 + 90) & 255));
        paletti.push_back(static_cast<unsigned char>(tausta ? 48 + 8 * i : (i * 23 + 160) & 255));
    }
    vomba::testing::Bytes d = vomba::testing::pcx_file(w, h, px, paletti);
    std::FILE* f = std::fopen(polku.c_str(), "wb");
    if (!f) {
        std::perror(polku.c_str());
        std::abort();
    }
    std::fwrite(d.data(), 1, d.size(), f);
    std::fclose(f);
}

// A sheet whose frame n (xkoko x ykoko, from (1, 1), one column apart) is
// filled with colour vari + n; everything else 0.
inline void write_sheet(const std::string& polku, int leveys, int korkeus, int xkoko, int ykoko,
                          int kehykset, int vari) {
    std::vector<unsigned char> px(static_cast<std::size_t>(leveys) * korkeus, 0);
    for (int n = 0; n < kehykset; n++)
        for (int yy = 0; yy < ykoko; yy++)
            for (int xx = 0; xx < xkoko; xx++) {
                int x = 1 + n * (xkoko + 1) + xx;
                if (x < leveys) px[static_cast<std::size_t>(1 + yy) * leveys + x] = static_cast<unsigned char>(vari + n);
            }
    write_pcx(polku, leveys, korkeus, px);
}

// Writes the pictures once per process; returns their folder.
inline const std::string& picture_folder() {
    static vomba::testing::Scratch paikka("game");  // gone when the process ends
    static std::string kansio = [] {
        std::string k = paikka.string();
        struct Arkki {
            const char* nimi;
            int leveys, xkoko, ykoko, kehykset;
        };
        const Arkki palikat[] = {
            {"PALIKAT1.PCX", 18, 15, 7, 1},   {"PALIKAT2.PCX", 18, 15, 7, 1},
            {"PALIKAT3.PCX", 18, 15, 7, 1},   {"PALIKAT4.PCX", 258, 15, 7, 16},
            {"PALIKAT5.PCX", 18, 15, 13, 1},  {"PALIKAT6.PCX", 66, 15, 7, 4},
            {"PALIKAT7.PCX", 66, 15, 7, 4},   {"PALIKAT8.PCX", 74, 17, 7, 4},
            {"PALIKAT10.PCX", 82, 39, 7, 2},
        };
        for (const Arkki& a : palikat)
            write_sheet(k + "/" + a.nimi, a.leveys, 16, a.xkoko, a.ykoko, a.kehykset, 10);
        // Level 9's bricks are 8 wide on an 8-wide sheet: the last column of
        // a brick row is the next row's first pixel. Make that opaque too.
        {
            std::vector<unsigned char> px(8 * 16, 0);
            for (int y = 1; y <= 8; y++)
                for (int x = 0; x < 8; x++) px[y * 8 + x] = (y == 8 && x > 0) ? 0 : 10;
            px[8] = 0;
            write_pcx(k + "/PALIKAT9.PCX", 8, 16, px);
        }
        write_sheet(k + "/KNIMET.PCX", 320, 20, 28, 17, 10, 100);
        write_sheet(k + "/VLAUTA.PCX", 320, 8, 30, 5, 1, PADDLE_COLOUR);
        write_sheet(k + "/VPALLO.PCX", 320, 8, 5, 5, 4, BALL_COLOUR);
        write_sheet(k + "/VOMBAKIRJA.PCX", 1600, 27, 12, 25, 64, 160);
        std::vector<unsigned char> tausta(64000);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) tausta[y * 320 + x] = static_cast<unsigned char>(1 + (x / 8 + y / 8) % 4);
        write_pcx(k + "/VTAUSTA.PCX", 320, 200, tausta);
        write_pcx(k + "/VNIMI.PCX", 320, 200, tausta);
        write_pcx(k + "/VTULOS.PCX", 320, 200, tausta);
        // A table no test score beats, so the game end asks for no name.
        std::FILE* f = std::fopen((k + "/VMB.DAT").c_str(), "w");
        for (int i = 0; i < 5; i++) std::fprintf(f, "99999   MESTARI\n");
        std::fclose(f);
        return k;
    }();
    return kansio;
}

// A new game's state, on frame and font buffers of the tests' own: score 0,
// three lives, the keyboard, the ball starting at (x, y).
inline void new_game(int x = 65, int y = 170) {
    static unsigned char kehys[64000], kirjaimet[64000];
    kakpus = kehys;
    kirjpus = kirjaimet;
    pisteet = 0;
    elamat = 3;
    kontrolli = 2;
    pallo[0] = x;
    pallo[1] = y;
}

}  // namespace leveltest
