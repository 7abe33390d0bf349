// The game palette: sixteen ramps of sixteen shades, dark to light.
#pragma once

#include <array>
#include <cstdint>

#include "vga_dac.h"  // widen_dac: a 6-bit component as the file and the screen have it

namespace taide {

// Ramp numbers; colour index = 16 * ramp + shade (shade 0 darkest, 15 lightest).
enum Ramppi : int {
    HARMAA = 0,   // black to white; its shade 0 is colour 0, the transparent one
    PUNAINEN,
    ORANSSI,
    KULTA,
    VIHREA,
    TURKOOSI,
    SININEN,
    VIOLETTI,
    MAGENTA,
    RUSKEA,
    TERAS,
    LIMETTI,
    YO,           // the deep blue of the backgrounds
    TAIVAS,
    VIINI,
    TULI,         // black, red, orange, yellow, white
};

constexpr int savy(int ramppi, int s) { return 16 * ramppi + s; }

struct Vari {
    int r, g, b;  // 0 to 63
};

// 256 colours of 6-bit components; colour 0 is black.
const std::array<Vari, 256>& paletti();

// The nearest colour to an 8-bit (r, g, b), never colour 0 (which is kept
// for "nothing here" in the sprites).
std::uint8_t lahin(int r, int g, int b);

}  // namespace taide
