#include "ball_finder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace autopilot {

namespace {

// Could the pixel be part of the ball?
bool ball_pixel(const Scene& scene, int x, int y, int paddle)
{
    int q = at(x, y);
    Colour shown = scene.colour(q);
    if (!scene.spots[q].behind_known || shown == scene.spots[q].behind || on_paddle(x, y, paddle)) return false;
    // Bricks that cycle their frames change again and again; a brick
    // that has just gone changed once, and the ball may be on it.
    if (scene.changed_lately_before(q)) return false;
    // Once the ball's colours are known they tell it from the rest;
    // before that, pixels that changed lately are left out.
    if (scene.ball_colours.any) return scene.ball_colours.has(shown);
    return !scene.changed_lately(q);
}

// The 5 x 5 window with the most ball pixels among the given top-left
// corners, the nearest to (px, py) of equals; returns its count.
int best_window(const Scene& scene, int paddle, int x0, int x1, int y0, int y1, int px, int py, int& bestx,
                int& besty)
{
    x0 = std::max(x0, kSceneX0);
    x1 = std::min(x1, kSceneX1 - kBall + 1);
    y0 = std::max(y0, kSceneY0);
    y1 = std::min(y1, kSceneY1 - kBall + 1);
    if (x0 > x1 || y0 > y1) return 0;
    int w = x1 - x0 + kBall, h = y1 - y0 + kBall;
    // Counts over rectangles from a table of sums, in one buffer kept for
    // the run: a search of the whole scene would take 130 kB a frame.
    static std::vector<int> sum;
    sum.assign(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            sum[(j + 1) * (w + 1) + i + 1] = ball_pixel(scene, x0 + i, y0 + j, paddle) + sum[j * (w + 1) + i + 1] +
                                             sum[(j + 1) * (w + 1) + i] - sum[j * (w + 1) + i];
    int best = -1, bestd = INT_MAX;
    for (int j = 0; j + kBall <= h; ++j)
        for (int i = 0; i + kBall <= w; ++i) {
            int s = sum[(j + kBall) * (w + 1) + i + kBall] - sum[j * (w + 1) + i + kBall] -
                    sum[(j + kBall) * (w + 1) + i] + sum[j * (w + 1) + i];
            int d = std::abs(x0 + i - px) + std::abs(y0 + j - py);
            if (s > best || (s == best && d < bestd)) {
                best = s;
                bestd = d;
                bestx = x0 + i;
                besty = y0 + j;
            }
        }
    return best;
}

} // namespace

void find_ball(Scene& scene, const Shapes& shapes, int paddle, SeenBall& ball)
{
    int expected = shapes.likely_cells();
    int x = 0, y = 0;
    if (ball.found) {
        int px = ball.x + (ball.steady ? ball.dx : 0), py = ball.y + (ball.steady ? ball.dy : 0);
        int s = best_window(scene, paddle, ball.x - 9, ball.x + 9, ball.y - 2, ball.y + 2, px, py, x, y);
        if (s >= std::max(4, expected * 2 / 5) && x == ball.x && y == ball.y) {
            // The ball never stands still: this is the scene's stale copy
            // of it (taken before it was found). Take what is there now.
            for (int r = -1; r <= kBall; ++r)
                for (int c = -1; c <= kBall; ++c) {
                    int q = at(std::clamp(ball.x + c, 0, kWidth - 1), std::clamp(ball.y + r, 0, kHeight - 1));
                    scene.spots[q].behind = scene.colour(q);
                }
            ball.found = false;
        } else if (s >= std::max(4, expected * 2 / 5)) {
            int dx = x - ball.x, dy = y - ball.y;
            bool steady = std::abs(dy) == 1 && std::abs(dx) <= 7 && dx != 0;
            ball.dx = dx;
            ball.dy = dy;
            ball.steady = steady;
            ball.frames = steady ? ball.frames + 1 : 1;
            ball.x = x;
            ball.y = y;
            ball.falling_low = ball.y >= kPaddleY - 8 && dy > 0;
            return;
        }
    }
    int s = best_window(scene, paddle, kSceneX0, kSceneX1, kSceneY0, kSceneY1, 0, 0, x, y);
    if (s >= 8) {
        // Gone below the paddle and back at its start: a ball was lost.
        if (ball.falling_low && std::abs(y - ball.y) > 8) ++ball.lost;
        ball.falling_low = false;
        ball.found = true;
        ball.x = x;
        ball.y = y;
        ball.steady = false;
        ball.frames = 1;
    } else {
        ball.lose_sight();
    }
}

void learn_shapes(Scene& scene, const SeenBall& ball, int paddle, Shapes& shapes)
{
    if (!ball.found || ball.frames < 3) return;
    if (ball.y < kFieldY0 || ball.y + kBall - 1 > kFieldY1 || ball.x < kFieldX0 || ball.x + kBall - 1 > kFieldX1)
        return;
    bool clean = true;
    for (int r = 0; r < kBall && clean; ++r)
        for (int c = 0; c < kBall && clean; ++c) {
            int q = at(ball.x + c, ball.y + r);
            clean = scene.spots[q].behind_known && !scene.changed_lately(q);
        }
    if (clean) {
        for (int r = 0; r < kBall; ++r)
            for (int c = 0; c < kBall; ++c) {
                int q = at(ball.x + c, ball.y + r);
                Colour shown = scene.colour(q);
                bool opaque = shown != scene.spots[q].behind;
                shapes.ball_seen[r * kBall + c] += opaque;
                if (opaque && shapes.ball_looks < 400) scene.ball_colours.add(shown);
                // Where the ball is, there is no brick: what it covers is background.
                if (opaque) {
                    scene.spots[q].background_known = 1;
                    scene.spots[q].background = scene.spots[q].behind;
                    scene.background_colours.add(scene.spots[q].behind);
                }
            }
        ++shapes.ball_looks;
    }
    // The paddle's counts matter only while the shapes are still learned.
    if (paddle >= 0 && shapes.learning()) {
        bool ok = true;
        for (int r = 0; r < kPaddleH && ok; ++r)
            for (int c = 0; c < kPaddleW && ok; ++c) {
                int x = paddle + c, y = kPaddleY + r;
                ok = scene.spots[at(x, y)].behind_known && !ball.covers(x, y, 1);
            }
        if (ok) {
            for (int r = 0; r < kPaddleH; ++r)
                for (int c = 0; c < kPaddleW; ++c) {
                    int q = at(paddle + c, kPaddleY + r);
                    shapes.paddle_seen[r * kPaddleW + c] += scene.colour(q) != scene.spots[q].behind;
                }
            ++shapes.paddle_looks;
        }
    }
    if (shapes.learning()) shapes.update();
}

} // namespace autopilot
