// A line of text over the picture while a replay is watched: its speed,
// its frame, that it is a replay. Drawn over what the window shows, never
// into video memory, so no picture the game or F12 saves holds it.
#pragma once

#include <cstdint>
#include <string>

namespace vpc {

// Draws `text` (Latin-1, in the 8 x 8 BIOS font) in a dark box at the
// picture's top left onto `w` x `h` pixels that show the whole picture
// (laid out as 320 x 200): rows `stride` bytes apart, `bpp` bytes a pixel,
// red, green and blue at offsets `r`, `g`, `b`.
void draw_watch_overlay(std::uint8_t* pixels, int w, int h, int stride, int bpp, int r, int g, int b,
                        const std::string& text);

} // namespace vpc
