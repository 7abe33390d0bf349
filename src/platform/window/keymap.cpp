// Physical keys to the scan codes of a PC/AT keyboard (set 1), so that the
// game sees the same key whatever the desktop's layout.
#include "window.h"

namespace vpc {

// Finds the code in up to four steps: three runs that SDL numbers without gaps (letters, digits,
// F1 to F10) are computed, a switch lists the other plain keys, and a switch inside its default
// lists those sent after 0xE0. It keeps no state between calls, so any order of calls will do.
// When the answer is false, `make` is left as the caller had it, so the result must be tested
// before the code is used.
bool set1_code(SDL_Scancode key, std::uint8_t& make, bool& extended) {
    extended = false;
    // Letters are laid out in rows on the PC keyboard, not in order.
    static const std::uint8_t letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,  // a-i
        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,  // j-r
        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,        // s-z
    };
    // SDL numbers the letters alphabetically, so the difference is an index from 0 to 25: Q is 16,
    // and letters[16] is 0x10.
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
        make = letters[key - SDL_SCANCODE_A];
        return true;
    }
    // SDL puts 0 after 9, as the keyboard's row does, so one sum serves all ten: 1 gives 0x02 and
    // 0 gives 0x02 + 9 = 0x0B.
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) {  // 1..9, 0
        make = static_cast<std::uint8_t>(0x02 + (key - SDL_SCANCODE_1));
        return true;
    }
    // F10 comes to 0x3B + 9 = 0x44. The run must stop there, because the next two codes belong to
    // Num Lock and Scroll Lock; F11 and F12 have cases of their own below.
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
        make = static_cast<std::uint8_t>(0x3B + (key - SDL_SCANCODE_F1));
        return true;
    }
    switch (key) {
    case SDL_SCANCODE_ESCAPE: make = 0x01; break;
    case SDL_SCANCODE_MINUS: make = 0x0C; break;
    case SDL_SCANCODE_EQUALS: make = 0x0D; break;
    case SDL_SCANCODE_BACKSPACE: make = 0x0E; break;
    case SDL_SCANCODE_TAB: make = 0x0F; break;
    case SDL_SCANCODE_LEFTBRACKET: make = 0x1A; break;
    case SDL_SCANCODE_RIGHTBRACKET: make = 0x1B; break;
    case SDL_SCANCODE_RETURN: make = 0x1C; break;
    case SDL_SCANCODE_LCTRL: make = 0x1D; break;
    case SDL_SCANCODE_SEMICOLON: make = 0x27; break;
    case SDL_SCANCODE_APOSTROPHE: make = 0x28; break;
    case SDL_SCANCODE_GRAVE: make = 0x29; break;
    case SDL_SCANCODE_LSHIFT: make = 0x2A; break;
    case SDL_SCANCODE_BACKSLASH: make = 0x2B; break;
    case SDL_SCANCODE_COMMA: make = 0x33; break;
    case SDL_SCANCODE_PERIOD: make = 0x34; break;
    case SDL_SCANCODE_SLASH: make = 0x35; break;
    case SDL_SCANCODE_RSHIFT: make = 0x36; break;
    case SDL_SCANCODE_KP_MULTIPLY: make = 0x37; break;
    case SDL_SCANCODE_LALT: make = 0x38; break;
    case SDL_SCANCODE_SPACE: make = 0x39; break;
    case SDL_SCANCODE_CAPSLOCK: make = 0x3A; break;
    case SDL_SCANCODE_NUMLOCKCLEAR: make = 0x45; break;
    case SDL_SCANCODE_SCROLLLOCK: make = 0x46; break;
    // The keypad's codes run row by row from the top, with minus and plus ending the first two
    // rows. They name the key and not its meaning, so Num Lock makes no difference here.
    case SDL_SCANCODE_KP_7: make = 0x47; break;
    case SDL_SCANCODE_KP_8: make = 0x48; break;
    case SDL_SCANCODE_KP_9: make = 0x49; break;
    case SDL_SCANCODE_KP_MINUS: make = 0x4A; break;
    case SDL_SCANCODE_KP_4: make = 0x4B; break;
    case SDL_SCANCODE_KP_5: make = 0x4C; break;
    case SDL_SCANCODE_KP_6: make = 0x4D; break;
    case SDL_SCANCODE_KP_PLUS: make = 0x4E; break;
    case SDL_SCANCODE_KP_1: make = 0x4F; break;
    case SDL_SCANCODE_KP_2: make = 0x50; break;
    case SDL_SCANCODE_KP_3: make = 0x51; break;
    case SDL_SCANCODE_KP_0: make = 0x52; break;
    case SDL_SCANCODE_KP_PERIOD: make = 0x53; break;
    case SDL_SCANCODE_NONUSBACKSLASH: make = 0x56; break;  // the 102nd key
    case SDL_SCANCODE_F11: make = 0x57; break;
    case SDL_SCANCODE_F12: make = 0x58; break;
    default:
        // The grey keys that came with the 101-key keyboard share their
        // codes with the keypad and tell themselves apart by 0xE0.
        extended = true;
        switch (key) {
        case SDL_SCANCODE_KP_ENTER: make = 0x1C; break;
        case SDL_SCANCODE_RCTRL: make = 0x1D; break;
        case SDL_SCANCODE_KP_DIVIDE: make = 0x35; break;
        case SDL_SCANCODE_RALT: make = 0x38; break;
        case SDL_SCANCODE_HOME: make = 0x47; break;
        case SDL_SCANCODE_UP: make = 0x48; break;
        case SDL_SCANCODE_PAGEUP: make = 0x49; break;
        case SDL_SCANCODE_LEFT: make = 0x4B; break;
        case SDL_SCANCODE_RIGHT: make = 0x4D; break;
        case SDL_SCANCODE_END: make = 0x4F; break;
        case SDL_SCANCODE_DOWN: make = 0x50; break;
        case SDL_SCANCODE_PAGEDOWN: make = 0x51; break;
        case SDL_SCANCODE_INSERT: make = 0x52; break;
        case SDL_SCANCODE_DELETE: make = 0x53; break;
        case SDL_SCANCODE_LGUI: make = 0x5B; break;
        case SDL_SCANCODE_RGUI: make = 0x5C; break;
        case SDL_SCANCODE_APPLICATION: make = 0x5D; break;
        // The flag was raised before the key was known to be a grey one, so it is taken back here.
        default:
            extended = false;
            return false;
        }
    }
    return true;
}

} // namespace vpc
