// A recording someone sent, run by the installed vomba-headless (to make a
// video of it, say) from any folder: it plays in the player's own folder's
// place, so it plays in a scratch copy of it. The player's table, and the
// games kept beside it, stay byte for byte as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files.h"
#include "run.h"

namespace fs = std::filesystem;
using namespace vomba::testing;

namespace {

class Received : public ::testing::Test {
protected:
    static inline fs::path root, prefix;
    static inline RunResult install;

    static void SetUpTestSuite()
    {
        root = new_folder("received");
        ::setenv("DESTDIR", (root / "dest").c_str(), 1);
        install = run_program(VOMBA_CMAKE, {"--install", VOMBA_BINARY_DIR, "--prefix", "/usr/local"}, "", "", 120);
        ::unsetenv("DESTDIR");
        prefix = root / "dest/usr/local";
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    fs::path work, elsewhere, tmp;

    void SetUp() override
    {
        ASSERT_EQ(install.status, 0) << install.out << install.err
                                     << "(the icon target builds what the install takes)";
        work = root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        elsewhere = work / "downloads";
        tmp = work / "tmp";
        fs::create_directories(elsewhere);
        fs::create_directories(tmp);
        ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("TMPDIR");
    }

    fs::path player() const { return work / "data" / "vomba"; }

    RunResult headless(std::vector<std::string> args)
    {
        return run_program((prefix / "bin/vomba-headless").string(), args, elsewhere.string(), "", 60);
    }

    static std::map<std::string, std::string> snapshot(const fs::path& dir)
    {
        std::map<std::string, std::string> all;
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
            all[it->path().string()] = it->is_regular_file() ? slurp(it->path()) : "folder";
        return all;
    }
};

std::string hex(const std::string& bytes)
{
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

TEST_F(Received, ARecordingFromElsewhereNeverWritesThePlayersTable)
{
    // The player's own table, with their score in it, and a kept game.
    fs::create_directories(player());
    put(player() / "VMB.DAT", "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n-5   E\r\n");
    put(elsewhere / "play.txt", "wait 10\nkey enter\nidle\ntype Ville\nkey enter\nwait 4\nkey esc\nwait 4\nkey esc\n");
    RunResult played = headless({"--script", (elsewhere / "play.txt").string(), "--record",
                                 (elsewhere / "sent.txt").string()});
    ASSERT_EQ(played.status, 0) << played.err;
    ASSERT_NE(slurp(player() / "VMB.DAT").find("Ville"), std::string::npos);
    fs::create_directories(player() / "recordings");
    put(player() / "recordings" / "table.txt", slurp(player() / "VMB.DAT"));
    put(player() / "recordings" / "1.txt", "a kept game\n");

    // What a stranger sends: the same game from a table of their own.
    std::string sent = slurp(elsewhere / "sent.txt");
    std::size_t at = sent.find("\n# table ");
    ASSERT_NE(at, std::string::npos) << sent;
    std::size_t end = sent.find('\n', at + 1);
    const std::string theirs = "9999   Them\r\n9998   Them\r\n9997   Them\r\n9996   Them\r\n9995   Them\r\n";
    sent.replace(at + 9, end - at - 9, hex(theirs));
    put(elsewhere / "received.txt", sent);

    const auto before = snapshot(player());
    RunResult r = headless({"--script", (elsewhere / "received.txt").string(), "--shots", elsewhere.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("plays in a scratch copy of " + player().string()), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("VMB.DAT set to"), std::string::npos) << r.err;
    EXPECT_TRUE(snapshot(player()) == before) << "the player's folder changed";
    EXPECT_TRUE(fs::is_empty(tmp)) << "the scratch copy was left";

    // A plain script is the player's own: it plays in their folder as ever.
    put(elsewhere / "mine.txt", "wait 10\nkey esc\n");
    RunResult mine = headless({"--script", (elsewhere / "mine.txt").string()});
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_EQ(mine.err.find("scratch"), std::string::npos) << mine.err;
}

} // namespace
