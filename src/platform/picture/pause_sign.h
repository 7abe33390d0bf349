// The sign a backend shows over the picture while the machine's clock
// stands still (the pause key, or the window away from the player): the
// picture dimmed and "TAUKO" in a box in its middle. It is drawn over what
// the backend shows, never into video memory, so the game and the pictures
// it saves see nothing of it.
#pragma once

#include <cstdint>

namespace vpc {

// Draws the sign onto `w` x `h` pixels that show the whole 320 x 200
// picture: rows `stride` bytes apart, `bpp` bytes a pixel, the red, green
// and blue bytes at offsets `r`, `g` and `b` of each pixel. Any other
// bytes of a pixel are left as they are.
void draw_pause_sign(std::uint8_t* pixels, int w, int h, int stride, int bpp, int r, int g, int b);

} // namespace vpc
