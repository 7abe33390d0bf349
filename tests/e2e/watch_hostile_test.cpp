// The kept games beside the table, and the table itself, are files anyone
// with the folder can replace: `vomba --watch` given a FIFO, a folder, a
// link or a file far larger than a table ends at once with a refusal, and
// changes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace watch_hostile_test {

namespace fs = std::filesystem;
using e2e::put;
using e2e::slurp;
using vomba::testing::RunResult;
using vomba::testing::run_program;
using Clock = std::chrono::steady_clock;

// Every file under the folders, by path: its bytes (a sparse giant by its
// size alone), where a link points, or its kind.
std::map<std::string, std::string> snapshot(const std::vector<fs::path>& roots)
{
    // Keyed by full path, so two snapshots are equal only when the same entries exist with the
    // same contents. A file above 1 MiB is recorded by its size: the 8 GiB kept table becomes
    // "8589934592" and is never read into memory, so a change inside it that keeps the size goes
    // unseen.
    std::map<std::string, std::string> all;
    for (const fs::path& root : roots)
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            // Links are tested first because is_regular_file follows them: a link to the table
            // would otherwise be recorded as the table's bytes. A FIFO ends up as "other" and is
            // never opened, since opening one to read waits for a writer.
            if (it->is_symlink()) all[p.string()] = "-> " + fs::read_symlink(p).string();
            else if (it->is_regular_file())
                all[p.string()] = it->file_size() > (1u << 20) ? std::to_string(it->file_size()) : slurp(p);
            else all[p.string()] = it->is_directory() ? "folder" : "other";
        }
    return all;
}

class WatchHostile : public e2e::Run {
protected:
    // The link case moves the kept game here, and the snapshots cover this folder too, so a write
    // through the link would show.
    vomba::testing::Scratch outside{"outside"};
    std::string game;  // a real recording, kept as line 1's

    void SetUp() override
    {
        e2e::Run::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be asked
        // about here.
        if (HasFatalFailure()) return;
        run({"wait 10", "key down", "wait 4", "key esc"}, {"--record", (io / "made.txt").string()}, 60, false);
        ASSERT_EQ(result.status, 0) << result.err;
        game = slurp(io / "made.txt");
        put(outside / "notes.txt", "the player's own file\n");
        fs::create_directory(dir / "recordings");
        // Copied after the run, so the kept table has the very bytes the run left in VMB.DAT.
        put(dir / "recordings" / "table.txt", slurp(dir / "VMB.DAT"));
        put(dir / "recordings" / "1.txt", game);
    }

    // vomba --watch 1 with no display: whatever it refuses, it refuses
    // before it would open a window.
    RunResult watch()
    {
        std::vector<std::pair<std::string, std::string>> saved;
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            // The value is copied into a string before the variable is unset, as the pointer from
            // getenv may not outlive that. A variable that was not set is not saved, and so stays
            // unset afterwards.
            if (const char* old = std::getenv(v)) saved.emplace_back(v, old);
            ::unsetenv(v);
        }
        RunResult r = run_program(VOMBA_WINDOW, {"--watch", "1"}, dir.string(), "", 20);
        for (const auto& [k, v] : saved) ::setenv(k.c_str(), v.c_str(), 1);
        return r;
    }
};

TEST_F(WatchHostile, WhatIsNoKeptGameEndsAtOnceAndChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& outside)> make;
        const char* said;
    };
    // The old file goes first, because mkfifo fails on a name already taken. Nothing ever writes
    // to the FIFO, so a plain blocking open for reading would hang.
    auto fifo = [](const fs::path& p) {
        fs::remove(p);
        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
    };
    const Case cases[] = {
        {"the table a FIFO", [&](auto& d, auto&) { fifo(d / "VMB.DAT"); }, "--watch 1: cannot read VMB.DAT: it is not a plain file"},
        {"the table a folder",
         [](auto& d, auto&) {
             fs::remove(d / "VMB.DAT");
             fs::create_directory(d / "VMB.DAT");
         },
         "--watch 1: cannot read VMB.DAT: it is not a plain file"},
        {"the table a link to /dev/zero",
         [](auto& d, auto&) {
             fs::remove(d / "VMB.DAT");
             // A read of /dev/zero never reaches an end.
             fs::create_symlink("/dev/zero", d / "VMB.DAT");
         },
         "--watch 1: cannot read VMB.DAT: it is not a plain file"},
        {"the kept table a FIFO", [&](auto& d, auto&) { fifo(d / "recordings" / "table.txt"); },
         "--watch 1: no game of this table was recorded here"},
        {"the kept table a sparse giant",
         [](auto& d, auto&) { fs::resize_file(d / "recordings" / "table.txt", std::uintmax_t{8} << 30); },
         "--watch 1: no game of this table was recorded here"},
        {"the kept table a link to the table",
         [](auto& d, auto&) {
             fs::remove(d / "recordings" / "table.txt");
             // The target is resolved from the folder holding the link, so it is the table itself:
             // the contents match, and only the link is wrong.
             fs::create_symlink("../VMB.DAT", d / "recordings" / "table.txt");
         },
         "--watch 1: no game of this table was recorded here"},
        {"the kept game a FIFO", [&](auto& d, auto&) { fifo(d / "recordings" / "1.txt"); },
         "--watch 1: line 1 was not made by a game played here"},
        {"the kept game a link out",
         [](auto& d, auto& o) {
             fs::rename(d / "recordings" / "1.txt", o / "1.txt");
             fs::create_symlink(o / "1.txt", d / "recordings" / "1.txt");
         },
         "--watch 1: line 1 was not made by a game played here"},
    };
    // Read once before the loop, while VMB.DAT is still a plain file; the first case turns it into
    // a FIFO.
    const std::string table = slurp(dir / "VMB.DAT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from the same start.
        fs::remove_all(dir / "recordings");
        fs::remove_all(outside / "recordings");
        fs::remove(outside / "1.txt");
        // The case before may have left a FIFO, a folder or a link here. remove_all takes away a
        // link and not its target, so the put below makes a new file.
        fs::remove_all(dir / "VMB.DAT");
        put(dir / "VMB.DAT", table);
        fs::create_directory(dir / "recordings");
        put(dir / "recordings" / "table.txt", table);
        put(dir / "recordings" / "1.txt", game);
        c.make(dir, outside.path());
        // Taken after the case has spoiled the folder, so only what the program does can differ,
        // and before the clock starts, so it costs the run no time.
        auto before = snapshot({dir, io, outside.path()});
        auto start = Clock::now();
        RunResult r = watch();
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_FALSE(r.timed_out);
        EXPECT_LT(took, 2.0);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(std::string("vomba: ") + c.said), std::string::npos) << r.err;
        // Compared inside EXPECT_TRUE, so a failure does not print both maps with whole files in
        // them.
        EXPECT_TRUE(snapshot({dir, io, outside.path()}) == before) << "a file changed";
    }
}

} // namespace watch_hostile_test
