// Whole games played by the autopilot: all ten levels, the level 9 layout
// of two games in one second, each brick sheet missing in turn, the time
// cap, and several games in one process.
#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using e2e::kChooseMouse;
using e2e::lines;
using e2e::put;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kPilot = {"--autopilot", "--limit", "40000"};

// Log lines from the removal of the keyboard handler at the game end up to
// the Enter that ends the name entry, without the script's own lines.
std::vector<std::string> game_end(const std::string& log)
{
    std::vector<std::string> out;
    bool on = false, typed = false;
    for (const std::string& l : lines(log)) {
        if (l == "vector 9 set bios") on = true;
        if (!on) continue;
        if (l.rfind("script ", 0) == 0) {
            if (l.find(": type ") != std::string::npos) typed = true;
            if (typed && l.find(": key enter") != std::string::npos) break;
            continue;
        }
        // Frames by their picture, not by their number in the run.
        out.push_back(l.rfind("frame ", 0) == 0 ? l.substr(l.find(" hash=")) : l);
    }
    return out;
}

class Autopilot : public e2e::Run {};

TEST_F(Autopilot, ClearsAllTenLevelsAndEndsAsALostLastLifeDoes)
{
    put(dir / "VMB.DAT", e2e::kLowTable);
    const std::vector<std::string> name = {"idle",  "shot end.png", "type Robo", "wait 4", "shot name.png",
                                           "key enter", "wait 4", "shot table.png", "key esc", "wait 4",
                                           "key esc"};
    run(kChooseMouse + std::vector<std::string>{"key enter"} + name, kPilot + std::vector<std::string>{"--level-shots"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(banner_only(result.out)) << result.out;
    EXPECT_EQ(result.err, "");

    // Every brick and every level bonus: 308 x 20 + 10 x 100, whatever
    // balls were lost on the way.
    std::string table = file("VMB.DAT");
    EXPECT_EQ(table, "7160   Robo\r\n500   A\r\n400   B\r\n300   C\r\n200   D\r\n");
    EXPECT_EQ(mismatches(shot("end.png"), screen("VNIMI.PCX")), 0);
    Screen typed = screen("VNIMI.PCX");
    text(typed, decode("VOMBAKIRJA.PCX"), "Robo", 85, 100);
    EXPECT_EQ(mismatches(shot("name.png"), typed), 0);
    EXPECT_EQ(mismatches(shot("table.png"), table_screen(table)), 0);

    // Ten levels, each opening with its own sign from the sheet, no more.
    e2e::Pcx signs = decode("KNIMET.PCX");
    for (int k = 1; k <= 10; ++k) {
        auto first = shot("game1-level" + std::to_string(k) + ".png");
        int wrong = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 28; ++x) {
                unsigned char v = signs.at(1 + 29 * (k - 1) + x, 1 + y);
                if (v) wrong += first.at(250 + x, 53 + y) != palette[v];
            }
        EXPECT_EQ(wrong, 0) << "level " << k;
    }
    EXPECT_FALSE(fs::exists(io / "game1-level11.png"));

    // The same game end as three balls lost with the keyboard.
    std::vector<std::string> cleared = game_end(log);
    put(dir / "VMB.DAT", e2e::kLowTable);
    std::vector<std::string> lost = {"wait 10", "key enter", "wait 3", "down left"};
    for (int i = 0; i < 14; ++i) lost.insert(lost.end(), {"wait 2", "repeat left"});
    run(lost + std::vector<std::string>{"up left"} + name);
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_GT(cleared.size(), 5u);
    EXPECT_EQ(game_end(log), cleared);
}

// The clock held in one second through two games: level 9 is laid out the
// same both times. A third game in the next second gets another layout.
TEST_F(Autopilot, SameSecondSameLevelNineLayout)
{
    put(dir / "VMB.DAT", e2e::kHighTable);
    // `clock T` sets whole seconds: set on a whole second of script time it
    // holds T until the next. So the script never idles (an idle moves its
    // time origin); each game starts at a fixed second instead, and at the
    // key wait of a game's end the clock runs ahead to the next key.
    std::vector<std::string> s = kChooseMouse + std::vector<std::string>{"key enter", "wait 44"};
    auto hold = [&](long t, int seconds) {
        for (int i = 0; i < seconds; ++i) s.insert(s.end(), {"clock " + std::to_string(t), "wait 70"});
    };
    const long t = 1700000000;
    hold(t, 5999);  // game 1 from second 0
    s.insert(s.end(), {"clock " + std::to_string(t), "key esc", "wait 70", "key enter", "wait 70"});
    hold(t, 5998);  // game 2 from second 6001
    s.insert(s.end(), {"clock " + std::to_string(t + 1), "key esc", "wait 70", "key enter", "wait 70"});
    hold(t + 1, 4000);  // game 3 from second 12001
    s.insert(s.end(), {"idle", "key esc", "wait 4", "key esc"});
    run(s, kPilot + std::vector<std::string>{"--level-shots"}, 400, false);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // Bricks differ nowhere; only the ball, which starts where level 8 ended.
    auto field_differences = [&](const std::string& a, const std::string& b) {
        auto p = shot(a), q = shot(b);
        int n = 0;
        for (int y = 4; y < 182; ++y)
            for (int x = 7; x < 168; ++x) n += p.at(x, y) != q.at(x, y);
        return n;
    };
    EXPECT_LE(field_differences("game1-level9.png", "game2-level9.png"), 50);
    EXPECT_GT(field_differences("game1-level9.png", "game3-level9.png"), 500);
}

class MissingSheet : public e2e::Run, public ::testing::WithParamInterface<int> {};

// A brick sheet missing: the game plays up to that level and stops there,
// the keyboard handler taken down, with the file named and status 1.
TEST_P(MissingSheet, StopsAtItsLevel)
{
    std::string name = "PALIKAT" + std::to_string(GetParam()) + ".PCX";
    fs::remove(dir / name);
    std::string before = file("VMB.DAT");
    // The log, for the handler's removal, only where it is quick to write.
    bool with_log = GetParam() <= 3;
    run(kChooseMouse + std::vector<std::string>{"key enter"}, kPilot + std::vector<std::string>{"--level-shots"}, 240,
        with_log);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "Virhe PCX-tiedoston avauksessa: Tiedostoa " + name + " ei l\xF6ydy!\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::exists(io / ("game1-level" + std::to_string(GetParam() - 1) + ".png")));
    if (with_log) {
        EXPECT_NE(log.find("vector 9 set bios\n"), std::string::npos);
    }
    EXPECT_EQ(file("VMB.DAT"), before);
}

INSTANTIATE_TEST_SUITE_P(Levels, MissingSheet, ::testing::Range(2, 11),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

// A level not cleared in time ends the run: the level and the bricks that
// still stand (as many as the last frame shows), status 3.
TEST_F(Autopilot, GivesUpAtTheCap)
{
    // The game's first frame comes 2 periods after Enter; the cap of 20 s
    // (1400 periods) is passed at the frame 1404 periods after it.
    run(kChooseMouse + std::vector<std::string>{"key enter", "wait 1403", "shot last.png"},
        kPilot + std::vector<std::string>{"--level-cap", "20"}, 60, false);
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(banner_only(result.out)) << result.out;

    // Bricks in the last frame: patches that differ from the background.
    auto im = shot("last.png");
    Screen bg = screen("VTAUSTA.PCX");
    std::vector<int> seen(64000);
    int bricks = 0;
    for (int y = 4; y < 182; ++y)
        for (int x = 7; x < 168; ++x) {
            auto differs = [&](int px, int py) { return im.at(px, py) != palette[bg.index[py * 320 + px]]; };
            if (seen[y * 320 + x] || !differs(x, y)) continue;
            int area = 0;
            std::vector<std::pair<int, int>> stack = {{x, y}};
            seen[y * 320 + x] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                ++area;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int nx = px + dx, ny = py + dy;
                    if (nx < 7 || nx > 167 || ny < 4 || ny > 181 || seen[ny * 320 + nx] || !differs(nx, ny)) continue;
                    seen[ny * 320 + nx] = 1;
                    stack.push_back({nx, ny});
                }
            }
            bricks += area >= 40;  // the ball is smaller
        }
    EXPECT_GT(bricks, 0);
    EXPECT_LT(bricks, 21);
    EXPECT_EQ(result.err, "vomba-headless: autopilot: level 1 not cleared in 20 virtual seconds, " +
                              std::to_string(bricks) + " bricks left\n");
}

// With the keyboard in control the autopilot's mouse moves nothing: it sees
// all three balls go.
TEST_F(Autopilot, SeesTheBallsItCannotSave)
{
    run({"wait 10", "key enter", "idle", "key enter", "wait 4", "key esc", "wait 4", "key esc"},
        kPilot + std::vector<std::string>{"--rss"}, 60, false);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::regex_match(result.err, std::regex("vomba-headless: game 1: level 1, 3 balls lost, VmRSS [0-9]+ kB\n")))
        << result.err;
}

// Several whole games in one process: the autopilot starts each from the
// main menu. The memory stays put and the table stays well formed.
TEST_F(Autopilot, GamesInARowKeepTheirMemory)
{
    const int games = 10;
    std::string delivered = file("VMB.DAT");
    ASSERT_TRUE(well_formed(delivered));
    run(kChooseMouse, kPilot + std::vector<std::string>{"--games", std::to_string(games), "--rss"}, 400, false);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(banner_only(result.out)) << result.out;

    std::vector<long> rss;
    for (const std::string& l : lines(result.err)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            l, m, std::regex("vomba-headless: game ([0-9]+): level 10, ([0-9]+) balls lost, VmRSS ([0-9]+) kB")))
            << l;
        EXPECT_EQ(std::stoi(m[1]), static_cast<int>(rss.size()) + 1);
        EXPECT_LT(std::stoi(m[2]), 3) << l;
        rss.push_back(std::stol(m[3]));
    }
    ASSERT_EQ(rss.size(), static_cast<std::size_t>(games));
    EXPECT_LE(std::labs(rss.back() - rss.front()) * 100, rss.front()) << rss.front() << " kB, then " << rss.back();

    std::string table = file("VMB.DAT");
    EXPECT_TRUE(well_formed(table)) << table;
    auto v = lines(table), old = lines(delivered);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], i < games ? "7160   Autopilot\r" : old[i - games]);
}

// A whole autopilot game up to level 9, recorded on one day and replayed
// without the autopilot on another: the recording pins the clock the game
// reads (level 9 is laid out by it), so every frame is the same. Without
// its clock line the same input gives another game.
TEST_F(Autopilot, ARecordingToLevelNineReplaysOnAnotherDay)
{
    put(dir / "VMB.DAT", e2e::kHighTable);
    const fs::path rec = io / "rec.txt";
    // Level 9 starts after about 1450 s of this game.
    run(kChooseMouse + std::vector<std::string>{"key enter"},
        {"--autopilot", "--limit", "1465", "--level-shots", "--clock", "2000000000", "--record", rec.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(fs::exists(io / "game1-level9.png"));
    ASSERT_FALSE(fs::exists(io / "game1-level10.png"));
    const std::vector<std::string> recorded = e2e::frames_and_exit(log);

    const std::string text = e2e::slurp(rec);
    EXPECT_NE(text.find("\nclock 2000000000\n"), std::string::npos);
    auto replay = [&](const std::string& script) {
        put(io / "replay.txt", script);
        put(dir / "VMB.DAT", e2e::kLowTable);
        result = vomba::testing::run_program(VOMBA_HEADLESS, {"--script", (io / "replay.txt").string(), "--log",
                                             (io / "replay-log.txt").string()}, dir.string(), "", 240);
        EXPECT_EQ(result.status, 0) << result.err;
        return e2e::frames_and_exit(e2e::slurp(io / "replay-log.txt"));
    };
    EXPECT_EQ(replay(text), recorded);
    EXPECT_EQ(file("VMB.DAT"), e2e::kHighTable);

    std::string unpinned;
    for (const std::string& l : lines(text))
        if (l.rfind("clock ", 0) != 0) unpinned += l + "\n";
    ASSERT_EQ(unpinned.size() + std::string("clock 2000000000\n").size(), text.size());
    EXPECT_NE(replay(unpinned), recorded);
}

} // namespace
