// The program as a player meets it: start-up, the main loop, the menus,
// the picture screens and every way out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

using e2e::kBanner;
namespace fs = std::filesystem;

class Start : public e2e::Program {};

TEST_F(Start, QuitEndsWithTheBanner)
{
    for (auto script : std::vector<std::vector<std::string>>{
             {"key down", "key down", "key down", "key down", "key down", "key enter"},
             {"key esc"},
             {"key down", "key down", "key esc"},  // Esc quits from any row
             {}}) {                                 // the window closed in the menu
        run(script);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, kBanner);
        EXPECT_EQ(log_lines("mode"), (std::vector<std::string>{"mode 19", "mode 3"}));
        EXPECT_EQ(log_lines("int33"), std::vector<std::string>{});
        EXPECT_EQ(log.back(), "exit 0");
        // Quitting ends the run itself, before the script runs out.
        EXPECT_EQ(log_lines("headless: script used up").empty(), !script.empty());
    }
}

TEST_F(Start, NotEnoughMemoryForTheBuffers)
{
    for (const char* limit : {"1000", "64000", "127999"}) {
        run({"key esc"}, {"--memory", limit});
        EXPECT_EQ(result.status, 1) << limit;
        EXPECT_EQ(result.out, "Ohjelmavirhe: Ei tarpeeksi muistia kaksoispuskurille!\n");
        EXPECT_EQ(log_lines("mode"), std::vector<std::string>{});
        EXPECT_EQ(log_lines("frame"), std::vector<std::string>{});
    }
    run({"key esc"}, {"--memory", "200000"});
    EXPECT_EQ(result.out, kBanner);
}

// A close while the message waits for its key (the window closed, the
// script used up) ends as the error does: status 1, no banner.
TEST_F(Start, FontSheetMissing)
{
    fs::remove(dir / "VOMBAKIRJA.PCX");
    for (auto script : std::vector<std::vector<std::string>>{{"key enter"}, {"close"}, {}}) {
        run(script);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "Virhe: PCX-tiedostoa ei l\xF6ydy!\n");
        EXPECT_EQ(log_lines("mode"), (std::vector<std::string>{"mode 19", "mode 3"}));
        EXPECT_EQ(log_lines("exit"), std::vector<std::string>{"exit 1"});
    }
}

TEST_F(Start, MenuPicturesMissing)
{
    for (const char* name : {"VVALIKKO.PCX", "VOPTIO.PCX"}) {
        fs::rename(dir / name, dir / "moved");
        run({"key enter"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, std::string("Virhe PCX-tiedoston avauksessa: Tiedostoa ") + name +
                                  " ei l\xF6ydy!\n");
        fs::rename(dir / "moved", dir / name);
    }
    fs::remove(dir / "VKONT.PCX");
    run({"key down", "key enter", "key enter"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Virhe PCX-tiedoston avauksessa: Tiedostoa VKONT.PCX ei l\xF6ydy!\n");
}

// Down, Enter: the control menu; Down (from the keyboard), Enter: the mouse.
const std::vector<std::string> kChooseMouse = {"key down", "key enter", "key down", "key enter"};

TEST_F(Start, NoMouseDriver)
{
    run(kChooseMouse, {"--no-mouse"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Laitteistovirhe: hiirt\xE4 ei voitu alustaa!" + kBanner);
    EXPECT_EQ(log_lines("mode"), (std::vector<std::string>{"mode 19", "mode 3"}));
}

TEST_F(Start, OnlyTheMouseChoiceCallsTheDriver)
{
    run({"key down", "key enter", "key enter", "key esc"});
    EXPECT_EQ(result.out, kBanner);
    EXPECT_EQ(log_lines("int33"), std::vector<std::string>{});

    auto script = kChooseMouse;
    script.push_back("key esc");
    run(script);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner);
    EXPECT_NE(log_lines("int33 ax=0000"), std::vector<std::string>{});
}

TEST_F(Start, HighScoreFileMissing)
{
    fs::remove(dir / "VMB.DAT");
    fs::remove(dir / "VTULOS.PCX");  // the file is opened before the picture
    run({"key down", "key down", "key enter", "key enter"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Virhe tiedoston VMB.DAT avauksessa!");
    EXPECT_EQ(log_lines("mode").back(), "mode 3");
}

// Signals end a run as a closed window does. A closed standard output
// ends nothing.
class Signals : public e2e::Program {};

TEST_F(Signals, HangUpEndsAsAClose)
{
    // The autopilot plays for minutes of real time.
    for (int sig : {SIGHUP, SIGTERM}) {
        fs::remove(io / "log.txt");
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) _exit(127);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(VOMBA_HEADLESS, VOMBA_HEADLESS, "--autopilot", "--games", "1000", "--log",
                    (io / "log.txt").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, sig);
        int st = 0;
        ::waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st)) << strsignal(sig) << " killed it";
        EXPECT_EQ(WEXITSTATUS(st), 0) << strsignal(sig);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
        std::string lines = e2e::slurp(io / "log.txt");
        EXPECT_NE(lines.find("headless: signal\n"), std::string::npos) << strsignal(sig);
        EXPECT_NE(lines.find("\nexit 0\n"), std::string::npos) << strsignal(sig);
    }
}

TEST_F(Signals, ClosedStandardOutputEndsNothing)
{
    e2e::put(io / "script.txt", "wait 10\nkey esc\n");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int p[2];
        if (::pipe(p) != 0 || ::chdir(dir.c_str()) != 0) _exit(127);
        ::close(p[0]);  // nobody reads: every write meets a closed pipe
        ::dup2(p[1], 1);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(VOMBA_HEADLESS, VOMBA_HEADLESS, "--script", (io / "script.txt").c_str(), "--log",
                (io / "log.txt").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_NE(e2e::slurp(io / "log.txt").find("\nexit 0\n"), std::string::npos);
}

// The cursor and the picture screens, seen in shots.
class Screens : public e2e::Program {
protected:
    e2e::Pcx menu, control, cursor;
    void SetUp() override
    {
        e2e::Program::SetUp();
        menu = decode("VVALIKKO.PCX");
        control = decode("VKONT.PCX");
        cursor = decode("VOPTIO.PCX");
    }
    // The main menu's cursor on row `choice` in this shot.
    void expect_main(const char* shot, int choice)
    {
        EXPECT_EQ(mismatches(shot, menu, &cursor, 6, 7, 60, 65 + 21 * (5 - choice)), 0)
            << shot << " not on choice " << choice;
    }
    void expect_control(const char* shot, int choice)
    {
        EXPECT_EQ(mismatches(shot, control, &cursor, 6, 7, 69, 91 + 26 * (2 - choice)), 0)
            << shot << " not on choice " << choice;
    }
};

TEST_F(Screens, MainMenuMoves)
{
    run({"shot bare.png", "wait 4", "shot start.png",
         "key up", "shot top.png",        // nothing above new game
         "key down", "shot one.png",      // one press, one row
         "type P", "shot P.png",
         "type H", "shot H.png",
         "type p", "type h", "shot ph.png",
         "key tab", "key f1", "shot other.png",
         "key down", "key down", "key down", "key down",
         "key down", "shot bottom.png",
         "key down", "shot below.png",
         "key esc"});
    ASSERT_EQ(result.out, kBanner);
    EXPECT_EQ(mismatches("bare.png", menu), 0);  // first shown without the cursor
    expect_main("start.png", 5);
    expect_main("top.png", 5);
    expect_main("one.png", 4);
    expect_main("P.png", 3);
    expect_main("H.png", 4);
    expect_main("ph.png", 4);
    expect_main("other.png", 4);
    expect_main("bottom.png", 0);
    expect_main("below.png", 0);
}

TEST_F(Screens, ControlMenuOpensOnTheControlInForce)
{
    run({"key down", "key enter", "shot k1.png",    // keyboard at start
         "key up", "shot k2.png",                   // nothing above keyboard
         "key down", "shot k3.png",
         "key down", "shot k4.png",                 // nothing below mouse
         "key enter", "shot main.png",              // mouse chosen
         "key down", "key enter", "shot k5.png",
         "key esc",                                 // Esc: keyboard
         "key down", "key enter", "shot k6.png",
         "key esc", "key esc"});
    ASSERT_EQ(result.out, kBanner);
    expect_control("k1.png", 2);
    expect_control("k2.png", 2);
    expect_control("k3.png", 1);
    expect_control("k4.png", 1);
    expect_main("main.png", 5);
    expect_control("k5.png", 1);
    expect_control("k6.png", 2);
}

TEST_F(Screens, HelpAndInfoUntilAKey)
{
    e2e::Pcx help = decode("VAPUA.PCX"), info = decode("VINFO.PCX");
    run({"key down", "key down", "key down", "key down", "key enter", "shot help.png",
         "wait 200", "shot help2.png",
         "key space", "shot back.png",  // the menu opens on new game again
         "key down", "key down", "key down", "key enter", "shot info.png",
         "key down", "shot pending.png",  // Down's second code reaches the menu
         "key esc"});
    ASSERT_EQ(result.out, kBanner);
    EXPECT_EQ(mismatches("help.png", help), 0);
    EXPECT_EQ(mismatches("help2.png", help), 0);
    expect_main("back.png", 5);
    EXPECT_EQ(mismatches("info.png", info), 0);
    expect_main("pending.png", 4);
}

TEST_F(Screens, HighScoresFromTheMenu)
{
    e2e::Pcx tulos = decode("VTULOS.PCX");
    e2e::put(dir / "VMB.DAT", "");  // the bare picture
    run({"key down", "key down", "key enter", "shot scores.png", "wait 100",
         "shot scores2.png", "key up", "shot pending.png", "key esc"});
    ASSERT_EQ(result.out, kBanner);
    EXPECT_EQ(mismatches("scores.png", tulos), 0);
    EXPECT_EQ(mismatches("scores2.png", tulos), 0);
    expect_main("pending.png", 5);  // Up on new game changes nothing
    EXPECT_EQ(e2e::slurp(dir / "VMB.DAT"), "");
}

} // namespace
