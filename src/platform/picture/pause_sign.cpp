#include "pause_sign.h"

namespace vpc {

namespace {

// T, A, U, K, O in five columns by seven rows, the top bit the left column.
constexpr std::uint8_t kGlyphs[5][7] = {
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
};

// In picture pixels: each glyph dot is 3 x 3, glyphs 6 apart, in a box
// with a one-pixel rim, centred on the picture.
constexpr int kDot = 3;
constexpr int kAdvance = 5 * kDot + 2 * kDot;
constexpr int kTextW = 5 * kAdvance - 2 * kDot, kTextH = 7 * kDot;
constexpr int kPad = 10;
constexpr int kBoxW = kTextW + 2 * kPad, kBoxH = kTextH + 2 * kPad;
constexpr int kBoxX = (320 - kBoxW) / 2, kBoxY = (200 - kBoxH) / 2;
constexpr int kTextX = kBoxX + kPad, kTextY = kBoxY + kPad;

bool dot(int u, int v) {
    int x = u - kTextX, y = v - kTextY;
    if (x < 0 || y < 0 || x >= kTextW || y >= kTextH) return false;
    int glyph = x / kAdvance, col = x % kAdvance / kDot;
    if (col >= 5) return false;
    return kGlyphs[glyph][y / kDot] & (0x10 >> col);
}

enum class Ink { Dim, Box, Rim, Shadow, Face };

Ink ink(int u, int v) {
    if (u < kBoxX || v < kBoxY || u >= kBoxX + kBoxW || v >= kBoxY + kBoxH) return Ink::Dim;
    if (u == kBoxX || v == kBoxY || u == kBoxX + kBoxW - 1 || v == kBoxY + kBoxH - 1) return Ink::Rim;
    if (dot(u, v)) return Ink::Face;
    if (dot(u - 1, v - 1)) return Ink::Shadow;
    return Ink::Box;
}

} // namespace

void draw_pause_sign(std::uint8_t* pixels, int w, int h, int stride, int bpp, int r, int g, int b) {
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y) {
        int v = static_cast<int>((2LL * y + 1) * 200 / (2LL * h));
        std::uint8_t* row = pixels + static_cast<long long>(y) * stride;
        for (int x = 0; x < w; ++x) {
            int u = static_cast<int>((2LL * x + 1) * 320 / (2LL * w));
            std::uint8_t* p = row + static_cast<long long>(x) * bpp;
            switch (ink(u, v)) {
            case Ink::Dim:  // half as bright: the game is still there, but stopped
                p[r] >>= 1, p[g] >>= 1, p[b] >>= 1;
                break;
            case Ink::Box:
                p[r] = 0x0C, p[g] = 0x0C, p[b] = 0x1C;
                break;
            case Ink::Shadow:
                p[r] = p[g] = p[b] = 0;
                break;
            case Ink::Rim:
                p[r] = 0xF0, p[g] = 0xC8, p[b] = 0x50;
                break;
            case Ink::Face:
                p[r] = 0xFF, p[g] = 0xF4, p[b] = 0xD0;
                break;
            }
        }
    }
}

} // namespace vpc
