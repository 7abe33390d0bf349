// A test with an X server of its own (Xvfb), a connection to it, and one
// program at a time started on it and played through xdotool, as a
// player's desktop drives the window.
//
//   class MyTest : public vomba::testing::XSession {};
//   TEST_F(MyTest, X) {
//       launch(VOMBA_WINDOW, {}, {{"VOMBA_LOG", log}}, dir, out);
//       ASSERT_NE(window(), 0u);
//       press("Down Return");
//       EXPECT_EQ(wait_exit(10s), 0);
//   }
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "x_window.h"
#include "xvfb.h"

namespace vomba::testing {

class XSession : public ::testing::Test {
protected:
    std::optional<Xvfb> xvfb_;
    std::string display_;
    Display* x_ = nullptr;
    pid_t child_ = -1;  // the program started last, until it is reaped

    using Env = std::vector<std::pair<std::string, std::string>>;

    void SetUp() override
    {
        xvfb_.emplace();
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
        display_ = xvfb_->display();
        x_ = open_display(display_);
        ASSERT_NE(x_, nullptr);
    }

    void TearDown() override
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
            child_ = -1;
        }
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
        xvfb_.reset();
    }

    // Starts `program` with `args` in `dir` (this folder when empty) on the
    // test's display, with the window's test environment and then `env`;
    // standard output goes to the file `out`, standard error to `err`, or
    // to `out` as well when `err` is empty.
    void launch(const std::string& program, const std::vector<std::string>& args, const Env& env,
                const std::string& dir, const std::string& out, const std::string& err = "")
    {
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = err.empty() ? o : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
            window_child_env(display_);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }

    // The exit status of the program (128 + a signal), or -1 if it did not
    // end in time.
    int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10)) { return wait_child(child_, limit); }

    // Until `log` holds `n` lines that start with `line`; false after `limit`.
    bool wait_log(const std::filesystem::path& log, const std::string& line, int n = 1,
                  std::chrono::seconds limit = std::chrono::seconds(30))
    {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (count_lines(slurp(log), line) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The game's mapped window titled "Vomba" (or "Vomba - " and a note),
    // waited for up to 5 s; 0 when there is none.
    Window window()
    {
        for (int tries = 0; tries < 250; ++tries) {
            if (Window found = find_vomba_window(x_, DefaultRootWindow(x_))) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // The game's window's place on the screen (inside a frame, when a
    // window manager gives it one).
    XWindowAttributes geometry()
    {
        XWindowAttributes a{};
        Window w = window(), child;
        XGetWindowAttributes(x_, w, &a);
        XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &a.x, &a.y, &child);
        return a;
    }

    // Where the window shows the picture: the largest 4:3 box, centred.
    struct Place {
        int x, y, w, h;
        // The screen point at the centre of pixel (px, py) of a picture of
        // `cols` x `rows` pixels.
        std::pair<int, int> centre(int px, int py, int cols = 320, int rows = 200) const
        {
            return {x + (2 * px + 1) * w / (2 * cols), y + (2 * py + 1) * h / (2 * rows)};
        }
    };
    Place picture_place()
    {
        XWindowAttributes g = geometry();
        int w = g.width, h = g.width * 3 / 4;
        if (h > g.height) {
            h = g.height;
            w = g.height * 4 / 3;
        }
        return {g.x + (g.width - w) / 2, g.y + (g.height - h) / 2, w, h};
    }

    // The screen's colour (0xRRGGBB) at the centre of picture pixel (x, y),
    // or ~0 without a window.
    unsigned long pixel(int x, int y)
    {
        if (!window()) return ~0ul;
        auto [sx, sy] = picture_place().centre(x, y);
        XImage* img = XGetImage(x_, DefaultRootWindow(x_), sx, sy, 1, 1, AllPlanes, ZPixmap);
        if (!img) return ~0ul;
        unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    }

    // Asks window `to` to close, as a window manager's close button does.
    void close_window(Window to)
    {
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

    // xdotool with these arguments, the game's window focused first.
    void xdotool(const std::string& args)
    {
        XSetInputFocus(x_, window(), RevertToPointerRoot, CurrentTime);
        XSync(x_, False);
        std::string cmd = "DISPLAY=" + display_ + " xdotool " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // Each of the keys (xdotool's names, apart by spaces) held a little
    // longer than a frame and shorter than the repeat delay.
    void press(const std::string& keys)
    {
        std::string chain;
        std::istringstream in(keys);
        for (std::string k; in >> k;) chain += " keydown " + k + " sleep 0.1 keyup " + k + " sleep 0.08";
        if (!chain.empty()) xdotool(chain.substr(1));
    }
};

} // namespace vomba::testing
