// The console text of a fatal end, kept for a player who has no terminal
// to read it on (a game started from a desktop launcher): the programs show
// it in a message box of their own. The machine keeps the text
// (console_notes.h); this chooses what of it to show, and when.
#pragma once

#include <functional>
#include <string>

namespace vpc {

// The text to show after a run that ended with `status`, in UTF-8 and
// without the blank lines around it: what was printed since the display
// last went into graphics mode, when the run ended with status 1 or after
// the mouse driver found no mouse. Empty when there is nothing to show,
// and when a key was read after it was printed: the screen showed it then,
// and the player has answered it.
std::string fatal_notice(int status);

// Calls `show` with fatal_notice(status) when that is not empty and
// standard output is not a terminal; a terminal has the text already.
// Returns whether it called.
bool show_fatal_notice(int status, const std::function<void(const std::string&)>& show);

} // namespace vpc
