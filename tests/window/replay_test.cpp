// Games played in the real window (on an Xvfb of its own, by xdotool) and
// recorded with VOMBA_RECORD, then replayed: headless, to the same frames,
// table and status; and in the window, to the same frames, leaving the
// player's table alone.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "run.h"
#include "script_run.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vomba::testing;
using Clock = std::chrono::steady_clock;

class RecordTest : public XSession {
protected:
    fs::path dir_, io_;

    void SetUp() override
    {
        XSession::SetUp();
        if (HasFatalFailure()) return;
        dir_ = new_folder("record");
        io_ = dir_.string() + "-io";
        fs::create_directory(io_);
        copy_files(VOMBA_RUN_DIR, dir_);
        put(dir_ / "VMB.DAT", kLowTable);
        fs::create_directory(io_ / "tmp");
    }

    void TearDown() override
    {
        XSession::TearDown();
        if (dir_.empty()) return;
        if (HasFailure()) {
            std::cerr << "kept for a look: " << dir_ << " and " << io_ << "\n";
            return;
        }
        fs::remove_all(dir_);
        fs::remove_all(io_);
    }

    // The window program in `dir`, with these variables and arguments.
    void launch(const fs::path& dir, const Env& env, const std::vector<std::string>& args = {})
    {
        Env all{{"TMPDIR", (io_ / "tmp").string()}};
        all.insert(all.end(), env.begin(), env.end());
        XSession::launch(VOMBA_WINDOW, args, all, dir.string(), (io_ / "out.txt").string());
    }

    int wait_exit(std::chrono::milliseconds limit = 60s) { return XSession::wait_exit(limit); }

    // In play: waits until the second spare-ball icon (43..72, 195..199) has
    // gone, as it does when a ball is lost.
    ::testing::AssertionResult ball_lost()
    {
        std::this_thread::sleep_for(500ms);
        unsigned long icon = pixel(57, 197);
        auto end = Clock::now() + 60s;
        while (Clock::now() < end) {
            if (pixel(57, 197) != icon) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(50ms);
        }
        return ::testing::AssertionFailure() << "no ball was lost";
    }

    // After play: the name entry, the table, the menu, and quitting.
    void name_table_quit(const fs::path& log)
    {
        press("Escape");  // gives up the game
        ASSERT_TRUE(wait_log(log, "vector 9 set bios")) << "no name entry";
        xdotool("type --delay 80 Kb1");
        press("Return");
        press("Escape");
        press("Escape");
        ASSERT_EQ(wait_exit(), 0) << slurp(io_ / "out.txt");
    }

    // The recording replayed headless in a fresh copy of the run folder.
    void replays_headless(const fs::path& rec, const fs::path& window_log)
    {
        Scratch copy("replayed"), copy_io("replayed-io");
        copy_files(VOMBA_RUN_DIR, copy);
        auto r = run_program(VOMBA_HEADLESS, {"--script", rec.string(), "--log",
                                             (copy_io / "log.txt").string()}, copy.string(), "", 120);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> window = frames_and_exit(slurp(window_log));
        EXPECT_GT(window.size(), 150u);
        EXPECT_EQ(frames_and_exit(slurp(copy_io / "log.txt")), window);
        EXPECT_EQ(slurp(copy / "VMB.DAT"), slurp(dir_ / "VMB.DAT"));
        EXPECT_NE(slurp(dir_ / "VMB.DAT").find("Kb1\r\n"), std::string::npos) << slurp(dir_ / "VMB.DAT");
        if (HasFailure()) {
            copy.keep();
            copy_io.keep();
        }
    }
};

TEST_F(RecordTest, AKeyboardGameReplaysHeadlessAndInTheWindow)
{
    const fs::path log = io_ / "window.txt", rec = io_ / "rec.txt";
    launch(dir_, {{"VOMBA_LOG", log.string()}, {"VOMBA_RECORD", rec.string()}});
    ASSERT_TRUE(wait_log(log, "mode 19"));
    std::this_thread::sleep_for(300ms);
    press("Return");
    ASSERT_TRUE(wait_log(log, "vector 9 set wrapper 1"));
    xdotool("keydown Left sleep 0.4 keyup Left");
    // Away for a while: the clock stands still, and the recording says so.
    XSetInputFocus(x_, DefaultRootWindow(x_), RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
    ASSERT_TRUE(wait_log(log, "clock stopped: away"));
    std::this_thread::sleep_for(400ms);
    XSetInputFocus(x_, window(), RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
    ASSERT_TRUE(wait_log(log, "clock runs"));
    ASSERT_TRUE(ball_lost());
    name_table_quit(log);
    // Written as it went: the header first, the close of the run last.
    std::string text = slurp(rec);
    EXPECT_EQ(text.rfind("# Vomba recording, made by vomba 1.0 (the window) on ", 0), 0u) << text;
    EXPECT_NE(text.find("\n# picture VTAUSTA.PCX "), std::string::npos);
    EXPECT_NE(text.find("\ndown left\n"), std::string::npos);
    EXPECT_NE(text.find("\npause\nwait "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 9), "# exit 0\n");
    replays_headless(rec, log);

    // Watched in the window: the same frames, and the table as it was.
    const std::string table = slurp(dir_ / "VMB.DAT");
    const fs::path watched = io_ / "watched.txt";
    auto started = Clock::now();
    launch(dir_, {{"VOMBA_LOG", watched.string()}}, {"--replay", rec.string()});
    ASSERT_EQ(wait_exit(), 0) << slurp(io_ / "out.txt");
    EXPECT_EQ(frames_and_exit(slurp(watched)), frames_and_exit(slurp(log)));
    EXPECT_EQ(slurp(dir_ / "VMB.DAT"), table);
    EXPECT_TRUE(fs::is_empty(io_ / "tmp")) << "the replay's folder was left behind";
    // At the pace it was played: a frame 28.6 ms apart.
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_GT(seconds, frames_and_exit(slurp(log)).size() * 0.8 / 35);

    // A key ends a replay where it stands.
    const fs::path cut = io_ / "cut.txt";
    launch(dir_, {{"VOMBA_LOG", cut.string()}}, {"--replay", rec.string()});
    ASSERT_TRUE(wait_log(cut, "vector 9 set wrapper 1"));
    press("q");  // Space, Right, +, -, Home, End and digits steer it instead
    ASSERT_EQ(wait_exit(10s), 0) << slurp(io_ / "out.txt");
    std::vector<std::string> part = frames_and_exit(slurp(cut)), whole = frames_and_exit(slurp(log));
    ASSERT_LT(part.size(), whole.size() - 20);
    part.pop_back();  // its exit
    EXPECT_EQ(part, std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(part.size())));
    EXPECT_EQ(slurp(dir_ / "VMB.DAT"), table);
}

TEST_F(RecordTest, AMouseGameReplaysHeadless)
{
    const fs::path log = io_ / "window.txt", rec = io_ / "rec.txt";
    launch(dir_, {{"VOMBA_LOG", log.string()}, {"VOMBA_RECORD", rec.string()}});
    ASSERT_TRUE(wait_log(log, "mode 19"));
    std::this_thread::sleep_for(300ms);
    // The controls menu: the mouse, then a game.
    press("Down Return Down Return");
    ASSERT_TRUE(wait_log(log, "int33 ax=000f")) << slurp(log);
    std::this_thread::sleep_for(300ms);
    press("Return");
    ASSERT_TRUE(wait_log(log, "vector 9 set wrapper 1"));
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 5; ++i) xdotool("mousemove_relative -- -40 0 sleep 0.05");
    ASSERT_TRUE(ball_lost());
    xdotool("mousemove_relative -- 25 3");
    name_table_quit(log);
    std::string text = slurp(rec);
    EXPECT_NE(text.find("\nmouse -"), std::string::npos) << text;
    replays_headless(rec, log);
}

} // namespace
