// The keyboard: the controller's port 0x60 and the BIOS handler on vector 9
// with its key buffer and shift states.
#pragma once

#include <cstdint>

namespace vpc {

constexpr int kBiosSlots = 15;

struct BiosKey {
    std::uint8_t ch;
    std::uint8_t scan;
};

struct Keyboard {
    std::uint8_t port60 = 0;
    int key_ch = -1;  // the character the backend says the byte in port60 types

    BiosKey bios[kBiosSlots] = {};
    int bios_head = 0;
    int bios_count = 0;
    int pending_scan = -1;  // the second read of a key without a character
    bool lshift = false, rshift = false, ctrl = false, alt = false;
    bool caps = false, num = false;
    bool e0 = false;
    int e1_skip = 0;
};

// Where the BIOS keyboard handler sits, as vector 9 holds it.
unsigned long bios_address();

} // namespace vpc
