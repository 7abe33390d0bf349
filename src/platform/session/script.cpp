// The input script: key names, typed characters and the line parser.
#include "script.h"
#include "number.h"
#include "vpc.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <charconv>
#include <cstdint>

namespace vpc {

namespace {

// Turns script text into a list of timed commands, and single key bytes back into script lines.
// parse_script goes line by line, finds the first word in kVerbs and lets that verb fill in a
// Command. Waits make no command of their own but add to a running count of periods, which is
// stamped on the commands that follow. Named keys, typed characters and raw scan bytes all end as
// the same KeyByte lists, so what plays them need not know how they were written. Nothing is kept
// between calls: the tables are constant and the parser's state is local to parse_script.
constexpr std::uint8_t kShiftMake = 0x2A;

// A key that needs a word for its name. `extended` puts 0xE0 before its code, and a `ch` of -1
// marks a key that types no character.
struct Named {
    std::string_view name;
    std::uint8_t make;
    bool extended;
    int ch;
};

// The arrow and editing keys share make codes with the keypad, and only `extended` tells them
// apart: 0x48 is "up" with 0xE0 before it and "kp8" without. A lookup by code must therefore
// compare both fields.
constexpr Named kNamed[] = {
    {"esc", 0x01, false, 27},       {"enter", 0x1C, false, 13},
    {"backspace", 0x0E, false, 8},  {"space", 0x39, false, 32},
    {"tab", 0x0F, false, 9},
    {"up", 0x48, true, -1},         {"down", 0x50, true, -1},
    {"left", 0x4B, true, -1},       {"right", 0x4D, true, -1},
    {"home", 0x47, true, -1},       {"end", 0x4F, true, -1},
    {"pgup", 0x49, true, -1},       {"pgdn", 0x51, true, -1},
    {"ins", 0x52, true, -1},        {"del", 0x53, true, -1},
    {"f1", 0x3B, false, -1},        {"f2", 0x3C, false, -1},
    {"f3", 0x3D, false, -1},        {"f4", 0x3E, false, -1},
    {"f5", 0x3F, false, -1},        {"f6", 0x40, false, -1},
    {"f7", 0x41, false, -1},        {"f8", 0x42, false, -1},
    {"f9", 0x43, false, -1},        {"f10", 0x44, false, -1},
    {"f11", 0x57, false, -1},       {"f12", 0x58, false, -1},
    {"kp0", 0x52, false, -1},       {"kp1", 0x4F, false, -1},
    {"kp2", 0x50, false, -1},       {"kp3", 0x51, false, -1},
    {"kp4", 0x4B, false, -1},       {"kp5", 0x4C, false, -1},
    {"kp6", 0x4D, false, -1},       {"kp7", 0x47, false, -1},
    {"kp8", 0x48, false, -1},       {"kp9", 0x49, false, -1},
};

// Set-1 make codes of the letters a..z.
constexpr std::uint8_t kLetters[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// US layout punctuation: the character, its key, and whether Shift types it.
struct Punct {
    char c;
    std::uint8_t make;
    bool shift;
};

constexpr Punct kPunct[] = {
    {'`', 0x29, false}, {'~', 0x29, true},  {'-', 0x0C, false}, {'_', 0x0C, true},
    {'=', 0x0D, false}, {'+', 0x0D, true},  {'[', 0x1A, false}, {'{', 0x1A, true},
    {']', 0x1B, false}, {'}', 0x1B, true},  {'\\', 0x2B, false}, {'|', 0x2B, true},
    {';', 0x27, false}, {':', 0x27, true},  {'\'', 0x28, false}, {'"', 0x28, true},
    {',', 0x33, false}, {'<', 0x33, true},  {'.', 0x34, false}, {'>', 0x34, true},
    {'/', 0x35, false}, {'?', 0x35, true},
    {'!', 0x02, true},  {'@', 0x03, true},  {'#', 0x04, true},  {'$', 0x05, true},
    {'%', 0x06, true},  {'^', 0x07, true},  {'&', 0x08, true},  {'*', 0x09, true},
    {'(', 0x0A, true},  {')', 0x0B, true},
};

// Takes only '0' to '9'. The codes follow the key row, where 0 comes after 9: '1' gives 0x02, '9'
// gives 0x0A and '0' gives 0x0B.
std::uint8_t digit_make(char c) { return c == '0' ? 0x0B : static_cast<std::uint8_t>(0x02 + (c - '1')); }

// Waits beyond this (about four and a half years of retraces) are refused,
// so that no script time overflows.
constexpr std::uint64_t kMaxPeriods = 10000000000ull;

bool is_space(char c) { return c == ' ' || c == '\t'; }

// Splits at runs of blanks and tabs. The words are views into `s`, so they last only as long as
// its text does. `out` is cleared but passed in, so that one vector serves every line of a script.
void words(std::string_view s, std::vector<std::string_view>& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !is_space(s[j])) ++j;
        // Trailing blanks leave j equal to i at the end of the text, and no empty word is added
        // for them.
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
}

} // namespace

// A one-character name is a letter or a digit and nothing else; punctuation and a bare blank give
// nullopt here. Names are case-sensitive: "A" is the key of "a" with Shift, while "Esc" is
// unknown.
std::optional<KeyDef> key_by_name(std::string_view name)
{
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return KeyDef{kLetters[c - 'a'], false, false, c};
        if (c >= 'A' && c <= 'Z') return KeyDef{kLetters[c - 'A'], false, true, c};
        if (c >= '0' && c <= '9') return KeyDef{digit_make(c), false, false, c};
        return std::nullopt;
    }
    for (const Named& n : kNamed)
        if (name == n.name) return KeyDef{n.make, n.extended, false, n.ch};
    return std::nullopt;
}

// Finds the key that types `c` on a US layout. Letters and digits go through key_by_name, so that
// both ways of naming them agree; a character outside ASCII, or a control character such as a tab,
// gives nullopt.
std::optional<KeyDef> key_for_char(char c)
{
    if (c == ' ') return KeyDef{0x39, false, false, ' '};
    // The cast comes first because isalnum is undefined for a negative char; the bound then keeps
    // out letters that a locale may add above ASCII.
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80)
        return key_by_name(std::string_view(&c, 1));
    for (const Punct& p : kPunct)
        if (p.c == c) return KeyDef{p.make, false, p.shift, c};
    return std::nullopt;
}

namespace {

// Appends instead of returning a list, so that a typed line gathers all its keys in one vector. A
// release is the make code with bit 7 set, and only the make byte carries the character. Pressing
// 'A' gives 2A, 1E with 'A', 9E, AA: Shift goes down before the key and up after it. Pressing "up"
// gives E0 48 E0 C8.
void append_key_bytes(const KeyDef& key, Stroke stroke, std::vector<KeyByte>& out)
{
    auto make = [&] {
        if (key.extended) out.push_back({0xE0, -1});
        out.push_back({key.make, key.ch});
    };
    auto brk = [&] {
        if (key.extended) out.push_back({0xE0, -1});
        out.push_back({static_cast<std::uint8_t>(key.make | 0x80), -1});
    };
    switch (stroke) {
    case Stroke::Down:
        if (key.shift) out.push_back({kShiftMake, -1});
        make();
        break;
    case Stroke::Up:
        brk();
        if (key.shift) out.push_back({kShiftMake | 0x80, -1});
        break;
    case Stroke::Press:
        if (key.shift) out.push_back({kShiftMake, -1});
        make();
        brk();
        if (key.shift) out.push_back({kShiftMake | 0x80, -1});
        break;
    // A repeat is the make code again, without Shift, even for a key whose definition asks for it.
    case Stroke::Repeat:
        make();
        break;
    }
}

} // namespace

std::vector<KeyByte> key_bytes(const KeyDef& key, Stroke stroke)
{
    std::vector<KeyByte> out;
    append_key_bytes(key, stroke, out);
    return out;
}

// The inverse of key_bytes for one byte: a line that parses back to the same byte and character,
// or "" when no such line exists. With 0x1E, 'a' gives "down a" (or "repeat a" when held), but 'A'
// gives "", since the name "a" would bring back another character. `extended` says that an 0xE0
// came before the byte.
std::string stroke_line(std::uint8_t byte, bool extended, int ch, bool held)
{
    bool make = (byte & 0x80) == 0;
    std::uint8_t code = byte & 0x7F;
    std::string name;
    for (const Named& n : kNamed)
        if (n.make == code && n.extended == extended && (!make || ch == n.ch)) name = n.name;
    // The letter and digit keys have no extended form in these tables, so a byte after 0xE0 can
    // only match kNamed.
    if (name.empty() && !extended) {
        for (int i = 0; i < 26; ++i)
            if (kLetters[i] == code && (!make || ch == 'a' + i)) name = std::string(1, static_cast<char>('a' + i));
        for (char c = '0'; c <= '9'; ++c)
            if (digit_make(c) == code && (!make || ch == c)) name = std::string(1, c);
    }
    // A release is matched by its code alone, since the names yield releases without a character;
    // one that carries a character has no line.
    if (name.empty() || (!make && ch != -1)) return "";
    return (make ? held ? "repeat " : "down " : "up ") + name;
}

// Gives the reason a name is refused, or "" when it may be used. It looks only at the text and
// never at the disk.
std::string shot_name_problem(std::string_view name)
{
    if (name.empty() || name[0] == '/') return "a shot's name is relative to the shots folder";
    if (name.back() == '/') return "a shot needs a file name";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a shot's name is plain text";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        // Compares whole path components, so "a/../b" is refused while "a..b" passes.
        if (name.substr(start, slash - start) == "..") return "a shot stays inside the shots folder: no ..";
        start = slash + 1;
    }
    return "";
}

// An hour on top of the time the script's own waits ask for. Each command's `periods` counts from
// the last idle, not from the command before, so only the final count of each stretch is added.
// For wait 100, idle, wait 20, key a, wait 30, key b the sum is 100 + 50 = 150.
std::uint64_t script_limit_ns(const Script& script)
{
    std::uint64_t periods = 0;
    // The last command closes the final stretch; being tested in the same condition, a last
    // command that is itself an idle counts once.
    for (const Command& c : script.commands)
        if (c.kind == Command::Idle || &c == &script.commands.back()) periods += c.periods;
    return 3600ull * 1000000000ull + period_start(periods);
}

namespace {

using Words = std::vector<std::string_view>;

// A script's command: what its words make of the command, or why they
// cannot (empty when they can). `waits`: the words are a wait, whose
// periods go into the command's value.
struct Verb {
    const char* name;
    std::string (*parse)(const Words& w, Command& c);
    bool waits = false;
};

// w[0] is the command itself and must exist; parse_script passes no empty list.
std::string no_argument(const Words& w, Command& c, Command::Kind kind)
{
    if (w.size() != 1) return std::string(w[0]) + " takes no argument";
    c.kind = kind;
    return "";
}

std::string stroke(const Words& w, Command& c, Stroke s)
{
    if (w.size() != 2) return std::string(w[0]) + " needs one key name";
    auto key = key_by_name(w[1]);
    if (!key) return "unknown key name '" + std::string(w[1]) + "'";
    c.kind = Command::Keys;
    c.keys = key_bytes(*key, s);
    return "";
}

const Verb kVerbs[] = {
    {"wait",
     [](const Words& w, Command& c) -> std::string {
         std::uint64_t n = 0;
         if (w.size() != 2 || !parse_number<std::uint64_t>(w[1], 0, UINT64_MAX, n))
             return "wait needs a number of retrace periods";
         // The cut keeps the value within the signed field yet still one above the limit, so that
         // parse_script refuses it as too long.
         c.value = static_cast<std::int64_t>(std::min<std::uint64_t>(n, kMaxPeriods + 1));
         return "";
     },
     true},
    {"idle", [](const Words& w, Command& c) { return no_argument(w, c, Command::Idle); }},
    {"hold", [](const Words& w, Command& c) { return no_argument(w, c, Command::Hold); }},
    {"close", [](const Words& w, Command& c) { return no_argument(w, c, Command::Close); }},
    {"pause", [](const Words& w, Command& c) { return no_argument(w, c, Command::Pause); }},
    {"resume", [](const Words& w, Command& c) { return no_argument(w, c, Command::Resume); }},
    {"key", [](const Words& w, Command& c) { return stroke(w, c, Stroke::Press); }},
    {"down", [](const Words& w, Command& c) { return stroke(w, c, Stroke::Down); }},
    {"up", [](const Words& w, Command& c) { return stroke(w, c, Stroke::Up); }},
    {"repeat", [](const Words& w, Command& c) { return stroke(w, c, Stroke::Repeat); }},
    {"mouse",
     [](const Words& w, Command& c) -> std::string {
         auto mickeys = [](std::string_view s, std::int64_t& v) {
             return parse_number<std::int64_t>(s, -1000000, 1000000, v);
         };
         // The count is tested first, so that w[1] and w[2] are read only when they are there.
         // With one number, value2 stays as the caller set it.
         if ((w.size() != 2 && w.size() != 3) || !mickeys(w[1], c.value) || (w.size() == 3 && !mickeys(w[2], c.value2)))
             return "mouse needs a number of mickeys (and a second, down)";
         c.kind = Command::Mouse;
         return "";
     }},
    // Bytes as the keyboard controller gives them, in hex, each with the
    // character the player's layout typed with it after a colon.
    {"scan",
     [](const Words& w, Command& c) -> std::string {
         if (w.size() < 2) return "scan needs bytes in hex";
         for (std::size_t i = 1; i < w.size(); ++i) {
             std::string_view b = w[i], chr;
             if (auto colon = b.find(':'); colon != std::string_view::npos) {
                 chr = b.substr(colon + 1);
                 b = b.substr(0, colon);
             }
             unsigned byte = 0, ch = 0;
             auto hex = [](std::string_view s, unsigned& v) {
                 // At most two digits, so the value fits a byte. from_chars takes no "0x" and
                 // stops at the first character that is not hex, hence the test that it reached
                 // the end.
                 if (s.empty() || s.size() > 2) return false;
                 auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
                 return ec == std::errc() && p == s.data() + s.size();
             };
             // The word is searched for its colon again because `b` has already been cut: "1e:" is
             // an error, while "1e" is a byte without a character. "1e:61" gives byte 0x1E with
             // 'a'.
             if (!hex(b, byte) || (w[i].find(':') != std::string_view::npos && !hex(chr, ch)))
                 return "bad scan byte '" + std::string(w[i]) + "'";
             c.keys.push_back({static_cast<std::uint8_t>(byte), chr.empty() ? -1 : static_cast<int>(ch)});
         }
         c.kind = Command::Keys;
         return "";
     }},
    {"clock",
     [](const Words& w, Command& c) -> std::string {
         if (w.size() != 2 || !parse_number<std::int64_t>(w[1], INT64_MIN, INT64_MAX, c.value))
             return "clock needs a Unix time";
         c.kind = Command::Clock;
         return "";
     }},
    {"shot",
     [](const Words& w, Command& c) -> std::string {
         if (w.size() != 2) return "shot needs one file name";
         if (std::string why = shot_name_problem(w[1]); !why.empty()) return why;
         c.kind = Command::Shot;
         c.file = std::string(w[1]);
         return "";
     }},
};

} // namespace

// Stops at the first bad line, with `error` as file:line: reason: the line. `out` then still holds
// the commands read before it, so it is of use only when this returns true.
bool parse_script(std::string_view text, const std::string& file_name, Script& out, std::string& error)
{
    out = Script{};
    // One command a line at most: room for them all at once, so that a
    // long recording is never copied as it grows.
    out.commands.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    // Millions of them fill hundreds of MB: in large pages, the kernel
    // hands that over in a few hundred faults rather than a hundred thousand.
    if (std::size_t bytes = out.commands.capacity() * sizeof(Command); bytes >= (8u << 20)) {
        auto from = reinterpret_cast<std::uintptr_t>(out.commands.data());
        std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        // madvise wants an address on a page boundary, so the start is rounded up: with pages of
        // 4096, 0x1010 becomes 0x2000. Its result is ignored because this is only advice, and
        // parsing works the same without it.
        std::uintptr_t start = (from + page - 1) / page * page;
        ::madvise(reinterpret_cast<void*>(start), from + bytes - start, MADV_HUGEPAGE);
    }
    std::uint64_t periods = 0;
    int line_no = 0;
    // Lines count from 1, so 0 can mean that no pause is open.
    int paused_at = 0;  // the line of an open pause
    std::vector<std::string_view> w;  // the words of a line
    std::size_t pos = 0;
    // An open pause keeps the loop going for one more turn after the text ends, so that the error
    // names the pause's line and not the last one.
    while (pos < text.size() || paused_at) {
        if (pos >= text.size()) {
            error = file_name + ":" + std::to_string(paused_at) + ": pause without a resume";
            return false;
        }
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        auto fail = [&](const std::string& what) {
            error = file_name + ":" + std::to_string(line_no) + ": " + what + ": " + std::string(line);
            return false;
        };

        std::string_view body = line;
        std::size_t lead = 0;
        while (lead < body.size() && is_space(body[lead])) ++lead;
        body.remove_prefix(lead);

        Command c{};
        c.line = line_no;

        // type keeps the rest of its line, spaces and all.
        if (body.substr(0, 4) == "type" && (body.size() == 4 || is_space(body[4]))) {
            if (paused_at) return fail("nothing reaches a paused game; resume first");
            // Drops the word and exactly one blank after it, so further blanks are typed. This
            // branch runs before comments are cut, so a '#' is typed too.
            std::string_view rest = body.size() > 5 ? body.substr(5) : std::string_view();
            if (rest.empty()) return fail("type needs text");
            c.kind = Command::Keys;
            c.text = std::string(body);
            // Four bytes a character is the most: Shift down, key down, key up, Shift up. No typed
            // character uses an extended key.
            c.keys.reserve(4 * rest.size());
            for (char ch : rest) {
                auto key = key_for_char(ch);
                if (!key) return fail(std::string("cannot type '") + ch + "'");
                append_key_bytes(*key, Stroke::Press, c.keys);
            }
            c.periods = periods;
            out.commands.push_back(std::move(c));
            continue;
        }

        std::size_t hash = body.find('#');
        if (hash != std::string_view::npos) body = body.substr(0, hash);
        words(body, w);
        if (w.empty()) continue;
        // Keeps the command without its trailing blanks and comment: "key a  # jump" becomes "key
        // a". The subtraction holds because the words are views into `body`.
        c.text = std::string(body.substr(0, w.back().data() + w.back().size() - body.data()));

        std::string_view cmd = w[0];
        const Verb* verb = nullptr;
        for (const Verb& v : kVerbs)
            if (cmd == v.name) verb = &v;
        if (!verb) return fail("unknown command '" + std::string(cmd) + "'");
        if (std::string why = verb->parse(w, c); !why.empty()) return fail(why);
        if (verb->waits) {
            // A wait is no command: it moves the next one on.
            std::uint64_t n = static_cast<std::uint64_t>(c.value);
            // Testing n alone first keeps the sum small, so that it cannot wrap round. The limit
            // is on the waits since the last idle, not on one wait.
            if (n > kMaxPeriods || periods + n > kMaxPeriods) return fail("wait is too long");
            periods += n;
            continue;
        }
        if (c.kind == Command::Pause && paused_at) return fail("already paused");
        if (c.kind == Command::Resume && !paused_at) return fail("resume without a pause");
        // Updated before the next test, so that a resume already counts as running. Waits never
        // get this far, and so are allowed during a pause.
        paused_at = c.kind == Command::Pause ? line_no : c.kind == Command::Resume ? 0 : paused_at;
        if (paused_at && c.kind != Command::Pause && c.kind != Command::Shot && c.kind != Command::Close)
            return fail("nothing reaches a paused game; resume first");
        c.periods = periods;
        // The idle itself carries the count up to it; the commands after it count from zero again,
        // which script_limit_ns relies on.
        if (c.kind == Command::Idle) periods = 0;
        out.commands.push_back(std::move(c));
    }
    return true;
}

} // namespace vpc
