// The script language of the headless runner and of recordings: key names
// and the bytes they give, and the commands of a script, one a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vpc {

// One byte from the keyboard controller and the character it types
// (-1 for none).
struct KeyByte {
    std::uint8_t byte;
    int ch;
    bool operator==(const KeyByte&) const = default;
};

// A key as the script names it: set-1 make code, whether the cursor block
// prefix 0xE0 goes before each byte, whether Shift is held around it, and
// the character it types.
struct KeyDef {
    std::uint8_t make;
    bool extended;
    bool shift;
    int ch;
};

// `esc`, `f5`, `kp3`, `q`, `Q`, `7` ...; nothing for an unknown name.
std::optional<KeyDef> key_by_name(std::string_view name);
// The key that types this character on a US keyboard; nothing when it
// cannot be typed.
std::optional<KeyDef> key_for_char(char c);

// The bytes of pressing, releasing, or pressing and releasing a key.
enum class Stroke { Down, Up, Press, Repeat };
std::vector<KeyByte> key_bytes(const KeyDef& key, Stroke stroke);

struct Command {
    enum Kind { Idle, Hold, Keys, Mouse, Clock, Shot, Close, Pause, Resume };
    Kind kind;
    int line;                   // 1-based line of the script
    std::string text;           // the line as written, for the log
    std::uint64_t periods;      // retrace periods waited before this command since the last idle
    std::vector<KeyByte> keys;  // Keys
    std::int64_t value = 0;     // Mouse: mickeys; Clock: Unix time
    std::int64_t value2 = 0;    // Mouse: vertical mickeys
    std::string file;           // Shot
};

struct Script {
    std::vector<Command> commands;
};

// The script line for one stroke of a key as the keyboard controller gave
// it (make or break byte, after 0xE0 or not, the character it typed):
// `down NAME`, `up NAME`, or `repeat NAME` for a make of a key already
// `held`; empty when no key name gives exactly these bytes.
std::string stroke_line(std::uint8_t byte, bool extended, int ch, bool held);

// Reads a script. `type` takes the rest of its line verbatim (so it can
// type '#'); everywhere else '#' starts a comment. Between `pause` and
// `resume` only waits, shots and a close may stand: nothing reaches a
// stopped game. On a bad line returns false with `error` naming the file,
// the line number and the line.
bool parse_script(std::string_view text, const std::string& file_name, Script& out, std::string& error);

// Why a shot's file name is refused, or empty: a shot names a file inside
// the shots folder, relative to it and never climbing out of it with "..".
std::string shot_name_problem(std::string_view name);

// The virtual time after which a run of this script ends as a close when
// no --limit says otherwise: an hour after its last command.
std::uint64_t script_limit_ns(const Script& script);

} // namespace vpc
