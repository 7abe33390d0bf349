// The keys of a PC/AT keyboard by name, as a settings file names them: the
// physical key (its set-1 make code, and whether 0xE0 goes before it), the
// same on every layout and in the window and the browser alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vpc {

struct PcKey {
    std::uint8_t make = 0;  // 0: no key
    bool extended = false;
    bool pause = false;     // the Pause key, which sends no make code of its own
    bool operator==(const PcKey&) const = default;
    bool none() const { return make == 0 && !pause; }
    // One number for tables: make, 0x100 for 0xE0, 0x200 for Pause.
    int id() const { return make | (extended ? 0x100 : 0) | (pause ? 0x200 : 0); }
};

// Names as written in the settings: "a".."z", "0".."9", "f1".."f12",
// "space", "enter", "esc", "left", "kp4", ... in any case; false for a
// name that is none of them.
bool pc_key_by_name(std::string_view name, PcKey& key);
// The settings name of a key ("?" for none).
std::string pc_key_name(PcKey key);

// The character the BIOS gives for a key pressed alone (no shift, Num Lock
// off): 13 for Enter, 27 for Esc, 'a' for A, -1 for keys without one
// (arrows, F keys, modifiers).
int pc_key_char(PcKey key);

// Whether the game reads this key anywhere: in its menus (the arrows, Enter,
// Esc), in play (Left, Right, Esc and the keypad's arrows), in the name
// entry (letters, digits, space, Backspace, Enter), or needs it to type
// (Shift), or the window keeps it (F12 for a picture, Alt with Enter).
bool pc_key_read_by_game(PcKey key);

} // namespace vpc
