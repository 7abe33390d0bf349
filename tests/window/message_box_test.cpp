// The message box of a player without a terminal: its lines broken to fit,
// the box within the screen, shown only once the game's window is gone, only
// when the message's stream is no terminal, and ended by the signals that
// end a run, with the error's status.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "message_box.h"
#include "x_session.h"
#include "x_window.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vomba::testing::slurp;

// --- Lines broken to a width -------------------------------------------------

// Seven pixels a character, as a plain font.
int seven(std::string_view s) { return 7 * static_cast<int>(s.size()); }

struct WrapCase {
    const char* text;
    int width;
    std::vector<std::string> lines;
};

TEST(WrapLines, BreaksAtSpacesAndWordsWhereTheyMust)
{
    const WrapCase cases[] = {
        {"short", 70, {"short"}},
        {"", 70, {""}},
        {"ten chars!", 70, {"ten chars!"}},
        {"ten chars!!", 70, {"ten", "chars!!"}},
        {"one two three four five", 70, {"one two", "three four", "five"}},
        // Lines of their own stay so; a blank one too.
        {"first\n\nthird", 70, {"first", "", "third"}},
        {"dos line\r\nnext", 70, {"dos line", "next"}},
        // A word longer than a line: after a '/' where one fits, else at the width.
        {"cannot read /tmp/folder/file.txt: gone", 70,
         {"cannot", "read", "/tmp/", "folder/", "file.txt:", "gone"}},
        {"abcdefghijklmnopqrstuvwxy", 70, {"abcdefghij", "klmnopqrst", "uvwxy"}},
        // Narrower than a character: one a line, never an empty one.
        {"abc", 3, {"a", "b", "c"}},
        // Characters are not cut inside: \xc3\xa4 is one.
        {"\xc3\xa4\xc3\xa4\xc3\xa4", 13, {"\xc3\xa4", "\xc3\xa4", "\xc3\xa4"}},
    };
    for (const WrapCase& c : cases) {
        auto measure = [](std::string_view s) {
            int n = 0;
            for (char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            return 7 * n;
        };
        EXPECT_EQ(vpc::wrap_lines(c.text, c.width, measure), c.lines) << c.text;
    }
}

// Whatever the text, no line is wider than the width, and nothing is lost
// but the spaces the lines were broken at.
TEST(WrapLines, EveryLineFitsAndTheTextIsKept)
{
    std::string text;
    for (int i = 0; i < 60; ++i) text += std::string(static_cast<std::size_t>(i % 17 + 1), 'a' + i % 26) + (i % 9 ? " " : "/");
    for (int width : {7, 50, 140, 333, 2000}) {
        auto lines = vpc::wrap_lines(text, width, seven);
        std::string joined, kept;
        for (const std::string& l : lines) {
            EXPECT_LE(seven(l), std::max(width, 7)) << l;
            joined += l;
        }
        for (char c : text)
            if (c != ' ') kept += c;
        std::string joined_kept;
        for (char c : joined)
            if (c != ' ') joined_kept += c;
        EXPECT_EQ(joined_kept, kept) << width;
    }
}

// --- The box on a real X server ------------------------------------------------

// Where a program's standard output and standard error go.
enum class Streams { Files, OutTerminal, ErrTerminal };

class BoxTest : public vomba::testing::XSession {
protected:
    std::string screen_ = "1280x1024";
    fs::path dir_, io_;
    int pty_ = -1;

    void SetUp() override
    {
        xvfb_.emplace(std::vector<std::string>{"-screen", "0", screen_ + "x24"});
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
        display_ = xvfb_->display();
        x_ = vomba::testing::open_display(display_);
        ASSERT_NE(x_, nullptr);
        dir_ = vomba::testing::new_folder("box");
        io_ = dir_.string() + "-io";
        fs::create_directory(io_);
        vomba::testing::copy_files(VOMBA_RUN_DIR, dir_);
    }

    void TearDown() override
    {
        XSession::TearDown();
        if (pty_ >= 0) ::close(pty_);
        if (HasFailure()) {
            std::cerr << "kept for a look: " << dir_ << " and " << io_ << "\n";
            return;
        }
        fs::remove_all(dir_);
        fs::remove_all(io_);
    }

    // The game in dir_, its streams as `streams` says (files out.txt and
    // err.txt in io_, or a terminal of its own).
    void start(Streams streams, const std::vector<std::string>& args = {})
    {
        int other = -1;
        if (streams != Streams::Files) {
            ASSERT_EQ(::openpty(&pty_, &other, nullptr, nullptr, nullptr), 0);
        }
        child_ = ::fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int out = ::open((io_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open((io_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(streams == Streams::OutTerminal ? other : out, 1);
            ::dup2(streams == Streams::ErrTerminal ? other : err, 2);
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            vomba::testing::window_child_env(display_);
            std::vector<char*> argv{const_cast<char*>(VOMBA_WINDOW)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(VOMBA_WINDOW, argv.data());
            ::_exit(127);
        }
        if (other >= 0) ::close(other);
    }

    // A window titled Vomba that is not `game`, waited for up to `limit`.
    Window box(Window game = 0, std::chrono::milliseconds limit = 5s)
    {
        for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (Window w = vomba::testing::find_vomba_window(x_, DefaultRootWindow(x_), game)) return w;
        return 0;
    }

    // Its place and size on the screen.
    XWindowAttributes place(Window w)
    {
        XWindowAttributes a{};
        XGetWindowAttributes(x_, w, &a);
        Window child;
        XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &a.x, &a.y, &child);
        return a;
    }

    // The columns of the box that hold text: [first, last], or {-1, -1}.
    std::pair<int, int> inked_columns(Window w)
    {
        XWindowAttributes a = place(w);
        XImage* img = XGetImage(x_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                                ZPixmap);
        if (!img) return {-1, -1};
        unsigned long back = XGetPixel(img, 1, 1);
        int first = -1, last = -1;
        // Above the button: the text alone.
        for (int y = 0; y < a.height * 2 / 3; ++y)
            for (int x = 0; x < a.width; ++x)
                if ((XGetPixel(img, x, y) & 0xFFFFFF) < 0x404040 && XGetPixel(img, x, y) != back) {
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
        XDestroyImage(img);
        return {first, last};
    }
};

// A refused replay with a line far wider than the screen: the box, inside
// the screen with room on every side, its text broken into lines that
// stay inside it; each of the three signals ends it with the refusal's
// status 2.
class RefusedBox : public BoxTest, public ::testing::WithParamInterface<std::pair<const char*, int>> {
protected:
    void SetUp() override
    {
        screen_ = GetParam().first;
        BoxTest::SetUp();
    }
};

TEST_P(RefusedBox, FitsTheScreenAndEndsOnTheSignal)
{
    std::string path = "/nowhere";
    for (int i = 1; i <= 20; ++i) path += "/a-rather-long-folder-name-" + std::to_string(i);
    path += "/and a name with spaces in it.txt";
    start(Streams::Files, {"--replay", path});
    Window w = box();
    ASSERT_NE(w, 0u) << slurp(io_ / "err.txt");
    std::this_thread::sleep_for(200ms);
    XWindowAttributes a = place(w);
    int sw = 0, sh = 0;
    ASSERT_EQ(std::sscanf(GetParam().first, "%dx%d", &sw, &sh), 2);
    EXPECT_GE(a.x, 16);
    EXPECT_GE(a.y, 16);
    EXPECT_LE(a.x + a.width, sw - 16);
    EXPECT_LE(a.y + a.height, sh - 16);
    // Many lines, each inside the box.
    EXPECT_GT(a.height, 8 * 14) << "the text is not broken into lines";
    auto [first, last] = inked_columns(w);
    EXPECT_GE(first, 8);
    EXPECT_LE(last, a.width - 8);
    EXPECT_GT(last - first, a.width / 2) << "no text in the box";
    // Said on standard error once as well.
    EXPECT_EQ(slurp(io_ / "err.txt"), "vomba: cannot read " + path + ": No such file or directory\n");

    auto started = Clock::now();
    ASSERT_EQ(::kill(child_, GetParam().second), 0);
    EXPECT_EQ(wait_exit(2s), 2);
    EXPECT_LT(Clock::now() - started, 1s);
}

INSTANTIATE_TEST_SUITE_P(Screens, RefusedBox,
                         ::testing::Values(std::make_pair("1280x1024", SIGTERM), std::make_pair("640x480", SIGINT),
                                           std::make_pair("400x600", SIGHUP)),
                         [](const auto& info) { return "screen" + std::to_string(info.index); });

// The display gone while the box is up (the session ended): the program
// ends, with the refusal's status.
TEST_F(BoxTest, EndsWithItsStatusWhenTheDisplayGoes)
{
    start(Streams::Files, {"--replay", "/nowhere/recording.txt"});
    ASSERT_NE(box(), 0u) << slurp(io_ / "err.txt");
    XCloseDisplay(x_);
    x_ = nullptr;
    xvfb_.reset();
    EXPECT_EQ(wait_exit(5s), 2);
}

// A fatal message no key answered (the window closed while it waited):
// the box maps only after the game's window has gone from the screen, and
// each signal ends it with the error's status 1.
class FatalBox : public BoxTest, public ::testing::WithParamInterface<int> {};

TEST_P(FatalBox, ComesAfterTheWindowAndEndsOnTheSignal)
{
    fs::remove(dir_ / "VVALIKKO.PCX");
    start(Streams::Files);
    Window game = 0;
    for (auto end = Clock::now() + 10s; !game && Clock::now() < end; std::this_thread::sleep_for(20ms))
        game = vomba::testing::find_vomba_window(x_, DefaultRootWindow(x_));
    ASSERT_NE(game, 0u);
    for (auto end = Clock::now() + 10s; slurp(io_ / "out.txt").find("ei l") == std::string::npos && Clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(slurp(io_ / "out.txt").find("VVALIKKO.PCX"), std::string::npos);

    // Every window's mapping and unmapping, in the server's order.
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
    close_window(game);

    bool game_gone = false, box_mapped = false, box_first = false;
    Window boxed = 0;
    for (auto end = Clock::now() + 10s; !box_mapped && Clock::now() < end;) {
        while (XPending(x_)) {
            XEvent e;
            XNextEvent(x_, &e);
            if ((e.type == UnmapNotify && e.xunmap.window == game) || (e.type == DestroyNotify && e.xdestroywindow.window == game))
                game_gone = true;
            // A window of the same id after the game's has gone is another.
            if (e.type == MapNotify && (e.xmap.window != game || game_gone)) {
                box_mapped = true;
                boxed = e.xmap.window;
                box_first = !game_gone;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(box_mapped) << "no box; gone " << game_gone << ", status " << wait_exit(10ms) << "\n"
                            << slurp(io_ / "out.txt") << slurp(io_ / "err.txt");
    EXPECT_FALSE(box_first) << "the box came while the game's window was still there";
    EXPECT_TRUE(game_gone);
    EXPECT_NE(boxed, game) << "the box is a client of its own, beside the game";

    std::this_thread::sleep_for(200ms);
    auto started = Clock::now();
    ASSERT_EQ(::kill(child_, GetParam()), 0);
    EXPECT_EQ(wait_exit(2s), 1);
    EXPECT_LT(Clock::now() - started, 1s);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalBox, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(strsignal(info.param)).substr(0, 4) + std::to_string(info.index); });

// Shown exactly when the stream the message was written to is no
// terminal: a refusal goes to standard error, the game's own message to
// standard output.
struct WhenCase {
    const char* name;
    bool refusal;     // a refused replay, else a fatal message
    Streams streams;
    bool boxed;
};

class BoxWhen : public BoxTest, public ::testing::WithParamInterface<WhenCase> {};

TEST_P(BoxWhen, OnlyWithoutATerminal)
{
    const WhenCase& c = GetParam();
    if (c.refusal) {
        start(c.streams, {"--replay", "/nowhere/recording.txt"});
    } else {
        fs::remove(dir_ / "VVALIKKO.PCX");
        start(c.streams);
        Window game = 0;
        for (auto end = Clock::now() + 10s; !game && Clock::now() < end; std::this_thread::sleep_for(20ms))
            game = vomba::testing::find_vomba_window(x_, DefaultRootWindow(x_));
        ASSERT_NE(game, 0u);
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(::kill(child_, SIGTERM), 0);  // ends the message's wait as the error
    }
    int status = -1;
    Window w = 0;
    for (auto end = Clock::now() + 5s; status < 0 && !w && Clock::now() < end;) {
        status = wait_exit(50ms);
        if (status < 0) w = vomba::testing::find_vomba_window(x_, DefaultRootWindow(x_));
        // A game window still closing is not the box.
        if (w && !c.refusal && place(w).width == 960) w = 0;
    }
    EXPECT_EQ(w != 0, c.boxed);
    if (w) {
        // Answered as a player would: Enter.
        XSetInputFocus(x_, w, RevertToPointerRoot, CurrentTime);
        XSync(x_, False);
        std::string cmd = "DISPLAY=" + display_ + " xdotool key Return";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        status = wait_exit(5s);
    }
    EXPECT_EQ(status, c.refusal ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BoxWhen,
    ::testing::Values(WhenCase{"RefusalToFiles", true, Streams::Files, true},
                      WhenCase{"RefusalToATerminal", true, Streams::ErrTerminal, false},
                      WhenCase{"RefusalWithOnlyOutputOnATerminal", true, Streams::OutTerminal, true},
                      WhenCase{"MessageToFiles", false, Streams::Files, true},
                      WhenCase{"MessageToATerminal", false, Streams::OutTerminal, false},
                      WhenCase{"MessageWithOnlyErrorsOnATerminal", false, Streams::ErrTerminal, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
