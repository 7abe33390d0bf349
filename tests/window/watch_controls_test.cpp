// The watcher's keys on a replay in the window, seen in the frames it
// shows (by their hashes, against the headless run of the same
// recording): Space holds it, Right steps one frame, + speeds it up, a
// digit seeks a share of it, End its last frame, Home its start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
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

// Frame number -> hash, from a log's frame lines.
std::map<long, std::string> frame_hashes(const std::string& log)
{
    std::map<long, std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("frame ", 0) == 0) out[std::stol(l.substr(6))] = l.substr(l.find("hash="));
    return out;
}

class WatchControls : public WatchSession {
protected:
    WatchControls() : WatchSession("watch-keys") {}
    fs::path io() const { return io_; }
    fs::path log() const { return io() / "watched.txt"; }

    // The last frame line's number in the watched log (a seek starts a new log).
    long last_frame()
    {
        auto h = frame_hashes(slurp(log()));
        return h.empty() ? 0 : h.rbegin()->first;
    }
    bool wait_for(const std::string& text, std::chrono::seconds limit = 20s)
    {
        for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(10ms))
            if (slurp(log()).find(text) != std::string::npos) return true;
        return false;
    }
    // The key alone, as xdotool gives it to the window.
    void key(const std::string& k) { xdotool("key " + k); }
};

TEST_F(WatchControls, TheWatchersKeysShowTheRightFrames)
{
    // A keyboard game of some seconds, recorded headless.
    const fs::path rec = io() / "rec.txt", script = io() / "script.txt", headless = io() / "headless.txt";
    put(script, "wait 10\nkey enter\nwait 3\ndown left\nwait 40\nup left\nwait 700\ndown esc\nwait 4\nup esc\n"
                "idle\nkey esc\nwait 4\nkey esc\n");
    RunResult made = run_program(VOMBA_HEADLESS, {"--script", script.string(), "--record", rec.string(), "--log",
                                                  headless.string()},
                                 static_cast<const fs::path&>(dir_).string(), "", 60);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::map<long, std::string> truth = frame_hashes(slurp(headless));
    const long total = truth.rbegin()->first;
    ASSERT_GT(total, 300);

    launch(VOMBA_WINDOW, {"--replay", rec.string()}, {{"VOMBA_LOG", log().string()}, {"TMPDIR", (io() / "tmp").string()}},
           static_cast<const fs::path&>(dir_).string(), (io() / "out.txt").string());
    ASSERT_TRUE(wait_for("vector 9 set wrapper 1"));
    std::this_thread::sleep_for(300ms);

    // Held: no frame comes; a step shows exactly the next one.
    key("space");
    ASSERT_TRUE(wait_for("clock stopped: pause key"));
    std::this_thread::sleep_for(200ms);
    long held_at = last_frame();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(last_frame(), held_at);
    key("Right");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(last_frame(), held_at + 1);

    // Four times as fast: a second of real time shows about four of play
    // (35 frames a second at the pace it was played).
    key("space");
    key("plus");
    key("plus");
    std::this_thread::sleep_for(200ms);
    long from = last_frame();
    std::this_thread::sleep_for(1000ms);
    long shown = last_frame() - from;
    // Clearly faster than the recorded pace (35 a second), even where a busy
    // machine or the sanitizers cannot keep up with four times.
    EXPECT_GT(shown, 35 * 3 / 2) << shown;
    EXPECT_LT(shown, 35 * 5) << shown;

    // Half way, by a digit: the run starts again, shows nothing before
    // that frame, and that frame is the recording's.
    key("5");
    const long half = total * 5 / 10;
    ASSERT_TRUE(wait_for("replay: at frame " + std::to_string(half) + "\n"));
    ASSERT_TRUE(wait_for("\nframe " + std::to_string(half) + " hash="));
    std::map<long, std::string> seen = frame_hashes(slurp(log()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.begin()->first, half);

    // The last frame, held there; then back to the start.
    key("End");
    ASSERT_TRUE(wait_for("replay: at frame " + std::to_string(total) + "\n"));
    ASSERT_TRUE(wait_for("\nframe " + std::to_string(total) + " hash="));
    ASSERT_TRUE(wait_for("clock stopped: pause key"));
    std::this_thread::sleep_for(500ms);
    seen = frame_hashes(slurp(log()));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.begin()->first, total);
    key("Home");
    ASSERT_TRUE(wait_for("replay: at frame 1\n"));
    std::this_thread::sleep_for(500ms);
    seen = frame_hashes(slurp(log()));
    ASSERT_GT(seen.size(), 5u);
    EXPECT_EQ(seen.begin()->first, 1);

    // Every frame the watcher saw, overlay and all, is the recording's own:
    // nothing of the overlay is in video memory.
    for (const auto& [n, hash] : seen) EXPECT_EQ(hash, truth.at(n)) << "frame " << n;

    // Any other key ends it.
    key("q");
    EXPECT_EQ(wait_exit(10s), 0) << slurp(io() / "out.txt");
    EXPECT_TRUE(fs::is_empty(io() / "tmp"));
}

} // namespace
