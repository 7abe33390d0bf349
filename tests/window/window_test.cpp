// The window backend on a real X server of its own (Xvfb): what the window
// shows, which keys reach the machine, and how a close ends the run.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "font.h"
#include "palette.h"
#include "pillow.h"
#include "png_read.h"
#include "run.h"
#include "x_window.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1280, kScreenH = 1024;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

using vomba::testing::slurp;

// An X server on a display number it picks itself, for one test.
class WindowTest : public ::testing::Test {
protected:
    std::optional<vomba::testing::Xvfb> xvfb_;
    pid_t probe_ = -1;
    std::string display_;
    Display* x_ = nullptr;
    std::string out_path_;

    void SetUp() override {
        xvfb_.emplace();
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
        display_ = xvfb_->display();
        x_ = vomba::testing::open_display(display_);
        ASSERT_NE(x_, nullptr);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        out_path_ = std::string(VOMBA_BINARY_DIR) + "/tests/window/" + name + ".out";
    }

    void TearDown() override {
        if (probe_ > 0) {
            kill(probe_, SIGKILL);
            waitpid(probe_, nullptr, 0);
        }
        if (x_) XCloseDisplay(x_);
        xvfb_.reset();
    }

    using Env = std::vector<std::pair<std::string, std::string>>;

    // Starts `program` with one argument (none if empty) in `dir` (the
    // test's own folder if empty), its output in out_path_.
    void launch(const std::string& program, const std::string& arg, const Env& env = {}, const std::string& dir = "") {
        probe_ = fork();
        ASSERT_GE(probe_, 0);
        if (probe_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open((out_path_ + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
            vomba::testing::window_child_env(display_);
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            if (arg.empty())
                execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            else
                execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Starts the probe in `mode` and waits until it says it is ready.
    void start(const char* mode, const Env& env = {}, const std::string& dir = "") {
        launch(WINDOW_PROBE, mode, env, dir);
        ASSERT_TRUE(wait_output("ready\n")) << output();
        ASSERT_NE(window(), 0u) << "no window named Vomba";
    }

    // A fresh folder of the test's own.
    std::string scratch(const std::string& suffix) {
        std::string dir = out_path_ + "." + suffix;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }

    std::string errors() { return slurp(out_path_ + ".err"); }

    std::string output() { return slurp(out_path_); }

    bool wait_output(const std::string& text, std::chrono::milliseconds limit = 10s) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The probe's exit status, or -1 if it did not end in time.
    int wait_exit(std::chrono::milliseconds limit = 10s) { return vomba::testing::wait_child(probe_, limit); }

    // The mapped top-level window titled "Vomba", or "Vomba - " and a note
    // (no window manager here).
    // A window manager puts it inside a frame of its own.
    Window window() {
        for (int tries = 0; tries < 250; ++tries) {
            if (Window found = find_window(DefaultRootWindow(x_))) return found;
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    Window find_window(Window under, Window skip = 0) { return vomba::testing::find_vomba_window(x_, under, skip); }

    std::string title() {
        XTextProperty name{};
        std::string t;
        if (XGetWMName(x_, window(), &name) && name.value) {
            t.assign(reinterpret_cast<char*>(name.value), name.nitems);
            XFree(name.value);
        }
        return t;
    }

    // Its place on the screen (inside a frame, when there is one).
    XWindowAttributes geometry() {
        XWindowAttributes a{};
        Window w = window(), child;
        XGetWindowAttributes(x_, w, &a);
        XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &a.x, &a.y, &child);
        return a;
    }

    // Ends the program as `how` says: "window" is what a window manager
    // sends for the close button (to `to`, else the game's window), else
    // the signal of that name.
    void end_by(const std::string& how, Window to = 0) {
        if (how != "window") {
            kill(probe_, how == "SIGTERM" ? SIGTERM : how == "SIGINT" ? SIGINT : SIGHUP);
            return;
        }
        if (!to) to = window();
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = to;
        ev.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, to, False, NoEventMask, &ev);
        XSync(x_, False);
    }

    void keys(const std::string& args) {
        XSetInputFocus(x_, window(), RevertToPointerRoot, CurrentTime);
        XSync(x_, False);
        std::string cmd = "DISPLAY=" + display_ + " xdotool " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // The whole screen, pixel by pixel.
    std::vector<Rgb> screenshot() {
        XSync(x_, False);
        XImage* img = XGetImage(x_, DefaultRootWindow(x_), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
        std::vector<Rgb> px;
        if (!img) return px;
        px.reserve(kScreenW * kScreenH);
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                px.push_back({int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)});
            }
        XDestroyImage(img);
        return px;
    }
};

struct Box {
    int x0 = kScreenW, y0 = kScreenH, x1 = -1, y1 = -1;  // inclusive
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

Box extent(const std::vector<Rgb>& px) {
    Box b;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            const Rgb& p = px[y * kScreenW + x];
            if (p.r + p.g + p.b > 30) {
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
            }
        }
    return b;
}

// A point of the 320 x 200 picture where it lands on the screen.
Rgb at(const std::vector<Rgb>& px, const Box& b, double x, double y) {
    int sx = b.x0 + int((x + 0.5) * b.w() / 320.0);
    int sy = b.y0 + int((y + 0.5) * b.h() / 200.0);
    return px[sy * kScreenW + sx];
}

void wait_settled() { std::this_thread::sleep_for(300ms); }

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

TEST_F(WindowTest, KeysComeBackFromGetch) {
    start("picture");
    keys("key a Return BackSpace Escape Tab Up Left F1 shift+b space 5 q");
    ASSERT_EQ(wait_exit(), 0) << output();
    EXPECT_EQ(output(), "ready\n97\n13\n8\n27\n9\n0\n72\n0\n75\n0\n59\n66\n32\n53\n113\n");
}

TEST_F(WindowTest, GetchGivesWhatThePlayersLayoutTypes) {
    // Set before the program starts, as a player's desktop has it.
    std::string cmd = "DISPLAY=" + display_ + " setxkbmap -layout fi";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    start("picture");
    // On the Finnish layout: the keys right of L, a dead-key-free shifted
    // digit, and the dead diaeresis: its own key's character, and then
    // the letter as it is (nothing composes; the name entry takes only
    // plain letters and digits).
    keys("key adiaeresis odiaeresis shift+2 dead_diaeresis a q");
    ASSERT_EQ(wait_exit(), 0) << output();
    EXPECT_EQ(output(), "ready\n228\n246\n34\n93\n97\n113\n");
}

TEST_F(WindowTest, HandlerOnVector9SeesScanCodes) {
    start("vector");
    // A letter, an arrow of the cursor block, a key held until it repeats;
    // Alt+Enter belongs to the window: the game sees only the Alt.
    keys("key a Up");
    keys("keydown s");
    std::this_thread::sleep_for(900ms);
    keys("keyup s");
    keys("key alt+Return q");
    ASSERT_EQ(wait_exit(), 0) << output();
    std::string out = output();
    const std::string head = "ready\n1e\n9e\ne0\n48\ne0\nc8\n1f\n1f\n";
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    std::string rest = out.substr(head.size());
    while (rest.rfind("1f\n", 0) == 0) rest = rest.substr(3);
    EXPECT_EQ(rest, "9f\n38\nb8\n10\n90\n");
}

// Whether some client holds the pointer (the window's relative mode does).
bool pointer_grabbed(Display* x) {
    int r = XGrabPointer(x, DefaultRootWindow(x), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (r == GrabSuccess) XUngrabPointer(x, CurrentTime);
    XSync(x, False);
    return r == AlreadyGrabbed;
}

TEST_F(WindowTest, MouseMovesWhileGrabbedAndFocusLossFreesIt) {
    start("mouse");
    XSetInputFocus(x_, window(), RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(pointer_grabbed(x_));
    keys("mousemove_relative -- 40 0");
    ASSERT_TRUE(wait_output("x ")) << output();

    // Another window takes the focus: the pointer is the desktop's again
    // and its motion no longer reaches the game.
    XSetInputFocus(x_, DefaultRootWindow(x_), RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(pointer_grabbed(x_));
    std::string before = output();
    std::string cmd = "DISPLAY=" + display_ + " xdotool mousemove_relative -- -60 0";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(output(), before);

    keys("key q");  // gives the focus back first
    EXPECT_EQ(wait_exit(), 0);
}

// User and system time of a process, all its threads, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Times all threads of a process went to sleep of their own accord.
long wake_ups(pid_t pid) {
    long n = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(dir)) {
        std::istringstream in(slurp(task.path() / "status"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n += std::stol(line.substr(24));
    }
    return n;
}

TEST_F(WindowTest, WaitingForAKeyCostsNoCpu) {
    start("picture");
    std::this_thread::sleep_for(500ms);
    long before = cpu_ticks(probe_);
    long woken = wake_ups(probe_);
    std::this_thread::sleep_for(3s);
    long used = cpu_ticks(probe_) - before;
    woken = wake_ups(probe_) - woken;
    // 2 % of one core over 3 s, and asleep until a key comes: at most two
    // wake-ups a second.
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) * 3 * 2 / 100) << used << " ticks";
    EXPECT_LE(woken, 6) << woken << " wake-ups in 3 s";
    keys("key q");
    EXPECT_EQ(wait_exit(), 0);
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

// Closing the window and the two signals all end through the close
// handler, promptly, whether the program waits for a key or for retraces.
struct Close {
    const char* mode;
    const char* how;
};

class CloseTest : public WindowTest, public ::testing::WithParamInterface<Close> {};

TEST_P(CloseTest, EndsThroughTheCloseHandler) {
    start(GetParam().mode);
    end_by(GetParam().how);
    auto t0 = Clock::now();
    EXPECT_EQ(wait_exit(), 0) << output();
    EXPECT_LT(Clock::now() - t0, 1s);
    EXPECT_NE(output().find("close handler\n"), std::string::npos) << output();
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest,
                         ::testing::Values(Close{"picture", "window"}, Close{"picture", "SIGTERM"},
                                           Close{"picture", "SIGINT"}, Close{"picture", "SIGHUP"},
                                           Close{"frames", "window"}, Close{"frames", "SIGTERM"},
                                           Close{"frames", "SIGHUP"}),
                         [](const auto& info) {
                             return std::string(info.param.mode) + "_" + info.param.how;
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

// Each line of the window's log that starts with `what`.
int log_lines(const std::string& path, const std::string& what) {
    std::istringstream in(slurp(path));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(what, 0) == 0;
    return n;
}

// Away from the player (another window has the focus, or the window is
// unmapped as a minimised one is) the machine's clock stands still: the
// frames stop, and go on when the window is back.
struct Away {
    const char* name;
    void (*leave)(Display*, Window);
    void (*back)(Display*, Window);
};

class AwayTest : public WindowTest, public ::testing::WithParamInterface<Away> {};

TEST_P(AwayTest, ClockStopsWhileTheWindowIsAway) {
    std::string log = out_path_ + ".log";
    // The pointer outside the window: no focus event at all, which counts
    // as focused.
    std::string cmd = "DISPLAY=" + display_ + " xdotool mousemove 0 0";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    start("frames", {{"VOMBA_LOG", log}});
    std::this_thread::sleep_for(500ms);
    int running = log_lines(log, "present ");
    EXPECT_GE(running, 8) << "frames do not flow before any focus event";

    Window w = window();  // unmapped, it is no longer found
    Box b = extent(screenshot());
    GetParam().leave(x_, w);
    XSync(x_, False);
    std::this_thread::sleep_for(300ms);
    int stopped = log_lines(log, "present ");
    if (std::string(GetParam().name) == "focus") {
        // Still in sight: under the pause key's sign (its rim at 100, 100).
        EXPECT_EQ(at(screenshot(), b, 100, 100), (Rgb{240, 200, 80}));
    }
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(log_lines(log, "present "), stopped);
    EXPECT_EQ(log_lines(log, "clock stopped"), 1);

    ASSERT_NE(w, 0u);
    GetParam().back(x_, w);
    XSync(x_, False);
    std::this_thread::sleep_for(600ms);
    EXPECT_GE(log_lines(log, "present "), stopped + 8);
    EXPECT_EQ(log_lines(log, "clock runs"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AwayTest,
    ::testing::Values(
        Away{"focus",
             [](Display* x, Window w) {
                 XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
                 XSync(x, False);
                 std::this_thread::sleep_for(200ms);
                 XSetInputFocus(x, DefaultRootWindow(x), RevertToPointerRoot, CurrentTime);
             },
             [](Display* x, Window w) { XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime); }},
        // Mapped again, it gets the focus back, as a window manager gives it.
        Away{"unmapped", [](Display* x, Window w) { XUnmapWindow(x, w); },
             [](Display* x, Window w) {
                 XMapWindow(x, w);
                 XSync(x, False);
                 std::this_thread::sleep_for(100ms);
                 XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
             }}),
    [](const auto& info) { return std::string(info.param.name); });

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

// Keys pressed while paused never reach the game; their releases do, so
// that none stays down.
TEST_F(WindowTest, APausedGameSeesOnlyReleases) {
    start("vector");
    keys("key Pause a Pause q");
    ASSERT_EQ(wait_exit(), 0) << output();
    EXPECT_EQ(output(), "ready\n9e\n10\n90\n");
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

struct SpeedCase {
    const char* value;
    int dx;          // the driver's x after 30 pixels to the right
    bool complains;
};

class MouseSpeedTest : public WindowTest, public ::testing::WithParamInterface<SpeedCase> {};

// The mouse driver's x, last reported by the probe.
int last_x(const std::string& out) {
    auto at = out.rfind("x ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 2);
}

TEST_P(MouseSpeedTest, VombaMouseSpeedScalesTheMickeys) {
    const SpeedCase& c = GetParam();
    start("mouse", {{"VOMBA_MOUSE_SPEED", c.value}});
    XSetInputFocus(x_, window(), RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
    std::this_thread::sleep_for(300ms);
    keys("mousemove_relative -- -2400 0");  // against the left edge, x 0
    std::this_thread::sleep_for(300ms);
    int x0 = last_x(output());
    ASSERT_EQ(x0, 0) << output();
    // Ten steps of three: the factor's rest carries over between motions.
    for (int i = 0; i < 10; ++i) keys("mousemove_relative -- 3 0");
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(last_x(output()), c.dx) << output();
    keys("key q");
    EXPECT_EQ(wait_exit(), 0);
    // Said once, or not at all.
    std::string err = errors();
    auto at = err.find("VOMBA_MOUSE_SPEED");
    EXPECT_EQ(at != std::string::npos, c.complains) << err;
    if (at != std::string::npos) {
        EXPECT_EQ(err.find("VOMBA_MOUSE_SPEED", at + 1), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, MouseSpeedTest,
                         // At 3x, 30 pixels are 10 game columns: 20 mickeys at
                         // ratio 8, which the driver counts in half columns.
                         ::testing::Values(SpeedCase{"", 20, true}, SpeedCase{"2", 40, false},
                                           SpeedCase{"0.5", 10, false}, SpeedCase{"fast", 20, true},
                                           SpeedCase{"-1", 20, true}, SpeedCase{"1e999", 20, true},
                                           SpeedCase{"0x2", 20, true}, SpeedCase{" 2", 20, true},
                                           SpeedCase{"1e0", 20, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });


// --- A whole game in the window ------------------------------------------

// A picture as the game keeps it: palette indices, row after row.
struct Pic {
    int w = 0, h = 0;
    std::vector<std::uint8_t> idx;
    std::vector<std::uint8_t> palette;  // 8 bits a component, as the file holds it
    std::uint8_t at(int x, int y) const { return idx[static_cast<std::size_t>(y) * w + x]; }
};

// Decoded by Pillow, not by the game; empty when it is not a picture of
// palette indices.
Pic decode(const std::string& pcx) {
    std::string error;
    vomba::testing::Decoded d = vomba::testing::pillow_decode(pcx, error);
    EXPECT_EQ(error, "");
    if (d.mode != "P" || d.pixels.size() != static_cast<std::size_t>(d.width) * d.height) return {};
    return {d.width, d.height, d.pixels, d.palette};
}

// What the screen should show: indices, and points that are not looked at.
struct Expect {
    Pic pic;
    std::vector<bool> skip = std::vector<bool>(64000, false);
    void skip_box(int x0, int y0, int x1, int y1) {  // exclusive ends
        for (int y = std::max(y0, 0); y < std::min(y1, 200); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, 320); ++x) skip[y * 320 + x] = true;
    }
    void text(const Pic& font, const std::string& s, int x, int y) { vomba::testing::draw_text(pic.idx, font, s, x, y); }
};

class GameWindowTest : public WindowTest {
protected:
    std::string dir_;
    Rgb palette_[256];
    Pic font_;

    void SetUp() override {
        WindowTest::SetUp();
        namespace fs = std::filesystem;
        ASSERT_TRUE(fs::exists(fs::path(VOMBA_RUN_DIR) / "VVALIKKO.PCX")) << "no pictures in " << VOMBA_RUN_DIR;
        dir_ = scratch("run");
        vomba::testing::copy_files(VOMBA_RUN_DIR, dir_);
        // Scores low enough that any game makes the table.
        vomba::testing::put(dir_ + "/VMB.DAT", "50   A\n40   B\n30   C\n20   D\n-1   E\n");
        // The game's palette: the font sheet's, to six bits and back.
        font_ = load("VOMBAKIRJA.PCX");
        ASSERT_GE(font_.palette.size(), 768u);
        auto shown = vomba::testing::shown_palette(font_.palette);
        for (int i = 0; i < 256; ++i) palette_[i] = {shown[i][0], shown[i][1], shown[i][2]};
        ASSERT_EQ(font_.w, 1600);
    }

    Pic load(const std::string& name) { return decode(dir_ + "/" + name); }
    Expect picture(const std::string& name) {
        Expect e;
        e.pic = load(name);
        EXPECT_EQ(e.pic.w, 320) << name;
        EXPECT_EQ(e.pic.h, 200) << name;
        if (e.pic.w != 320 || e.pic.h != 200) e.pic = Pic{320, 200, std::vector<std::uint8_t>(64000, 0), {}};
        return e;
    }

    // The picture's place in the window: the largest 4:3 box, centred.
    Box picture_box() {
        XWindowAttributes g = geometry();
        int w = g.width, h = g.width * 3 / 4;
        if (h > g.height) {
            h = g.height;
            w = g.height * 4 / 3;
        }
        Box b;
        b.x0 = g.x + (g.width - w) / 2;
        b.y0 = g.y + (g.height - h) / 2;
        b.x1 = b.x0 + w - 1;
        b.y1 = b.y0 + h - 1;
        return b;
    }

    // The screen at the centre of picture pixel (x, y).
    static Rgb centre(const std::vector<Rgb>& px, const Box& b, int x, int y) {
        int sx = b.x0 + (2 * x + 1) * b.w() / 640, sy = b.y0 + (2 * y + 1) * b.h() / 400;
        return px[sy * kScreenW + sx];
    }

    // Points of the picture that the screen does not show as expected.
    int mismatches(const std::vector<Rgb>& px, const Expect& e, std::string* first = nullptr) {
        Box b = picture_box();
        int bad = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (e.skip[y * 320 + x]) continue;
                Rgb want = palette_[e.pic.at(x, y)], got = centre(px, b, x, y);
                if (got == want) continue;
                if (!bad++ && first)
                    *first = "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(got.r) + " " +
                             std::to_string(got.g) + " " + std::to_string(got.b);
            }
        return bad;
    }

    // Waits until the screen shows `e`; false with the last difference.
    ::testing::AssertionResult shows(const Expect& e, const char* what) {
        auto end = Clock::now() + 8s;
        int bad = 0;
        std::string first;
        do {
            auto px = screenshot();
            if (px.empty()) return ::testing::AssertionFailure() << "no screenshot";
            bad = mismatches(px, e, &first);
            if (bad == 0) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(50ms);
        } while (Clock::now() < end);
        return ::testing::AssertionFailure() << what << ": " << bad << " points differ, first " << first;
    }

    // Of the menu's cursor rows (y = ykanta + vali * (yla - n), 6 x 7 at x),
    // the one where the screen is not the background; -1 if none or more.
    int cursor(const Expect& bg, int x, int ykanta, int vali, int ala, int yla) {
        auto px = screenshot();
        Box b = picture_box();
        int found = -1;
        for (int n = ala; n <= yla; ++n) {
            int y0 = ykanta + vali * (yla - n);
            bool differs = false;
            for (int y = y0; y < y0 + 7; ++y)
                for (int xx = x; xx < x + 6; ++xx) differs |= !(centre(px, b, xx, y) == palette_[bg.pic.at(xx, y)]);
            if (differs) {
                if (found >= 0) return -1;
                found = n;
            }
        }
        return found;
    }

    // Waits until the cursor stands at row `want`.
    bool cursor_at(int want, const Expect& bg, int x, int ykanta, int vali, int ala, int yla) {
        auto end = Clock::now() + 5s;
        while (Clock::now() < end) {
            if (cursor(bg, x, ykanta, vali, ala, yla) == want) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The paddle's left end: the first column of its rows, in the
    // playfield, that is not the background.
    int paddle(const Expect& play) {
        auto px = screenshot();
        Box b = picture_box();
        for (int x = 7; x < 172; ++x)
            for (int y = 183; y < 186; ++y)
                if (!(centre(px, b, x, y) == palette_[play.pic.at(x, y)])) return x;
        return -1;
    }

    void press(const std::string& keys_) {
        // Held a little longer than a frame, shorter than the repeat delay.
        std::string chain;
        std::istringstream in(keys_);
        for (std::string k; in >> k;) chain += " keydown " + k + " sleep 0.1 keyup " + k + " sleep 0.08";
        keys(chain.substr(1));
    }
};

// Present times from the window's log, in nanoseconds.
std::vector<long long> presents(const std::string& log) {
    std::vector<long long> t;
    std::istringstream in(slurp(log));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("present ", 0) == 0) t.push_back(std::atoll(line.c_str() + 8));
    return t;
}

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
    Expect table = picture("VTULOS.PCX");
    auto end = Clock::now() + 5s;
    while (slurp(dir_ + "/VMB.DAT").find("VOMBA7\r\n") == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(50ms);
    std::string written = slurp(dir_ + "/VMB.DAT");
    // Written in DOS text mode, read back the same way.
    ASSERT_NE(written.find("   VOMBA7\r\n"), std::string::npos) << written;
    std::istringstream lines(written);
    int y = 70;
    for (std::string line; y < 70 + 5 * 25 && std::getline(lines, line); y += 25) {
        if (!line.empty() && line.back() == '\r') line.back() = '\n';
        table.text(font_, line.substr(0, 20), 80, y);
    }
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
        { std::ofstream(script) << "idle\nshot " << png << "\nkey enter\n"; }
        auto headless = vomba::testing::run_program(VOMBA_HEADLESS, {"--script", script}, dir_);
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
        ASSERT_EQ(waitpid(probe_, nullptr, WNOHANG), 0) << "ended before the close";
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
    probe_ = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(probe_, 0);
    if (probe_ == 0) {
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
    EXPECT_EQ(waitpid(probe_, nullptr, WNOHANG), 0) << "ended before the key";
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
    ASSERT_TRUE(shows(name, "name entry"));
    push(A);
    auto end = Clock::now() + 5s;
    while (slurp(dir_ + "/VMB.DAT") == table && Clock::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_NE(slurp(dir_ + "/VMB.DAT"), table);
    push(B);
    ASSERT_TRUE(shows(menu, "main menu at the end"));
    pad("button 1 1");  // the game ends on the press: nobody reads the release
    EXPECT_EQ(wait_exit(), 0);
    close(hand);
}

}  // namespace
