// A game played in the window into the table is kept with its line:
// --verify proves it, --watch shows it again; a line of the delivered
// table has nothing to watch.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "run.h"
#include "script_run.h"
#include "watch_fixture.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vomba::testing;
using Clock = std::chrono::steady_clock;

class WatchLine : public WatchSession {
protected:
    WatchLine() : WatchSession("watch-line") {}
    fs::path game() const { return dir_; }
    fs::path io() const { return io_; }

    void start(const fs::path& log, const std::vector<std::string>& args = {}, const std::string& err = "")
    {
        launch(VOMBA_WINDOW, args, {{"VOMBA_LOG", log.string()}, {"TMPDIR", (io() / "tmp").string()}},
               game().string(), (io() / "out.txt").string(), err);
    }
    bool wait_for(const fs::path& file, const std::string& text, std::chrono::seconds limit = 30s)
    {
        for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (slurp(file).find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(WatchLine, AGameThatEntersTheTableIsKeptVerifiedAndWatched)
{
    const std::string low = "500   A\r\n400   B\r\n300   C\r\n200   D\r\n-1   E\r\n";
    put(game() / "VMB.DAT", low);
    const fs::path played = io() / "played.txt";
    start(played);
    ASSERT_TRUE(wait_for(played, "mode 19"));
    std::this_thread::sleep_for(300ms);
    press("Return");
    ASSERT_TRUE(wait_for(played, "vector 9 set wrapper 1"));
    xdotool("keydown Left sleep 0.4 keyup Left");
    press("Escape");  // gives up the game
    ASSERT_TRUE(wait_for(played, "vector 9 set bios"));
    xdotool("type --delay 80 Kept");
    press("Return");
    press("Escape");
    press("Escape");
    ASSERT_EQ(wait_exit(30s), 0) << slurp(io() / "out.txt");
    const std::string table = slurp(game() / "VMB.DAT");
    ASSERT_EQ(table.substr(table.size() - 9), "   Kept\r\n") << table;

    // Kept with line 5, and only that line.
    const fs::path kept = game() / "recordings" / "5.txt";
    ASSERT_TRUE(fs::is_regular_file(kept));
    for (int n : {1, 2, 3, 4}) EXPECT_FALSE(fs::exists(game() / "recordings" / (std::to_string(n) + ".txt"))) << n;
    EXPECT_EQ(slurp(game() / "recordings" / "table.txt"), table);
    RunResult v = run_program(VOMBA_HEADLESS, {"--verify", kept.string()}, game().string(), "", 60);
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out.rfind("score ", 0), 0u) << v.out;
    EXPECT_NE(v.out.find(", name \"Kept\", in the table; verified: "), std::string::npos) << v.out;
    EXPECT_NE(v.out.find(", where it entered the table\n"), std::string::npos) << v.out;

    // Watched: the frames of the game as played, up to the table it made;
    // the player's table and its games as they were.
    const fs::path watched = io() / "watched.txt";
    start(watched, {"--watch", "5"});
    ASSERT_EQ(wait_exit(60s), 0) << slurp(io() / "out.txt");
    std::vector<std::string> seen = frames_and_exit(slurp(watched)), all = frames_and_exit(slurp(played));
    ASSERT_GT(seen.size(), 30u);
    seen.pop_back();  // its exit
    ASSERT_LE(seen.size(), all.size());
    EXPECT_EQ(seen, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(seen.size())));
    std::string last_kept = slurp(kept);
    last_kept = last_kept.substr(last_kept.rfind("# kept at frame ") + 16);
    EXPECT_GE(static_cast<long>(seen.size()), std::stol(last_kept));
    EXPECT_EQ(slurp(game() / "VMB.DAT"), table);
    EXPECT_TRUE(fs::is_empty(io() / "tmp"));
}

TEST_F(WatchLine, ALineNotPlayedHereHasNothingToWatch)
{
    const fs::path err = io() / "err.txt";
    start(io() / "log.txt", {"--watch", "1"}, err.string());
    EXPECT_TRUE(wait_for(err, "vomba: --watch 1: no game of this table was recorded here\n", 10s)) << slurp(err);
    // Past that a player without a terminal gets the message in a box.
}

} // namespace
