// The window's clock when the program does not run for a while (stopped by
// SIGSTOP and continued, as a suspended laptop or a debugger leaves it): the
// game goes on at its pace from where it stood instead of playing the missed
// seconds at once, the recording says the clock stood still, and it replays
// headless to the same frames.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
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

// The program's own times (ns) at which it showed a frame, from its log.
std::vector<std::uint64_t> present_times(const std::string& log)
{
    std::vector<std::uint64_t> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("present ", 0) == 0) out.push_back(std::stoull(l.substr(8)));
    return out;
}

// The longest gap between two frames shown, and the frames shown in the
// `span` after it.
struct AfterGap {
    std::uint64_t gap_ns = 0;
    int frames = 0;
};
AfterGap after_longest_gap(const std::vector<std::uint64_t>& t, std::uint64_t span_ns)
{
    AfterGap a;
    std::size_t at = 0;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i] - t[i - 1] > a.gap_ns) {
            a.gap_ns = t[i] - t[i - 1];
            at = i;
        }
    for (std::size_t i = at; i < t.size() && t[i] - t[at] < span_ns; ++i) ++a.frames;
    return a;
}

// The largest number the pattern's group matches in `text`, or -1.
long longest(const std::string& text, const char* pattern)
{
    long most = -1;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        most = std::max(most, std::stol((*it)[1]));
    return most;
}

class StandStill : public XSession {
protected:
    Scratch dir_{"standstill"}, io_{"standstill-io"};

    void SetUp() override
    {
        XSession::SetUp();
        if (HasFatalFailure()) return;
        copy_files(VOMBA_RUN_DIR, dir_);
        fs::create_directory(io_ / "tmp");
    }

    void TearDown() override
    {
        XSession::TearDown();
        if (HasFailure()) {
            dir_.keep();
            io_.keep();
            std::cerr << "kept for a look: " << dir_.path() << " and " << io_.path() << "\n";
        }
    }

    void launch(const Env& env, const std::vector<std::string>& args = {})
    {
        Env all{{"TMPDIR", (io_ / "tmp").string()}};
        all.insert(all.end(), env.begin(), env.end());
        XSession::launch(VOMBA_WINDOW, args, all, dir_.string(), (io_ / "out.txt").string());
    }

    bool wait_log(const fs::path& log, const std::string& text, std::chrono::seconds limit = 30s)
    {
        for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (slurp(log).find(text) != std::string::npos) return true;
        return false;
    }

    // Stopped for `stop`, then continued; the log then shows frames again.
    void stop_for(std::chrono::milliseconds stop, const fs::path& log)
    {
        ASSERT_EQ(kill(child_, SIGSTOP), 0);
        std::this_thread::sleep_for(stop);
        std::size_t before = slurp(log).size();
        ASSERT_EQ(kill(child_, SIGCONT), 0);
        for (auto end = Clock::now() + 10s; Clock::now() < end && slurp(log).size() == before;)
            std::this_thread::sleep_for(20ms);
        // A second of play after it.
        std::this_thread::sleep_for(1s);
    }
};

TEST_F(StandStill, AStoppedGameGoesOnAtItsPaceAndReplaysToTheSameFrames)
{
    const fs::path log = io_ / "window.txt", rec = io_ / "rec.txt";
    launch({{"VOMBA_LOG", log.string()}, {"VOMBA_RECORD", rec.string()}});
    ASSERT_TRUE(wait_log(log, "mode 19"));
    std::this_thread::sleep_for(300ms);
    press("Return");
    ASSERT_TRUE(wait_log(log, "vector 9 set wrapper 1")) << "not in play";
    std::this_thread::sleep_for(500ms);
    stop_for(3s, log);
    ASSERT_EQ(kill(child_, SIGTERM), 0);
    ASSERT_EQ(wait_child(child_, 20s), 0) << slurp(io_ / "out.txt");

    // Play moves at 35 frames a second: after the stop as before it, where
    // the missed seconds once came as a hundred frames at once.
    std::string text = slurp(log);
    AfterGap a = after_longest_gap(present_times(text), 500000000);
    EXPECT_GT(a.gap_ns, 2900000000u);
    EXPECT_GE(a.frames, 12);
    EXPECT_LE(a.frames, 20);
    // The longest stand-still (a loaded machine may add short ones).
    EXPECT_GE(longest(text, "\nclock stood still ([0-9]+) ms\n"), 2900) << text;
    EXPECT_LT(longest(text, "\nclock stood still ([0-9]+) ms\n"), 4000);

    // Recorded as the clock standing still, for about as long.
    std::string recording = slurp(rec);
    EXPECT_GE(longest(recording, "\npause\nwait ([0-9]+)\nresume\n"), 7 * 29) << recording;
    EXPECT_LE(longest(recording, "\npause\nwait ([0-9]+)\nresume\n"), 7 * 40);

    // Headless, in a fresh copy of the run folder: the same frames.
    Scratch copy("standstill-replayed");
    copy_files(VOMBA_RUN_DIR, copy);
    auto r = run_program(VOMBA_HEADLESS, {"--script", rec.string(), "--log", (io_ / "replayed.txt").string()},
                         copy.string(), "", 60);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> window = frames_and_exit(text);
    EXPECT_GT(window.size(), 50u);
    EXPECT_EQ(frames_and_exit(slurp(io_ / "replayed.txt")), window);

    // Watched in the window and stopped there as well: it goes on at the
    // pace the game was played, to the same frames.
    const fs::path watched = io_ / "watched.txt";
    launch({{"VOMBA_LOG", watched.string()}}, {"--replay", rec.string()});
    ASSERT_TRUE(wait_log(watched, "vector 9 set wrapper 1")) << "the replay is not in play";
    std::this_thread::sleep_for(300ms);
    stop_for(1500ms, watched);
    ASSERT_EQ(wait_child(child_, 30s), 0) << slurp(io_ / "out.txt");
    std::string seen = slurp(watched);
    a = after_longest_gap(present_times(seen), 500000000);
    EXPECT_GT(a.gap_ns, 1400000000u);
    EXPECT_LE(a.frames, 20);
    EXPECT_NE(seen.find("\nclock stood still "), std::string::npos);
    EXPECT_EQ(frames_and_exit(seen), window);
}

} // namespace
