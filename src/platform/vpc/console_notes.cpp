// What the console printed, for the message box (see console_notes.h).
#include "console_notes.h"

namespace vpc {
namespace {

ConsoleNotes& kept()
{
    static ConsoleNotes& n = *new ConsoleNotes;
    return n;
}

// A runaway printer must not grow the box without end.
constexpr std::size_t kKeep = 4096;

} // namespace

void notice_reset() { kept() = ConsoleNotes{}; }

void notice_console(const std::string& text)
{
    kept().answered = false;
    std::string& t = kept().text;
    t += text;
    if (t.size() > kKeep) t.erase(0, t.size() - kKeep);
}

void notice_graphics() { kept().text.clear(); }

void notice_no_mouse() { kept().no_mouse = true; }

void notice_key_read() { kept().answered = true; }

const ConsoleNotes& console_notes() { return kept(); }

} // namespace vpc
