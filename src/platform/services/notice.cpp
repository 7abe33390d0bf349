// The console text of a fatal end (see notice.h).
#include "notice.h"

#include <unistd.h>

#include "console_notes.h"
#include "vpc_console.h"

namespace vpc {

std::string fatal_notice(int status)
{
    const ConsoleNotes& n = console_notes();
    // Status 0 counts just when no mouse was found; a status of 2, say, shows nothing.
    if (n.answered || (status != 1 && !(status == 0 && n.no_mouse))) return {};
    std::string t = n.text;
    auto first = t.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    auto last = t.find_last_not_of("\r\n");
    // For "\r\nHi\r\n" first is 2 and last is 3, so two characters are kept; line breaks inside
    // the text stay.
    return latin1_for_console(t.substr(first, last - first + 1), true);
}

bool show_fatal_notice(int status, const std::function<void(const std::string&)>& show)
{
    if (::isatty(STDOUT_FILENO)) return false;
    std::string text = fatal_notice(status);
    if (text.empty()) return false;
    show(text);
    return true;
}

} // namespace vpc
