// The console's side of the virtual PC: the game's Latin-1 text in the
// terminal's character set.
#pragma once

#include <string>

namespace vpc {

// The game's ISO 8859-1 text as the terminal wants it: bytes 0x80-0xFF
// become two-byte UTF-8 sequences when `utf8`, else pass unchanged.
std::string latin1_for_console(const std::string& text, bool utf8);

// Whether the environment's LC_CTYPE names a UTF-8 codeset (asked once).
bool console_is_utf8();

// At the game's end: when its last words left a line open on a terminal,
// ends that line, so that the shell's prompt starts on its own. Through a
// pipe or into a file the bytes stay the game's own.
void end_console_line();

} // namespace vpc
