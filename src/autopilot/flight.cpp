/*
 * Predicts the ball in whole-pixel steps. A pass moves the ball, then tests looks one further step
 * ahead for paddle, walls, ceiling, floor and bricks, in that order, and changes only the speed.
 * Each check uses the speed the earlier ones left, so their order matters. Shapes and bricks are
 * only read, so callers can try out passes on copies of a ball.
 */
#include "flight.h"

namespace autopilot {

bool meets(int x, int y, const BallMask& ball, int paddle, const PaddleMask& paddle_cells)
{
    for (int r = 0; r < kBall; ++r) {
        int pr = y + r - kPaddleY;
        if (pr < 0 || pr >= kPaddleH) continue;
        for (int c = 0; c < kBall; ++c) {
            int pc = x + c - paddle;
            if (pc < 0 || pc >= kPaddleW) continue;
            if (ball[r * kBall + c] && paddle_cells[pr * kPaddleW + pc]) return true;
        }
    }
    return false;
}

// Cells beyond the map's edges count as empty.
bool Flight::hits_bricks(int x, int y) const
{
    if (x >= 0 && x + kBall <= kWidth && y >= 0 && y + kBall <= kHeight) {
        // Wholly on the map, as nearly always: no cell needs a bounds test.
        const std::uint8_t* corner = bricks_.data() + at(x, y);
        for (int r = 0; r < kBall; ++r)
            for (int c = 0; c < kBall; ++c)
                if (shapes_.ball_likely[r * kBall + c] && corner[at(c, r)]) return true;
        return false;
    }
    for (int r = 0; r < kBall; ++r) {
        int py = y + r;
        if (py < 0 || py >= kHeight) continue;
        const std::uint8_t* row = bricks_.data() + at(0, py);
        for (int c = 0; c < kBall; ++c) {
            int px = x + c;
            if (shapes_.ball_likely[r * kBall + c] && px >= 0 && px < kWidth && row[px]) return true;
        }
    }
    return false;
}

Outcome Flight::tests(Ball& b, int paddle, int kick, bool* contact) const
{
    bool met = paddle >= 0 && meets(b.x + b.vx, b.y + b.vy, shapes_.ball_likely, paddle, shapes_.paddle_possible);
    if (contact) *contact = met;
    if (met) {
        b.vy = -b.vy;
        // The kick slows the rise but never stops or reverses it: speed 3 with kick 2 leaves at
        // -1, while speed 2 with kick 2 stays at -2.
        if (b.vy + kick != 0) b.vy += kick;
        if (b.vy > 0) b.vy = -1;
        b.vx += b.vx > 0 ? kick : -kick;
    }
    if (b.x + b.vx > kWallRight || b.x + b.vx < kWallLeft) b.vx = -b.vx;
    if (b.y + b.vy <= kCeiling) b.vy = -b.vy;
    if (b.y + b.vy > kFloor) return Outcome::Lost;
    bool hit = hits_bricks(b.x + b.vx, b.y + b.vy);
    // A brick turns both directions, whichever side was struck.
    if (hit) {
        b.vx = -b.vx;
        b.vy = -b.vy;
    }
    // Limits come after the tests, so a sideways speed kicked from 5 to 7 is tested at 7 and kept
    // as 5.
    if (b.vy > 5) b.vy = 5;
    if (b.vx > 5) b.vx = 5;
    if (left_speed_capped && b.vx < -5) b.vx = -5;
    if (b.vy == 0) b.vy = 1;
    if (b.vx == 0) b.vx = 1;
    if (b.vy < -5) b.vy = -5;
    return hit ? Outcome::Hit : Outcome::Go;
}

Outcome Flight::pass(Ball& b, int paddle, int kick, bool* contact) const
{
    b.x += b.vx;
    b.y += b.vy;
    return tests(b, paddle, kick, contact);
}

bool Flight::in_reach(const Ball& b) const
{
    // Two steps, because the pass moves once and its contact test looks one further.
    int ty = b.y + 2 * b.vy;
    return ty + shapes_.possible_bottom >= kPaddleY && ty + shapes_.possible_top < kPaddleY + kPaddleH;
}

} // namespace autopilot
