// The games kept beside the table: each line's recording moves with the
// line, goes when the line falls off, and belongs only to the table it was
// kept for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "table_games.h"

namespace {

namespace fs = std::filesystem;
using vomba::testing::Scratch;
using vomba::testing::slurp;

std::string table(const std::vector<std::string>& lines)
{
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    return t;
}

class TableGames : public ::testing::Test {
protected:
    Scratch dir_{"table-games"};
    fs::path old_;
    void SetUp() override
    {
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override { fs::current_path(old_); }

    // Line n's recording, or "-" for none.
    std::string game(const std::string& t, int n)
    {
        std::string path, why;
        return vpc::table_game(t, n, path, why) ? slurp(path) : "-";
    }
    std::vector<std::string> games(const std::string& t)
    {
        std::vector<std::string> out;
        for (int n = 1; n <= 5; ++n) out.push_back(game(t, n));
        return out;
    }
};

TEST_F(TableGames, EachLineKeepsItsGameAsLinesMoveAndFallOff)
{
    const std::string t0 = table({"500   A", "400   B", "300   C", "200   D", "100   E"});
    const std::string t1 = table({"500   A", "400   B", "350   One", "300   C", "200   D"});
    const std::string t2 = table({"900   Two", "500   A", "400   B", "350   One", "300   C"});
    const std::string t3 = table({"900   Two", "800   Three", "500   A", "400   B", "350   One"});
    const std::string t4 = table({"900   Two", "800   Three", "700   Four", "500   A", "400   B"});
    const std::string t5 = table({"900   Two", "800   Three", "700   Four", "500   A", "400   B"});
    struct Step {
        std::string before, after, recording;
        std::vector<std::string> games;
    } steps[] = {
        // The delivered lines have no game; the new line has this one.
        {t0, t1, "game one", {"-", "-", "game one", "-", "-"}},
        {t1, t2, "game two", {"game two", "-", "-", "game one", "-"}},
        {t2, t3, "game three", {"game two", "game three", "-", "-", "game one"}},
        // One pushed off takes its game with it.
        {t3, t4, "game four", {"game two", "game three", "game four", "-", "-"}},
        // A game that did not enter changes nothing.
        {t4, t5, "game five", {"game two", "game three", "game four", "-", "-"}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(vpc::keep_table_games(s.before, s.after, s.recording), "");
        EXPECT_EQ(games(s.after), s.games) << s.after;
    }
    int files = 0;
    for (const auto& e : fs::directory_iterator(vpc::kTableGames)) files += e.path().extension() == ".txt";
    EXPECT_EQ(files, 4);  // three games and the table they belong to
}

TEST_F(TableGames, GamesBelongOnlyToTheTableTheyWereKeptFor)
{
    const std::string t0 = table({"500   A", "400   B", "300   C", "200   D", "100   E"});
    const std::string t1 = table({"600   New", "500   A", "400   B", "300   C", "200   D"});
    ASSERT_EQ(vpc::keep_table_games(t0, t1, "first"), "");
    ASSERT_EQ(game(t1, 1), "first");

    // The table edited by hand since: nothing of it is watched.
    const std::string edited = table({"600   New", "500   A", "450   Hand", "400   B", "300   C"});
    std::string path, why;
    EXPECT_FALSE(vpc::table_game(edited, 1, path, why));
    EXPECT_EQ(why, "the table was changed since its games were kept: they belong to another table");
    EXPECT_FALSE(vpc::table_game(t1, 2, path, why));
    EXPECT_EQ(why, "line 2 was not made by a game played here");
    EXPECT_FALSE(vpc::table_game(t1, 6, path, why));

    // A game ending on the edited table: the old game goes, the new line
    // has its own, the hand's line none.
    const std::string t2 = table({"700   Next", "600   New", "500   A", "450   Hand", "400   B"});
    ASSERT_EQ(vpc::keep_table_games(edited, t2, "second"), "");
    EXPECT_EQ(games(t2), (std::vector<std::string>{"second", "-", "-", "-", "-"}));
}

TEST_F(TableGames, NoFolderIsMadeForNothingAndAFileInItsPlaceIsSaid)
{
    const std::string t0 = table({"500   A", "400   B", "300   C", "200   D", "100   E"});
    const std::string t1 = table({"600   New", "500   A", "400   B", "300   C", "200   D"});
    EXPECT_EQ(vpc::keep_table_games(t0, t1, ""), "");
    EXPECT_FALSE(fs::exists(vpc::kTableGames));
    vomba::testing::put(vpc::kTableGames, "x");
    EXPECT_EQ(vpc::keep_table_games(t0, t1, "game"), std::string(vpc::kTableGames) + " is not a folder");
    EXPECT_EQ(slurp(vpc::kTableGames), "x");
}

} // namespace
