// The wall clock at the ends of its 64-bit range, set by --clock or by a
// script's clock line: the game reads a time at either end without the
// arithmetic overflowing (the sanitizer build of this suite would stop the
// run), and the recording of the run replays to the same frames.
#include "e2e.h"

#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct ClockCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> before;  // script lines before the game starts
    std::int64_t read;                // the time the game is given
};

class ClockEdges : public e2e::Run, public ::testing::WithParamInterface<ClockCase> {};

// A new game reads the clock as it lays out its first level, two seconds or
// more into the run, when the start time plus the seconds gone is past the top.
TEST_P(ClockEdges, TheGameReadsATimeAtTheEndAndTheReplayMatches)
{
    const ClockCase& c = GetParam();
    const fs::path rec = io / "rec.txt";
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--record", rec.string()});
    std::vector<std::string> script = c.before;
    script.insert(script.end(), {"key enter", "wait 10", "close"});
    run(script, options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    std::string text = e2e::slurp(rec);
    std::vector<std::string> reads;
    for (const std::string& l : e2e::lines(text))
        if (l.rfind("# clock read ", 0) == 0) reads.push_back(l.substr(13, l.find(" in period") - 13));
    ASSERT_EQ(reads.size(), 1u) << text;
    EXPECT_EQ(reads[0], std::to_string(c.read));

    std::vector<std::string> recorded = e2e::frames_and_exit(log);
    ASSERT_FALSE(recorded.empty());
    const fs::path again = io / "again.txt";
    auto replay = vomba::testing::run_program(VOMBA_HEADLESS, {"--script", rec.string(), "--log",
                                              (io / "replay-log.txt").string(), "--record", again.string()},
                                              dir.string(), "", 60);
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.err.find("runtime error"), std::string::npos) << replay.err;
    EXPECT_EQ(e2e::frames_and_exit(e2e::slurp(io / "replay-log.txt")), recorded);
    // The replay is given the same time: a script's clock line is recorded.
    std::string replayed = e2e::slurp(again);
    EXPECT_NE(replayed.find("# clock read " + std::to_string(c.read) + " in period"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ClockEdges,
    ::testing::Values(
        // The top: the start time plus two seconds stands at the top.
        ClockCase{"TopByOption", {"--clock", std::to_string(kMax)}, {"wait 140"}, kMax},
        ClockCase{"TopByScript", {}, {"wait 140", "clock " + std::to_string(kMax), "wait 70"}, kMax},
        ClockCase{"BelowTopByScript", {}, {"wait 140", "clock " + std::to_string(kMax - 5)}, kMax - 5},
        // The bottom: seconds count up from it.
        ClockCase{"BottomByOption", {"--clock", std::to_string(kMin)}, {"wait 140"}, kMin + 2},
        // Set two seconds into the run, the base would lie below the range:
        // it stays at the bottom, and the game counts up from there.
        ClockCase{"BottomByScript", {}, {"wait 140", "clock " + std::to_string(kMin)}, kMin + 2},
        ClockCase{"AboveBottomByScript", {}, {"wait 140", "clock " + std::to_string(kMin + 5)}, kMin + 5}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
