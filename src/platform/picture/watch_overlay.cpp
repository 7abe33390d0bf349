/*
 * Makes the status line of a watched replay and paints it over finished target pixels. The drawing
 * maps each target pixel back to the 320 x 200 picture and chooses box or letter there, so the
 * line grows with the window. It keeps no state: Picture holds the text and draws it after its
 * scaler has written, since the scaler would overwrite it.
 */
#include "watch_overlay.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "textscreen.h"

namespace vpc {

int watch_speed(int speed) { return std::clamp(speed, 0, static_cast<int>(std::size(kWatchSpeeds)) - 1); }

std::string watch_line(int speed, std::uint64_t frame, std::uint64_t frames, bool held)
{
    char rate[16];
    double s = kWatchSpeeds[watch_speed(speed)];
    // Speeds below 1 are shown as a fraction: 0.25 gives 1/4. The 0.5 rounds the quotient to the
    // nearest whole number.
    if (s < 1) std::snprintf(rate, sizeof rate, "1/%d", static_cast<int>(1 / s + 0.5));
    else std::snprintf(rate, sizeof rate, "%d", static_cast<int>(s));
    return std::string("REPLAY ") + rate + "x  " + std::to_string(frame) + "/" + std::to_string(frames) +
           (held ? "  II" : "");
}

void draw_watch_overlay(std::uint8_t* pixels, int w, int h, int stride, int bpp, int r, int g, int b,
                        const std::string& text)
{
    if (w <= 0 || h <= 0 || text.empty()) return;
    // In picture pixels: the box, and the text 2 pixels inside it.
    const int len = static_cast<int>(text.size() < 38 ? text.size() : 38);
    // At the limit of 38 characters the box is 308 wide and ends at column 309, inside the
    // picture's 320.
    const int x0 = 2, y0 = 2, bw = 8 * len + 4, bh = 12;
    for (int y = 0; y < h; ++y) {
        int v = static_cast<int>((2LL * y + 1) * 200 / (2LL * h));
        if (v < y0 || v >= y0 + bh) continue;
        std::uint8_t* row = pixels + static_cast<long long>(y) * stride;
        for (int x = 0; x < w; ++x) {
            int u = static_cast<int>((2LL * x + 1) * 320 / (2LL * w));
            if (u < x0 || u >= x0 + bw) continue;
            std::uint8_t* p = row + static_cast<long long>(x) * bpp;
            int tx = u - x0 - 2, ty = v - y0 - 2;
            // The range tests come first because they guard the indexing of text and of the
            // glyph's eight rows; the box's 2-pixel margin fails them.
            bool ink = tx >= 0 && ty >= 0 && ty < 8 && tx < 8 * len &&
                       (kFont8x8[static_cast<unsigned char>(text[tx / 8])][ty] & (0x80 >> (tx % 8)));
            std::uint8_t c = ink ? 0xF0 : 0x10;
            p[r] = c, p[g] = c, p[b] = ink ? 0x60 : 0x30;
        }
    }
}

} // namespace vpc
