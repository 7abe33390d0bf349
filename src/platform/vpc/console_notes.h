// What the console printed since the display last went into graphics mode,
// kept for the programs' message box (notice.h): a player who started the
// game from a desktop launcher has no terminal to read a fatal end on.
#pragma once

#include <string>

namespace vpc {

struct ConsoleNotes {
    std::string text;       // ISO 8859-1, the last few kilobytes
    bool no_mouse = false;  // the driver reset found no mouse
    bool answered = false;  // a key read since the text was printed
};

// --- Fed by the machine -------------------------------------------------------
void notice_reset();                          // power-on: nothing kept
void notice_console(const std::string& text); // console output, ISO 8859-1
void notice_graphics();                       // mode 13h: earlier text is old
void notice_no_mouse();                       // the driver reset found no mouse
void notice_key_read();                       // a key wait ended with a key

const ConsoleNotes& console_notes();

} // namespace vpc
