// A recording with pauses watched in the window: each pause stands under
// the sign for its length, up to three seconds, and the frames are those
// of the run that was recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

class WatchPause : public WatchSession {
protected:
    WatchPause() : WatchSession("watch") {}
};

TEST_F(WatchPause, EachPauseStandsForItsLengthUpToThreeSeconds)
{
    const fs::path io = io_, rec = io / "rec.txt", script = io / "script.txt", log = io / "headless.txt";
    // In play: a pause of one second, later one of twenty.
    put(script,
        "wait 10\nkey enter\nwait 40\npause\nwait 70\nresume\nwait 40\npause\nwait 1400\nresume\nwait 40\n"
        "down esc\nwait 4\nup esc\nidle\nkey esc\nwait 4\nkey esc\n");
    RunResult made = run_program(VOMBA_HEADLESS, {"--script", script.string(), "--record", rec.string(), "--log",
                                                  log.string()},
                                 static_cast<const fs::path&>(dir_).string(), "", 60);
    ASSERT_EQ(made.status, 0) << made.err;
    std::string text = slurp(rec);
    ASSERT_EQ(count_lines(text, "pause"), 2) << text;

    const fs::path watched = io / "watched.txt";
    auto started = Clock::now();
    launch(VOMBA_WINDOW, {"--replay", rec.string()},
           {{"VOMBA_LOG", watched.string()}, {"TMPDIR", (io / "tmp").string()}},
           static_cast<const fs::path&>(dir_).string(), (io / "out.txt").string());
    ASSERT_EQ(wait_exit(60s), 0) << slurp(io / "out.txt");
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::string shown = slurp(watched);
    EXPECT_EQ(frames_and_exit(shown), frames_and_exit(slurp(log)));
    EXPECT_EQ(count_lines(shown, "clock stopped: pause key"), 2) << shown;
    EXPECT_EQ(count_lines(shown, "clock runs"), 2) << shown;
    // The machine's own time (the 134 periods of the script up to the end
    // of play) and 1 + 3 seconds under the sign.
    EXPECT_GT(seconds, 134 / 70.0 + 4.0);
    // Far from the 23 s it would take uncut, with room for a loaded machine.
    EXPECT_LT(seconds, 134 / 70.0 + 4.0 + 8.0);
}

} // namespace
