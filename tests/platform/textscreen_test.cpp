// The text screen, the teletype on both screens, the font tables and the
// default palette, on plain memory.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "textscreen.h"
#include "vga_palette.h"

namespace vpc::testing {
namespace {

// Trailing blanks are dropped, so a row compares equal to its text without padding, and a row of
// blanks alone gives "". Attributes are left out: a wrong colour does not show here.
std::string row_text(const TextScreen& s, int row)
{
    std::string out;
    // Each cell gives one byte, so 0xF6 in a cell matches "\xF6" in the expected text.
    for (int c = 0; c < kTextCols; ++c) out += static_cast<char>(s.at(row, c).ch);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct TextCase {
    const char* what;
    std::string text;
    std::vector<std::string> rows;  // from row 0; the rest must be blank
    // Where the next glyph would go, counted from 0.
    int cur_row, cur_col;
};

TEST(TextScreen, TeletypeWritesMovesAndScrolls)
{
    std::string eighty_one(81, 'x');
    // 26 lines and the LF after the last: the first two scrolled away.
    std::string lines;
    std::vector<std::string> scrolled;
    // L0 to L24 fill the 25 rows. The LF after L24 scrolls once and the one after L25 again, which
    // leaves L2 to L25 in rows 0 to 23, row 24 blank and the cursor at its start.
    for (int i = 0; i < 26; ++i) {
        lines += "L" + std::to_string(i) + "\n";
        if (i >= 2) scrolled.push_back("L" + std::to_string(i));
    }
    // In the BS case the first BS stays at column 0, "ab" moves to 2, two more go back to 0, and Z
    // replaces only the a: BS moves without erasing. In the tab case b lands in column 8, so the
    // cursor ends at 9.
    const TextCase cases[] = {
        {"LF goes out as CR LF", "ab\ncd", {"ab", "cd"}, 1, 2},
        {"CR alone returns to column 0", "abc\rX", {"Xbc"}, 0, 1},
        {"BS steps back, not past column 0", "\bab\b\bZ", {"Zb"}, 0, 1},
        {"the 81st glyph wraps", eighty_one, {std::string(80, 'x'), "x"}, 1, 1},
        {"a tab to the next multiple of 8", "a\tb", {"a       b"}, 0, 9},
        {"BEL writes nothing", "a\ab", {"ab"}, 0, 2},
        {"Latin-1 bytes are cells", "Virhe: ei l\xF6ydy \xE4", {"Virhe: ei l\xF6ydy \xE4"}, 0, 17},
        {"LF on the last row scrolls", lines, scrolled, 24, 0},
    };
    for (const TextCase& t : cases) {
        SCOPED_TRACE(t.what);
        TextScreen s;
        s.clear();
        s.write(t.text);
        // Rows past the expected ones are compared with "", so a glyph written in the wrong place
        // fails too.
        for (int r = 0; r < kTextRows; ++r) {
            std::string want = r < static_cast<int>(t.rows.size()) ? t.rows[r] : "";
            EXPECT_EQ(row_text(s, r), want) << "row " << r;
        }
        EXPECT_EQ(s.cursor_row(), t.cur_row);
        EXPECT_EQ(s.cursor_col(), t.cur_col);
    }
}

TEST(TextScreen, ScrolledInRowsAndClearAreBlankGrey)
{
    TextScreen s;
    s.clear();
    for (int i = 0; i < 30; ++i) s.write("zzzz\n");
    // Whole cells are compared, so the attribute of the scrolled-in row counts as well as its
    // character.
    for (int c = 0; c < kTextCols; ++c) EXPECT_EQ(s.at(24, c), TextCell{});
    // The cursor stands on row 24 by now, so the checks below also show that clear() takes it
    // home.
    s.clear();
    EXPECT_EQ(row_text(s, 0), "");
    EXPECT_EQ(s.at(0, 0).attr, 0x07);
    EXPECT_EQ(s.cursor_row(), 0);
    EXPECT_EQ(s.cursor_col(), 0);
}

// --- Font tables ---------------------------------------------------------------

bool blank(const unsigned char* g, int rows)
{
    for (int y = 0; y < rows; ++y)
        if (g[y]) return false;
    return true;
}

// A letter with diaeresis is its base letter with ink added above it: a
// table indexed by some other code page (where 0xE4 is no letter at all)
// fails this.
template <int H>
void check_umlauts(const unsigned char (&font)[256][H], int base_rows_from)
{
    for (auto [umlaut, base] : {std::pair{0xE4, 'a'}, {0xF6, 'o'}, {0xC4, 'A'}, {0xD6, 'O'}}) {
        SCOPED_TRACE(umlaut);
        const unsigned char* u = font[umlaut];
        const unsigned char* b = font[static_cast<unsigned char>(base)];
        bool added = false, differs_below = false;
        for (int y = 0; y < H; ++y) {
            // Bits set in the umlaut but not in its base: 0x24 over an empty row counts as added
            // ink, while a row equal to the base does not.
            if (u[y] & ~b[y]) added = true;
            // Only ä and ö must equal their base letter from base_rows_from down. The capitals
            // need just the added ink, so their letter shape may differ.
            if (y >= base_rows_from && u[y] != b[y] && (umlaut == 0xE4 || umlaut == 0xF6)) differs_below = true;
        }
        EXPECT_TRUE(added);
        EXPECT_FALSE(differs_below);
    }
    EXPECT_TRUE(blank(font[int{' '}], H));
    EXPECT_TRUE(blank(font[0xA0], H));  // no-break space
    for (int c : {int{'A'}, int{'z'}, int{'0'}, int{'!'}, 0xE9, 0xFF}) EXPECT_FALSE(blank(font[c], H)) << c;
    // Upper case and lower case are different glyphs.
    EXPECT_NE(std::vector<unsigned char>(font[int{'a'}], font[int{'a'}] + H),
              std::vector<unsigned char>(font[int{'A'}], font[int{'A'}] + H));
}

TEST(Fonts, Latin1LettersStandWhereTheirCodesSay)
{
    // Rows 5 to 15 of the tall font and 2 to 7 of the small one must be the plain letter; the dots
    // have the rows above.
    check_umlauts(kFont8x16, 5);
    check_umlauts(kFont8x8, 2);
}

// --- Pixels ------------------------------------------------------------------------

TEST(TextScreen, RendersGlyphsInTheAttributesColours)
{
    TextScreen s;
    s.clear();
    s.write("\n  \xE4");  // row 1, column 2
    std::vector<std::uint8_t> px(kTextWidth * kTextHeight);
    render_text(s, 9, px.data());
    // Column 2 of 9-pixel cells starts at x = 18, and row 1 of 16-pixel cells at y = 16.
    const int x0 = 2 * 9, y0 = 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) {
            // Bit 7 is the leftmost pixel. A glyph row has only 8 bits, so the ninth column must
            // stay background for this letter.
            bool ink = x < 8 && (kFont8x16[0xE4][y] & (0x80 >> x));
            EXPECT_EQ(px[(y0 + y) * kTextWidth + x0 + x], ink ? 7 : 0) << x << "," << y;
        }
    int ink = 0;
    for (auto v : px) ink += v != 0;
    int bits = 0;
    for (auto row : kFont8x16[0xE4]) bits += __builtin_popcount(row);
    EXPECT_EQ(ink, bits);  // nothing but that glyph

    // 8-wide cells, and RGB through the colours given.
    std::vector<std::uint8_t> rgb(640 * 400 * 3);
    std::uint8_t colours[48] = {};
    colours[0] = 1, colours[1] = 2, colours[2] = 3;
    // Three bytes to a colour: 21 is 3 * 7, the red of colour 7, which is the foreground of
    // attribute 0x07.
    colours[21] = 200, colours[22] = 100, colours[23] = 50;
    render_text_rgb(s, 8, colours, rgb.data());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = kFont8x16[0xE4][y] & (0x80 >> x);
            // With 8-wide cells the same column 2 starts at x = 16, and a line is 640 pixels.
            const std::uint8_t* p = &rgb[3 * ((16 + y) * 640 + 16 + x)];
            EXPECT_EQ(p[0], on ? 200 : 1);
            EXPECT_EQ(p[2], on ? 50 : 3);
        }
}

TEST(GraphicsTeletype, DrawsInItsColourOverWhatIsThereAndScrolls)
{
    // A ground of 3 rather than 0 shows whether the clear bits of a glyph, or the space before it,
    // paint anything.
    std::vector<std::uint8_t> vram(320 * 200, 3);
    GraphicsCursor cur;
    write_graphics(vram.data(), cur, "\n \xF6", 15);
    EXPECT_EQ(cur.row, 1);
    EXPECT_EQ(cur.col, 2);
    int fifteen = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            bool in_cell = y >= 8 && y < 16 && x >= 8 && x < 16;
            // Row 1, column 1 covers pixels 8 to 15 both ways, hence the 8 taken off x and y.
            bool on = in_cell && (kFont8x8[0xF6][y - 8] & (0x80 >> (x - 8)));
            EXPECT_EQ(vram[y * 320 + x], on ? 15 : 3);
            fifteen += on;
        }
    // Guards against an empty glyph, with which the loop above would pass without a pixel drawn.
    EXPECT_GT(fifteen, 10);

    // An LF from the last row scrolls up 8 pixel rows, the new ones colour 0.
    cur = {24, 5};
    std::fill(vram.begin(), vram.end(), 3);
    vram[0] = 9;                 // row 0 leaves
    vram[8 * 320 + 1] = 8;       // row 1 becomes row 0
    write_graphics(vram.data(), cur, "\n", 15);
    EXPECT_EQ(cur.row, 24);
    EXPECT_EQ(cur.col, 0);
    EXPECT_EQ(vram[0], 3);
    EXPECT_EQ(vram[1], 8);
    EXPECT_EQ(vram[191 * 320], 3);
    EXPECT_EQ(vram[192 * 320], 0);
    EXPECT_EQ(vram[199 * 320 + 319], 0);

    // The 41st glyph of a row wraps to the next.
    cur = {};
    // 320 / 8 gives 40 columns, so the last x stands in column 0 of row 1 and the cursor after it.
    write_graphics(vram.data(), cur, std::string(41, 'x'), 15);
    EXPECT_EQ(cur.row, 1);
    EXPECT_EQ(cur.col, 1);
}

// --- Palette -------------------------------------------------------------------------

TEST(DefaultPalette, KnownColours)
{
    const auto& p = default_palette();
    // The palette is flat, red, green and blue in turn. Widening to int makes a failure print
    // numbers.
    auto rgb = [&](int i) { return std::array<int, 3>{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
    // Colour 6 has its green halved to 21, which makes it brown instead of a dark yellow.
    const std::pair<int, std::array<int, 3>> known[] = {
        {0, {0, 0, 0}},      {1, {0, 0, 42}},     {2, {0, 42, 0}},     {4, {42, 0, 0}},
        {6, {42, 21, 0}},    {7, {42, 42, 42}},   {8, {21, 21, 21}},   {9, {21, 21, 63}},
        {14, {63, 63, 21}},  {15, {63, 63, 63}},  {16, {0, 0, 0}},     {31, {63, 63, 63}},
        {32, {0, 0, 63}},    {36, {63, 0, 63}},   {40, {63, 0, 0}},    {44, {63, 63, 0}},
        {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},   {56, {31, 31, 63}},
        {80, {45, 45, 63}},  {104, {0, 0, 28}},   {176, {0, 0, 16}},   {247, {11, 12, 16}},
        {248, {0, 0, 0}},    {255, {0, 0, 0}},
    };
    for (const auto& [i, want] : known) EXPECT_EQ(rgb(i), want) << "colour " << i;
    // 16..31: greys, rising.
    for (int i = 16; i < 32; ++i) {
        EXPECT_EQ(rgb(i)[0], rgb(i)[1]);
        EXPECT_EQ(rgb(i)[1], rgb(i)[2]);
        // Colour 16 is black and follows the white of 15, so the rise can only be asked for from
        // 17 on.
        if (i > 16) {
            EXPECT_GT(rgb(i)[0], rgb(i - 1)[0]) << i;
        }
    }
    // The VGA DAC takes six bits for each component.
    for (auto v : p) EXPECT_LE(v, 63);
}

} // namespace
} // namespace vpc::testing
