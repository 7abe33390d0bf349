// What the window shows of the probe's pictures: the picture at 4:3 in
// every size, crisp columns, full screen and back, whole multiples, the
// pictures F12 saves and the pause key's sign.
#include <fcntl.h>
#include <sys/prctl.h>

#include <fstream>

#include "window_fixture.h"

namespace window_test {
namespace {

TEST_F(WindowTest, ShowsThePictureAt4To3InEverySize) {
    start("picture");
    struct Size {
        int w, h;
    };
    // As opened, then wider than 4:3 (bars left and right), then taller.
    const Size sizes[] = {{0, 0}, {900, 400}, {500, 700}};
    for (const Size& s : sizes) {
        if (s.w) {
            XResizeWindow(x_, window(), s.w, s.h);
            XSync(x_, False);
        }
        wait_settled();
        XWindowAttributes g = geometry();
        if (s.w) {
            ASSERT_EQ(g.width, s.w);
            ASSERT_EQ(g.height, s.h);
        } else {
            EXPECT_EQ(g.width, 960);
            EXPECT_EQ(g.height, 720);
        }
        auto px = screenshot();
        ASSERT_FALSE(px.empty());
        Box b = extent(px);
        SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height));
        // Inside the window, as large as fits, and 4:3.
        EXPECT_GE(b.x0, g.x);
        EXPECT_GE(b.y0, g.y);
        EXPECT_LE(b.x1, g.x + g.width - 1);
        EXPECT_LE(b.y1, g.y + g.height - 1);
        EXPECT_TRUE(b.w() >= g.width - 1 || b.h() >= g.height - 1);
        EXPECT_NEAR(double(b.w()) / b.h(), 4.0 / 3.0, 0.01) << b.w() << "x" << b.h();
        // Centred: the bars on either side are alike.
        EXPECT_LE(std::abs((b.x0 - g.x) - (g.x + g.width - 1 - b.x1)), 1);
        EXPECT_LE(std::abs((b.y0 - g.y) - (g.y + g.height - 1 - b.y1)), 1);

        EXPECT_EQ(at(px, b, 40, 20), (Rgb{255, 0, 0}));
        EXPECT_EQ(at(px, b, 280, 20), (Rgb{0, 255, 0}));
        EXPECT_EQ(at(px, b, 40, 180), (Rgb{0, 0, 255}));
        EXPECT_EQ(at(px, b, 280, 180), (Rgb{255, 255, 0}));
    }
    keys("key q");
    EXPECT_EQ(wait_exit(), 0);
}

TEST_F(WindowTest, OnePixelColumnsStayCrisp) {
    start("picture");
    wait_settled();
    auto px = screenshot();
    Box b = extent(px);
    ASSERT_EQ(b.w(), 960);  // three screen columns to each picture column
    // Across the striped band every pixel is pure white or pure black, three
    // of each in turn.
    int y = b.y0 + int(50.5 * b.h() / 200);
    int x0 = b.x0 + 140 * 3;
    for (int i = 0; i < 40 * 3; ++i) {
        Rgb want = ((i / 3) & 1) ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
        ASSERT_EQ(px[y * kScreenW + x0 + i], want) << "column " << i;
    }
}

// Alt+Enter fills the screen and comes back to the window as it was, on a
// bare X server (nobody there to carry out a full-screen request) and with
// a window manager; the game sees no Enter.
class FullScreenTest : public WindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    pid_t wm_ = -1;
    void TearDown() override {
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
        WindowTest::TearDown();
    }
    // Starts the window manager and waits until it has taken the screen.
    void start_wm(const std::string& wm) {
        wm_ = fork();
        ASSERT_GE(wm_, 0);
        if (wm_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            setenv("DISPLAY", display_.c_str(), 1);
            execlp(wm.c_str(), wm.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
        auto end = Clock::now() + 10s;
        while (Clock::now() < end) {
            Atom type = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(x_, DefaultRootWindow(x_), check, 0, 1, False, AnyPropertyType, &type, &format, &n,
                               &after, &data);
            if (data) XFree(data);
            if (n == 1) return;
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << wm << " did not start";
    }
    // Waits until the window stands at (x, y), w x h.
    bool placed(int x, int y, int w, int h) {
        auto end = Clock::now() + 5s;
        while (Clock::now() < end) {
            XWindowAttributes g = geometry();
            if (g.x == x && g.y == y && g.width == w && g.height == h) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // The test picture's corners where they should be: w x h, centred in
    // the window (a window manager's frame lies outside it), black bars
    // above and below.
    void shows_picture(int w, int h) {
        wait_settled();
        auto px = screenshot();
        XWindowAttributes g = geometry();
        Box b;
        b.x0 = g.x + (g.width - w) / 2;
        b.y0 = g.y + (g.height - h) / 2;
        b.x1 = b.x0 + w - 1;
        b.y1 = b.y0 + h - 1;
        if (b.y0 > g.y) {
            EXPECT_EQ(px[(b.y0 - 1) * kScreenW + b.x0 + w / 2], (Rgb{0, 0, 0}));
            EXPECT_EQ(px[(b.y1 + 1) * kScreenW + b.x0 + w / 2], (Rgb{0, 0, 0}));
        }
        EXPECT_EQ(at(px, b, 40, 20), (Rgb{255, 0, 0}));
        EXPECT_EQ(at(px, b, 280, 20), (Rgb{0, 255, 0}));
        EXPECT_EQ(at(px, b, 40, 180), (Rgb{0, 0, 255}));
        EXPECT_EQ(at(px, b, 280, 180), (Rgb{255, 255, 0}));
    }
};

TEST_P(FullScreenTest, AltEnterFillsTheScreenAndComesBack) {
    if (*GetParam()) start_wm(GetParam());
    start("picture");
    wait_settled();
    XWindowAttributes was = geometry();
    ASSERT_EQ(was.width, 960);
    ASSERT_EQ(was.height, 720);
    shows_picture(960, 720);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        keys("key alt+Return");
        ASSERT_TRUE(placed(0, 0, kScreenW, kScreenH)) << geometry().width << "x" << geometry().height;
        shows_picture(1280, 960);
        keys("key alt+Return");
        ASSERT_TRUE(placed(was.x, was.y, 960, 720))
            << geometry().x << "," << geometry().y << " " << geometry().width << "x" << geometry().height;
        shows_picture(960, 720);
    }
    keys("key q");
    EXPECT_EQ(wait_exit(), 0);
    EXPECT_EQ(output(), "ready\n113\n");  // no Enter reached the game
}

INSTANTIATE_TEST_SUITE_P(Desktops, FullScreenTest, ::testing::Values("", "openbox"), [](const auto& info) {
    return *info.param ? std::string(info.param) : std::string("bare");
});

TEST_F(WindowTest, F12WritesTheNextFreePictureAndTheGameNeverSeesIt) {
    std::string dir = scratch("shots");
    { std::ofstream(dir + "/vomba-0001.png") << "not mine"; }
    start("vector", {}, dir);
    keys("key F12");
    ASSERT_TRUE(wait_output("vomba-0002.png")) << output();
    // The title says it too, for two seconds.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(title(), "Vomba - vomba-0002.png tallennettu");
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(title(), "Vomba - vomba-0002.png tallennettu");
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(title(), "Vomba");
    keys("key F12");
    ASSERT_TRUE(wait_output("vomba-0003.png")) << output();
    keys("key q");
    ASSERT_EQ(wait_exit(), 0) << output();
    std::string out = output();
    // Where it went, on standard output; the handler saw only q.
    std::string canon = std::filesystem::canonical(dir).string();
    EXPECT_NE(out.find("picture saved as " + canon + "/vomba-0002.png\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("58\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("d8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("10\n90\n"), std::string::npos) << out;
    EXPECT_EQ(slurp(dir + "/vomba-0001.png"), "not mine");

    // The frame shown, at the picture's own size.
    for (const char* name : {"/vomba-0002.png", "/vomba-0003.png"}) {
        vomba::testing::Image im;
        ASSERT_TRUE(vomba::testing::read_png(dir + name, im)) << name;
        ASSERT_EQ(im.width, 320);
        ASSERT_EQ(im.height, 200);
        EXPECT_EQ(im.at(40, 20), (std::array<std::uint8_t, 3>{255, 0, 0}));
        EXPECT_EQ(im.at(280, 180), (std::array<std::uint8_t, 3>{255, 255, 0}));
        EXPECT_EQ(im.at(140, 50), (std::array<std::uint8_t, 3>{255, 255, 255}));
        EXPECT_EQ(im.at(141, 50), (std::array<std::uint8_t, 3>{0, 0, 0}));
    }
}

// The pause key stops the clock as being away does, and shows a sign over
// the picture that the pictures it saves never hold; the key again, or a
// click, goes on.
TEST_F(WindowTest, PauseKeyStopsTheClockUnderASign) {
    std::string log = out_path_ + ".log", dir = scratch("shots");
    start("frames", {{"VOMBA_LOG", log}}, dir);
    wait_settled();
    Box b = extent(screenshot());
    ASSERT_EQ(b.w(), 960);
    const Rgb rim{240, 200, 80}, face{255, 244, 208};  // the sign's, at (100, 100) and (110, 89)
    int round = 0;
    for (const char* go_on : {"key Pause", "click 1"}) {
        SCOPED_TRACE(go_on);
        ++round;
        keys("key Pause");
        std::this_thread::sleep_for(300ms);
        int stopped = log_lines(log, "present ");
        auto px = screenshot();
        EXPECT_EQ(at(px, b, 100, 100), rim);
        EXPECT_EQ(at(px, b, 110, 89), face);
        Rgb dim = at(px, b, 20, 20);
        EXPECT_TRUE(dim.r < 128 && dim.g < 128 && dim.b < 128) << dim.r << " " << dim.g << " " << dim.b;
        keys("key F12");
        std::this_thread::sleep_for(700ms);
        EXPECT_EQ(log_lines(log, "present "), stopped);
        EXPECT_EQ(log_lines(log, "clock stopped: pause key"), round);
        keys(go_on);
        std::this_thread::sleep_for(600ms);
        EXPECT_GE(log_lines(log, "present "), stopped + 8);
        EXPECT_EQ(log_lines(log, "clock runs"), round);
        EXPECT_NE(at(screenshot(), b, 100, 100), rim);
    }
    // The shots taken under the sign hold the frame alone.
    for (const char* name : {"/vomba-0001.png", "/vomba-0002.png"}) {
        vomba::testing::Image im;
        ASSERT_TRUE(vomba::testing::read_png(dir + name, im)) << name;
        auto p = im.at(100, 100);
        EXPECT_NE((Rgb{p[0], p[1], p[2]}), rim) << name;
    }
}

struct ScaleCase {
    const char* value;
    int w, h;         // of the picture in the 960 x 720 window
    bool complains;   // a message on standard error
};

class ScaleTest : public WindowTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleTest, VombaScaleChoosesWholeMultiples) {
    const ScaleCase& c = GetParam();
    start("picture", {{"VOMBA_SCALE", c.value}});
    wait_settled();
    auto px = screenshot();
    Box b = extent(px);
    EXPECT_EQ(b.w(), c.w);
    EXPECT_EQ(b.h(), c.h);
    XWindowAttributes g = geometry();
    EXPECT_LE(std::abs((b.y0 - g.y) - (g.y + g.height - 1 - b.y1)), 1);
    // Crisp columns on every row of the striped band (all of it with whole
    // multiples; away from its edge rows, which the filter meets, without).
    int x0 = b.x0 + 140 * b.w() / 320;
    for (int y = b.y0 + 41 * b.h() / 200; y < b.y0 + 59 * b.h() / 200; ++y)
        for (int i = 0; i < 40 * 3; ++i) {
            Rgb want = ((i / 3) & 1) ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
            ASSERT_EQ(px[y * kScreenW + x0 + i], want) << "row " << y << " column " << i;
        }
    EXPECT_EQ(at(px, b, 40, 180), (Rgb{0, 0, 255}));
    keys("key q");
    EXPECT_EQ(wait_exit(), 0);
    EXPECT_EQ(errors().find("VOMBA_SCALE") != std::string::npos, c.complains) << errors();
}

INSTANTIATE_TEST_SUITE_P(Values, ScaleTest,
                         ::testing::Values(ScaleCase{"integer", 960, 600, false}, ScaleCase{"", 960, 720, true},
                                           ScaleCase{"huge", 960, 720, true}),
                         [](const auto& info) {
                             return *info.param.value ? std::string(info.param.value) : std::string("empty");
                         });

}  // namespace
}  // namespace window_test
