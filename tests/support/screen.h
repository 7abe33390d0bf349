// The screen a test expects: a picture of the game's folder as Pillow
// decodes it (never the game's own loader), with the game's text and
// sprites drawn over it and the points a test does not look at left out,
// compared with a 320 x 200 shot through the palette the display shows.
//
//   Decoded font = picture_file(dir / "VOMBAKIRJA.PCX");
//   Screen s = Screen::of(picture_file(dir / "VNIMI.PCX"));
//   s.text(font, "Robo", 85, 100);
//   EXPECT_EQ(mismatches(shot, s, shown_palette(font.palette)), 0);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "font.h"
#include "palette.h"
#include "pillow.h"
#include "png_read.h"

namespace vomba::testing {

// A picture file of palette indices as Pillow reads it; a failure of the
// test when it is not one.
inline Decoded picture_file(const std::filesystem::path& path)
{
    std::string error;
    Decoded p = pillow_decode(path.string(), error);
    EXPECT_EQ(error, "") << path;
    EXPECT_EQ(p.mode, "P") << path;
    EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width) * p.height) << path;
    return p;
}

struct Screen {
    std::vector<std::uint8_t> index = std::vector<std::uint8_t>(64000, 0);
    std::vector<bool> skip = std::vector<bool>(64000, false);

    // A whole 320 x 200 picture (a failure, and black, for any other size).
    static Screen of(const Decoded& picture)
    {
        Screen s;
        EXPECT_EQ(picture.width, 320);
        EXPECT_EQ(picture.height, 200);
        if (picture.width == 320 && picture.height == 200 && picture.pixels.size() == 64000)
            s.index = picture.pixels;
        return s;
    }

    std::uint8_t at(int x, int y) const { return index[static_cast<std::size_t>(y) * 320 + x]; }
    bool looked_at(int x, int y) const { return !skip[static_cast<std::size_t>(y) * 320 + x]; }

    // Text as the game draws it with the font sheet, from (x, y).
    void text(const Decoded& font, const std::string& s, int x, int y) { draw_text(index, font, s, x, y); }

    // The frame w x h at (fx, fy) of a sprite sheet, drawn at (x, y) where
    // it is not colour 0.
    void sprite(const Decoded& sheet, int fx, int fy, int w, int h, int x, int y)
    {
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                int sx = x + xx, sy = y + yy;
                if (sx < 0 || sx >= 320 || sy < 0 || sy >= 200) continue;
                if (fx + xx >= sheet.width || fy + yy >= sheet.height) continue;
                if (std::uint8_t v = sheet.at(fx + xx, fy + yy)) index[static_cast<std::size_t>(sy) * 320 + sx] = v;
            }
    }

    // Leaves out the box from (x0, y0) up to, not including, (x1, y1).
    void skip_box(int x0, int y0, int x1, int y1)
    {
        for (int y = std::max(y0, 0); y < std::min(y1, 200); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, 320); ++x) skip[static_cast<std::size_t>(y) * 320 + x] = true;
    }
};

// The high-score screen for the table file's text: each line, with the line
// end the game reads along with it, drawn from (80, 70), 25 pixels apart.
inline Screen table_screen(const Decoded& background, const Decoded& font, const std::string& table)
{
    Screen s = Screen::of(background);
    int y = 70;
    for (std::string l : lines(table)) {
        if (y >= 70 + 5 * 25) break;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        s.text(font, l + "\n", 80, y);
        y += 25;
    }
    return s;
}

// The points of a 320 x 200 shot within the box (x0, y0) to (x1, y1),
// exclusive, that differ from the screen shown through `palette`; -1 for
// a shot of another size.
inline int mismatches(const Image& shot, const Screen& s, const std::array<Rgb8, 256>& palette, int x0 = 0,
                      int y0 = 0, int x1 = 320, int y1 = 200)
{
    if (shot.width != 320 || shot.height != 200) return -1;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (s.looked_at(x, y)) n += shot.at(x, y) != palette[s.at(x, y)];
    return n;
}

} // namespace vomba::testing
