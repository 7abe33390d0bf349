// Which folder the game plays in. The game itself only knows "the current
// folder"; the programs choose it before the machine starts:
//   1. the folder they were started in, when it holds the game's own files
//      (the font sheet), as a source build's run folder does;
//   2. else, when the game is installed, the player's own folder
//      ($XDG_DATA_HOME/vomba, by default ~/.local/share/vomba), made on the
//      first run with the delivered high-score table, and reading whatever
//      it lacks from the installed folder (PREFIX/share/vomba, or
//      /usr/share/games/vomba as Debian installs it);
//   3. else the folder they were started in, as it is.
#pragma once

#include <string>

namespace vpc {

struct GameFolder {
    std::string folder;    // the current folder from now on
    std::string fallback;  // read-only folder for the files it lacks, or empty
    std::string problem;   // why the player's folder could not be used, or empty
};

// The installed files beside the program (BIN/../share/vomba, or where the
// build's install folders put them, found through /proc/self/exe), when
// that folder holds the font sheet; else empty.
std::string installed_folder();

// Whether `dir` holds the game's own files (the font sheet, in any case).
bool holds_game(const std::string& dir);

// The run folder of a source build (BIN/run, where `make run` plays), when
// it holds the font sheet; else empty.
std::string build_run_folder();

// $XDG_DATA_HOME/vomba when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/vomba; empty when there is no home.
std::string player_folder();

// Makes `player` (and its parents) if needed and copies the delivered table
// from `installed` into it when it has none. Empty on success, else why not.
std::string prepare_player_folder(const std::string& player, const std::string& installed);

// Chooses the folder by the rules above, changes into it and gives the
// file lookup its fallback.
GameFolder enter_game_folder();

// A copy of the game's own plain files, its table and pictures (the current
// folder's, then what only `fallback` has), in a new folder under $TMPDIR
// (or /tmp), for a replay to write its table into. `dir` is set once the folder exists, also when the
// copy then fails: the caller removes it.
bool scratch_copy(const std::string& fallback, std::string& dir, std::string& error);

} // namespace vpc
