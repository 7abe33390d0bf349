// vomba where no window can be shown: no display named, a display with no
// server, a server that refuses the connection. Each ends at once with one
// line on standard error and status 1, rather than playing on unseen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "run.h"
#include "xvfb.h"

namespace {

namespace fs = std::filesystem;

// Sets or (with null) removes an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// An X server of its own that lets in only clients with its cookie.
class LockedServer {
public:
    std::string display;
    fs::path auth = fs::temp_directory_path() / ("vomba-locked-" + std::to_string(::getpid()));

    LockedServer()
    {
        std::string cmd = "xauth -q -f " + auth.string() + " add :0 . 0123456789abcdef0123456789abcdef 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return;
        server_.emplace(std::vector<std::string>{"-auth", auth.string()});
        display = server_->display();
    }
    ~LockedServer()
    {
        server_.reset();
        fs::remove(auth);
    }

private:
    std::optional<vomba::testing::Xvfb> server_;
};

// A display number with no server behind it.
std::string unused_display()
{
    for (int n = 990; n > 900; --n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
    return "";
}

struct NoWindow {
    const char* what;
    const char* display;  // null: unset
    const char* xauthority;
    const char* says;     // part of the line
};

void expect_ends_at_once(const NoWindow& c, const std::string& display)
{
    SCOPED_TRACE(c.what);
    EnvVar d("DISPLAY", c.display ? display.c_str() : nullptr);
    EnvVar w("WAYLAND_DISPLAY", nullptr);
    EnvVar v("SDL_VIDEODRIVER", nullptr);
    EnvVar a("XAUTHORITY", c.xauthority);
    // Under the sanitizers: what SDL's libraries leave behind is theirs,
    // and the leak report would be lines of its own.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    EnvVar s("ASAN_OPTIONS", (asan + ":detect_leaks=0").c_str());
    auto t0 = std::chrono::steady_clock::now();
    auto r = vomba::testing::run_program(VOMBA_WINDOW, {}, VOMBA_RUN_DIR, "", 10);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(took, 1.0);
    EXPECT_EQ(r.out, "");
    // One line: what is missing, and where to turn instead.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.rfind("vomba: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vomba-headless"), std::string::npos) << r.err;
}

TEST(NoDisplay, EndsAtOnceWithOneLine)
{
    std::string none = unused_display();
    ASSERT_FALSE(none.empty());
    LockedServer locked;
    ASSERT_FALSE(locked.display.empty()) << "Xvfb did not start";
    const struct {
        NoWindow c;
        std::string display;
    } cases[] = {
        {{"DISPLAY unset", nullptr, nullptr, "DISPLAY is not set"}, ""},
        {{"no server there", "set", nullptr, none.c_str()}, none},
        {{"the server refuses", "set", "/nonexistent", locked.display.c_str()}, locked.display},
    };
    for (const auto& k : cases) expect_ends_at_once(k.c, k.display);
}

} // namespace
