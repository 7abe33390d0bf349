// The game itself in the window: a whole game from the menu to the high
// scores, the PC's own screen with a message on it, the mouse paddle
// against the pointer, and a game controller.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>

#include "window_fixture.h"

namespace window_test {
namespace {

TEST_F(GameWindowTest, AWholeGameFromMenuToHighScores) {
    const std::string log = out_path_ + ".log";
    launch(VOMBA_WINDOW, "", {{"VOMBA_LOG", log}}, dir_);
    ASSERT_NE(window(), 0u) << "no window named Vomba";
    ASSERT_EQ(geometry().width, 960);

    // The main menu, its cursor on the first choice (5, at the top).
    Expect menu = picture("VVALIKKO.PCX");
    menu.skip_box(60, 0, 66, 200);
    ASSERT_TRUE(shows(menu, "main menu"));
    ASSERT_TRUE(cursor_at(5, menu, 60, 65, 21, 0, 5));

    // The controls menu: keys (2) at first; mouse chosen, then keys again.
    Expect controls = picture("VKONT.PCX");
    controls.skip_box(69, 0, 75, 200);
    press("Down");
    ASSERT_TRUE(cursor_at(4, menu, 60, 65, 21, 0, 5));
    press("Return");
    ASSERT_TRUE(shows(controls, "controls menu"));
    ASSERT_TRUE(cursor_at(2, controls, 69, 91, 26, 1, 2));
    press("Down");
    ASSERT_TRUE(cursor_at(1, controls, 69, 91, 26, 1, 2));
    press("Return");
    ASSERT_TRUE(shows(menu, "main menu after the mouse"));
    press("Down Return");
    ASSERT_TRUE(shows(controls, "controls menu again"));
    ASSERT_TRUE(cursor_at(1, controls, 69, 91, 26, 1, 2)) << "the mouse choice was not kept";
    press("Up");
    ASSERT_TRUE(cursor_at(2, controls, 69, 91, 26, 1, 2));
    press("Return");
    ASSERT_TRUE(shows(menu, "main menu after the keys"));
    ASSERT_TRUE(cursor_at(5, menu, 60, 65, 21, 0, 5));

    // A game: the play picture right of the playfield (its level sign and
    // score aside), the paddle at 65 moving 4 a press.
    press("Return");
    Expect play = picture("VTAUSTA.PCX");
    play.skip_box(0, 0, 175, 200);
    play.skip_box(248, 51, 320, 106);
    ASSERT_TRUE(shows(play, "play screen"));
    int x0 = paddle(play);
    EXPECT_EQ(x0, 65);
    press("Right Right Right Right Right");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(paddle(play), x0 + 20);
    press("Left Left Left");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(paddle(play), x0 + 8);

    // Paced as on the PC: 35 frames a second, none held back long.
    std::size_t before = presents(log).size();
    std::this_thread::sleep_for(3s);
    std::vector<long long> t = presents(log);
    ASSERT_GT(t.size(), before + 10);
    t.erase(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(before));
    double rate = (t.size() - 1) * 1e9 / double(t.back() - t.front());
    long long gap = 0;
    for (std::size_t i = 1; i < t.size(); ++i) gap = std::max(gap, t[i] - t[i - 1]);
    EXPECT_NEAR(rate, 35.0, 35.0 * 0.03) << t.size() << " frames";
    EXPECT_LT(gap, 4 * 1000000000ll / 35) << "longest gap " << gap / 1000000 << " ms";

    // Esc gives up; the score makes the table, so the name is asked.
    press("Escape");
    Expect name = picture("VNIMI.PCX");
    ASSERT_TRUE(shows(name, "name entry"));
    keys("type --delay 80 VOMBA7");
    name.text(font_, "VOMBA7", 85, 100);
    ASSERT_TRUE(shows(name, "typed name"));
    press("Return");

    // The high-score screen shows the table as written, the name in it.
    auto end = Clock::now() + 5s;
    while (slurp(dir_ + "/VMB.DAT").find("VOMBA7\r\n") == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(50ms);
    std::string written = slurp(dir_ + "/VMB.DAT");
    // Written in DOS text mode, read back the same way.
    ASSERT_NE(written.find("   VOMBA7\r\n"), std::string::npos) << written;
    Expect table = vomba::testing::table_screen(load("VTULOS.PCX"), font_, written);
    ASSERT_TRUE(shows(table, "high-score screen"));

    // Back to the menu, and Esc there quits: text mode, the banner, 0.
    press("Escape");
    ASSERT_TRUE(shows(menu, "main menu at the end"));
    press("Escape");
    EXPECT_EQ(wait_exit(), 0);
    EXPECT_NE(output().find("Vomba 1.0 - tiilenrikkoja VGA:lle. Kiitos pelaamisesta!"), std::string::npos)
        << output();
}

// The PC's own screen when a picture is missing: what vomba-headless shoots
// in the same folder, the window shows at once while the game waits for
// its key (the text screen, and the graphics screen with the BIOS's white
// text), compared at every point that the scaling cannot blend.
TEST_F(GameWindowTest, MessagesStandOnTheScreenAsTheHeadlessShotShowsThem) {
    namespace fs = std::filesystem;
    struct Case {
        const char* missing;
        int w, h;  // the screen's own size
    };
    for (const Case& c : {Case{"VVALIKKO.PCX", 720, 400}, Case{"VOMBAKIRJA.PCX", 320, 200}}) {
        SCOPED_TRACE(c.missing);
        fs::path held = fs::path(out_path_ + ".held");
        fs::rename(fs::path(dir_) / c.missing, held);
        std::string script = out_path_ + ".script", png = out_path_ + ".shot.png";
        fs::path shots = fs::path(png).parent_path();
        { std::ofstream(script) << "idle\nshot " << fs::path(png).filename().string() << "\nkey enter\n"; }
        auto headless = vomba::testing::run_program(VOMBA_HEADLESS, {"--script", script, "--shots", shots.string()}, dir_);
        ASSERT_EQ(headless.status, 1) << headless.err;
        vomba::testing::Image want;
        ASSERT_TRUE(vomba::testing::read_png(png, want));
        ASSERT_EQ(want.width, c.w);
        ASSERT_EQ(want.height, c.h);

        launch(VOMBA_WINDOW, "", {}, dir_);
        ASSERT_NE(window(), 0u) << "no window named Vomba";
        auto uniform = [&](int x, int y) {
            auto v = want.at(x, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = std::clamp(x + dx, 0, c.w - 1), ny = std::clamp(y + dy, 0, c.h - 1);
                    if (want.at(nx, ny) != v) return false;
                }
            return true;
        };
        int bad = -1, looked = 0, ink = 0;
        std::string first;
        for (auto end = Clock::now() + 8s; bad != 0 && Clock::now() < end; std::this_thread::sleep_for(50ms)) {
            auto px = screenshot();
            Box b = picture_box();
            bad = looked = ink = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    if (!uniform(x, y)) continue;
                    ++looked;
                    auto v = want.at(x, y);
                    Rgb w{v[0], v[1], v[2]};
                    ink += w.r > 0;
                    Rgb got = px[(b.y0 + (2 * y + 1) * b.h() / (2 * c.h)) * kScreenW + b.x0 + (2 * x + 1) * b.w() / (2 * c.w)];
                    if (got == w) continue;
                    if (!bad++)
                        first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got.r) + " " +
                                std::to_string(got.g) + " " + std::to_string(got.b);
                }
        }
        EXPECT_EQ(bad, 0) << "first " << first;
        EXPECT_GT(looked, c.w * c.h / 2);
        EXPECT_GT(ink, 0);  // some of the text's strokes among them
        press("Return");
        EXPECT_EQ(wait_exit(), 1);
        fs::rename(held, fs::path(dir_) / c.missing);
    }
}

// A close, or a signal, while a fatal message waits for its key ends as
// that error does: status 1 and no quit banner. Started without a terminal,
// the message then stands in a box, since no key answered it.
class FatalCloseTest : public GameWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FatalCloseTest, EndsAsTheError) {
    namespace fs = std::filesystem;
    struct Case {
        const char* missing;
        const char* says;
    };
    for (auto [missing, says] : {Case{"VVALIKKO.PCX", "Tiedostoa VVALIKKO.PCX ei l"}, Case{"VOMBAKIRJA.PCX", "PCX-tiedostoa ei l"}}) {
        SCOPED_TRACE(missing);
        fs::path held = fs::path(out_path_ + ".held");
        fs::rename(fs::path(dir_) / missing, held);
        launch(VOMBA_WINDOW, "", {}, dir_);
        Window game = window();
        ASSERT_NE(game, 0u);
        ASSERT_TRUE(wait_output(says)) << output();
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(waitpid(child_, nullptr, WNOHANG), 0) << "ended before the close";
        end_by(GetParam());
        // The box: dismissed as its close button would.
        bool boxed = false;
        int status = -1;
        for (auto end = Clock::now() + 10s; status < 0 && Clock::now() < end;) {
            status = wait_exit(300ms);
            if (status >= 0) break;
            if (Window w = find_window(DefaultRootWindow(x_), game)) {
                boxed = true;
                end_by("window", w);
            }
        }
        EXPECT_EQ(status, 1) << output();
        EXPECT_TRUE(boxed);
        EXPECT_EQ(output().find("Kiitos pelaamisesta"), std::string::npos) << output();
        fs::rename(held, fs::path(dir_) / missing);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, FatalCloseTest, ::testing::Values("window", "SIGTERM", "SIGINT", "SIGHUP"));

// Started from a terminal, the message's key wait takes a key typed there
// as well as one typed to the window.
TEST_F(GameWindowTest, TextModeKeyFromTheTerminal) {
    std::filesystem::remove(std::filesystem::path(dir_) / "VVALIKKO.PCX");
    int master = -1;
    child_ = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (chdir(dir_.c_str()) != 0) _exit(126);
        execl(VOMBA_WINDOW, VOMBA_WINDOW, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    auto read_some = [&] {
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) == 1) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        }
    };
    for (auto end = Clock::now() + 10s; out.find("ei l") == std::string::npos && Clock::now() < end;) read_some();
    ASSERT_NE(out.find("VVALIKKO.PCX"), std::string::npos) << out;
    ASSERT_NE(window(), 0u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(waitpid(child_, nullptr, WNOHANG), 0) << "ended before the key";
    ASSERT_EQ(::write(master, "x", 1), 1);
    int status = wait_exit(5s);
    ::close(master);
    EXPECT_EQ(status, 1) << out;
}

// With the mouse, the paddle moves on the screen as far as the pointer
// moved on the desktop, in the window as opened (3x) and in a larger one
// (4x). At the game's mickey ratio one mickey is two game columns, so it
// lands within two columns (what is left over moves with the next motion).
TEST_F(GameWindowTest, TheMousePaddleMovesAsFarAsThePointer) {
    launch(VOMBA_WINDOW, "", {}, dir_);
    ASSERT_NE(window(), 0u) << "no window named Vomba";
    Expect menu = picture("VVALIKKO.PCX");
    menu.skip_box(60, 0, 66, 200);
    ASSERT_TRUE(shows(menu, "main menu"));
    press("Down Return");
    Expect controls = picture("VKONT.PCX");
    controls.skip_box(69, 0, 75, 200);
    ASSERT_TRUE(shows(controls, "controls menu"));
    press("Down Return");
    ASSERT_TRUE(shows(menu, "main menu after the mouse"));
    press("Return");
    Expect play = picture("VTAUSTA.PCX");
    play.skip_box(0, 0, 175, 200);
    play.skip_box(248, 51, 320, 106);
    ASSERT_TRUE(shows(play, "play screen"));
    play = picture("VTAUSTA.PCX");  // the paddle's row of the background, for paddle()

    auto column_after = [&](const std::string& moves) {
        keys(moves);
        std::this_thread::sleep_for(300ms);
        return paddle(play);
    };
    struct Size {
        int w, h;
    };
    for (Size size : {Size{960, 720}, Size{1280, 960}}) {
        if (geometry().width != size.w) {
            XMoveResizeWindow(x_, window(), 0, 0, size.w, size.h);  // all of it on the screen
            XSync(x_, False);
            wait_settled();
        }
        ASSERT_EQ(geometry().width, size.w);
        double per_column = picture_box().w() / 320.0;
        for (int move : {30, 300}) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + ", " + std::to_string(move));
            const std::string left = "mousemove_relative -- -600 0 ";
            int from = column_after(left + left + left);
            ASSERT_EQ(from, 9) << "the paddle's left end";
            int to = column_after("mousemove_relative -- " + std::to_string(move) + " 0");
            double travel = (to - from) * per_column;
            std::printf("window %dx%d: pointer %d px, paddle %d columns, %.0f px on the screen\n", size.w, size.h,
                        move, to - from, travel);
            EXPECT_NEAR(travel, move, 2 * per_column);
        }
    }
    press("Escape");
}

// A game controller plays as the keyboard does: A for Enter, B for Esc,
// the d-pad and the left stick for the arrows (repeating while held), and
// it may come and go while the game runs.
TEST_F(GameWindowTest, AGamePadPlaysAsTheKeyboardDoes) {
    const std::string log = out_path_ + ".log", fifo = out_path_ + ".pad";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    launch(WINDOW_PROBE, "pad", {{"WINDOW_PROBE_PAD", fifo}, {"VOMBA_LOG", log}}, dir_);
    int hand = -1;
    for (auto end = Clock::now() + 10s; hand < 0 && Clock::now() < end; std::this_thread::sleep_for(20ms))
        hand = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(hand, 0) << "the probe does not read its pad";
    signal(SIGPIPE, SIG_IGN);  // a probe that has gone fails the write instead
    auto pad = [&](const std::string& line) {
        XSetInputFocus(x_, window(), RevertToPointerRoot, CurrentTime);  // pads speak to the focused window
        XSync(x_, False);
        std::string l = line + "\n";
        ASSERT_EQ(write(hand, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    };
    enum { A = 0, B = 1, kRight = 14, kLeftX = 0 };
    auto push = [&](int button) {
        pad("button " + std::to_string(button) + " 1");
        std::this_thread::sleep_for(100ms);
        pad("button " + std::to_string(button) + " 0");
        std::this_thread::sleep_for(100ms);
    };
    auto told = [&](const std::string& what, int times) {
        auto end = Clock::now() + 5s;
        while (log_lines(log, what) < times && Clock::now() < end) std::this_thread::sleep_for(20ms);
        return log_lines(log, what) == times;
    };

    Expect menu = picture("VVALIKKO.PCX");
    menu.skip_box(60, 0, 66, 200);
    ASSERT_TRUE(shows(menu, "main menu"));
    pad("attach");
    ASSERT_TRUE(told("pad added", 1));

    push(A);
    Expect play = picture("VTAUSTA.PCX");
    play.skip_box(0, 0, 175, 200);
    play.skip_box(248, 51, 320, 106);
    ASSERT_TRUE(shows(play, "play screen"));
    play = picture("VTAUSTA.PCX");
    int x0 = paddle(play);
    EXPECT_EQ(x0, 65);
    push(kRight);
    EXPECT_EQ(paddle(play), x0 + 4);
    // Held for 1.2 s: the press, then repeats from 0.5 s on at 10.9 a second.
    pad("axis " + std::to_string(kLeftX) + " 30000");
    std::this_thread::sleep_for(1200ms);
    pad("axis " + std::to_string(kLeftX) + " 0");
    std::this_thread::sleep_for(200ms);
    int steps = (paddle(play) - x0 - 4) / 4;
    EXPECT_GE(steps, 6);
    EXPECT_LE(steps, 10);

    // Pulled out and plugged in again.
    pad("detach");
    ASSERT_TRUE(told("pad removed", 1));
    pad("attach");
    ASSERT_TRUE(told("pad added", 2));

    // B gives up; A takes the (empty) name; the table is written and shown.
    const std::string table = slurp(dir_ + "/VMB.DAT");
    push(B);
    Expect name = picture("VNIMI.PCX");
    name.skip_box(0, 184, 320, 200);  // the pad's letter picker stands there now
    ASSERT_TRUE(shows(name, "name entry"));
    push(A);
    auto end = Clock::now() + 5s;
    while (slurp(dir_ + "/VMB.DAT") == table && Clock::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_NE(slurp(dir_ + "/VMB.DAT"), table);
    push(B);
    menu.skip_box(0, 184, 320, 200);
    ASSERT_TRUE(shows(menu, "main menu at the end"));
    pad("button 1 1");  // the game ends on the press: nobody reads the release
    EXPECT_EQ(wait_exit(), 0);
    close(hand);
}

}  // namespace
}  // namespace window_test
