// A recording watched in the window writes nothing: its shots are not
// taken, its table goes only into the scratch copy; started outside the
// run folder, a source build watches it on its run folder's pictures; and a
// recording the window cannot write is said once while the game plays on.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "files.h"
#include "run.h"
#include "script_run.h"
#include "x_session.h"

namespace watch_safely_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vomba::testing;

const std::string kLow = "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n-5   E\r\n";

std::map<std::string, std::string> files_under(const fs::path& root)
{
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        all[it->path().string()] = it->is_regular_file() ? slurp(it->path()) : "(not a plain file)";
    return all;
}

// The names of the files made in the folders that appear inside `root`
// (the replay's scratch copy, which is gone when it ends), while it runs.
class MadeIn {
public:
    explicit MadeIn(const fs::path& root) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        roots_[::inotify_add_watch(fd_, root.c_str(), IN_CREATE)] = root;
        thread_ = std::thread([this] { run(); });
    }
    ~MadeIn()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::vector<std::string> names()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return names_;
    }

private:
    void run()
    {
        alignas(inotify_event) char buf[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            ssize_t n = ::read(fd_, buf, sizeof buf);
            for (char* at = buf; n > 0 && at < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(at);
                if (e->len) {
                    fs::path made = roots_[e->wd] / e->name;
                    if (e->mask & IN_ISDIR) roots_[::inotify_add_watch(fd_, made.c_str(), IN_CREATE | IN_MOVED_TO)] = made;
                    else names_.push_back(e->name);
                }
                at += sizeof(inotify_event) + e->len;
            }
        }
    }
    int fd_;
    std::map<int, fs::path> roots_;
    std::vector<std::string> names_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WatchSafely : public XSession {
protected:
    Scratch dir_{"watch-safely"}, io_{"watch-safely-io"};
    fs::path dir, io;

    void SetUp() override
    {
        XSession::SetUp();
        if (HasFatalFailure()) return;
        dir = dir_.path();
        io = io_.path();
        copy_files(VOMBA_RUN_DIR, dir);
        put(dir / "VMB.DAT", kLow);
        fs::create_directory(io / "tmp");
        fs::create_directory(io / "start");
    }
    void TearDown() override
    {
        XSession::TearDown();
        if (HasFailure()) {
            dir_.keep();
            io_.keep();
        }
    }

    // A recording of a scoring game made by the runner, with shots added.
    fs::path recording()
    {
        put(io / "s.txt", "wait 10\nkey enter\nwait 20\ndown esc\nwait 4\nup esc\nidle\ntype Ab\nwait 4\nkey enter\n"
                          "wait 4\nkey esc\nwait 4\nkey esc\n");
        auto r = run_program(VOMBA_HEADLESS, {"--script", (io / "s.txt").string(), "--record", (io / "rec.txt").string()},
                             dir.string(), "", 60);
        EXPECT_EQ(r.status, 0) << r.err;
        put(dir / "VMB.DAT", kLow);
        std::string text = slurp(io / "rec.txt");
        std::size_t at = text.find("\nwait ");
        text.insert(at + 1, "shot a.png\nshot watched.png\n");
        put(io / "rec.txt", text + "shot end.png\n");
        return io / "rec.txt";
    }
};

TEST_F(WatchSafely, AWatchedRecordingTakesNoShotsAndKeepsThePlayersTable)
{
    const fs::path rec = recording();
    const auto before = files_under(dir);
    MadeIn scratch(io / "tmp");
    // Started in the game's folder: a shot would land here, or in the scratch copy.
    launch(VOMBA_WINDOW, {"--replay", rec.string()},
           {{"TMPDIR", (io / "tmp").string()}, {"VOMBA_LOG", (io / "log.txt").string()}}, dir.string(),
           (io / "out.txt").string());
    ASSERT_EQ(wait_exit(60s), 0) << slurp(io / "out.txt");
    // The scratch copy got the game's files, and no shot.
    std::vector<std::string> made = scratch.names();
    EXPECT_NE(std::find(made.begin(), made.end(), "VMB.DAT"), made.end()) << "the scratch copy was not watched";
    for (const std::string& name : made) EXPECT_EQ(name.find(".png"), std::string::npos) << name;
    EXPECT_NE(slurp(io / "log.txt").find("\nexit 0\n"), std::string::npos);
    // No shot anywhere: not in the game's folder it started in, and the
    // scratch copy is gone.
    EXPECT_TRUE(fs::is_empty(io / "tmp")) << "the scratch copy was left";
    EXPECT_EQ(files_under(dir), before);
    EXPECT_EQ(slurp(dir / "VMB.DAT"), kLow);
}

// Started outside the run folder, the source build's window still finds
// the pictures the recording was made on.
TEST_F(WatchSafely, ARecordingIsWatchedFromAnyFolder)
{
    if (!fs::exists(fs::path(VOMBA_WINDOW).parent_path() / "run" / "VOMBAKIRJA.PCX"))
        GTEST_SKIP() << "this build keeps no run folder beside its programs";
    // Made in the run folder's own pictures, from a table of its own.
    Scratch made("watch-made");
    copy_files(VOMBA_RUN_DIR, made);
    put(made / "VMB.DAT", kLow);
    put(io / "s.txt", "wait 10\nkey down\nwait 4\nkey esc\n");
    auto r = run_program(VOMBA_HEADLESS, {"--script", (io / "s.txt").string(), "--record", (io / "rec.txt").string()},
                         made.string(), "", 60);
    ASSERT_EQ(r.status, 0) << r.err;
    launch(VOMBA_WINDOW, {"--replay", (io / "rec.txt").string()}, {{"TMPDIR", (io / "tmp").string()}},
           (io / "start").string(), (io / "out.txt").string());
    EXPECT_EQ(wait_exit(30s), 0) << slurp(io / "out.txt");
    EXPECT_EQ(slurp(io / "out.txt").find("not the ones"), std::string::npos) << slurp(io / "out.txt");
    EXPECT_TRUE(fs::is_empty(io / "start"));
}

// VOMBA_RECORD on a full device, and on a FIFO nobody reads: the window
// comes up at once, says it once on standard error and in its log, and the
// game's score is saved.
TEST_F(WatchSafely, ARecordingTheWindowCannotWriteIsSaidOnce)
{
    ASSERT_EQ(::mkfifo((io / "fifo").c_str(), 0644), 0);
    for (const fs::path& target : {fs::path("/dev/full"), io / "fifo"}) {
        SCOPED_TRACE(target.string());
        put(dir / "VMB.DAT", kLow);
        const fs::path log = io / "log.txt", err = io / "err.txt";
        launch(VOMBA_WINDOW, {}, {{"VOMBA_LOG", log.string()}, {"VOMBA_RECORD", target.string()}}, dir.string(),
               (io / "out.txt").string(), err.string());
        auto up = std::chrono::steady_clock::now() + 10s;
        while (slurp(log).find("mode 19") == std::string::npos && std::chrono::steady_clock::now() < up)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(slurp(log).find("mode 19"), std::string::npos) << slurp(err);
        std::this_thread::sleep_for(300ms);
        press("Return");
        std::this_thread::sleep_for(1s);
        xdotool("keydown Escape sleep 0.2 keyup Escape");
        auto named = std::chrono::steady_clock::now() + 20s;
        while (slurp(log).find("vector 9 set bios") == std::string::npos && std::chrono::steady_clock::now() < named)
            std::this_thread::sleep_for(20ms);
        xdotool("type --delay 80 Kb");
        press("Return");
        press("Escape");
        press("Escape");
        ASSERT_EQ(wait_exit(20s), 0) << slurp(err);
        const std::string said = "the recording into " + target.string() +
                                 " stopped at its start: it is not a plain file; the game goes on without it";
        EXPECT_EQ(slurp(err), "vomba: " + said + "\n");
        const std::string l = slurp(log);
        EXPECT_NE(l.find("record: " + said + "\n"), std::string::npos) << l;
        EXPECT_EQ(l.find("record: "), l.rfind("record: "));
        EXPECT_NE(slurp(dir / "VMB.DAT").find("Kb\r\n"), std::string::npos) << slurp(dir / "VMB.DAT");
    }
}

} // namespace watch_safely_test
