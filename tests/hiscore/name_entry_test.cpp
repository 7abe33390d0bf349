// The name entry at the end of a game, and the high-score screen.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "rig.h"
#include "screen.h"

namespace {

using Stage = rig::Stage;
namespace fs = std::filesystem;

// 2500 goes between GAMMA and DELTA.
std::string with_third(const std::string& name)
{
    return "5000   ALPHA\r\n4000   BETA\r\n3000   GAMMA\r\n2500   " + name +
           "\r\n2000   DELTA\r\n";
}

struct Typing {
    const char* what;
    std::vector<int> keys;  // characters; negative: -make of a key with no character
    const char* name;
};

class NameEntry : public Stage, public ::testing::WithParamInterface<Typing> {};

TEST_P(NameEntry, StoresWhatWasTyped)
{
    rig::put(dir / "VMB.DAT", rig::kTable);
    for (int k : GetParam().keys) {
        if (k == '\r') key(rig::kEnter);
        else if (k == '\b') key(rig::kBackspace);
        else if (k < 0) key(static_cast<std::uint8_t>(-k), -1, true);
        else type(std::string(1, static_cast<char>(k)));
    }
    EXPECT_EQ(game_end(2500), 0);
    std::string expect = "5000   ALPHA\r\n4000   BETA\r\n3000   GAMMA\r\n2500   " +
                         std::string(GetParam().name) + "\r\n2000   DELTA\r\n";
    EXPECT_EQ(table(), expect) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NameEntry,
    ::testing::Values(
        Typing{"enter at once", {'\r'}, ""},
        Typing{"a space", {'A', ' ', 'B', '\r'}, "A B"},
        Typing{"leading space", {' ', 'Q', '\r'}, " Q"},
        Typing{"ten end it", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', '\r'}, "ABCDEFGHIJ"},
        Typing{"ten spaces", {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'Z'}, "          "},
        Typing{"backspace on nothing", {'\b', '\b', 'X', '\r'}, "X"},
        Typing{"backspace over a space", {'A', ' ', '\b', 'B', '\r'}, "AB"},
        Typing{"lower case kept", {'a', 'b', 'c', '\r'}, "abc"},
        Typing{"digits", {'0', '9', '\r'}, "09"},
        Typing{"arrows do not type", {'A', -rig::kLeft, -0x4D, 'B', '\r'}, "AB"},
        Typing{"punctuation ignored", {'A', '-', '.', 'B', '\r'}, "AB"}));

TEST_F(Stage, NoNameAskedForTheFifthScore)
{
    rig::put(dir / "VMB.DAT", rig::kTable);
    type("X");
    key(rig::kEnter);
    EXPECT_EQ(game_end(1000), 0);
    EXPECT_EQ(table(), rig::kTable);
    EXPECT_TRUE(backend.frames.empty());
    EXPECT_EQ(vpc::Machine::get().bios_keys_buffered(), 0);
}

TEST_F(Stage, EmptyAndSpacedNamesReadBack)
{
    for (const char* name : {"", " A B  "}) {
        rig::put(dir / "VMB.DAT", rig::kTable);
        if (*name) type(name);
        key(rig::kEnter);
        ASSERT_EQ(game_end(2500), 0);
        ASSERT_EQ(table(), with_third(name));
        // The next game end reads every record back as it was.
        ASSERT_EQ(game_end(INT_MIN), 0);
        EXPECT_EQ(table(), with_third(name)) << '"' << name << '"';
        vpc::Machine::get().reset(&backend);
    }
}

TEST_F(Stage, MissingFileAtTheEndOfAGame)
{
    ::testing::internal::CaptureStdout();
    int status = game_end(100);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nVirhe tiedoston VMB.DAT avauksessa!");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(backend.mode_now, 3);
    EXPECT_FALSE(fs::exists(dir / "VMB.DAT"));
}

// The indices of a picture file, row after row, into a 64000-byte buffer.
void picture_into(const std::filesystem::path& path, unsigned char* buffer)
{
    vomba::testing::Decoded p = vomba::testing::picture_file(path);
    ASSERT_LE(p.pixels.size(), 64000u) << path;
    std::memset(buffer, 0, 64000);
    std::memcpy(buffer, p.pixels.data(), p.pixels.size());
}

// Pixels of the name-entry screen.
class Drawn : public Stage {
protected:
    unsigned char bare[64000];
    unsigned char sheet[64000];

    void SetUp() override
    {
        Stage::SetUp();
        rig::put(dir / "VMB.DAT", rig::kTable);
        // As Pillow decodes them, not the game's own loader.
        picture_into(dir / "VNIMI.PCX", bare);
        picture_into(dir / "VOMBAKIRJA.PCX", sheet);
    }

    // What the screen shows after these keys (Enter ends the entry after them).
    std::vector<unsigned char> after(const std::string& keys)
    {
        backend = vpc::testing::FakeBackend{};
        vpc::Machine::get().reset(&backend);
        rig::put(dir / "VMB.DAT", rig::kTable);
        t = 1000000;
        for (char c : keys) {
            if (c == '\b') key(rig::kBackspace);
            else type(std::string(1, c));
        }
        key(rig::kEnter);
        EXPECT_EQ(game_end(2500), 0);
        EXPECT_FALSE(backend.frames.empty());
        if (backend.frames.empty()) return {};
        const auto& f = backend.frames.back().pixels;
        return {f, f + 64000};
    }

    // Glyph g of the font over the bare picture, the cell at (x, y).
    void expect_cell(const std::vector<unsigned char>& shown, int g, int x, int y)
    {
        int diff = 0;
        for (int yy = 0; yy < 25; yy++)
            for (int xx = 0; xx < 12; xx++) {
                unsigned char p = sheet[(1 + yy) * 1600 + 1 + 13 * g + xx];
                int at = (y + yy) * 320 + x + xx;
                diff += shown[at] != (p ? p : bare[at]);
            }
        EXPECT_EQ(diff, 0) << "glyph " << g << " at " << x << "," << y;
    }
    int differing(const std::vector<unsigned char>& shown)
    {
        int n = 0;
        for (int i = 0; i < 64000; i++) n += shown[i] != bare[i];
        return n;
    }
};

TEST_F(Drawn, BackgroundShownAtOnce)
{
    after("");
    ASSERT_EQ(backend.frames.size(), 1u);
    EXPECT_EQ(0, std::memcmp(backend.frames[0].pixels, bare, 64000));
}

TEST_F(Drawn, LettersInTheirCells)
{
    auto shown = after("A9");
    expect_cell(shown, 0, 85, 100);
    expect_cell(shown, 36, 97, 100);
    ASSERT_EQ(backend.frames.size(), 3u);  // the picture, then one copy per glyph
}

TEST_F(Drawn, SpaceThenBackspaceKeepsTheLetter)
{
    auto ab = after("AB");
    auto typed = after("A \bB");
    EXPECT_EQ(typed, ab);
    expect_cell(typed, 0, 85, 100);
    expect_cell(typed, 1, 97, 100);
    auto spaced = after("A B");
    expect_cell(spaced, 1, 109, 100);
    EXPECT_GT(differing(spaced), 0);
}

TEST_F(Drawn, BackspaceErasesTheGlyph)
{
    auto a = after("A");
    EXPECT_GT(differing(a), 0);
    EXPECT_EQ(after("AB\b"), a);
    EXPECT_EQ(differing(after("A\b")), 0);
}

TEST_F(Drawn, LowerCaseDrawnAsCapitals)
{
    auto lower = after("abc");
    EXPECT_EQ(lower, after("ABC"));
    expect_cell(lower, 2, 109, 100);
}

// The high-score screen.
class Screen : public Drawn {
protected:
    unsigned char tausta[64000];
    void SetUp() override
    {
        Drawn::SetUp();
        picture_into(dir / "VTULOS.PCX", tausta);
        std::memcpy(bare, tausta, sizeof bare);
    }
    std::vector<unsigned char> shown()
    {
        EXPECT_EQ(screen(), 0);
        EXPECT_EQ(backend.frames.size(), 1u);
        if (backend.frames.empty()) return {};
        const auto& f = backend.frames.back().pixels;
        return {f, f + 64000};
    }
};

TEST_F(Screen, LinesOfTheFile)
{
    rig::put(dir / "VMB.DAT", "70   A B\r\n9   Z\r\n1\r\n1\r\n1\r\n");
    auto s = shown();
    expect_cell(s, 34, 80, 70);    // 7
    expect_cell(s, 27, 92, 70);    // 0
    expect_cell(s, 0, 140, 70);    // A after score and three spaces
    expect_cell(s, 1, 164, 70);    // B after the space in the name
    expect_cell(s, 36, 80, 95);    // second line 25 rows down
    expect_cell(s, 25, 128, 95);
    expect_cell(s, 28, 80, 170);   // fifth line
    EXPECT_EQ(0, std::memcmp(s.data(), tausta, 70 * 320));  // nothing above the first
}

TEST_F(Screen, LongLinesCutNotWrapped)
{
    std::string text = std::string(100, 'W') + "\r\n9   Z\r\n";
    for (int i = 0; i < 6; i++) text += std::string(40, 'W') + "\r\n";
    rig::put(dir / "VMB.DAT", text);
    auto s = shown();
    expect_cell(s, 22, 80 + 12 * 19, 70);
    expect_cell(s, 36, 80, 95);  // the next line, not the rest of the long one
    expect_cell(s, 25, 80 + 12 * 4, 95);
    expect_cell(s, 22, 80 + 12 * 19, 170);
}

TEST_F(Screen, EmptyFileShowsThePicture)
{
    rig::put(dir / "VMB.DAT", "");
    EXPECT_EQ(differing(shown()), 0);
}

TEST_F(Screen, NameTypedAtTheEndShowsWhole)
{
    after("A B");
    backend = vpc::testing::FakeBackend{};
    vpc::Machine::get().reset(&backend);
    auto s = shown();
    int y = 70 + 25 * 3;  // fourth line: "2500   A B"
    expect_cell(s, 0, 80 + 12 * 7, y);
    expect_cell(s, 26, 80 + 12 * 8, y);
    expect_cell(s, 1, 80 + 12 * 9, y);
}

// The end-of-file test before each read: five lines with their line ends
// take a sixth, empty read, and every read is drawn (each drawing sets the
// font sheet's palette again, one logged palette write).
TEST_F(Screen, OneDrawingForEachRead)
{
    const std::pair<std::string, int> cases[] = {
        {rig::kTable, 6},
        {"5000   ALPHA\r\n4000   BETA\r\n3000   GAMMA\r\n2000   DELTA\r\n1000   EPSILON", 5},
        {"", 1},
        {std::string(rig::kTable) + "1   X\r\n2   Y\r\n", 6},  // no further than the screen has room
    };
    for (const auto& [table, draws] : cases) {
        SCOPED_TRACE(table);
        rig::put(dir / "VMB.DAT", table);
        backend = vpc::testing::FakeBackend{};
        vpc::Machine::get().reset(&backend);
        shown();
        int palettes = 0;
        for (const std::string& l : backend.lines) palettes += l.rfind("palette ", 0) == 0;
        EXPECT_EQ(palettes, draws);
    }
}

TEST_F(Screen, MissingFile)
{
    fs::remove(dir / "VMB.DAT");
    ::testing::internal::CaptureStdout();
    int status = screen();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Virhe tiedoston VMB.DAT avauksessa!");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(backend.mode_now, 3);
    EXPECT_TRUE(backend.frames.empty());
}

} // namespace
