// What the autopilot knows of the game without reading it off the screen:
// what a player can see or read in the help. The playfield's walls, the
// paddle row, that the ball is 5 x 5 and that the paddle follows the mouse
// column by column; everything else it learns from the frames.
#pragma once

#include <cstdint>
#include <vector>

#include "vpc.h"

namespace autopilot {

constexpr int kWidth = vpc::kWidth;
constexpr int kHeight = vpc::kHeight;
constexpr int kPixels = vpc::kPixels;

// The ball's walls as the game tests them: its left edge turns beyond 163
// or before 7, its top turns at 3 or less, and it is lost below 182.
constexpr int kWallLeft = 7, kWallRight = 163, kCeiling = 3, kFloor = 182;
constexpr int kBall = 5;
constexpr int kPaddleY = 182, kPaddleW = 30, kPaddleH = 5, kPaddleMin = 9, kPaddleMax = 139;
// A level builds its paddle at this column.
constexpr int kPaddleStart = 65;
// Where bricks can stand.
constexpr int kFieldX0 = 7, kFieldX1 = 167, kFieldY0 = 4, kFieldY1 = 181;
// What the autopilot watches: the field and the paddle's band, with a margin.
constexpr int kSceneX0 = 5, kSceneX1 = 171, kSceneY0 = 2, kSceneY1 = 187;
// The level-name sign: it changes when a new level begins.
constexpr int kSignX = 250, kSignY = 53, kSignW = 28, kSignH = 17;
// The score: its digits are drawn again whenever a brick falls.
constexpr int kScoreX = 250, kScoreY = 80, kScoreH = 25;

using Colour = std::uint32_t;

// Pixel number of (x, y).
constexpr int at(int x, int y) { return y * kWidth + x; }

// One byte a pixel: nonzero where the autopilot takes a brick to stand.
using BrickMap = std::vector<std::uint8_t>;

} // namespace autopilot
