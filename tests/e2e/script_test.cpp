// Whole games played by script alone: lives lost, two games in one run,
// Esc in play, missing files, the window closed at every stage.
#include "e2e.h"
#include "text_shot.h"

namespace {

namespace fs = std::filesystem;
using e2e::kChooseMouse;
using e2e::lines;
using e2e::put;

// The paddle to the left end, so that the ball falls past it.
std::vector<std::string> paddle_to_left()
{
    std::vector<std::string> s = {"down left"};
    for (int i = 0; i < 14; ++i) s.insert(s.end(), {"wait 2", "repeat left"});
    s.insert(s.end(), {"wait 2", "up left"});
    return s;
}

// Keys in play are read from the key table once a frame: a key pressed and
// let go at the same moment is never seen, so hold it for two frames.
const char* const kHoldEsc[] = {"down esc", "wait 4", "up esc"};
std::vector<std::string> with_esc(std::vector<std::string> before, std::vector<std::string> after = {})
{
    before.insert(before.end(), std::begin(kHoldEsc), std::end(kHoldEsc));
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Script : public e2e::Run {};

// A pause in play: while it lasts nothing is shown anew and the shots hold
// the frame it stopped on; after it the game goes on where it stood, frame
// for frame as a run without the pause.
TEST_F(Script, APauseStopsTheGameAndItGoesOnWhereItStood)
{
    const std::vector<std::string> start = {"wait 10", "key enter", "wait 20", "down right", "wait 6", "up right",
                                            "wait 8",  "shot before.png"};
    const std::vector<std::string> pause = {"pause", "wait 70", "shot held1.png", "wait 140", "shot held2.png",
                                            "resume"};
    const std::vector<std::string> end = {"wait 30", "shot after.png", "close"};
    auto frames = [](const std::string& log) {
        std::vector<std::string> v;
        for (const std::string& l : lines(log))
            if (l.rfind("frame ", 0) == 0) v.push_back(l);
        return v;
    };

    run(start + end);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> plain = frames(log);
    auto plain_after = shot("after.png");

    run(start + pause + end);
    ASSERT_EQ(result.status, 0) << result.err;
    auto before = shot("before.png");
    EXPECT_EQ(shot("held1.png").rgb, before.rgb);
    EXPECT_EQ(shot("held2.png").rgb, before.rgb);
    EXPECT_NE(shot("after.png").rgb, before.rgb) << "the ball moves on";
    EXPECT_EQ(shot("after.png").rgb, plain_after.rgb);
    EXPECT_EQ(frames(log), plain);

    // Logged as one stop, with nothing shown while it lasts.
    auto stop = log.find("clock stopped: pause key\n"), go = log.find("clock runs\n");
    ASSERT_NE(stop, std::string::npos) << log;
    ASSERT_NE(go, std::string::npos);
    EXPECT_LT(stop, go);
    EXPECT_EQ(log.find("frame ", stop), log.find("frame ", go));
}

TEST_F(Script, ThreeBallsLostThenASecondGameStartsAfresh)
{
    put(dir / "VMB.DAT", e2e::kLowTable);
    run(std::vector<std::string>{"wait 10", "key enter", "wait 3", "shot first1.png"} + paddle_to_left() +
        std::vector<std::string>{"idle", "shot name.png", "type Kolme", "key enter", "wait 4", "shot table1.png",
                                 "key esc", "wait 4", "key enter", "wait 3", "shot first2.png", "down right",
                                 "wait 4", "up right", "wait 2", "shot moved.png", "down esc", "wait 4", "up esc", "wait 4", "key esc",
                                 "wait 4", "key esc"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(banner_only(result.out)) << result.out;
    EXPECT_EQ(result.err, "");

    // The three balls scored a few bricks; the name went in above the -1.
    std::string table = file("VMB.DAT");
    ASSERT_TRUE(well_formed(table)) << table;
    auto v = lines(table);
    EXPECT_EQ(v[0], "500   A\r");
    EXPECT_EQ(v[3], "200   D\r");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(v[4], m, std::regex("([0-9]+)   Kolme\r"))) << v[4];
    int score = std::stoi(m[1]);
    EXPECT_GT(score, 0);
    EXPECT_LT(score, 200);
    EXPECT_EQ(score % 20, 0);

    // The name entry on its own picture, then the new table on the screen.
    EXPECT_EQ(mismatches(shot("name.png"), screen("VNIMI.PCX")), 0);
    EXPECT_EQ(mismatches(shot("table1.png"), table_screen(table)), 0);

    // The second game begins as the first did: level 1, score 0, two spare
    // balls, the ball and the paddle at their start.
    auto a = shot("first1.png"), b = shot("first2.png");
    EXPECT_EQ(a.rgb, b.rgb);
    // And still with the keyboard: Right moved the paddle 4 to the right.
    auto moved = shot("moved.png");
    e2e::Pcx paddle = decode("VLAUTA.PCX");
    int opaque = 0, at65 = 0, at69 = 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 30; ++c) {
            unsigned char v = paddle.at(1 + c, 1 + r);
            if (!v) continue;
            ++opaque;
            at65 += b.at(65 + c, 182 + r) == palette[v];
            at69 += moved.at(69 + c, 182 + r) == palette[v];
        }
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(at65, opaque);
    EXPECT_EQ(at69, opaque);
    EXPECT_NE(moved.at(65, 184), b.at(65, 184));
    // No game of this run asked the mouse for anything.
    EXPECT_EQ(log.find("int33"), std::string::npos);
}

struct EscCase {
    const char* name;
    bool mouse;
};

class EscInPlay : public e2e::Run, public ::testing::WithParamInterface<EscCase> {};

// Esc ends the game where it stands: the score on the screen is the score
// that goes into the table.
TEST_P(EscInPlay, EndsTheGameWithTheScoreStanding)
{
    put(dir / "VMB.DAT", e2e::kLowTable);
    std::vector<std::string> s = GetParam().mouse ? kChooseMouse : std::vector<std::string>{"wait 10"};
    run(with_esc(s + std::vector<std::string>{"key enter", "wait 601", "shot before.png"},
                 {"idle", "type Esc", "key enter", "wait 4", "shot table.png", "key esc", "wait 4", "key esc"}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(banner_only(result.out)) << result.out;

    std::string table = file("VMB.DAT");
    ASSERT_TRUE(well_formed(table)) << table;
    int score = -1;
    for (const std::string& l : lines(table)) {
        std::smatch m;
        if (std::regex_match(l, m, std::regex("([0-9]+)   Esc\r"))) score = std::stoi(m[1]);
    }
    ASSERT_GT(score, 0) << table;

    // The last frame of play shows that score at (250, 80).
    Screen digits = screen("VTAUSTA.PCX");
    text(digits, decode("VOMBAKIRJA.PCX"), std::to_string(score), 250, 80);
    EXPECT_EQ(mismatches(shot("before.png"), digits, 250, 80, 310, 105), 0) << "score " << score;
    EXPECT_EQ(mismatches(shot("table.png"), table_screen(table)), 0);
    // The game ended in the frame that saw the key.
    auto down = log.find("down esc\n"), end = log.find("vector 9 set bios\n");
    ASSERT_NE(down, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    int frames = 0;
    for (auto p = log.find("\nframe ", down); p < end; p = log.find("\nframe ", p + 1)) ++frames;
    EXPECT_EQ(frames, 1);
    // The mouse was read in play only when it was chosen.
    EXPECT_EQ(log.find("int33 ax=0003") != std::string::npos, GetParam().mouse);
}

INSTANTIATE_TEST_SUITE_P(Control, EscInPlay, ::testing::Values(EscCase{"keyboard", false}, EscCase{"mouse", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Missing {
    const char* file;
    std::vector<std::string> script;  // what reaches the place that needs it
};

std::string missing_name(const Missing& m)
{
    std::string n = m.file;
    return n.substr(0, n.find('.'));
}

class MissingPicture : public e2e::Run, public ::testing::WithParamInterface<Missing> {};

// A missing picture: text mode, its name as the program spells it, status 1.
TEST_P(MissingPicture, EndsWithItsNameAndStatusOne)
{
    put(dir / "VMB.DAT", e2e::kLowTable);
    std::string before = file("VMB.DAT");
    fs::remove(dir / GetParam().file);
    run(GetParam().script + std::vector<std::string>{"idle", "shot message.png", "key enter"});
    EXPECT_EQ(result.status, 1) << result.err;
    std::string message = std::string("Virhe PCX-tiedoston avauksessa: Tiedostoa ") + GetParam().file + " ei l\xF6ydy!";
    EXPECT_EQ(result.out, message + "\n");
    // On the text screen while it waits for the key, from the top left.
    EXPECT_EQ(vomba::testing::text_screen_mismatches(shot("message.png"), {message}), 0);
    EXPECT_NE(log.find("mode 3\n"), std::string::npos);
    EXPECT_EQ(file("VMB.DAT"), before);
    // The switch to text mode finds the BIOS handler on vector 9: a picture
    // missing with the game's keyboard handler in place (the ball, the
    // background) takes it off first.
    std::string f = GetParam().file;
    EXPECT_EQ(log.find("vector 9 set wrapper") != std::string::npos,
              f == "VPALLO.PCX" || f == "VTAUSTA.PCX" || f == "VNIMI.PCX");
    auto text = log.find("mode 3\n", log.find("mode 19\n"));
    ASSERT_NE(text, std::string::npos);
    auto set = log.rfind("vector 9 set ", text);
    if (set != std::string::npos) {
        EXPECT_EQ(log.substr(set, 18), "vector 9 set bios\n");
    }
}

const std::vector<std::string> kNewGame = {"wait 10", "key enter", "wait 10"};

std::vector<std::string> menu(int downs)
{
    std::vector<std::string> s = {"wait 10"};
    for (int i = 0; i < downs; ++i) s.insert(s.end(), {"key down", "wait 4"});
    s.insert(s.end(), {"key enter", "wait 4"});
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    BeforeLevelTwo, MissingPicture,
    ::testing::Values(Missing{"VVALIKKO.PCX", {}}, Missing{"VOPTIO.PCX", {}}, Missing{"VKONT.PCX", menu(1)},
                      Missing{"VTULOS.PCX", menu(2)}, Missing{"VINFO.PCX", menu(3)},
                      Missing{"VAPUA.PCX", menu(4)}, Missing{"PALIKAT1.PCX", kNewGame},
                      Missing{"KNIMET.PCX", kNewGame}, Missing{"VLAUTA.PCX", kNewGame},
                      Missing{"VPALLO.PCX", kNewGame}, Missing{"VTAUSTA.PCX", kNewGame},
                      // Esc at once: a score of 0 beats the table's -1.
                      Missing{"VNIMI.PCX", with_esc({"wait 10", "key enter", "wait 20"})}),
    [](const auto& info) { return missing_name(info.param); });

class Files : public e2e::Run {};

// The font sheet carries the palette: without it the start-up stops on
// the graphics screen, waits for a key, then goes to text mode.
TEST_F(Files, MissingFontSheetStopsAtStartUp)
{
    fs::remove(dir / "VOMBAKIRJA.PCX");
    run({"idle", "shot message.png", "key enter"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Virhe: PCX-tiedostoa ei l\xF6ydy!\n");
    // In white, colour 15 of the BIOS's palette, on the cleared screen.
    EXPECT_EQ(vomba::testing::graphics_text_mismatches(shot("message.png"), "Virhe: PCX-tiedostoa ei l\xF6ydy!",
                                                       {255, 255, 255}, {0, 0, 0}),
              0);
    auto mode13 = log.find("mode 19\n"), key = log.find("script 3: key enter\n"), mode3 = log.rfind("mode 3\n");
    ASSERT_NE(key, std::string::npos) << log;
    EXPECT_LT(mode13, key);
    EXPECT_GT(mode3, key);
}

TEST_F(Files, MissingScoreFileOnTheScreenAndAtAGameEnd)
{
    fs::remove(dir / "VMB.DAT");
    run(menu(2));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Virhe tiedoston VMB.DAT avauksessa!");

    run(with_esc({"wait 10", "key enter", "wait 300"}, {"wait 10"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "\nVirhe tiedoston VMB.DAT avauksessa!");
    EXPECT_FALSE(fs::exists(dir / "VMB.DAT"));
    // The keyboard handler was taken down before the end.
    EXPECT_NE(log.find("vector 9 set bios"), std::string::npos);
}

struct CloseCase {
    const char* name;
    std::string table;
    std::vector<std::string> script;
};

class Close : public e2e::Run, public ::testing::WithParamInterface<CloseCase> {};

// Closing the window ends the run as quitting does, wherever it is, and
// never leaves the table half written.
TEST_P(Close, EndsLikeQuitting)
{
    put(dir / "VMB.DAT", GetParam().table);
    run(GetParam().script + std::vector<std::string>{"close", "wait 100", "key enter"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(banner_only(result.out)) << result.out;
    EXPECT_NE(log.find("mode 3\n"), std::string::npos);
    std::string table = file("VMB.DAT");
    EXPECT_TRUE(table == GetParam().table || well_formed(table)) << table;
    // Nothing was left beside it.
    int files = 0, delivered = 0;
    for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    for (auto& e : fs::directory_iterator(VOMBA_RUN_DIR)) delivered += e.is_regular_file();
    EXPECT_EQ(files, delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Anywhere, Close,
    ::testing::Values(CloseCase{"Menu", e2e::kLowTable, {"wait 10", "key down", "wait 4"}},
                      CloseCase{"Play", e2e::kLowTable, {"wait 10", "key enter", "wait 200"}},
                      CloseCase{"NameEntry", e2e::kLowTable,
                                with_esc({"wait 10", "key enter", "wait 200"}, {"idle", "type Ab", "wait 4"})},
                      CloseCase{"HighScores", e2e::kHighTable,
                                with_esc({"wait 10", "key enter", "wait 200"}, {"idle"})}),
    [](const auto& info) { return std::string(info.param.name); });

// A recording made by the runner replays from the table it started with,
// whatever table the folder holds, to the same frames, table and status;
// on pictures other than the recorded ones it refuses before it starts.
TEST_F(Script, ARecordingReplaysFromItsTableAndOnlyOnItsPictures)
{
    put(dir / "VMB.DAT", e2e::kLowTable);
    const fs::path rec = io / "rec.txt";
    run({"wait 10", "key enter", "wait 3", "down left", "wait 30", "up left", "wait 40", "key esc", "idle",
         "type Rec", "wait 4", "key enter", "idle", "key esc", "idle", "key esc"},
        {"--record", rec.string(), "--clock", "1900000000"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string recorded_log = log, table = file("VMB.DAT");
    ASSERT_NE(table.find("Rec\r\n"), std::string::npos) << table;
    const std::string text = e2e::slurp(rec);
    EXPECT_NE(text.find("# picture VPALLO.PCX "), std::string::npos) << text;
    EXPECT_NE(text.find("\nclock 1900000000\n"), std::string::npos) << text;

    put(dir / "VMB.DAT", e2e::kHighTable);
    result = vomba::testing::run_program(VOMBA_HEADLESS, {"--script", rec.string(), "--log", (io / "again.txt").string()},
                                         dir.string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "vomba-headless: VMB.DAT set to the table " + rec.string() + " started from\n");
    EXPECT_EQ(e2e::frames_and_exit(e2e::slurp(io / "again.txt")), e2e::frames_and_exit(recorded_log));
    EXPECT_GT(e2e::frames_and_exit(recorded_log).size(), 100u);
    EXPECT_EQ(file("VMB.DAT"), table);

    // One picture changed by a byte, one gone: both named, nothing run.
    std::string ball = file("VPALLO.PCX");
    ball[ball.size() / 2] = static_cast<char>(ball[ball.size() / 2] ^ 1);
    put(dir / "VPALLO.PCX", ball);
    fs::remove(dir / "VNIMI.PCX");
    put(dir / "VMB.DAT", e2e::kHighTable);
    result = vomba::testing::run_program(VOMBA_HEADLESS, {"--script", rec.string(), "--log", (io / "no.txt").string()},
                                         dir.string());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vomba-headless: " + rec.string() +
                              ": the pictures here are not the ones the recording was made with: changed VPALLO.PCX;"
                              " missing VNIMI.PCX; replay it in a folder with the recorded pictures\n");
    EXPECT_EQ(e2e::slurp(io / "no.txt"), "");
    EXPECT_EQ(file("VMB.DAT"), e2e::kHighTable);
}

} // namespace
