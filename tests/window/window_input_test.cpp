// What reaches the probe from the window: keys as characters and scan
// codes, the mouse while grabbed, a close or a signal, the clock while
// the window is away, and the cost of waiting for a key.
#include "window_fixture.h"

namespace window_test {
namespace {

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
    long before = cpu_ticks(child_);
    long woken = wake_ups(child_);
    std::this_thread::sleep_for(3s);
    long used = cpu_ticks(child_) - before;
    woken = wake_ups(child_) - woken;
    // 2 % of one core over 3 s, and asleep until a key comes: at most two
    // wake-ups a second.
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) * 3 * 2 / 100) << used << " ticks";
    EXPECT_LE(woken, 6) << woken << " wake-ups in 3 s";
    keys("key q");
    EXPECT_EQ(wait_exit(), 0);
}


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

// Keys pressed while paused never reach the game; their releases do, so
// that none stays down.
TEST_F(WindowTest, APausedGameSeesOnlyReleases) {
    start("vector");
    keys("key Pause a Pause q");
    ASSERT_EQ(wait_exit(), 0) << output();
    EXPECT_EQ(output(), "ready\n9e\n10\n90\n");
}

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


}  // namespace
}  // namespace window_test
