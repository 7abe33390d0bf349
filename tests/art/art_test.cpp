// The art generator's output: geometry, PCX form, decoding by other
// programs, repeatability and the high-score table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kuva.h"
#include "files.h"
#include "pillow.h"
#include "run.h"

namespace fs = std::filesystem;
using namespace vomba::testing;

namespace {

// Frames of one sheet as the game cuts them: frame f's pixel (x, y) is
// byte (1 + y) * rivi + 1 + f * (w + 1) + x of the decoded sheet.
struct Arkki {
    const char* nimi;
    int leveys, korkeus_min, korkeus_max;
    int w, h, kehyksia;
    bool taysi;  // every pixel of a frame opaque (bricks: no holes to fall through)
    bool fontti = false;
};

const Arkki ARKIT[] = {
    {"VOMBAKIRJA.PCX", 1600, 26, 40, 12, 25, 64, false, true},
    {"VOPTIO.PCX", 8, 9, 9, 6, 7, 1, false},
    {"PALIKAT1.PCX", 18, 9, 9, 15, 7, 1, true},
    {"PALIKAT2.PCX", 18, 9, 9, 15, 7, 1, true},
    {"PALIKAT3.PCX", 18, 9, 9, 15, 7, 1, true},
    {"PALIKAT4.PCX", 258, 9, 9, 15, 7, 16, true},
    {"PALIKAT5.PCX", 18, 15, 15, 15, 13, 1, true},
    {"PALIKAT6.PCX", 66, 9, 9, 15, 7, 4, true},
    {"PALIKAT7.PCX", 66, 9, 9, 15, 7, 4, true},
    {"PALIKAT8.PCX", 74, 9, 9, 17, 7, 4, true},
    {"PALIKAT9.PCX", 8, 9, 9, 8, 7, 1, true},
    {"PALIKAT10.PCX", 82, 9, 9, 39, 7, 2, true},
    {"KNIMET.PCX", 320, 19, 19, 28, 17, 10, false},
    {"VLAUTA.PCX", 320, 7, 7, 30, 5, 1, false},
    {"VPALLO.PCX", 320, 7, 7, 5, 5, 4, false},
};

const char* const RUUDUT[] = {"VVALIKKO.PCX", "VKONT.PCX", "VAPUA.PCX", "VINFO.PCX",
                              "VTULOS.PCX",   "VNIMI.PCX", "VTAUSTA.PCX"};

std::vector<std::string> kaikki() {
    std::vector<std::string> v;
    for (const Arkki& a : ARKIT) v.push_back(a.nimi);
    for (const char* r : RUUDUT) v.push_back(r);
    return v;
}

struct Otsake {
    int w, h;
};

Otsake otsake(const std::string& t) {
    auto sana = [&](int i) { return static_cast<unsigned char>(t[i]) | static_cast<unsigned char>(t[i + 1]) << 8; };
    return {sana(8) - sana(4) + 1, sana(10) - sana(6) + 1};
}

class Taide : public ::testing::Test {
protected:
    static fs::path kansio;

    static void SetUpTestSuite() {
        kansio = vomba::testing::new_folder("art");
        auto r = run_program(VOMBA_TAIDE, {kansio.string()}, "", "", 60);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(kansio); }

    // The file through the game's own decoder.
    static std::vector<unsigned char> pura(const std::string& nimi) {
        std::vector<unsigned char> b(64000, 0xEE);
        lataapcx((kansio / nimi).string().c_str(), b.data());
        return b;
    }
};
fs::path Taide::kansio;

TEST_F(Taide, EveryFileIsAnOrdinary256ColourPcx) {
    std::string paletti;
    for (const std::string& nimi : kaikki()) {
        SCOPED_TRACE(nimi);
        std::string t = slurp(kansio / nimi);
        ASSERT_GT(t.size(), 128u + 769u);
        EXPECT_EQ(t[0], 10);
        EXPECT_EQ(t[1], 5);
        EXPECT_EQ(t[2], 1);
        EXPECT_EQ(t[3], 8);
        EXPECT_EQ(t.substr(4, 4), std::string(4, '\0'));  // Xmin, Ymin
        EXPECT_EQ(t[65], 1);                               // planes
        Otsake o = otsake(t);
        int rivi = static_cast<unsigned char>(t[66]) | static_cast<unsigned char>(t[67]) << 8;
        EXPECT_EQ(rivi, o.w);
        EXPECT_EQ(o.w % 2, 0);
        EXPECT_EQ(t[68], 1);
        EXPECT_EQ(t[t.size() - 769], 0x0C);
        // Runs never cross a row, so each row codes exactly w pixels, and
        // a lone pixel of 192 or more is always a run.
        std::size_t i = 128;
        for (int y = 0; y < o.h; y++) {
            int x = 0;
            while (x < o.w) {
                ASSERT_LT(i, t.size() - 769);
                unsigned char c = static_cast<unsigned char>(t[i++]);
                x += c >= 0xC0 ? (i++, c - 0xC0) : 1;
            }
            ASSERT_EQ(x, o.w) << "row " << y;
        }
        EXPECT_EQ(i, t.size() - 769);
        // One palette in every file.
        if (paletti.empty()) paletti = t.substr(t.size() - 768);
        EXPECT_EQ(t.substr(t.size() - 768), paletti);
    }
}

TEST_F(Taide, FullScreensAre320By200) {
    for (const char* nimi : RUUDUT) {
        Otsake o = otsake(slurp(kansio / nimi));
        EXPECT_EQ(o.w, 320) << nimi;
        EXPECT_EQ(o.h, 200) << nimi;
    }
}

// Everything outside the frames is colour 0 (the origin row and column, the
// column between frames, the rest of the sheet), and no frame is empty.
TEST_F(Taide, SheetsKeepTheirGeometry) {
    for (const Arkki& a : ARKIT) {
        SCOPED_TRACE(a.nimi);
        Otsake o = otsake(slurp(kansio / a.nimi));
        EXPECT_EQ(o.w, a.leveys);
        EXPECT_GE(o.h, a.korkeus_min);
        EXPECT_LE(o.h, a.korkeus_max);
        std::vector<unsigned char> b = pura(a.nimi);
        std::vector<bool> kehyksessa(static_cast<std::size_t>(o.w) * o.h, false);
        for (int f = 0; f < a.kehyksia; f++) {
            int peittavia = 0;
            for (int y = 0; y < a.h; y++)
                for (int x = 0; x < a.w; x++) {
                    std::size_t i = static_cast<std::size_t>((1 + y) * a.leveys + 1 + f * (a.w + 1) + x);
                    ASSERT_LT(i, kehyksessa.size());
                    kehyksessa[i] = true;
                    peittavia += b[i] != 0;
                }
            if (a.fontti && f == 26) {
                EXPECT_EQ(peittavia, 0) << "glyph 26, the space, must be empty";
            } else if (!a.fontti || f < 37) {  // no character selects glyphs 37 to 63
                EXPECT_GT(peittavia, 0) << "frame " << f << " is empty";
            }
            if (a.taysi) {
                EXPECT_EQ(peittavia, a.w * a.h) << "frame " << f << " has holes";
            }
        }
        for (std::size_t i = 0; i < kehyksessa.size(); i++) {
            if (!kehyksessa[i]) {
                ASSERT_EQ(b[i], 0) << "pixel (" << i % o.w << ", " << i / o.w << ") is outside every frame";
            }
        }
    }
}

// Pillow and ImageMagick see the same pixels as the game's decoder, and
// the palette the game reads, times 4.
TEST_F(Taide, OtherDecodersAgreeWithTheGame) {
    Scratch ulos("art-decoded");
    const std::vector<std::string> nimet = kaikki();
    std::vector<std::string> polut;
    for (const std::string& n : nimet) polut.push_back((kansio / n).string());
    std::string virhe;
    auto pil = vomba::testing::pillow_decode(polut, virhe);
    ASSERT_EQ(pil.size(), polut.size()) << virhe;

    unsigned char paletti[768];
    lataapaletti((kansio / "VOMBAKIRJA.PCX").string().c_str(), paletti);
    for (std::size_t k = 0; k < pil.size(); k++) {
        const std::string& nimi = nimet[k];
        SCOPED_TRACE(nimi);
        Otsake o = otsake(slurp(kansio / nimi));
        std::size_t n = static_cast<std::size_t>(o.w) * o.h;
        std::vector<unsigned char> peli = pura(nimi);
        unsigned char oma[768];
        lataapaletti((kansio / nimi).string().c_str(), oma);
        EXPECT_EQ(0, std::memcmp(oma, paletti, 768));

        const vomba::testing::Decoded& p = pil[k];
        ASSERT_EQ(p.mode, "P");
        ASSERT_EQ(p.pixels.size(), n);
        ASSERT_GE(p.palette.size(), 768u);
        EXPECT_EQ(0, std::memcmp(p.pixels.data(), peli.data(), n)) << "Pillow decodes other pixels";
        for (int c = 0; c < 768; c++) {
            ASSERT_EQ(p.palette[c] / 4, paletti[c]) << "palette byte " << c;
        }

        fs::path rgb = ulos / (nimi + ".rgb");
        auto im = run_program("/bin/sh", {"-c", "convert \"$0\" -depth 8 \"rgb:$1\"", (kansio / nimi).string(), rgb.string()},
                              "", "", 60);
        ASSERT_EQ(im.status, 0) << im.err;
        std::string v = slurp(rgb);
        ASSERT_EQ(v.size(), 3 * n);
        for (std::size_t i = 0; i < n; i++) {
            for (int j = 0; j < 3; j++) {
                ASSERT_EQ(static_cast<unsigned char>(v[3 * i + j]) / 4, paletti[3 * peli[i] + j])
                    << "ImageMagick: pixel (" << i % o.w << ", " << i / o.w << ")";
            }
        }
    }
}

// The high-score lines start at (80, 70), 25 apart; twenty glyphs end their
// ink at column 318 and the fifth line at row 194. They stand on a dark
// ground without stars, and the panel's rim closes it inside the screen
// (column 319 and row 198), so that the panel does not read as cut off.
TEST_F(Taide, HighScoreLinesFitOnAPanelInsideTheScreen) {
    std::vector<unsigned char> b = pura("VTULOS.PCX");
    auto px = [&](int x, int y) { return b[static_cast<std::size_t>(y * 320 + x)]; };
    unsigned char pal[768];
    lataapaletti((kansio / "VOMBAKIRJA.PCX").string().c_str(), pal);
    auto valo = [&](int x, int y) {
        const unsigned char* c = pal + 3 * px(x, y);
        return 299 * c[0] + 587 * c[1] + 114 * c[2];
    };
    int pohja = 0;
    for (int y = 70; y <= 194; y++)
        for (int x = 80; x <= 318; x++) pohja = std::max(pohja, valo(x, y));
    EXPECT_LT(pohja, 8000) << "the ground is dark and even";
    for (int y = 70; y <= 190; y++) EXPECT_GT(valo(319, y), 4 * pohja) << "right rim at row " << y;  // then the corner rounds
    for (int x = 80; x <= 310; x++) EXPECT_GT(valo(x, 198), 4 * pohja) << "bottom rim at column " << x;
}

// Every pixel of the ball is four times as bright as anything on the
// playfield it crosses (x 7 to 167, y 4 to 186): it never sinks into the navy.
TEST_F(Taide, TheBallIsBrighterThanThePlayfield) {
    unsigned char pal[768];
    lataapaletti((kansio / "VOMBAKIRJA.PCX").string().c_str(), pal);
    auto valo = [&](unsigned char c) { return 299 * pal[3 * c] + 587 * pal[3 * c + 1] + 114 * pal[3 * c + 2]; };
    std::vector<unsigned char> tausta = pura("VTAUSTA.PCX");
    int kentta = 0;
    for (int y = 4; y <= 186; y++)
        for (int x = 7; x <= 167; x++) kentta = std::max(kentta, valo(tausta[static_cast<std::size_t>(y * 320 + x)]));
    std::vector<unsigned char> pallo = pura("VPALLO.PCX");
    for (int f = 0; f < 4; f++)
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 5; x++) {
                unsigned char c = pallo[static_cast<std::size_t>((1 + y) * 320 + 1 + f * 6 + x)];
                if (c) {
                    EXPECT_GT(valo(c), 4 * kentta) << "frame " << f << " pixel (" << x << ", " << y << ")";
                }
            }
}

TEST_F(Taide, ASecondRunWritesTheSameBytes) {
    Scratch toinen("art-again");
    auto r = run_program(VOMBA_TAIDE, {toinen.string()}, "", "", 60);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> nimet;
    for (auto& e : fs::directory_iterator(kansio)) nimet.insert(e.path().filename().string());
    std::set<std::string> toiset;
    for (auto& e : fs::directory_iterator(toinen)) toiset.insert(e.path().filename().string());
    EXPECT_EQ(nimet, toiset);
    for (const std::string& n : nimet) EXPECT_EQ(slurp(kansio / n), slurp(toinen / n)) << n;
}

// The table as delivered: five CR LF lines of "%d   %s", best first,
// names of letters, digits and spaces, at most ten.
TEST_F(Taide, TheDeliveredTableIsWellFormed) {
    std::string t = slurp(kansio / "VMB.DAT");
    std::regex rivi("(0|[1-9][0-9]*)   ([A-Za-z0-9 ]{0,10})\r\n");
    int riveja = 0;
    long edellinen = -1;
    auto alku = t.cbegin();
    std::smatch m;
    while (std::regex_search(alku, t.cend(), m, rivi, std::regex_constants::match_continuous)) {
        long p = std::stol(m[1]);
        if (edellinen >= 0) {
            EXPECT_LE(p, edellinen) << "line " << riveja + 1;
        }
        edellinen = p;
        riveja++;
        alku = m[0].second;
    }
    EXPECT_EQ(alku, t.cend()) << "unexpected bytes after line " << riveja;
    EXPECT_EQ(riveja, 5);
}

// A player's table is never replaced, whichever way the generator runs.
TEST(TaideEnnatykset, AnExistingTableIsLeftAsItIs) {
    const std::string oma = "7   NOLLA\n";  // not even in the delivered form
    for (bool vain : {false, true}) {
        SCOPED_TRACE(vain ? "--ennatykset" : "whole run");
        Scratch k("art-table");
        vomba::testing::put(k / "VMB.DAT", oma);
        fs::last_write_time(k / "VMB.DAT", fs::file_time_type::clock::now() - std::chrono::hours(24));
        auto ennen = fs::last_write_time(k / "VMB.DAT");
        std::vector<std::string> args;
        if (vain) args.push_back("--ennatykset");
        args.push_back(k.string());
        auto r = run_program(VOMBA_TAIDE, args, "", "", 60);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(k / "VMB.DAT"), oma);
        EXPECT_EQ(fs::last_write_time(k / "VMB.DAT"), ennen);
        // Only the table when asked for only the table.
        EXPECT_EQ(fs::exists(k / "VVALIKKO.PCX"), !vain);
        fs::remove(k / "VMB.DAT");
        r = run_program(VOMBA_TAIDE, args, "", "", 60);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(k / "VMB.DAT").substr(0, 4), "5000") << "a missing table is delivered again";
    }
}

}  // namespace
