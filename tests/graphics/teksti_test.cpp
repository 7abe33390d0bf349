// The glyph mapping and text drawn with the font sheet.
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kuva.h"
#include "teksti.h"
#include "graphics_support.h"

namespace gfx {
namespace {

// The code is an int so that the table can hold values above 127; it is narrowed to char only at
// the call.
struct Glyph {
    int code;
    int frame;
};

// Both cases of a letter share a frame from 0 to 25, and the digits take 27 to 36. The table
// includes the neighbours of those ranges, such as @ and [ around A to Z, where a bound off by one
// would show.
TEST(Merkkikehys, MapsLettersDigitsAndTheRest) {
    const Glyph table[] = {
        {'A', 0},  {'Z', 25}, {'a', 0},  {'z', 25}, {'b', 1},  {'c', 2},   {'C', 2},   {'0', 27},
        {'9', 36}, {' ', 26}, {'-', 26}, {'.', 26}, {':', 26}, {'\n', 26}, {'/', 26},  {'@', 26},
        {'[', 26}, {'`', 26}, {'{', 26}, {127, 26}, {1, 26},   {0x80, 26}, {0xC4, 26}, {0xE4, 26},
        {0xF6, 26}, {0xFF, 26},
    };
    // Where char is signed, 0xE4 arrives as a negative value and must still give 26.
    for (const Glyph& g : table)
        EXPECT_EQ(merkkikehys(static_cast<char>(g.code)), g.frame) << "code " << g.code;
}

// Glyph n's pixel (xx, yy) on the test sheet: n + 1 inside, 65 + n along
// its top and left edges, transparent where (7 xx + 3 yy) % 11 is 0.
std::uint8_t glyph_pixel(int n, int xx, int yy) {
    if ((7 * xx + 3 * yy) % 11 == 0) return 0;
    // With n from 0 to 63 the inside gives 1 to 64 and the edges 65 to 128, so a glyph pixel is
    // never mistaken for the sheet's filler 200 or the frame's 250.
    return static_cast<std::uint8_t>(xx == 0 || yy == 0 ? 65 + n : n + 1);
}

class Text : public GraphicsTest {
protected:
    Bytes palette = Bytes(768);

    // The base must run first: it enters the scratch folder, where the relative file name below
    // has to land.
    void SetUp() override {
        GraphicsTest::SetUp();
        Bytes sheet(1600 * 27, 200);
        // Glyphs lie 13 columns apart, 12 pixels and a separator, starting at row 1, column 1;
        // glyph 63 ends at column 831. A cut that is off by one picks up 200s.
        for (int n = 0; n < 64; n++)
            for (int yy = 0; yy < 25; yy++)
                for (int xx = 0; xx < 12; xx++)
                    sheet[static_cast<std::size_t>((1 + yy) * 1600 + 1 + 13 * n + xx)] = glyph_pixel(n, xx, yy);
        for (int i = 0; i < 768; i++) palette[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i % 256);
        write_file("vombakirja.pcx", pcx_file(1600, 27, sheet, palette));
        std::fill(frame.begin(), frame.begin() + 64000, 250);
    }

    // The frame with glyphs drawn at the given places over the fill 250.
    static Bytes expected_frame(const std::vector<std::pair<int, int>>& glyph_at_x, int y) {
        // Nothing is clipped here, so a caller may pass only places where the whole 12 x 25 glyph
        // lies inside the frame.
        Bytes f(64000, 250);
        for (auto [n, x] : glyph_at_x)
            for (int yy = 0; yy < 25; yy++)
                for (int xx = 0; xx < 12; xx++)
                    if (std::uint8_t p = glyph_pixel(n, xx, yy))
                        f[static_cast<std::size_t>((y + yy) * 320 + x + xx)] = p;
        return f;
    }
    Bytes shown() const { return Bytes(frame.begin(), frame.begin() + 64000); }
};

TEST_F(Text, RowComesBeforeColumn) {
    tulosta("Ab9", 70, 80);
    EXPECT_EQ(shown(), expected_frame({{0, 80}, {1, 92}, {36, 104}}, 70));
    EXPECT_TRUE(canaries_intact());
}

TEST_F(Text, EveryOtherCharacterIsTheDefaultGlyph) {
    tulosta(" -.:\n\xE4", 10, 0);
    EXPECT_EQ(shown(), expected_frame({{26, 0}, {26, 12}, {26, 24}, {26, 36}, {26, 48}, {26, 60}}, 10));
}

TEST_F(Text, EmptyStringStillLoadsSheetAndPalette) {
    // The second round shows that each call loads afresh: sheet and colours are wiped before it
    // and must be back afterwards.
    for (int call = 0; call < 2; call++) {
        std::fill(sheet.begin(), sheet.begin() + 64000, 0);
        unsigned char black[768] = {};
        aseta_paletti(black);
        tulosta("", 0, 0);
        EXPECT_EQ(sheet[1600 + 1], glyph_pixel(0, 0, 0));
        // This is the last pixel of glyph 63, at row 25, column 831. (7 * 11 + 3 * 24) % 11 is 6,
        // so it is opaque and holds 64, which the zero fill cannot imitate.
        EXPECT_EQ(sheet[1600 * 25 + 13 * 63 + 12], glyph_pixel(63, 11, 24));
        for (int i = 0; i < 768; i++) {
            ASSERT_EQ(vpc::Machine::get().dac()[i], palette[static_cast<std::size_t>(i)] / 4) << i;
            ASSERT_EQ(paletti[i], palette[static_cast<std::size_t>(i)] / 4) << i;
        }
        EXPECT_EQ(shown(), Bytes(64000, 250));
    }
}

// Transparent pixels lie at the same spots in every glyph, so C hides B completely and the
// expected frame leaves B out.
TEST_F(Text, DrawsOverWhatIsThereAndErasesNothing) {
    tulosta("AB", 0, 0);
    tulosta("C", 0, 12);
    EXPECT_EQ(shown(), expected_frame({{0, 0}, {2, 12}}, 0));
}

// Only characters that fit whole are drawn: the frame's edges and the 30
// records bound a line.
struct Fit {
    const char* name;
    int length, x, y;
    int first, last;  // the places drawn, -1 for none
};

class TextFit : public Text, public ::testing::WithParamInterface<Fit> {};

TEST_P(TextFit, DrawsOnlyWhatFitsWhole) {
    const Fit& c = GetParam();
    std::string s;
    for (int j = 0; j < c.length; j++) s += static_cast<char>('A' + j % 26);
    tulosta(s.c_str(), c.y, c.x);
    std::vector<std::pair<int, int>> drawn;
    // A character that is not drawn still takes its 12 columns: from x = -5, place 1 lands at 7.
    // With first at -1 the list stays empty.
    for (int j = c.first; j >= 0 && j <= c.last; j++) drawn.push_back({j % 26, c.x + 12 * j});
    EXPECT_EQ(shown(), c.first >= 0 ? expected_frame(drawn, c.y) : Bytes(64000, 250));
    EXPECT_TRUE(canaries_intact());
}

// From column 0, 26 glyphs end at 312 and a 27th would need 324; from 80, 20 end exactly at 320.
// From -120, places 0 to 9 are off the left edge but still use up records, so the last drawn is
// 29, not 35. Row 175 is the lowest that fits, as 175 + 25 = 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFit,
    ::testing::Values(Fit{"from_column_0_26_fit", 40, 0, 0, 0, 25},
                      Fit{"from_column_80_20_fit", 25, 80, 175, 0, 19},
                      Fit{"exactly_to_the_right_edge", 20, 80, 50, 0, 19},
                      Fit{"thirty_records_bind_left_of_the_frame", 40, -120, 0, 10, 29},
                      Fit{"first_cut_by_the_left_edge", 5, -5, 0, 1, 4},
                      Fit{"past_the_bottom", 3, 0, 176, -1, -1},
                      Fit{"above_the_top", 3, 0, -1, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Text, ManyLinesCostNoMemory) {
    // Taken before the first call, so even that one may leave nothing reserved.
    auto base = vpc::Machine::get().memory_reserved();
    for (int i = 0; i < 50; i++) tulosta("12345 PISTETTA", 10 + i % 5, 80);
    EXPECT_EQ(vpc::Machine::get().memory_reserved(), base);
}

// Every character is cut before any is drawn: memory that runs out at the
// third leaves the frame as it was.
TEST_F(Text, AllCharactersAreCutBeforeTheFirstIsDrawn) {
    vpc::Machine::get().reset(&backend, 2 * 65 * 300 + 100);
    std::string out;
    int status = run_game([] { tulosta("ABC", 0, 0); }, out);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "Virhe: Ei tarpeeksi muistia puskureille!");
    EXPECT_EQ(shown(), Bytes(64000, 250));
    // The run ended from inside tulosta, so what the first characters had taken must be released
    // by the end of the run.
    EXPECT_EQ(vpc::Machine::get().memory_reserved(), 0u);
}

TEST_F(Text, MissingSheetEndsThroughThePictureLoader) {
    std::filesystem::remove("vombakirja.pcx");
    std::string out;
    int status = run_game([] { tulosta("A", 0, 0); }, out);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "Virhe PCX-tiedoston avauksessa: Tiedostoa VOMBAKIRJA.PCX ei l\xF6ydy!\n");
}

}  // namespace
}  // namespace gfx
