// Console output: the game's Latin-1 text in the terminal's character set.
#include "dos.h"
#include "console_notes.h"
#include "vpc_console.h"
#include "vpc_video.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vpc {

std::string latin1_for_console(const std::string& text, bool utf8)
{
    if (!utf8) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

bool names_utf8(const char* s)
{
    if (!s) return false;
    std::string v;
    for (; *s; ++s) {
        if (*s != '-' && *s != '_') v += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
    }
    return v.find("utf8") != std::string::npos;
}

bool detect_utf8()
{
    // newlocale leaves the process locale alone, so the game's own
    // character handling keeps the C rules.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc) {
        bool utf8 = names_utf8(nl_langinfo_l(CODESET, loc));
        freelocale(loc);
        return utf8;
    }
    // The named locale is not installed: go by its name, as the terminal
    // it was meant for most likely does.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return names_utf8(v);
    }
    return false;
}

// Whether the last text written left its line open.
bool line_open = false;

} // namespace

void end_console_line()
{
    if (line_open && ::isatty(STDOUT_FILENO)) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    line_open = false;
}

bool console_is_utf8()
{
    static const bool utf8 = detect_utf8();
    return utf8;
}

} // namespace vpc

int cprintf(const char* format, ...)
{
    std::vector<char> buf(256);
    int n;
    for (;;) {
        va_list args;
        va_start(args, format);
        n = std::vsnprintf(buf.data(), buf.size(), format, args);
        va_end(args);
        if (n < 0) return n;
        if (static_cast<std::size_t>(n) < buf.size()) break;
        buf.resize(static_cast<std::size_t>(n) + 1);
    }
    std::string text(buf.data(), static_cast<std::size_t>(n));
    vpc::notice_console(text);
    vpc::console_to_screen(text);
    std::string out = vpc::latin1_for_console(text, vpc::console_is_utf8());
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (!out.empty()) vpc::line_open = out.back() != '\n';
    return n;
}
