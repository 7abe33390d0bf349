#include "pad_picker.h"

#include "pad_keys.h"
#include "textscreen.h"

namespace vpc {

namespace {

// The cells that are no letter, 8 x 8 as the font's: space as an open
// box, erase as an arrow to the left, Enter as a bent arrow.
constexpr std::uint8_t kSpace[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0xFF, 0x00};
constexpr std::uint8_t kErase[8] = {0x00, 0x10, 0x30, 0x7F, 0x30, 0x10, 0x00, 0x00};
constexpr std::uint8_t kEnter[8] = {0x00, 0x03, 0x13, 0x33, 0x7F, 0x30, 0x10, 0x00};

// In picture pixels: 39 cells of 8 across from x 4, the glyphs on rows
// 188 to 195, in a box from row 184 to the foot.
constexpr int kCellW = 8, kLeft = 4, kGlyphTop = kPickerTop + 4;

const std::uint8_t* glyph(int cell) {
    int c = picker_char(cell);
    if (cell == kPickerSpace) return kSpace;
    if (cell == kPickerErase) return kErase;
    if (cell == kPickerEnter) return kEnter;
    return kFont8x8[c];
}

enum class Ink { None, Box, Rim, Glyph, Lit, LitGlyph };

Ink ink(int u, int v, int chosen) {
    if (v < kPickerTop) return Ink::None;
    if (v == kPickerTop) return Ink::Rim;
    int cell = (u - kLeft) / kCellW;
    if (u < kLeft || cell >= kPickerCells) return Ink::Box;
    bool lit = cell == chosen && v >= kGlyphTop - 2 && v < kGlyphTop + 10;
    int gy = v - kGlyphTop, gx = (u - kLeft) % kCellW;
    bool on = gy >= 0 && gy < 8 && (glyph(cell)[gy] & (0x80 >> gx));
    if (lit) return on ? Ink::LitGlyph : Ink::Lit;
    return on ? Ink::Glyph : Ink::Box;
}

} // namespace

void draw_pad_picker(std::uint8_t* pixels, int w, int h, int stride, int bpp, int r, int g, int b, int chosen) {
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y) {
        int v = static_cast<int>((2LL * y + 1) * 200 / (2LL * h));
        if (v < kPickerTop) continue;
        std::uint8_t* row = pixels + static_cast<long long>(y) * stride;
        for (int x = 0; x < w; ++x) {
            int u = static_cast<int>((2LL * x + 1) * 320 / (2LL * w));
            std::uint8_t* p = row + static_cast<long long>(x) * bpp;
            switch (ink(u, v, chosen)) {
            case Ink::None: break;
            case Ink::Box:  // solid, so that nothing of the picture blurs the letters
                p[r] = 0x10, p[g] = 0x10, p[b] = 0x28;
                break;
            case Ink::Rim: p[r] = 0xF0, p[g] = 0xC8, p[b] = 0x50; break;
            case Ink::Glyph: p[r] = 0xFF, p[g] = 0xF4, p[b] = 0xD0; break;
            case Ink::Lit: p[r] = 0xF0, p[g] = 0xC8, p[b] = 0x50; break;
            case Ink::LitGlyph: p[r] = 0x10, p[g] = 0x10, p[b] = 0x30; break;
            }
        }
    }
}

} // namespace vpc
