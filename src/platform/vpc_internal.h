// Pieces of the virtual PC shared between its own source files and tests.
#pragma once

#include <string>

namespace vpc {

// The game's ISO 8859-1 text as the terminal wants it: bytes 0x80-0xFF
// become two-byte UTF-8 sequences when `utf8`, else pass unchanged.
std::string latin1_for_console(const std::string& text, bool utf8);

// Whether the environment's LC_CTYPE names a UTF-8 codeset (asked once).
bool console_is_utf8();

// The FNV-1a hash that the frame log line carries.
unsigned long long frame_hash(const unsigned char* pixels, const unsigned char* rgb);

// Closes every stream dos_fopen handed out that is still open, as a DOS
// process end does; a file still being written is dropped, so the old one
// stays whole.
void close_files_left_open();

} // namespace vpc
