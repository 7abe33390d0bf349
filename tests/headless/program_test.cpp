// vomba-headless as a program: options, script errors, a short real run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "png_read.h"
#include "run.h"

namespace {

using vomba::testing::run_program;

// gtest builds a fresh fixture for each TEST_F, so no test sees another's scripts, logs or shots.
// dir is initialised from scratch and must stay declared after it, since members are built in the
// order of declaration.
class Program : public ::testing::Test {
protected:
    vomba::testing::Scratch scratch{"program"};
    std::string dir = scratch.string();
    std::string write(const std::string& name, const std::string& text)
    {
        vomba::testing::put(dir + "/" + name, text);
        return dir + "/" + name;
    }
    std::string read(const std::string& name) { return vomba::testing::slurp(dir + "/" + name); }
};

TEST_F(Program, BadScriptLineStopsBeforeTheGameStarts)
{
    // "key Esc" differs from the accepted "key esc" by its capital alone, and "type \xE4iti" holds
    // a byte outside ASCII.
    const char* bad[] = {"hop 3", "key Esc", "type \xE4iti", "wait soon"};
    for (const char* line : bad) {
        std::string script = write("s.txt", std::string("wait 2\n\n") + line + "\nkey esc\n");
        auto r = run_program(VOMBA_HEADLESS, {"--script", script, "--log", dir + "/log"}, dir);
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_NE(r.err.find(script + ":3: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string(": ") + line + "\n"), std::string::npos) << r.err;
    }
}

TEST_F(Program, BadOptionsGiveUsageAndStatusTwo)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--frobnicate"}, {"--script"}, {"--limit", "0"}, {"--limit", "soon"},
        {"--memory", "-5"}, {"--memory", " -1"}, {"--memory", "+5"}, {"--memory", "12k"}, {"--no-mouse=1"}, {"extra"},
    };
    for (const auto& args : bad) {
        auto r = run_program(VOMBA_HEADLESS, args, dir);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("usage: vomba-headless"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A script that is no file is refused, at once.
    std::filesystem::create_directory(dir + "/folder");
    // /dev/zero never comes to an end, so a program that tried to read it whole would not return
    // by itself.
    const std::pair<std::string, std::string> scripts[] = {
        {dir + "/none.txt", "No such file or directory"},
        {dir + "/folder", "it is a folder"},
        {"/dev/zero", "it is not a file"},
    };
    for (const auto& [file, why] : scripts) {
        auto r = run_program(VOMBA_HEADLESS, {"--script", file}, dir, "", 10);
        EXPECT_EQ(r.status, 2) << file;
        // The whole of stderr is compared: an unreadable script gets its one line, without the
        // usage text that bad options get.
        EXPECT_EQ(r.err, "vomba-headless: cannot read " + file + ": " + why + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// Each kind of mistake is named, whichever way the value is written.
TEST_F(Program, OptionMistakesAreNamed)
{
    // Each message is what follows "vomba-headless: ". A known option is named without its
    // "=value", so "--rss=1" is reported as --rss, while an unknown one is repeated whole.
    // "--shots=" has an empty value, which counts as none. 1000001 is one more than the largest
    // --games taken below.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frobnicate=3"}, "unknown option: --frobnicate=3\n"},
        {{"--rss=1"}, "takes no value: --rss\n"},
        {{"--help=yes"}, "takes no value: --help\n"},
        {{"--log"}, "needs a value: --log\n"},
        {{"--shots="}, "needs a value: --shots\n"},
        {{"--level-cap"}, "needs a value: --level-cap\n"},
        {{"--autopilot", "--games=0"}, "bad --games: 0\n"},
        {{"--autopilot", "--games", "1000001"}, "bad --games: 1000001\n"},
        {{"--autopilot", "--level-cap", "1e10"}, "bad --level-cap: 1e10\n"},
        {{"--limit=-1"}, "bad --limit: -1\n"},
        {{"--memory", "99999999999999999999"}, "bad --memory: 99999999999999999999\n"},
        {{"--level-cap", "5"}, "needs --autopilot: --games, --rss, --level-cap, --level-shots\n"},
    };
    for (const auto& [args, message] : cases) {
        auto r = run_program(VOMBA_HEADLESS, args, dir);
        EXPECT_EQ(r.status, 2) << args[0];
        // rfind from position 0 can match at the very start alone, so this asks that stderr begin
        // with the message and go straight on to the usage.
        EXPECT_EQ(r.err.rfind("vomba-headless: " + message + "usage: vomba-headless", 0), 0u) << r.err;
    }
    // Values at the ends of their ranges are taken.
    auto fine = run_program(VOMBA_HEADLESS,
                            {"--limit=0.5", "--memory", "0", "--autopilot", "--games", "1000000", "--level-cap=1000000000"},
                            dir, "", 20);
    EXPECT_FALSE(fine.timed_out);
    // The status is not pinned to 0, because this run is in a scratch folder without the game's
    // pictures; 2 would mean the options were refused.
    EXPECT_NE(fine.status, 2);
    EXPECT_EQ(fine.err.find("usage"), std::string::npos) << fine.err;
}

TEST_F(Program, AutopilotOptionsNeedTheAutopilot)
{
    // The first element spells out its type because a braced list inside a braced list gives the
    // compiler nothing to deduce from; the others convert to it. The last case has --autopilot and
    // is refused for its 0.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--games", "3"}, {"--rss"},
                                                  {"--autopilot", "--games", "0"}}) {
        auto r = run_program(VOMBA_HEADLESS, args, dir);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("usage: vomba-headless"), std::string::npos) << r.err;
    }
}

// Whatever the game makes of an empty folder, the run obeys the script,
// logs it, writes the shot and ends with the status it logs.
TEST_F(Program, RunInAnEmptyFolderFollowsTheScript)
{
    std::string script = write("s.txt", "wait 10\nshot a.png\nkey esc\nwait 10\nkey esc\n");
    std::filesystem::create_directory(dir + "/play");
    // The game runs in play, while the script and log stay one level up, so its folder starts
    // empty. No --shots is given, so a.png lands in the run folder.
    auto r = run_program(VOMBA_HEADLESS, {"--script", script, "--log", dir + "/log"}, dir + "/play", "", 20);
    ASSERT_FALSE(r.timed_out);
    vomba::testing::Image im;
    ASSERT_TRUE(vomba::testing::read_png(dir + "/play/a.png", im));
    EXPECT_EQ(im.width, 320);
    EXPECT_EQ(im.height, 200);
    std::string log = read("log");
    auto shot = log.find("script 2: shot a.png\n");
    auto esc = log.find("script 3: key esc\n");
    ASSERT_NE(shot, std::string::npos) << log;
    ASSERT_NE(esc, std::string::npos) << log;
    EXPECT_LT(shot, esc);
    // The newline in front makes "exit" start a line, and the number must be the status the
    // process really returned.
    EXPECT_NE(log.find("\nexit " + std::to_string(r.status) + "\n"), std::string::npos) << log;

    // Without a script the first key wait ends the run.
    auto none = run_program(VOMBA_HEADLESS, {"--log", dir + "/log"}, dir + "/play", "", 20);
    ASSERT_FALSE(none.timed_out);
    EXPECT_NE(read("log").find("headless: script used up\n"), std::string::npos) << read("log");
}

// The real game in the run folder: a shot of the main menu, then Esc.
TEST_F(Program, ShotOfTheMenuThenEscape)
{
    ASSERT_TRUE(std::filesystem::exists(std::string(VOMBA_RUN_DIR) + "/VVALIKKO.PCX"))
        << "no pictures in " << VOMBA_RUN_DIR << " (build the art target)";
    // The second shot names a folder that is never made, to see that a shot that fails does not
    // stop the script before its key esc.
    std::string script = write("s.txt", "wait 10\nshot menu.png\nshot none/menu.png\nkey esc\n");
    // The folder for the shots must be there: none is made.
    auto r = run_program(VOMBA_HEADLESS, {"--script", script, "--shots", dir + "/shots"}, VOMBA_RUN_DIR, "", 20);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--shots names no folder: " + dir + "/shots\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/shots"));
    std::filesystem::create_directory(dir + "/shots");
    r = run_program(VOMBA_HEADLESS, {"--script", script, "--shots", dir + "/shots"}, VOMBA_RUN_DIR, "", 20);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cannot write " + dir + "/shots/none/menu.png: no folder " + dir + "/shots/none\n"),
              std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/shots/none"));
    EXPECT_NE(r.out, "");
    vomba::testing::Image im;
    ASSERT_TRUE(vomba::testing::read_png(dir + "/shots/menu.png", im));
    int differ = 0;
    // Looks at every tenth pixel both ways, 20 rows of 32, 640 in all, against the top left
    // corner. A single one that differs is enough.
    for (int y = 0; y < 200; y += 10)
        for (int x = 0; x < 320; x += 10) differ += im.at(x, y) != im.at(0, 0);
    EXPECT_GT(differ, 0) << "the menu is one flat colour";

    // With no script the menu's key wait ends the run as a window close.
    auto none = run_program(VOMBA_HEADLESS, {}, VOMBA_RUN_DIR, "", 20);
    ASSERT_FALSE(none.timed_out);
    EXPECT_EQ(none.status, 0) << none.err;
}

} // namespace
