// The window backend on a real X server of its own (Xvfb), for the tests
// of tests/window: the probe program (window_probe.cpp) or the game in the
// window, the screen looked at through X, keys and the pointer by xdotool.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "palette.h"
#include "png_read.h"
#include "run.h"
#include "screen.h"
#include "x_session.h"
#include "x_window.h"

namespace window_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1280, kScreenH = 1024;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

using vomba::testing::slurp;

// A program on the test's display, its output in files named after the
// test in the build folder.
class WindowTest : public vomba::testing::XSession {
protected:
    std::string out_path_;

    void SetUp() override {
        XSession::SetUp();
        if (HasFatalFailure()) return;
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        out_path_ = std::string(VOMBA_BINARY_DIR) + "/tests/window/" + name + ".out";
    }

    // Starts `program` with one argument (none if empty) in `dir` (the
    // test's own folder if empty), its output in out_path_.
    void launch(const std::string& program, const std::string& arg, const Env& env = {}, const std::string& dir = "") {
        std::vector<std::string> args;
        if (!arg.empty()) args.push_back(arg);
        XSession::launch(program, args, env, dir, out_path_, out_path_ + ".err");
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

    // Ends the program as `how` says: "window" is what a window manager
    // sends for the close button (to `to`, else the game's window), else
    // the signal of that name.
    void end_by(const std::string& how, Window to = 0) {
        if (how != "window") {
            kill(child_, how == "SIGTERM" ? SIGTERM : how == "SIGINT" ? SIGINT : SIGHUP);
            return;
        }
        close_window(to ? to : window());
    }

    void keys(const std::string& args) { xdotool(args); }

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


// Each line of the window's log that starts with `what`.
int log_lines(const std::string& path, const std::string& what) {
    std::istringstream in(slurp(path));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(what, 0) == 0;
    return n;
}

// Present times from the window's log, in nanoseconds.
std::vector<long long> presents(const std::string& log) {
    std::vector<long long> t;
    std::istringstream in(slurp(log));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("present ", 0) == 0) t.push_back(std::atoll(line.c_str() + 8));
    return t;
}

// --- A whole game in the window ------------------------------------------

// What the screen should show: the picture's indices, with the points
// that are not looked at.
using Expect = vomba::testing::Screen;

class GameWindowTest : public WindowTest {
protected:
    std::string dir_;
    Rgb palette_[256];
    vomba::testing::Decoded font_;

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
        ASSERT_EQ(font_.width, 1600);
    }

    vomba::testing::Decoded load(const std::string& name) { return vomba::testing::picture_file(dir_ + "/" + name); }
    Expect picture(const std::string& name) { return Expect::of(load(name)); }

    // The picture's place in the window: the largest 4:3 box, centred.
    Box picture_box() {
        Place p = picture_place();
        Box b;
        b.x0 = p.x;
        b.y0 = p.y;
        b.x1 = p.x + p.w - 1;
        b.y1 = p.y + p.h - 1;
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
                if (!e.looked_at(x, y)) continue;
                Rgb want = palette_[e.at(x, y)], got = centre(px, b, x, y);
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
                for (int xx = x; xx < x + 6; ++xx) differs |= !(centre(px, b, xx, y) == palette_[bg.at(xx, y)]);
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
                if (!(centre(px, b, x, y) == palette_[play.at(x, y)])) return x;
        return -1;
    }

};

} // namespace window_test
