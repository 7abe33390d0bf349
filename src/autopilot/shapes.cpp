/*
 * Turns the counts of opaque looks into masks, which go stale until update() runs again after the
 * counts change.
 */
#include "shapes.h"

#include <algorithm>

namespace autopilot {

void Shapes::update()
{
    bool ball_known = ball_looks >= 6;
    for (int r = 0; r < kBall; ++r)
        for (int c = 0; c < kBall; ++c) {
            int i = r * kBall + c;
            bool inner = r >= 1 && r <= 3 && c >= 1 && c <= 3;
            bool corner = (r == 0 || r == 4) && (c == 0 || c == 4);
            ball_sure[i] = ball_known ? ball_seen[i] == ball_looks : inner;
            ball_possible[i] = ball_known ? ball_seen[i] > 0 : true;
            // Doubling avoids rounding: of 7 looks, 4 sightings pass (8 >= 7) and 3 do not.
            ball_likely[i] = ball_known ? 2 * ball_seen[i] >= ball_looks : !corner;
        }
    // Starts inverted, so the first possible cell sets both ends; with none the span stays empty.
    possible_top = kBall, possible_bottom = -1;
    for (int i = 0; i < kBall * kBall; ++i)
        if (ball_possible[i]) {
            possible_top = std::min(possible_top, i / kBall);
            possible_bottom = std::max(possible_bottom, i / kBall);
        }
    bool paddle_known = paddle_looks >= 6;
    for (int r = 0; r < kPaddleH; ++r)
        for (int c = 0; c < kPaddleW; ++c) {
            int i = r * kPaddleW + c;
            // Before six looks, columns 3 to 26 are taken as sure.
            paddle_sure[i] = paddle_known ? paddle_seen[i] == paddle_looks : (c >= 3 && c < kPaddleW - 3);
            paddle_possible[i] = paddle_known ? paddle_seen[i] > 0 : true;
        }
}

// While the ball is still guessed this gives 21: 25 cells less four corners.
int Shapes::likely_cells() const { return static_cast<int>(std::count(ball_likely.begin(), ball_likely.end(), true)); }

} // namespace autopilot
