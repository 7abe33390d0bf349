// The video BIOS's default DAC contents (see vga_palette.h).
#include "vga_palette.h"

namespace vpc {

namespace {

std::array<std::uint8_t, 768> make()
{
    std::array<std::uint8_t, 768> p{};
    int n = 0;
    auto add = [&](int r, int g, int b) {
        p[3 * n] = static_cast<std::uint8_t>(r);
        p[3 * n + 1] = static_cast<std::uint8_t>(g);
        p[3 * n + 2] = static_cast<std::uint8_t>(b);
        ++n;
    };
    // The CGA colours: two thirds for the normal ones, a third added for
    // the bright ones, and brown in place of dark yellow.
    for (int i = 0; i < 16; ++i) {
        int lo = i & 8 ? 21 : 0, hi = i & 8 ? 63 : 42;
        int r = i & 4 ? hi : lo, g = i & 2 ? hi : lo, b = i & 1 ? hi : lo;
        if (i == 6) g = 21;
        add(r, g, b);
    }
    static const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int v : greys) add(v, v, v);
    // Each ramp walks the colour wheel from blue through magenta, red,
    // yellow, green and cyan back towards blue, in steps between a low and
    // a high level: (lo, a, b, c, hi).
    static const int levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (const auto& l : levels) {
        const int hi = l[4], lo = l[0];
        for (int k = 0; k < 4; ++k) add(l[k], lo, hi);      // blue to magenta: red rises
        for (int k = 0; k < 4; ++k) add(hi, lo, l[4 - k]);  // magenta to red: blue falls
        for (int k = 0; k < 4; ++k) add(hi, l[k], lo);      // red to yellow: green rises
        for (int k = 0; k < 4; ++k) add(l[4 - k], hi, lo);  // yellow to green: red falls
        for (int k = 0; k < 4; ++k) add(lo, hi, l[k]);      // green to cyan: blue rises
        for (int k = 0; k < 4; ++k) add(lo, l[4 - k], hi);  // cyan to blue: green falls
    }
    while (n < 256) add(0, 0, 0);
    return p;
}

} // namespace

const std::array<std::uint8_t, 768>& default_palette()
{
    static const std::array<std::uint8_t, 768> p = make();
    return p;
}

} // namespace vpc
