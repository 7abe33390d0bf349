// The window as a player with a pad, or with keys and a window of their
// own choosing, finds it: on an Xvfb of its own, the pad SDL's virtual one
// inside the probe, the settings in a folder named by XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

// The picker's colours on the screen (a 24-bit server shows them exactly).
constexpr unsigned long kRim = 0xF0C850;

// SDL's game controller buttons.
enum { A = 0, B = 1, X = 2, kUp = 11, kDown = 12, kLeft = 13, kRight = 14 };

class PadWindowTest : public XSession {
protected:
    fs::path dir_, io_, config_;
    int hand_ = -1;

    void SetUp() override {
        XSession::SetUp();
        ASSERT_TRUE(fs::exists(fs::path(VOMBA_RUN_DIR) / "VVALIKKO.PCX")) << "no pictures in " << VOMBA_RUN_DIR;
        dir_ = new_folder("pad");
        io_ = dir_.string() + "-io";
        config_ = io_ / "config";
        fs::create_directories(config_ / "vomba");
        copy_files(VOMBA_RUN_DIR, dir_);
        put(dir_ / "VMB.DAT", kLowTable);
        signal(SIGPIPE, SIG_IGN);  // a probe that has gone fails the write instead
    }

    void TearDown() override {
        if (hand_ >= 0) close(hand_);
        XSession::TearDown();
        if (HasFailure()) {
            std::cerr << "kept for a look: " << dir_ << " and " << io_ << "\n";
            return;
        }
        fs::remove_all(dir_);
        fs::remove_all(io_);
    }

    void settings(const std::string& text) { put(config_ / "vomba" / "vomba.conf", text); }

    // `program` in the game's folder with these variables and arguments,
    // the settings of config_; its output in io_/out.txt.
    void launch(const std::string& program, const std::vector<std::string>& args, Env env) {
        env.insert(env.begin(), {"XDG_CONFIG_HOME", config_.string()});
        XSession::launch(program, args, env, dir_.string(), (io_ / "out.txt").string());
    }

    // The probe playing the game (or watching a recording: mode "replay"),
    // its virtual pad's hand on a FIFO.
    void launch_pad_probe(const Env& env, const std::string& mode = "pad") {
        const fs::path fifo = io_ / "pad";
        fs::remove(fifo);
        if (hand_ >= 0) hand_ = (close(hand_), -1);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        auto all = env;
        all.push_back({"WINDOW_PROBE_PAD", fifo.string()});
        launch(WINDOW_PROBE, {mode}, all);
        for (auto end = Clock::now() + 10s; hand_ < 0 && Clock::now() < end; std::this_thread::sleep_for(20ms))
            hand_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(hand_, 0) << "the probe does not read its pad";
    }

    void pad(const std::string& line) {
        if (Window w = window()) XSetInputFocus(x_, w, RevertToPointerRoot, CurrentTime);  // pads speak to the focused window
        XSync(x_, False);
        std::string l = line + "\n";
        ASSERT_EQ(write(hand_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }
    // Pressed a little longer than a frame, and shorter than the repeat delay.
    void push(int button) {
        pad("button " + std::to_string(button) + " 1");
        std::this_thread::sleep_for(100ms);
        pad("button " + std::to_string(button) + " 0");
        std::this_thread::sleep_for(100ms);
    }

    // Until picture pixel (x, y) is `colour` (or is not, with `is` false).
    bool wait_pixel(int x, int y, unsigned long colour, bool is = true, std::chrono::milliseconds limit = 3000ms) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if ((pixel(x, y) == colour) == is) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    bool picker_shown(bool shown = true) { return wait_pixel(160, 184, kRim, shown); }
    // The lit cell's top row (cells of 8 from x 4).
    bool lit(int cell) { return wait_pixel(4 + 8 * cell + 4, 187, kRim); }

    // The make codes in the window's log of `key` (such as "e0 4b"): their
    // times in milliseconds.
    static std::vector<double> makes(const std::string& log, const std::string& key) {
        std::vector<double> out;
        std::regex line("^key " + key + " -?[0-9]+ at ([0-9]+)$");
        std::smatch m;
        for (const std::string& l : lines(log))
            if (std::regex_match(l, m, line)) out.push_back(std::stod(m[1]) / 1e6);
        return out;
    }

    // The window's recording replayed headless in a fresh copy of the run
    // folder: the same frames, the same table.
    void replays_headless(const fs::path& rec, const fs::path& window_log) {
        Scratch copy("pad-replayed"), copy_io("pad-replayed-io");
        copy_files(VOMBA_RUN_DIR, copy);
        auto r = run_program(VOMBA_HEADLESS, {"--script", rec.string(), "--log", (copy_io / "log.txt").string()},
                             copy.string(), "", 120);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> window = frames_and_exit(slurp(window_log));
        EXPECT_GT(window.size(), 10u);
        EXPECT_EQ(frames_and_exit(slurp(copy_io / "log.txt")), window);
        EXPECT_EQ(slurp(copy / "VMB.DAT"), slurp(dir_ / "VMB.DAT"));
        if (HasFailure()) {
            copy.keep();
            copy_io.keep();
        }
    }
};

// A whole game with nothing but a pad: started with A, given up with B, the
// name typed on the picker, found in the table, quit with B; and the
// recording of it replays headless to the same frames.
TEST_F(PadWindowTest, AWholeGameWithAPadAloneGetsANameIntoTheTable) {
    const fs::path log = io_ / "window.txt", rec = io_ / "rec.txt";
    launch_pad_probe({{"VOMBA_LOG", log.string()}, {"VOMBA_RECORD", rec.string()}});
    ASSERT_TRUE(wait_log(log, "mode 19"));
    pad("attach");
    ASSERT_TRUE(wait_log(log, "pad added: "));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(picker_shown(false)) << "no picker before the pad is used";

    push(A);
    ASSERT_TRUE(wait_log(log, "vector 9 set wrapper 1")) << "no game";
    EXPECT_TRUE(picker_shown(false)) << "no picker in play";
    push(kRight);
    push(B);  // gives up
    ASSERT_TRUE(wait_log(log, "vector 9 set bios")) << "no name entry";
    ASSERT_TRUE(picker_shown()) << "the name entry waits: the picker is up";
    EXPECT_TRUE(lit(38)) << "on Enter first";

    // A key of the keyboard takes it away; the pad brings it back.
    press("Shift_L");
    EXPECT_TRUE(picker_shown(false));
    push(kDown);
    ASSERT_TRUE(picker_shown());

    // B, A, D and Enter: round from Enter to A and B, back, on to D, and
    // back round to Enter.
    for (int b : {kRight, kRight, A, kLeft, A, kRight, kRight, kRight}) push(b);
    EXPECT_TRUE(lit(3)) << "D chosen";
    push(A);
    for (int b : {kLeft, kLeft, kLeft, kLeft}) push(b);
    EXPECT_TRUE(lit(38));
    push(A);
    auto end = Clock::now() + 10s;
    while (slurp(dir_ / "VMB.DAT").find("BAD") == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(slurp(dir_ / "VMB.DAT").find("   BAD\r\n"), std::string::npos) << slurp(dir_ / "VMB.DAT");
    push(B);  // the table, to the menu
    std::this_thread::sleep_for(300ms);
    pad("button 1 1");  // Esc in the menu: the game ends on the press
    ASSERT_EQ(wait_exit(30s), 0) << slurp(io_ / "out.txt");

    // What a keyboard sends for a capital: Shift around the letter.
    std::string text = slurp(rec);
    EXPECT_NE(text.find("\nscan 2a\nscan 30:42\nup b\nscan aa\n"), std::string::npos) << text;
    replays_headless(rec, log);
}

// A watched replay takes nothing from a pad: the stick changes nothing, a
// button (the d-pad's too) ends the replay where it stands, as a key does.
TEST_F(PadWindowTest, AWatchedReplayTakesNothingFromAPad) {
    const fs::path log = io_ / "window.txt", rec = io_ / "rec.txt";
    launch_pad_probe({{"VOMBA_LOG", log.string()}, {"VOMBA_RECORD", rec.string()}});
    ASSERT_TRUE(wait_log(log, "mode 19"));
    pad("attach");
    ASSERT_TRUE(wait_log(log, "pad added: "));
    push(A);
    ASSERT_TRUE(wait_log(log, "vector 9 set wrapper 1")) << "no game";
    std::this_thread::sleep_for(1500ms);
    push(B);
    ASSERT_TRUE(wait_log(log, "vector 9 set bios")) << "no name entry";
    push(A);  // Enter on the picker: no name
    push(B);
    std::this_thread::sleep_for(300ms);
    pad("button 1 1");
    ASSERT_EQ(wait_exit(30s), 0) << slurp(io_ / "out.txt");
    const std::vector<std::string> whole = frames_and_exit(slurp(log));

    put(dir_ / "VMB.DAT", kLowTable);  // the table it was recorded from
    const fs::path watched = io_ / "watched.txt";
    launch_pad_probe({{"VOMBA_LOG", watched.string()}, {"WINDOW_PROBE_REPLAY", rec.string()}}, "replay");
    ASSERT_TRUE(wait_log(watched, "mode 19"));
    pad("attach");
    ASSERT_TRUE(wait_log(watched, "pad added: "));
    ASSERT_TRUE(wait_log(watched, "vector 9 set wrapper 1")) << "the replay plays no game";
    for (const char* line : {"axis 0 30000", "axis 0 0", "axis 1 -30000", "axis 1 0"}) {
        pad(line);
        std::this_thread::sleep_for(90ms);
    }
    EXPECT_EQ(count_lines(slurp(watched), "replay ended"), 0) << "the stick ended it";
    pad("button 0 1");
    ASSERT_EQ(wait_exit(10s), 0) << slurp(io_ / "out.txt");
    std::string text = slurp(watched);
    EXPECT_EQ(count_lines(text, "key "), 0) << "the game got keys from the pad: " << text;
    EXPECT_EQ(count_lines(text, "replay ended by a pad's button"), 1) << text;
    std::vector<std::string> part = frames_and_exit(text);
    ASSERT_LT(part.size() + 5, whole.size()) << "the button did not end it";
    part.pop_back();  // its exit
    EXPECT_EQ(part, std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(part.size())));
}

// A joystick SDL has no mapping for: the d-pad (its hat), the first two
// axes and the first two buttons still play. With a mapping for it in the
// settings folder's gamecontrollerdb.txt it is a game controller.
TEST_F(PadWindowTest, APadWithoutAMappingPlaysAndTheDatabaseMapsIt) {
    const fs::path log = io_ / "window.txt";
    launch_pad_probe({{"VOMBA_LOG", log.string()}});
    ASSERT_TRUE(wait_log(log, "mode 19"));
    pad("attach-joystick");
    ASSERT_TRUE(wait_log(log, "pad added (no mapping: d-pad and two buttons): ")) << slurp(log);
    std::smatch m;
    std::string text = slurp(log);
    ASSERT_TRUE(std::regex_search(text, m, std::regex("guid ([0-9a-f]{32})")));
    // A database line names its pad without the name's checksum.
    const std::string guid = std::string(m[1]).replace(4, 4, "0000");
    // SDL looks at a virtual pad's state now and then: each held a while.
    for (const char* line : {"hat 0 8", "hat 0 0", "axis 1 -30000", "axis 1 0"}) {  // left, up
        pad(line);
        std::this_thread::sleep_for(90ms);
    }
    pad("button 1 1");  // Esc, in the menu: the game ends on the press
    ASSERT_EQ(wait_exit(30s), 0) << slurp(io_ / "out.txt");
    text = slurp(log);
    EXPECT_EQ(makes(text, "e0 4b").size(), 1u) << text;
    EXPECT_EQ(makes(text, "e0 48").size(), 1u) << text;
    EXPECT_EQ(makes(text, "01").size(), 1u) << text;

    // Mapped: its button 0 is B now, and the settings give X Enter and B none.
    put(config_ / "vomba" / "gamecontrollerdb.txt",
        "# mine\n" + guid + ",My Own Pad,b:b0,x:b1,dpleft:h0.8,dpup:h0.1,leftx:a0,lefty:a1,platform:Linux,\n");
    settings("pad_b = none\npad_x = enter\n");
    const fs::path log2 = io_ / "window2.txt";
    launch_pad_probe({{"VOMBA_LOG", log2.string()}});
    ASSERT_TRUE(wait_log(log2, "mode 19"));
    pad("attach-joystick");
    ASSERT_TRUE(wait_log(log2, "pad added: My Own Pad")) << slurp(log2);
    push(0);  // b: nothing now
    push(1);  // x: Enter, the game starts
    ASSERT_TRUE(wait_log(log2, "vector 9 set wrapper 1")) << slurp(log2);
    EXPECT_EQ(makes(slurp(log2), "01").size(), 0u);
    kill(child_, SIGTERM);
    EXPECT_EQ(wait_exit(), 0);
}

// The settings file: keys of the player's choice play a game, a pause key
// besides Pause stops the clock, and a bad line is named with its number.
TEST_F(PadWindowTest, RemappedKeysPlayAndABadLineIsNamed) {
    settings("# my keys\nleft = a\nright = d\nnonsense here\nenter = space\npause = f1\npause = x\n");
    const fs::path log = io_ / "window.txt", rec = io_ / "rec.txt";
    launch(VOMBA_WINDOW, {}, {{"VOMBA_LOG", log.string()}, {"VOMBA_RECORD", rec.string()}});
    ASSERT_TRUE(wait_log(log, "mode 19"));
    std::this_thread::sleep_for(300ms);
    std::string err = slurp(io_ / "out.txt");
    const std::string conf = (config_ / "vomba" / "vomba.conf").string();
    EXPECT_NE(err.find("vomba: " + conf + ":4: \"nonsense here\" is not \"key = value\"; the line is ignored\n"),
              std::string::npos) << err;
    EXPECT_NE(err.find(conf + ":7: \"pause\" is set already"), std::string::npos) << err;
    EXPECT_EQ(count_lines(err, "vomba: "), 2) << err;

    press("space");  // Enter: the game starts
    ASSERT_TRUE(wait_log(log, "vector 9 set wrapper 1")) << slurp(log);
    press("a a d");
    press("F1");
    EXPECT_TRUE(wait_log(log, "clock stopped: pause key"));
    press("F1");
    EXPECT_TRUE(wait_log(log, "clock runs"));
    press("Escape");
    ASSERT_TRUE(wait_log(log, "vector 9 set bios")) << "no name entry";
    xdotool("type --delay 80 Qz");  // a and d would be arrows now
    press("space");
    press("Escape Escape");
    ASSERT_EQ(wait_exit(30s), 0) << slurp(io_ / "out.txt");
    std::string text = slurp(log);
    EXPECT_EQ(makes(text, "e0 4b").size(), 2u) << "a is Left";
    EXPECT_EQ(makes(text, "e0 4d").size(), 1u) << "d is Right";
    EXPECT_EQ(makes(text, "1e").size(), 0u) << "no A";
    EXPECT_EQ(makes(text, "3b").size(), 0u) << "the pause key never reaches the game";
    EXPECT_NE(slurp(dir_ / "VMB.DAT").find("   Qz\r\n"), std::string::npos) << slurp(dir_ / "VMB.DAT");
    replays_headless(rec, log);
}

// scale = N opens a window of N x 320 x 240; VOMBA_SCALE takes the same
// values and wins over the file; fullscreen = yes starts in full screen.
TEST_F(PadWindowTest, ScaleChoosesTheWindowsSize) {
    struct Case {
        std::string file, env;
        int w, h;
    };
    const Case cases[] = {
        {"scale = 1\n", "", 320, 240},
        {"scale = 2\n", "", 640, 480},
        {"scale = 2\n", "1", 320, 240},
        {"", "2", 640, 480},
        {"scale = fit\n", "", 960, 720},
        {"scale = 9\n", "", 1280, 960},  // as large as the 1280 x 1024 screen has room for: 4
        {"scale = 1\nfullscreen = yes\n", "", 1280, 1024},  // full screen from the start
    };
    for (const Case& c : cases) {
        settings(c.file);
        const fs::path log = io_ / "window.txt";
        Env env{{"VOMBA_LOG", log.string()}};
        if (!c.env.empty()) env.push_back({"VOMBA_SCALE", c.env});
        launch(VOMBA_WINDOW, {}, env);
        ASSERT_TRUE(wait_log(log, "mode 19")) << c.file;
        if (c.file.find("fullscreen") != std::string::npos) {
            EXPECT_TRUE(wait_log(log, "full screen"));
        }
        Window w = 0;
        for (auto end = Clock::now() + 5s; !w && Clock::now() < end; std::this_thread::sleep_for(20ms)) w = window();
        XWindowAttributes g{};
        ASSERT_TRUE(w && XGetWindowAttributes(x_, w, &g));
        EXPECT_EQ(g.width, c.w) << c.file << " VOMBA_SCALE=" << c.env;
        EXPECT_EQ(g.height, c.h) << c.file << " VOMBA_SCALE=" << c.env;
        kill(child_, SIGTERM);
        EXPECT_EQ(wait_exit(), 0);
    }
}

// mouse_speed in the settings multiplies the mickeys as VOMBA_MOUSE_SPEED
// does, and the variable wins.
TEST_F(PadWindowTest, MouseSpeedFromTheSettingsAndTheEnvironmentWins) {
    struct Case {
        std::string file, env;
        int dx;
    };
    // At 3x, 30 pixels are 10 game columns: 20 mickeys at ratio 8, which
    // the driver counts in half columns.
    const Case cases[] = {{"", "", 20}, {"mouse_speed = 2\n", "", 40}, {"mouse_speed = 2\n", "0.5", 10},
                          {"mouse_speed = 0.5\n", "", 10}};
    for (const Case& c : cases) {
        settings(c.file);
        Env env;
        if (!c.env.empty()) env.push_back({"VOMBA_MOUSE_SPEED", c.env});
        launch(WINDOW_PROBE, {"mouse"}, env);
        auto out = [&] { return slurp(io_ / "out.txt"); };
        auto last_x = [&] {
            std::string o = out();
            auto at = o.rfind("x ");
            return at == std::string::npos ? -1 : std::atoi(o.c_str() + at + 2);
        };
        for (auto end = Clock::now() + 10s; out().find("ready") == std::string::npos && Clock::now() < end;)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(window(), 0u);
        std::this_thread::sleep_for(300ms);
        xdotool("mousemove_relative -- -2400 0");  // against the left edge, x 0
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(last_x(), 0) << out();
        for (int i = 0; i < 10; ++i) xdotool("mousemove_relative -- 3 0");
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(last_x(), c.dx) << c.file << " VOMBA_MOUSE_SPEED=" << c.env;
        xdotool("key q");
        EXPECT_EQ(wait_exit(), 0);
    }
}

// `repeat = 250,30` makes the machine's own repeats, 250 ms after the
// press and then 30 a second, whatever the X server's repeat; without it
// the server's repeat is what comes.
TEST_F(PadWindowTest, TheMachinesOwnRepeatIgnoresTheDesktops) {
    ASSERT_EQ(std::system(("xset -display " + display_ + " r rate 600 20").c_str()), 0);
    struct Case {
        std::string file;
        double delay_ms, period_ms;
        double slack;  // the share of the period and count a case may miss by
    };
    // The X server's own repeat is timed by a server that a loaded machine
    // runs late; it still stays far from the machine's 30 a second.
    const Case cases[] = {{"repeat = 250,30\n", 250, 1000.0 / 30, 0.1},
                          {"repeat = 1000,2\n", 1000, 500, 0.1},
                          {"", 600, 50, 0.25}};
    for (const Case& c : cases) {
        settings(c.file);
        const fs::path log = io_ / "window.txt";
        launch(WINDOW_PROBE, {"picture"}, {{"VOMBA_LOG", log.string()}});
        ASSERT_TRUE(wait_log(log, "mode 19")) << c.file;
        std::this_thread::sleep_for(300ms);
        xdotool("keydown Left sleep 1.8 keyup Left");
        xdotool("key q");
        ASSERT_EQ(wait_exit(30s), 0) << slurp(io_ / "out.txt");
        std::vector<double> t = makes(slurp(log), "e0 4b"), up = makes(slurp(log), "e0 cb");
        ASSERT_GE(t.size(), 3u) << c.file << slurp(log);
        ASSERT_EQ(up.size(), 1u) << c.file;
        // A loaded machine (or X server) wakes late, never early.
        EXPECT_GE(t[1] - t[0], c.delay_ms - 15) << c.file;
        EXPECT_LE(t[1] - t[0], c.delay_ms + 100) << c.file;
        double span = t.back() - t[1];
        double period = span / static_cast<double>(t.size() - 2);
        EXPECT_NEAR(period, c.period_ms, c.period_ms * std::max(0.2, c.slack + 0.1)) << c.file;
        // Held as long as the log says: the press, the first repeat, and
        // the rate after it.
        double expect = 2 + (up[0] - t[0] - c.delay_ms) / c.period_ms;
        EXPECT_NEAR(static_cast<double>(t.size()), expect, std::max(2.5, expect * c.slack)) << c.file;
        std::printf("%s: %zu make codes held %.0f ms, the first repeat after %.0f ms, then every %.1f ms\n",
                    c.file.empty() ? "the X server's 600 ms / 20 a second" : c.file.substr(0, c.file.size() - 1).c_str(),
                    t.size(), up[0] - t[0], t[1] - t[0], period);
    }
}

} // namespace
