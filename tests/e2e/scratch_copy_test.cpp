// A replay plays in a copy of the game's folder; what else the player keeps
// there (a video made there, a stray giant) is nothing the game reads, and
// is not copied: the replay starts at once and leaves no trace.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "e2e.h"

namespace scratch_copy_test {

namespace fs = std::filesystem;
using e2e::put;
using e2e::slurp;
using vomba::testing::RunResult;
using vomba::testing::run_program;
using Clock = std::chrono::steady_clock;

class ScratchCopy : public e2e::Run {};

TEST_F(ScratchCopy, OnlyTheGamesFilesAreCopied)
{
    put(dir / "VMB.DAT", "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n-5   E\r\n");
    run({"wait 10", "key enter", "idle", "type Ab", "wait 4", "key enter", "wait 4", "key esc", "wait 4", "key esc"},
        {"--record", (io / "made.txt").string()}, 60, false);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string table = slurp(dir / "VMB.DAT");
    fs::path tmp = io / "tmp";
    fs::create_directory(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    auto verify = [&](double& took) {
        auto start = Clock::now();
        RunResult r = run_program(VOMBA_HEADLESS, {"--verify", (io / "made.txt").string()}, dir.string(), "", 30);
        took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("verified"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(tmp)) << "the scratch copy was left";
    };
    double plain = 0, beside = 0;
    verify(plain);
    // The player's own things beside the game's files: a sparse giant
    // (copying it costs seconds), a FIFO, a folder.
    put(dir / "game.mp4", "");
    fs::resize_file(dir / "game.mp4", std::uintmax_t{2} << 30);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_directory(dir / "videos");
    verify(beside);
    ::unsetenv("TMPDIR");
    EXPECT_LT(beside, plain + 1.0) << "the giant was copied";
    EXPECT_EQ(slurp(dir / "VMB.DAT"), table);
}

} // namespace scratch_copy_test
