// What a shot of the PC's own screen must hold when console text stands on
// it, drawn from the font tables cell by cell:
//
//   int bad = text_screen_mismatches(im, {"first row", "second"});
//   int bad = graphics_text_mismatches(im, "Virhe", {255, 255, 255}, {0, 0, 0});
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "png_read.h"
#include "textscreen.h"

namespace vomba::testing {

using Colour = std::array<std::uint8_t, 3>;

// A 720 x 400 shot of the text screen with these rows from the top (the
// rest blank), grey on black: the pixels that differ, or -1 for a shot of
// another size.
inline int text_screen_mismatches(const Image& im, const std::vector<std::string>& rows,
                                  Colour fg = {170, 170, 170}, Colour bg = {0, 0, 0})
{
    if (im.width != vpc::kTextWidth || im.height != vpc::kTextHeight) return -1;
    int bad = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            int r = y / 16, c = x / 9, gx = x % 9, gy = y % 16;
            unsigned char ch = r < static_cast<int>(rows.size()) && c < static_cast<int>(rows[r].size())
                                   ? static_cast<unsigned char>(rows[r][c])
                                   : ' ';
            bool ink = gx < 8 && (kFont8x16[ch][gy] & (0x80 >> gx));
            bad += im.at(x, y) != (ink ? fg : bg);
        }
    return bad;
}

// A 320 x 200 shot with `text` written from the top left in 8 x 8 cells,
// `ink` where the glyphs have it and `paper` everywhere else.
inline int graphics_text_mismatches(const Image& im, const std::string& text, Colour ink, Colour paper)
{
    if (im.width != 320 || im.height != 200) return -1;
    int bad = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int c = x / 8;
            bool on = y < 8 && c < static_cast<int>(text.size()) &&
                      (kFont8x8[static_cast<unsigned char>(text[c])][y] & (0x80 >> (x % 8)));
            bad += im.at(x, y) != (on ? ink : paper);
        }
    return bad;
}

} // namespace vomba::testing
