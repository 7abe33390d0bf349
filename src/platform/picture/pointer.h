// Pointer motion to mickeys, for the backends that have a pointer: the
// paddle moves on the picture as far as the hand moved on the screen,
// whatever the picture's scale, and what is left of a mickey carries into
// the next motion so that slow moves are not lost.
#pragma once

#include <utility>

#include "scaler.h"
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
    // The same for a motion over a target where the frame lands on
    // `picture`, `px` target pixels to a screen pixel (none known: 0).
    std::pair<int, int> add_over(const Rect& picture, double px, double dx, double dy, const Machine& m)
    {
        double sx = 1, sy = 1;
        if (px > 0 && picture.w > 0) {
            sx = picture.w / (kWidth * px);
            sy = picture.h / (kHeight * px);
        }
        return add(dx, dy, sx, sy, m);
    }
    void reset() { rest_x_ = rest_y_ = 0; }

private:
    double rest_x_ = 0, rest_y_ = 0;
};

} // namespace vpc
