// Text as the game draws it, for building the screen a test expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vomba::testing {

// The font sheet holds glyph g at (1 + 13 g, 1), 12 x 25, colour 0 clear:
// letters of either case 0 to 25, digits 27 to 36, anything else 26.
inline int glyph(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '0' && c <= '9') return 27 + c - '0';
    return 26;
}

// Draws `text` from (x, y) into a 320 x 200 picture of indices with the
// font sheet (anything with at(x, y)): at most 30 characters 12 apart,
// each only where it fits whole.
template <class Sheet>
void draw_text(std::vector<std::uint8_t>& screen, const Sheet& font, const std::string& text, int x, int y)
{
    for (std::size_t j = 0; j < text.size() && j < 30; ++j) {
        int gx = x + 12 * static_cast<int>(j);
        if (gx < 0 || gx + 12 > 320 || y < 0 || y + 25 > 200) continue;
        int g = glyph(text[j]);
        for (int yy = 0; yy < 25; ++yy)
            for (int xx = 0; xx < 12; ++xx) {
                std::uint8_t v = font.at(1 + 13 * g + xx, 1 + yy);
                if (v) screen[static_cast<std::size_t>(y + yy) * 320 + gx + xx] = v;
            }
    }
}

} // namespace vomba::testing
