// What a packager checks of both programs: --help and --version on standard
// output with status 0, an unknown option refused with status 2 and named;
// and the game's last line ended on a terminal, while through a pipe the
// bytes stay the game's own.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "run.h"
#include "terminal.h"
#include "xvfb.h"

namespace fs = std::filesystem;
using namespace vomba::testing;

namespace {

struct Program {
    const char* name;
    const char* path;
};
const Program kPrograms[] = {{"vomba-headless", VOMBA_HEADLESS}, {"vomba", VOMBA_WINDOW}};
const std::string kLastWords = "Kiitos pelaamisesta!";

bool ends_with(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(Conventions, HelpVersionAndUnknownOptions)
{
    // No display is needed for any of these.
    ::unsetenv("DISPLAY");
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        RunResult r = run_program(p.path, {"--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("[--version]"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.back(), '\n');
        EXPECT_EQ(r.err, "");

        r = run_program(p.path, {"--version"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(p.name) + " 1.0\n");
        EXPECT_EQ(r.err, "");

        for (const char* bad : {"--bogus", "-x", "--versions", "--HELP"}) {
            r = run_program(p.path, {bad});
            EXPECT_EQ(r.status, 2) << bad;
            EXPECT_EQ(r.out, "") << bad;
            EXPECT_NE(r.err.find(bad), std::string::npos) << bad << ": " << r.err;
        }
    }
}

// The game's goodbye has no newline of its own: a terminal gets one after
// it, a pipe gets the bytes as they were.
TEST(Conventions, LastLineEndsOnATerminalOnly)
{
    Scratch scratch{"conventions"};
    fs::path dir = scratch.path();
    for (const auto& e : fs::directory_iterator(VOMBA_RUN_DIR))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
    put(dir / "quit.txt", "wait 10\nkey esc\n");
    ::setenv("LC_ALL", "C", 1);

    // The headless program, and the window under an X server of its own
    // (as a replay of the same script).
    Xvfb x;
    ASSERT_FALSE(x.display().empty());
    const std::vector<std::vector<std::string>> runs = {
        {VOMBA_HEADLESS, "--script", (dir / "quit.txt").string()},
        {VOMBA_WINDOW, "--replay", (dir / "quit.txt").string()},
    };
    for (const auto& argv : runs) {
        SCOPED_TRACE(argv[0]);
        if (argv[0] == VOMBA_WINDOW) window_child_env(x.display());
        int status = -1;
        std::string tty = on_terminal(argv, dir, status);
        EXPECT_EQ(status, 0);
        // The terminal turns each newline into CR LF.
        EXPECT_TRUE(ends_with(tty, kLastWords + "\r\n")) << tty;
        EXPECT_FALSE(ends_with(tty, "\r\n\r\n")) << tty;

        RunResult piped = run_program(argv[0], {argv.begin() + 1, argv.end()}, dir.string());
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(ends_with(piped.out, kLastWords)) << piped.out;
    }
}
