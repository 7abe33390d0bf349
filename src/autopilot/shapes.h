// The ball's and the paddle's shapes, learned from how often each of their
// cells was seen opaque. Until enough was seen, the shapes a player would
// guess: a round ball, a paddle with rounded ends.
#pragma once

#include <array>

#include "playfield.h"

namespace autopilot {

using BallMask = std::array<bool, kBall * kBall>;
using PaddleMask = std::array<bool, kPaddleW * kPaddleH>;

struct Shapes {
    // Ball cells seen opaque every time, at least half the time, ever.
    BallMask ball_sure{}, ball_likely{}, ball_possible{};
    // The rows the possible cells span.
    int possible_top = 0, possible_bottom = kBall - 1;
    // Paddle cells seen opaque every time, ever.
    PaddleMask paddle_sure{}, paddle_possible{};

    // How often each cell was seen opaque, out of how many looks.
    std::array<int, kBall * kBall> ball_seen{};
    int ball_looks = 0;
    std::array<int, kPaddleW * kPaddleH> paddle_seen{};
    int paddle_looks = 0;

    Shapes() { update(); }
    // Derives the masks from the counts.
    void update();
    // Whether the counts still move the masks.
    bool learning() const { return ball_looks <= 64 || paddle_looks <= 64; }
    int likely_cells() const;
};

} // namespace autopilot
