// Predicting the ball: the game's rules for its flight as the autopilot
// understands them, applied to the bricks and shapes it has learned.
#pragma once

#include "playfield.h"
#include "shapes.h"

namespace autopilot {

// A ball in flight: top-left corner and speed per pass.
struct Ball {
    int x, y, vx, vy;
    bool operator==(const Ball&) const = default;
};

enum class Outcome { Go, Hit, Lost };

// Whether the ball at (x, y), of the cells `ball`, overlaps the paddle at
// column `paddle`, of the cells `paddle_cells`.
bool meets(int x, int y, const BallMask& ball, int paddle, const PaddleMask& paddle_cells);

class Flight {
public:
    Flight(const Shapes& shapes, const BrickMap& bricks) : shapes_(shapes), bricks_(bricks) {}

    // The tests of one pass for a ball that has just moved; `paddle` < 0
    // for a paddle out of the way. `kick` is the speed a contact adds (the
    // game picks 0, 1 or 2). `contact` tells whether the paddle met it.
    Outcome tests(Ball& b, int paddle, int kick, bool* contact = nullptr) const;
    // One pass: the move, then its tests.
    Outcome pass(Ball& b, int paddle, int kick, bool* contact = nullptr) const;
    // Could the paddle touch the ball in the pass that starts from b?
    bool in_reach(const Ball& b) const;

    // The game holds a leftward speed at -5 too, until seen otherwise.
    bool left_speed_capped = true;

private:
    bool hits_bricks(int x, int y) const;

    const Shapes& shapes_;
    const BrickMap& bricks_;
};

} // namespace autopilot
