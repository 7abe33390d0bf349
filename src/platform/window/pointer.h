// Pointer motion to mickeys, for the backends that have a pointer: the
// paddle moves on the picture as far as the hand moved on the screen,
// whatever the picture's scale, and what is left of a mickey carries into
// the next motion so that slow moves are not lost.
#pragma once

#include <utility>

#include "vpc.h"

namespace vpc {

class PointerMickeys {
public:
    // dx, dy: the motion in screen pixels; sx, sy: screen pixels per game
    // pixel. Returns the whole mickeys to hand to the driver.
    std::pair<int, int> add(double dx, double dy, double sx, double sy, const Machine& m)
    {
        rest_x_ += dx * m.mickeys_per_pixel_x() / sx;
        rest_y_ += dy * m.mickeys_per_pixel_y() / sy;
        int mx = static_cast<int>(rest_x_), my = static_cast<int>(rest_y_);
        rest_x_ -= mx;
        rest_y_ -= my;
        return {mx, my};
    }
    void reset() { rest_x_ = rest_y_ = 0; }

private:
    double rest_x_ = 0, rest_y_ = 0;
};

} // namespace vpc
