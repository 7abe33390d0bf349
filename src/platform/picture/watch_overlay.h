// A line of text over the picture while a replay is watched: its speed,
// its frame, that it is a replay. Drawn over what the window shows, never
// into video memory, so no picture the game or F12 saves holds it.
#pragma once

#include <cstdint>
#include <string>

namespace vpc {

// What a watcher chooses from, in the window and in the page alike: the
// speeds + and - step through, and the longest a recorded pause is shown.
constexpr double kWatchSpeeds[] = {0.25, 0.5, 1, 2, 4, 8};
constexpr int kWatchNormalSpeed = 2;  // an index of kWatchSpeeds
constexpr std::uint64_t kWatchLongestStill = 3'000'000'000ull;

// `speed` kept to an index of kWatchSpeeds.
int watch_speed(int speed);

// The overlay's line for `frame` of `frames` at `speed`, such as
// "REPLAY 2x  204/328  II" while held.
std::string watch_line(int speed, std::uint64_t frame, std::uint64_t frames, bool held);

// Draws `text` (Latin-1, in the 8 x 8 BIOS font) in a dark box at the
// picture's top left onto `w` x `h` pixels that show the whole picture
// (laid out as 320 x 200): rows `stride` bytes apart, `bpp` bytes a pixel,
// red, green and blue at offsets `r`, `g`, `b`.
void draw_watch_overlay(std::uint8_t* pixels, int w, int h, int stride, int bpp, int r, int g, int b,
                        const std::string& text);

} // namespace vpc
