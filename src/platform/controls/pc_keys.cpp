/*
 * Looks keys up in one fixed table that ties a settings name to a make code, the extended flag and
 * the character typed. Names lead to keys, and keys to names or characters, by a scan from the
 * top, so the first matching row wins. The pause key has no row, and each lookup deals with it
 * before the table.
 */
#include "pc_keys.h"

#include <algorithm>
#include <cctype>

namespace vpc {

namespace {

// Make code and extended flag together identify a key; ch is -1 where it types no character, as
// with Shift or the arrows.
struct Named {
    const char* name;
    std::uint8_t make;
    bool extended;
    int ch;  // alone, Num Lock off
};

// Where two names share a code, both are read but the upper one is given back: "return" is read as
// 0x1C and named "enter". A new alias therefore goes below the preferred name.
constexpr Named kNames[] = {
    {"esc", 0x01, false, 27}, {"escape", 0x01, false, 27},
    {"1", 0x02, false, '1'}, {"2", 0x03, false, '2'}, {"3", 0x04, false, '3'}, {"4", 0x05, false, '4'},
    {"5", 0x06, false, '5'}, {"6", 0x07, false, '6'}, {"7", 0x08, false, '7'}, {"8", 0x09, false, '8'},
    {"9", 0x0A, false, '9'}, {"0", 0x0B, false, '0'}, {"minus", 0x0C, false, '-'}, {"equals", 0x0D, false, '='},
    {"backspace", 0x0E, false, 8}, {"tab", 0x0F, false, 9},
    {"q", 0x10, false, 'q'}, {"w", 0x11, false, 'w'}, {"e", 0x12, false, 'e'}, {"r", 0x13, false, 'r'},
    {"t", 0x14, false, 't'}, {"y", 0x15, false, 'y'}, {"u", 0x16, false, 'u'}, {"i", 0x17, false, 'i'},
    {"o", 0x18, false, 'o'}, {"p", 0x19, false, 'p'}, {"leftbracket", 0x1A, false, '['},
    {"rightbracket", 0x1B, false, ']'}, {"enter", 0x1C, false, 13}, {"return", 0x1C, false, 13},
    {"lctrl", 0x1D, false, -1}, {"a", 0x1E, false, 'a'}, {"s", 0x1F, false, 's'}, {"d", 0x20, false, 'd'},
    {"f", 0x21, false, 'f'}, {"g", 0x22, false, 'g'}, {"h", 0x23, false, 'h'}, {"j", 0x24, false, 'j'},
    {"k", 0x25, false, 'k'}, {"l", 0x26, false, 'l'}, {"semicolon", 0x27, false, ';'},
    {"apostrophe", 0x28, false, '\''}, {"grave", 0x29, false, '`'}, {"lshift", 0x2A, false, -1},
    {"backslash", 0x2B, false, '\\'}, {"z", 0x2C, false, 'z'}, {"x", 0x2D, false, 'x'}, {"c", 0x2E, false, 'c'},
    {"v", 0x2F, false, 'v'}, {"b", 0x30, false, 'b'}, {"n", 0x31, false, 'n'}, {"m", 0x32, false, 'm'},
    {"comma", 0x33, false, ','}, {"period", 0x34, false, '.'}, {"slash", 0x35, false, '/'},
    {"rshift", 0x36, false, -1}, {"kp_multiply", 0x37, false, '*'}, {"lalt", 0x38, false, -1},
    {"space", 0x39, false, ' '}, {"capslock", 0x3A, false, -1},
    {"f1", 0x3B, false, -1}, {"f2", 0x3C, false, -1}, {"f3", 0x3D, false, -1}, {"f4", 0x3E, false, -1},
    {"f5", 0x3F, false, -1}, {"f6", 0x40, false, -1}, {"f7", 0x41, false, -1}, {"f8", 0x42, false, -1},
    {"f9", 0x43, false, -1}, {"f10", 0x44, false, -1}, {"numlock", 0x45, false, -1},
    {"scrolllock", 0x46, false, -1},
    {"kp7", 0x47, false, -1}, {"kp8", 0x48, false, -1}, {"kp9", 0x49, false, -1}, {"kp_minus", 0x4A, false, '-'},
    {"kp4", 0x4B, false, -1}, {"kp5", 0x4C, false, -1}, {"kp6", 0x4D, false, -1}, {"kp_plus", 0x4E, false, '+'},
    {"kp1", 0x4F, false, -1}, {"kp2", 0x50, false, -1}, {"kp3", 0x51, false, -1}, {"kp0", 0x52, false, -1},
    {"kp_period", 0x53, false, -1}, {"less", 0x56, false, '<'}, {"f11", 0x57, false, -1},
    {"f12", 0x58, false, -1},
    {"kp_enter", 0x1C, true, 13}, {"rctrl", 0x1D, true, -1}, {"kp_divide", 0x35, true, '/'},
    {"ralt", 0x38, true, -1}, {"home", 0x47, true, -1}, {"up", 0x48, true, -1}, {"pageup", 0x49, true, -1},
    {"left", 0x4B, true, -1}, {"right", 0x4D, true, -1}, {"end", 0x4F, true, -1}, {"down", 0x50, true, -1},
    {"pagedown", 0x51, true, -1}, {"insert", 0x52, true, -1}, {"delete", 0x53, true, -1},
    {"lgui", 0x5B, true, -1}, {"rgui", 0x5C, true, -1}, {"menu", 0x5D, true, -1},
};

const Named* find(PcKey key) {
    for (const Named& n : kNames)
        if (n.make == key.make && n.extended == key.extended) return &n;
    return nullptr;
}

} // namespace

bool pc_key_by_name(std::string_view name, PcKey& key) {
    std::string low(name);
    // The table is in lower case, so "Enter" matches too. The unsigned char parameter keeps bytes
    // above 127 from reaching tolower as negative values, which it does not allow.
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    if (low == "pause") {
        key = PcKey{0, false, true};
        return true;
    }
    for (const Named& n : kNames)
        if (low == n.name) {
            key = PcKey{n.make, n.extended, false};
            return true;
        }
    // key is left as it was, so a caller must check the result unless the name is known to be in
    // the table.
    return false;
}

std::string pc_key_name(PcKey key) {
    // Tested first, as its make code of 0 has no row and would end as "?".
    if (key.pause) return "pause";
    const Named* n = find(key);
    return n ? n->name : "?";
}

int pc_key_char(PcKey key) {
    const Named* n = key.pause ? nullptr : find(key);
    return n ? n->ch : -1;
}

bool pc_key_read_by_game(PcKey key) {
    if (key.pause || key.none()) return false;
    int ch = pc_key_char(key);
    // Keys typing these characters count whatever their code, so keypad Enter passes here by its
    // 13. Punctuation such as '-' goes on to the switch and is refused there.
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == ' ' || ch == 8 || ch == 13 || ch == 27) return true;
    switch (key.make) {
    // The arrows, and the keypad keys that share their codes; the keypad's
    // digits with Num Lock on.
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4C: case 0x4D: case 0x4F: case 0x50: case 0x51: case 0x52:
        // Code 0x47 shows the split: plain, it is keypad 7 and counts; extended, it is Home and
        // does not. Extended 0x48 is the up arrow and does.
        return !key.extended || key.make == 0x48 || key.make == 0x4B || key.make == 0x4D || key.make == 0x50;
    // The extended flag is not tested here, so both Alt keys count.
    case 0x2A: case 0x36: case 0x38: case 0x58:  // Shift, Alt, F12
        return true;
    default:
        return false;
    }
}

} // namespace vpc
