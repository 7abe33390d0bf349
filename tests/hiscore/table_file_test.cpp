// The table file as the real program meets it: two games that end at
// once, files that are no plain files or are huge, and a folder the
// player may not write to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "script_run.h"

namespace fs = std::filesystem;

namespace {

using namespace vomba::testing;  // run_program, slurp, put, kBanner, ScriptRun

const std::string kLow = "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n-5   E\r\n";
const std::string kTableError = "Virhe tiedoston VMB.DAT avauksessa!";

std::vector<std::string> names(const fs::path& d)
{
    std::vector<std::string> v;
    for (auto& e : fs::directory_iterator(d)) v.push_back(e.path().filename());
    std::sort(v.begin(), v.end());
    return v;
}

class TableFile : public ScriptRun {
protected:
    TableFile() : ScriptRun("table") {}

    // A script file in io with these lines, a few frames after each.
    std::string script(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const auto& l : lines) text += l + "\nwait 4\n";
        put(io / name, text);
        return (io / name).string();
    }
    // log: the log file's name in io; none when empty.
    RunResult run(const std::string& script_file, const std::string& log = "log.txt")
    {
        std::vector<std::string> args = {"--script", script_file};
        if (!log.empty()) args.insert(args.end(), {"--log", (io / log).string()});
        return run_program(VOMBA_HEADLESS, args, dir.string(), "", 30);
    }
};

// A game: its three balls fall, the table asks a name, Enter, back in the
// menu Esc quits.
std::vector<std::string> game(const std::string& name)
{
    return {"key enter", "idle", "type " + name, "key enter", "key esc", "key esc"};
}

TEST_F(TableFile, TwoGamesEndingAtOnceKeepBothRecords)
{
    std::string a = script("a.txt", game("AAA")), b = script("b.txt", game("BBB"));
    int lost = 0;
    for (int pair = 0; pair < 50; ++pair) {
        put(dir / "VMB.DAT", kLow);
        // No logs: they would cost more than the games.
        auto first = std::async(std::launch::async, [&] { return run(a, ""); });
        auto second = std::async(std::launch::async, [&] { return run(b, ""); });
        RunResult ra = first.get(), rb = second.get();
        ASSERT_EQ(ra.status, 0) << ra.err;
        ASSERT_EQ(rb.status, 0) << rb.err;
        // Both make the table with the same score: the one written later
        // stands below the other.
        std::string t = slurp(dir / "VMB.DAT");
        const std::string rest = "-1   A\r\n-2   B\r\n-3   C\r\n";
        if (t != "60   AAA\r\n60   BBB\r\n" + rest && t != "60   BBB\r\n60   AAA\r\n" + rest) {
            ++lost;
            ADD_FAILURE() << "pair " << pair << ":\n" << t;
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(names(dir).size(), names(VOMBA_RUN_DIR).size());  // no lock or temporary file left
}

// Anything but a plain file, as the table or as a picture, is a file that
// cannot be opened: the game's message and status, at once. A huge file
// costs nothing.
TEST_F(TableFile, NoPlainFileOrAHugeOneEndsAtOnce)
{
    enum Kind { Fifo, Device, Huge };
    struct Case {
        const char* name;
        Kind kind;
        std::vector<std::string> lines;
        int status;
        std::string out;
    };
    const std::vector<std::string> scores = {"key down", "key down", "key enter", "key esc", "key esc"};
    const std::string menu_error = "Virhe PCX-tiedoston avauksessa: Tiedostoa VVALIKKO.PCX ei l\xF6ydy!\n";
    const Case cases[] = {
        {"VMB.DAT", Fifo, scores, 1, kTableError},
        {"VMB.DAT", Device, scores, 1, kTableError},
        {"VMB.DAT", Fifo, game("X"), 1, "\n" + kTableError},
        {"VMB.DAT", Huge, scores, 0, kBanner},
        {"VMB.DAT", Huge, game("X"), 0, kBanner},
        {"VVALIKKO.PCX", Fifo, {"key esc"}, 1, menu_error},
        {"VVALIKKO.PCX", Device, {"key esc"}, 1, menu_error},
        {"VTULOS.PCX", Huge, scores, 0, kBanner},
    };
    for (const Case& c : cases) {
        const char* kinds[] = {"FIFO", "device", "600 MB"};
        SCOPED_TRACE(std::string(c.name) + " as a " + kinds[c.kind]);
        fs::remove(dir / c.name);
        if (c.kind == Fifo) {
            ASSERT_EQ(::mkfifo((dir / c.name).c_str(), 0644), 0);
        }
        if (c.kind == Device) fs::create_symlink("/dev/zero", dir / c.name);
        if (c.kind == Huge) {
            put(dir / c.name, c.name == std::string("VMB.DAT") ? kLow : "");
            fs::resize_file(dir / c.name, 600ull << 20);
        }
        auto t0 = std::chrono::steady_clock::now();
        RunResult r = run(script("s.txt", c.lines));
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_LT(took, 1.0);
        if (c.kind != Huge) {
            EXPECT_NE(fs::symlink_status(dir / c.name).type(), fs::file_type::regular);
        }
        fs::remove(dir / c.name);
        fs::copy_file(fs::path(VOMBA_RUN_DIR) / c.name, dir / c.name);
    }
}

// The folder takes no new file but the table may be written: the score is
// written into it in place. A table the player may not write stays as it
// is, and the player is told. Run as another user where the test may
// (the superuser passes every permission), else as the test's own user.
TEST_F(TableFile, FolderThePlayerMayNotWriteTo)
{
    bool root = ::geteuid() == 0;
    auto as_player = [&](const std::vector<std::string>& lines) {
        std::string s = script("s.txt", lines);
        std::vector<std::string> args = {VOMBA_HEADLESS, "--script", s, "--log", (io / "log.txt").string()};
        if (!root) {
            std::vector<std::string> own(args.begin() + 1, args.end());
            return run_program(VOMBA_HEADLESS, own, dir.string(), "", 30);
        }
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
        return run_program("/usr/bin/setpriv", args, dir.string(), "", 30);
    };
    fs::permissions(io, fs::perms::all);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    if (!root) fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    const auto anyone_rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    put(dir / "VMB.DAT", kLow);
    fs::permissions(dir / "VMB.DAT", anyone_rw);
    RunResult r = as_player(game("NOBODY"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(dir / "VMB.DAT"), "60   NOBODY\r\n-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n");
    EXPECT_EQ(names(dir).size(), names(VOMBA_RUN_DIR).size());

    put(dir / "VMB.DAT", kLow);
    fs::permissions(dir / "VMB.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    r = as_player(game("NOBODY"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "vomba-headless: score not saved: cannot write VMB.DAT: it is read-only\n");
    EXPECT_NE(slurp(io / "log.txt").find("\nfile VMB.DAT not saved: it is read-only\n"), std::string::npos);
    EXPECT_EQ(slurp(dir / "VMB.DAT"), kLow);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
