// The folder of kept games comes with the first game that makes a line:
// games that end without entering the table leave no folder behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "table_games.h"

namespace {

namespace fs = std::filesystem;
using vomba::testing::Scratch;
using vomba::testing::slurp;

const std::string kTable = "500   A\r\n400   B\r\n300   C\r\n200   D\r\n100   E\r\n";
const std::string kEntered = "500   A\r\n450   New\r\n400   B\r\n300   C\r\n200   D\r\n";

TEST(TableGamesFolder, ComesWithTheFirstLineAGameMakes)
{
    Scratch dir("table-games-folder");
    dir.enter();
    // The table written again as it was (a game that did not enter).
    EXPECT_EQ(vpc::keep_table_games(kTable, kTable, "a game that scored 40\n"), "");
    EXPECT_FALSE(fs::exists(vpc::kTableGames));
    // Then one that did.
    EXPECT_EQ(vpc::keep_table_games(kTable, kEntered, "a game that entered\n"), "");
    std::string path, why;
    ASSERT_TRUE(vpc::table_game(kEntered, 2, path, why)) << why;
    EXPECT_EQ(slurp(path), "a game that entered\n");
    // And once it is there, a game that did not enter keeps what it holds.
    EXPECT_EQ(vpc::keep_table_games(kEntered, kEntered, "another\n"), "");
    ASSERT_TRUE(vpc::table_game(kEntered, 2, path, why)) << why;
    EXPECT_EQ(slurp(path), "a game that entered\n");
}

} // namespace
