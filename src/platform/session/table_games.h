// The game behind each line of the high-score table: a recording kept in a
// folder beside the table, one file a line, moved along as lines move and
// taken away with a line that falls off.
#pragma once

#include <string>

namespace vpc {

// In the game's folder, beside VMB.DAT: "1.txt" ... "5.txt" for the lines,
// and "table.txt", the table they belong to.
constexpr char kTableGames[] = "recordings";

// After a write of the table (under its lock) from `before` to `after`:
// the lines that stayed keep their recordings, lines that fell off lose
// theirs, and the lines new to the table get `recording` (none when it is
// empty). Recordings kept for another table than `before` (one edited by
// hand, or written by a program that keeps none) belong to nothing and
// go. Empty, or why it could not.
std::string keep_table_games(const std::string& before, const std::string& after, const std::string& recording);

// The table in the current folder as the game reads it (its first 4 KB;
// empty when there is none), or false with why it cannot be read: no
// plain file, which is never opened in a way that could block.
bool read_table_here(std::string& table, std::string& why);

// The recording behind line `line` (1 to 5) of `table`, the table as it is
// now: its path, or false with why there is none.
bool table_game(const std::string& table, int line, std::string& path, std::string& why);

} // namespace vpc
