// An X server of its own (Xvfb) for one test, on a display number it picks
// itself, so that tests running side by side never share one.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace vomba::testing {

class Xvfb {
public:
    // `args` go to the server before -nolisten tcp: a screen size, -auth FILE.
    explicit Xvfb(const std::vector<std::string>& args = {"-screen", "0", "1280x1024x24"})
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Whatever becomes of the test, no server outlives it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            std::vector<const char*> argv{"Xvfb", "-displayfd", fd.c_str()};
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.insert(argv.end(), {"-nolisten", "tcp", nullptr});
            ::execvp("Xvfb", const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// In a child about to run the window program on `display`: SDL's X11
// driver, none of the player's VOMBA_ settings, and under the sanitizers
// the window's suppressions without the leak check (the GL driver that SDL
// loads and drops again leaves blocks that no suppression can name).
inline void window_child_env(const std::string& display)
{
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    for (const char* v : {"VOMBA_SCALE", "VOMBA_MOUSE_SPEED", "VOMBA_LOG", "VOMBA_RECORD", "SDL_GAMECONTROLLERCONFIG"})
        ::unsetenv(v);
    // The player's own settings stay out of the tests; a test that wants
    // some names its own folder.
    ::setenv("XDG_CONFIG_HOME", VOMBA_BINARY_DIR "/tests/no-settings", 1);
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ::setenv("ASAN_OPTIONS", (asan + ":detect_leaks=0:suppressions=" VOMBA_SOURCE_DIR "/tests/window/asan.supp").c_str(),
             1);
}

// The exit status of child `pid` (128 + the signal that ended it), or -1
// when it has not ended within `limit`; `pid` is -1 once it is reaped.
inline int wait_child(pid_t& pid, std::chrono::milliseconds limit)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

} // namespace vomba::testing
