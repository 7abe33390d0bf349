// The pad's letter picker: a strip over the foot of the picture with A-Z,
// 0-9, space, erase and Enter, the chosen one lit. Like the pause sign it
// is drawn over what the backend shows, never into video memory, so the
// game, its recordings and the pictures it saves see nothing of it.
#pragma once

#include <cstdint>

namespace vpc {

// Draws the strip with cell `chosen` lit onto `w` x `h` pixels that show
// the whole 320 x 200 picture (rows `stride` bytes apart, `bpp` bytes a
// pixel, red, green and blue at byte offsets `r`, `g`, `b`).
void draw_pad_picker(std::uint8_t* pixels, int w, int h, int stride, int bpp, int r, int g, int b, int chosen);

// The strip's rows in picture pixels (from the top, at most 200).
constexpr int kPickerTop = 184;

} // namespace vpc
