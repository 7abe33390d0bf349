// Writing a recording: a target that cannot take it (a full device, a disk
// that fills up midway) is said once, on standard error and in the log, and
// the game plays on to its table; a script's own pause is recorded as the
// window's recorder records one; a file system without locks leaves no
// lock file behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace recording_write_test {

namespace fs = std::filesystem;
using e2e::put;
using e2e::slurp;
using vomba::testing::RunResult;
using vomba::testing::run_program;

const std::string kLow = "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n-5   E\r\n";

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class RecordingWrite : public e2e::Run {
protected:
    // Mouse motion in the menu, a line a retrace, `lines` of it; then a
    // game whose score enters the table, and quit.
    std::string long_game(int lines) const
    {
        std::string s = "wait 10\n";
        for (int i = 0; i < lines; ++i) s += "wait 1\nmouse 1\n";
        return s + "wait 10\nkey enter\nidle\ntype Ab\nwait 4\nkey enter\nwait 4\nkey esc\nwait 4\nkey esc\n";
    }
};

TEST_F(RecordingWrite, AFullDeviceIsSaidOnceAndTheScoreIsSaved)
{
    put(dir / "VMB.DAT", kLow);
    run(e2e::lines(long_game(0)), {"--record", "/dev/full"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string said =
        "the recording into /dev/full stopped at its start: it is not a plain file; the game goes on without it";
    EXPECT_EQ(result.err, "vomba-headless: " + said + "\n");
    EXPECT_EQ(count(log, "record: " + said + "\n"), 1) << log;
    EXPECT_NE(file("VMB.DAT").find("Ab\r\n"), std::string::npos) << file("VMB.DAT");
}

// A disk of 1 MB (a tmpfs of its own, in a mount namespace) fills up
// midway: the recording stops there at a whole line, is said once, and
// what it holds still reads as a script; the game goes on to its table.
TEST_F(RecordingWrite, ADiskThatFillsUpStopsTheRecordingAtAWholeLine)
{
    if (std::system("unshare -m true 2>/dev/null") != 0 && std::system("unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here for a small tmpfs";
    put(dir / "VMB.DAT", kLow);
    put(io / "long.txt", long_game(80000));  // some 1.2 MB of recording
    fs::path disk = io / "disk";
    fs::create_directory(disk);
    const std::string ns = std::system("unshare -m true 2>/dev/null") == 0 ? "unshare -m" : "unshare -rm";
    std::string inner = "mount -t tmpfs -o size=1m tmpfs '" + disk.string() + "' && cd '" + dir.string() + "' && '" +
                        VOMBA_HEADLESS + "' --script '" + (io / "long.txt").string() + "' --record '" +
                        (disk / "rec.txt").string() + "' --log '" + (io / "log.txt").string() +
                        "'; s=$?; cp '" + (disk / "rec.txt").string() + "' '" + (io / "cut.txt").string() +
                        "'; exit $s";
    RunResult r = run_program("/bin/sh", {"-c", ns + " sh -c \"" + inner + "\""}, "", "", 60);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.err, "vomba-headless: the recording into " + (disk / "rec.txt").string() + " stopped in retrace period "), 1)
        << r.err;
    EXPECT_NE(r.err.find(": No space left on device; the game goes on without it\n"), std::string::npos) << r.err;
    EXPECT_EQ(count(slurp(io / "log.txt"), "record: the recording into "), 1);
    EXPECT_NE(file("VMB.DAT").find("Ab\r\n"), std::string::npos) << file("VMB.DAT");
    const std::string cut = slurp(io / "cut.txt");
    EXPECT_GT(cut.size(), 1000000u);
    EXPECT_LE(cut.size(), 1u << 20);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), '\n') << "the recording ends mid-line";
    // The stop names how much it kept.
    EXPECT_NE(r.err.find("after " + std::to_string(cut.size()) + " bytes"), std::string::npos) << r.err;
    // What it kept replays: the game up to where the disk filled.
    put(dir / "VMB.DAT", "1   Z\r\n");
    RunResult again = run_program(VOMBA_HEADLESS, {"--script", (io / "cut.txt").string()}, dir.string(), "", 60);
    EXPECT_EQ(again.status, 0) << again.err;
}

// A script's own pause goes into its recording as the window's does, and
// the recording of the recording's replay has the same pauses.
TEST_F(RecordingWrite, AScriptsPauseIsRecorded)
{
    run({"wait 10", "key enter", "wait 20", "pause", "wait 35", "shot held.png", "wait 35", "resume", "wait 20",
         "pause", "wait 10", "resume", "wait 10", "close"},
        {"--record", (io / "first.txt").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string first = slurp(io / "first.txt"), first_log = log;
    // Whole tenths of a second, rounded up: 70 periods, then 10 periods (14).
    EXPECT_EQ(count(first, "\npause\n"), 2) << first;
    EXPECT_NE(first.find("\npause\nwait 70\nresume\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\npause\nwait 14\nresume\n"), std::string::npos) << first;

    // Each pause: the retrace period it starts in, and its wait.
    auto pauses = [](const std::string& text) {
        std::vector<std::pair<long, long>> out;
        long period = 0;
        bool paused = false;
        for (const std::string& l : e2e::lines(text)) {
            if (l == "pause") {
                paused = true;
                out.push_back({period, 0});
            } else if (l == "resume") {
                paused = false;
            } else if (l.rfind("wait ", 0) == 0) {
                (paused ? out.back().second : period) += std::stol(l.substr(5));
            }
        }
        return out;
    };
    run({}, {});  // a fresh log for the replay below
    RunResult r = run_program(VOMBA_HEADLESS,
                              {"--script", (io / "first.txt").string(), "--record", (io / "second.txt").string(),
                               "--log", (io / "again.txt").string()},
                              dir.string(), "", 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pauses(first), (std::vector<std::pair<long, long>>{{30, 70}, {50, 14}}));
    EXPECT_EQ(pauses(slurp(io / "second.txt")), pauses(first));
    EXPECT_EQ(e2e::frames_and_exit(slurp(io / "again.txt")), e2e::frames_and_exit(first_log));
}

// Where the file system gives no locks (flock fails with ENOLCK, as on an
// NFS share without its lock service), the table is still written through
// its temporary file, and the lock file made for nothing is gone again.
TEST_F(RecordingWrite, NoLocksLeaveNoLockFile)
{
    put(dir / "VMB.DAT", kLow);
    ::setenv("LD_PRELOAD", VOMBA_NO_LOCKS, 1);
    ::setenv("ASAN_OPTIONS", (std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                              ":verify_asan_link_order=0").c_str(), 1);
    run(e2e::lines(long_game(0)));
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(file("VMB.DAT").find("Ab\r\n"), std::string::npos) << file("VMB.DAT");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".VMB.DAT.lock"))) << "the lock file was left";
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind(".VMB", 0), 0u) << e.path();
}

} // namespace recording_write_test
