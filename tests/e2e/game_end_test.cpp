// Whole games through the real program: the ball is simply let fall, and
// the game end, the name entry and the high-score screen follow.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

using e2e::kBanner;
namespace fs = std::filesystem;

// Each score is negative, so even a game that scores 0 goes in at the first line and pushes "-5
// E" out.
const std::string kLow = "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n-5   E\r\n";
// The lowest score here is 500000, far above the 60 that a ball left to fall brings in
// FolderCannotTakeANewFile, so these games never reach the name entry.
const std::string kHigh =
    "900000   A\r\n800000   B\r\n700000   C\r\n600000   D\r\n500000   E\r\n";

// Program::run adds "wait 4" after each key or type line, so the scripts below leave those waits
// out.
class Game : public e2e::Program {
protected:
    // Enter: a new game; idle: until the game waits for a key again.
    const std::vector<std::string> kPlay = {"key enter", "idle"};
    std::vector<std::string> then(std::vector<std::string> more) const
    {
        std::vector<std::string> s = kPlay;
        s.insert(s.end(), more.begin(), more.end());
        return s;
    }
    // Read anew through dir on each call, so DiskFull, which points dir elsewhere, gets the table
    // of that folder.
    std::string table() const { return e2e::slurp(dir / "VMB.DAT"); }
};

TEST_F(Game, QualifyingScoreAsksTheName)
{
    e2e::put(dir / "VMB.DAT", kLow);
    e2e::Pcx font = decode("VOMBAKIRJA.PCX");
    // The first enter ends the name and brings up the scores; one esc goes back to the menu and
    // the next one quits.
    run(then({"type Ville 9", "key enter", "shot scores.png", "key esc", "key esc"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner);
    std::smatch m;
    std::string t = table();
    // The extended grammar matters: its dot also matches CR and LF, so (.*) takes in all the lines
    // that follow, which the default grammar would not.
    ASSERT_TRUE(std::regex_match(t, m, std::regex("([0-9]+)   Ville 9\r\n(.*)", std::regex::extended)))
        << t;
    EXPECT_EQ(m[2].str(), "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n");

    // The high-score screen shows the new first line: its V over the picture.
    e2e::Pcx tulos = decode("VTULOS.PCX");
    // Text starts at x 80 with 12 pixels a character, so V stands after the digits and three
    // spaces: a score of 60 gives 80 + 12 * 5 = 140.
    int x0 = 80 + 12 * static_cast<int>(m[1].length() + 3);
    vomba::testing::Screen want = vomba::testing::Screen::of(tulos);
    want.text(font, "V", x0, 70);
    vomba::testing::Image im;
    ASSERT_TRUE(vomba::testing::read_png((io / "scores.png").string(), im));
    // Only the cell of the V is compared, since the expected screen holds none of the other text.
    EXPECT_EQ(vomba::testing::mismatches(im, want, vomba::testing::shown_palette(font.palette), x0, 70, x0 + 12, 95), 0);
}

TEST_F(Game, NoNameBelowTheTable)
{
    e2e::put(dir / "VMB.DAT", kHigh);
    e2e::Pcx nimi = decode("VNIMI.PCX");
    run(then({"shot after.png", "key esc", "key esc"}));
    EXPECT_EQ(result.out, kBanner);
    EXPECT_EQ(table(), kHigh);
    // A missing shot gives -1 from mismatches, so it fails here too.
    EXPECT_GT(mismatches("after.png", nimi), 0);  // straight to the scores
}

TEST_F(Game, KeysOfPlayDoNotReachTheNameEntry)
{
    e2e::put(dir / "VMB.DAT", kLow);
    // The letters, space, backspace and digits fall during play; the enter after idle then
    // confirms a name nobody typed.
    run({"key enter", "wait 30", "type QWERTY", "key space", "key backspace", "type 12", "idle",
         "key enter", "key esc", "key esc"});
    EXPECT_EQ(result.out, kBanner);
    // CR LF right after the three spaces means an empty name; a single letter carried over from
    // play would break the match.
    EXPECT_TRUE(std::regex_match(table(), std::regex("[0-9]+   \r\n-1   A\r\n.*", std::regex::extended)))
        << table();
}

TEST_F(Game, SecondGameStartsAfresh)
{
    e2e::put(dir / "VMB.DAT", kLow);
    run({"key enter", "shot first.png", "idle", "key enter", "key esc",
         "key enter", "shot second.png", "idle", "key enter", "key esc", "key esc"});
    EXPECT_EQ(result.out, kBanner);
    // Both shots are taken equally many frames after enter, so anything left over from the first
    // game would show as differing bytes.
    EXPECT_EQ(e2e::slurp(io / "first.png"), e2e::slurp(io / "second.png"));
    EXPECT_TRUE(std::regex_match(table(), std::regex("[0-9]+   \r\n[0-9]+   \r\n-1   A\r\n.*",
                                                     std::regex::extended)))
        << table();
}

TEST_F(Game, ControlChoiceKeptForTheNextGame)
{
    // With no name entry to confirm, the last enter of the script is the one that starts the
    // second game, which the search below relies on.
    e2e::put(dir / "VMB.DAT", kHigh);
    // The mouse, then two games; the paddle is read from the driver in both.
    run({"key down", "key enter", "key down", "key enter", "key enter", "idle", "key esc",
         "key enter", "wait 20", "key esc", "idle", "key esc", "key esc"});
    EXPECT_EQ(result.out, kBanner);
    std::size_t second = 0;
    for (std::size_t i = 0; i < log.size(); i++)
        if (log[i].find(": key enter") != std::string::npos) second = i;  // the second game
    // 0 also stands for "not found", so it cannot pass as a position.
    ASSERT_GT(second, 0u);
    bool read_there = false;
    // Function 3 of int 33h asks the mouse driver for position and buttons. Starting at the second
    // game keeps the first one's reads from counting.
    for (std::size_t i = second; i < log.size(); i++)
        read_there |= log[i].rfind("int33 ax=0003", 0) == 0;
    EXPECT_TRUE(read_there);
}

TEST_F(Game, MissingFileAtTheEnd)
{
    fs::remove(dir / "VMB.DAT");
    run({"key enter"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\nVirhe tiedoston VMB.DAT avauksessa!");
    // Mode 3 is the text screen, so the display does not stay in graphics after the error.
    EXPECT_EQ(log_lines("mode").back(), "mode 3");
    EXPECT_FALSE(fs::exists(dir / "VMB.DAT"));
}

TEST_F(Game, ClosedWindowLeavesTheTable)
{
    // The second script has no close line: it runs out with the name half typed, and the same
    // result is expected.
    for (auto script : std::vector<std::vector<std::string>>{
             {"key enter", "wait 100", "close"},  // during play
             then({"type AB"}),                   // during the name entry
             then({"type ABC", "close"})}) {
        e2e::put(dir / "VMB.DAT", kLow);
        run(script);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kBanner);
        // Any score would have entered kLow, so an unchanged table shows that nothing was saved.
        EXPECT_EQ(table(), kLow);
        EXPECT_EQ(log_lines("mode").back(), "mode 3");
    }
}

// Writing the table fails: the old one stays and the game goes on.
class FailedWrite : public Game {
protected:
    // Stays empty except in DiskFull, which tells TearDown whether there is a mount to undo.
    fs::path small;
    void TearDown() override
    {
        if (!small.empty()) ::umount2(small.c_str(), MNT_DETACH);
        // While the immutable flag is set nothing in the folder can be deleted, so it comes off
        // before the base class's TearDown.
        std::system(("chattr -i " + dir.string() + " 2>/dev/null").c_str());
        Game::TearDown();
    }
    void expect_kept()
    {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kBanner);
        EXPECT_EQ(table(), kLow);
        // The game has to quit on the last esc, with the script not running out first.
        EXPECT_EQ(log_lines("headless: script used up"), std::vector<std::string>{});
    }
};

// A folder that takes no new file, with a table that may be written: the
// table is written in place. A table that may not be written stays.
TEST_F(FailedWrite, FolderCannotTakeANewFile)
{
    e2e::put(dir / "VMB.DAT", kLow);
    // The immutable flag stops new, renamed and removed entries even for root, yet the contents of
    // a file already there can still be written.
    if (std::system(("chattr +i " + dir.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    run(then({"type XY", "key enter", "key esc", "key esc"}));
    EXPECT_EQ(result.status, 0);
    // Cutting kLow at "-5" drops its last line, which the new first line pushes out.
    EXPECT_EQ(table(), "60   XY\r\n" + kLow.substr(0, kLow.rfind("-5")));
    EXPECT_EQ(result.err, "");

    std::system(("chattr -i " + dir.string()).c_str());
    e2e::put(dir / "VMB.DAT", kLow);
    fs::permissions(dir / "VMB.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::system(("chattr +i " + dir.string()).c_str());
    run(then({"type XY", "key enter", "key esc", "key esc"}));
    expect_kept();
    EXPECT_EQ(result.err, "vomba-headless: score not saved: cannot write VMB.DAT: it is read-only\n");
    EXPECT_EQ(log_lines("file VMB.DAT"), std::vector<std::string>{"file VMB.DAT not saved: it is read-only"});
}

TEST_F(FailedWrite, DiskFull)
{
    // Set before the mount, so TearDown also runs after a skip or failure; unmounting what was
    // never mounted just fails unnoticed.
    small = dir / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
    for (auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) fs::copy_file(e.path(), small / e.path().filename());
    // The table has to be in place before the filling, which leaves no room for it.
    e2e::put(small / "VMB.DAT", kLow);
    {
        // Fill what is left.
        std::FILE* f = std::fopen((small / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        static char block[4096];
        while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {}
        std::fclose(f);
        // Single bytes use up the rest that was too small for a whole block.
        f = std::fopen((small / "filler2").c_str(), "wb");
        if (f) {
            while (std::fputc('x', f) != EOF) {}
            std::fclose(f);
        }
    }
    fs::path scratch = dir;
    // From here run and table() work in the full folder; the old path is put back at the end for
    // TearDown.
    dir = small;
    run(then({"type XY", "key enter", "key esc", "key esc"}));
    expect_kept();
    EXPECT_NE(result.err.find("vomba-headless: score not saved: cannot write VMB.DAT: "), std::string::npos)
        << result.err;
    EXPECT_EQ(log_lines("file VMB.DAT not saved: ").size(), 1u);
    dir = scratch;
}

} // namespace
