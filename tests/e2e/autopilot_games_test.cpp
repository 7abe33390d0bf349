// The autopilot starts every game it is asked for, however the run begins:
// with no script at all, or after a script that only chose the mouse.
#include "e2e.h"

namespace {

using e2e::lines;
using e2e::put;

struct GamesCase {
    const char* name;
    bool choose_mouse;  // else no script: the keyboard stays in control
    int games;
    const char* level;  // reached by every game
};

class AutopilotGames : public e2e::Run, public ::testing::WithParamInterface<GamesCase> {};

TEST_P(AutopilotGames, PlaysEachGameAskedFor)
{
    const GamesCase& c = GetParam();
    // Every game beats every line, even a keyboard game the autopilot loses.
    put(dir / "VMB.DAT", "-1   A\r\n-1   B\r\n-1   C\r\n-1   D\r\n-1   E\r\n");
    std::vector<std::string> args = {"--autopilot", "--games", std::to_string(c.games), "--rss", "--limit", "40000"};
    if (c.choose_mouse) {
        std::string script;
        for (const std::string& l : e2e::kChooseMouse) script += l + "\n";
        put(io / "mouse.txt", script);
        args.insert(args.end(), {"--script", (io / "mouse.txt").string()});
    }
    result = vomba::testing::run_program(VOMBA_HEADLESS, args, dir.string(), "", 120);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(banner_only(result.out)) << result.out;

    std::vector<std::string> reports = lines(result.err);
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(c.games)) << result.err;
    for (int g = 0; g < c.games; ++g)
        EXPECT_EQ(reports[g].rfind("vomba-headless: game " + std::to_string(g + 1) + ": level " + c.level + ",", 0), 0u)
            << reports[g];
    // Each game's score entered the table under the autopilot's name.
    std::vector<std::string> table = lines(file("VMB.DAT"));
    ASSERT_EQ(table.size(), 5u);
    int named = 0;
    for (const std::string& l : table) named += l.find("   Autopilot\r") != std::string::npos;
    EXPECT_EQ(named, c.games) << file("VMB.DAT");
}

INSTANTIATE_TEST_SUITE_P(Runs, AutopilotGames,
                         ::testing::Values(GamesCase{"NoScriptOne", false, 1, "1"},
                                           GamesCase{"NoScriptTwo", false, 2, "1"},
                                           GamesCase{"MouseOne", true, 1, "10"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
