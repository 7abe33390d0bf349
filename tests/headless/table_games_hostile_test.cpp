// The folder of kept games is anyone's to fill: a giant or a FIFO where the
// kept table should be costs a game's end no time, keeps nothing of it and
// leaves the new line a game of its own; the table is read as the game
// reads it, without blocking.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "files.h"
#include "table_games.h"

namespace {

namespace fs = std::filesystem;
using vomba::testing::Scratch;
using vomba::testing::put;
using vomba::testing::slurp;
using Clock = std::chrono::steady_clock;

const std::string kBefore = "500   A\r\n400   B\r\n300   C\r\n200   D\r\n100   E\r\n";
const std::string kAfter = "500   A\r\n450   New\r\n400   B\r\n300   C\r\n200   D\r\n";

// The code under test uses paths relative to the working folder, which belongs to the whole
// process: SetUp saves it before the change, and TearDown goes back before dir_ is destroyed.
class TableGamesHostile : public ::testing::Test {
protected:
    Scratch dir_{"table-games-hostile"};
    fs::path old_;
    void SetUp() override
    {
        old_ = fs::current_path();
        fs::current_path(dir_);
        fs::create_directory("recordings");
        put("recordings/1.txt", "line 1's game\n");
    }
    void TearDown() override { fs::current_path(old_); }
};

TEST_F(TableGamesHostile, AKeptTableThatIsNoTableIsLeftForTheNewOne)
{
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // The first two begin with the 45 bytes of the real table, so comparing just that much would
    // accept them. The giant is 8 << 30 bytes, 8 GiB. Opening a FIFO to read normally waits for a
    // writer, and none comes.
    const Case cases[] = {
        {"a sparse giant",
         [] {
             put("recordings/table.txt", kBefore);
             fs::resize_file("recordings/table.txt", std::uintmax_t{8} << 30);
         }},
        {"the table and one byte more", [] { put("recordings/table.txt", kBefore + std::string(4097, 'x')); }},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("recordings/table.txt", 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before left a table.txt behind, and mkfifo fails where a file already exists.
        fs::remove("recordings/table.txt");
        put("recordings/1.txt", "line 1's game\n");
        c.make();
        auto start = Clock::now();
        std::string why = vpc::keep_table_games(kBefore, kAfter, "the new game\n");
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
        EXPECT_EQ(why, "");
        // Kept for no table this one knows: line 1's game is not carried over.
        std::string path;
        EXPECT_FALSE(vpc::table_game(kAfter, 1, path, why));
        ASSERT_TRUE(vpc::table_game(kAfter, 2, path, why)) << why;
        EXPECT_EQ(slurp(path), "the new game\n");
        EXPECT_EQ(slurp("recordings/table.txt"), kAfter);
    }
}

TEST_F(TableGamesHostile, TheTableIsReadWithoutBlockingAndOnlyAsFarAsTheGameReads)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        bool read;
        std::string table;
    };
    // 45 + 5000 bytes; of these the first 4096 are expected back, the table and 4051 x's.
    const std::string big = kBefore + std::string(5000, 'x');
    // No file counts as an empty table, not as a failure. Links are followed, so what they lead to
    // decides: a table is read, /dev/zero refused.
    const Case cases[] = {
        {"none", [] {}, true, ""},
        {"a table", [] { put("VMB.DAT", kBefore); }, true, kBefore},
        {"longer than the game reads", [&] { put("VMB.DAT", big); }, true, big.substr(0, 4096)},
        {"a link to a table", [] {
             put("elsewhere.dat", kBefore);
             fs::create_symlink("elsewhere.dat", "VMB.DAT");
         }, true, kBefore},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo("VMB.DAT", 0644), 0); }, false, ""},
        {"a folder", [] { fs::create_directory("VMB.DAT"); }, false, ""},
        {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", "VMB.DAT"); }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all takes the folder too, and removes a link itself, never what it points to.
        fs::remove_all("VMB.DAT");
        fs::remove("elsewhere.dat");
        c.make();
        // "stale" must be gone after a read that succeeds, even when there is no file.
        std::string table = "stale", why;
        auto start = Clock::now();
        EXPECT_EQ(vpc::read_table_here(table, why), c.read) << why;
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
        if (c.read) EXPECT_EQ(table, c.table);
        else EXPECT_EQ(why, "it is not a plain file");
    }
}

} // namespace
