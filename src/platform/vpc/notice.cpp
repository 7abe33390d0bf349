// The console text of a fatal end (see notice.h).
#include "notice.h"

#include <unistd.h>

#include "vpc_console.h"

namespace vpc {
namespace {

struct Notice {
    std::string text;
    bool no_mouse = false;
    bool answered = false;  // a key read since the text was printed
};

Notice& kept()
{
    static Notice& n = *new Notice;
    return n;
}

// A runaway printer must not grow the box without end.
constexpr std::size_t kKeep = 4096;

} // namespace

void notice_reset() { kept() = Notice{}; }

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

std::string fatal_notice(int status)
{
    const Notice& n = kept();
    if (n.answered || (status != 1 && !(status == 0 && n.no_mouse))) return {};
    std::string t = n.text;
    auto first = t.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    auto last = t.find_last_not_of("\r\n");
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
