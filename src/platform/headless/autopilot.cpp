// The autopilot: finds the ball and the bricks on the screen, follows the
// ball's path with the game's own rules and decides in which frame the
// paddle meets it, so that the ball goes where bricks still stand.
//
// What it knows of the game is what a player can see or read in the help:
// the playfield's walls, the paddle row, that the ball is 5 x 5 and that
// the paddle follows the mouse column by column. Everything else (the
// background, the bricks, the ball's colours and shape, the paddle's shape)
// it learns from the frames it is shown.
#include "autopilot.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vpc {

namespace {

constexpr int W = kWidth;
constexpr int kPixelsN = kPixels;

// The ball's walls as the game tests them: its left edge turns beyond 163
// or before 7, its top turns at 3 or less, and it is lost below 182.
constexpr int kWallLeft = 7, kWallRight = 163, kCeiling = 3, kFloor = 182;
constexpr int kBall = 5;
constexpr int kPaddleY = 182, kPaddleW = 30, kPaddleH = 5, kPaddleMin = 9, kPaddleMax = 139;
// Where bricks can stand.
constexpr int kFieldX0 = 7, kFieldX1 = 167, kFieldY0 = 4, kFieldY1 = 181;
// What the autopilot watches: the field and the paddle's band, with a margin.
constexpr int kSceneX0 = 5, kSceneX1 = 171, kSceneY0 = 2, kSceneY1 = 187;
// The level-name sign: it changes when a new level begins.
constexpr int kSignX = 250, kSignY = 53, kSignW = 28, kSignH = 17;
// The score: its digits are drawn again whenever a brick falls.
constexpr int kScoreX = 250, kScoreY = 80, kScoreH = 25;
// A pixel that changed and then held this many frames is background.
constexpr int kSettle = 20;
// Mickeys that surely push the pointer to the left end of its range.
constexpr int kSlam = -400;

using Colour = std::uint32_t;

struct ColourSet {
    std::vector<bool> bits = std::vector<bool>(1u << 24, false);
    bool any = false;
    void add(Colour c) { bits[c] = true; any = true; }
    bool has(Colour c) const { return bits[c]; }
};

struct Ball {
    int x, y, vx, vy;
    bool operator==(const Ball&) const = default;
};

enum class Outcome { Go, Hit, Lost };

constexpr int kNever = 1 << 28;

int odd_column(int p)
{
    p = std::clamp(p, kPaddleMin, kPaddleMax);
    if ((p & 1) == 0) p += (p < kPaddleMax) ? 1 : -1;
    return p;
}

} // namespace

long resident_kb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct Autopilot::Impl {
    Options opt;

    // The frame as colours, kept up to date pixel by pixel; the palette
    // indices of the frame before, to find what changed.
    std::vector<Colour> cur = std::vector<Colour>(kPixelsN);
    std::vector<std::uint8_t> prev_idx = std::vector<std::uint8_t>(kPixelsN);
    std::uint8_t prev_rgb[768] = {};
    std::vector<int> dirty;  // pixels of the watched area that changed this frame
    bool sign_dirty = false;
    bool score_dirty = false;  // the score changes when a brick falls
    bool have_prev = false;
    bool band_skipped = true;
    int last_bx = -100, last_by = -100, last_paddle = -1;
    std::uint64_t prev_period = 0;
    int n = 0;  // frames seen

    // The scene without the ball: what each pixel showed when last uncovered.
    std::vector<Colour> scene = std::vector<Colour>(kPixelsN);
    std::vector<std::uint8_t> scene_ok = std::vector<std::uint8_t>(kPixelsN);
    std::vector<int> changed = std::vector<int>(kPixelsN, INT_MIN);  // frame of the last change
    std::vector<int> changed_before = std::vector<int>(kPixelsN, INT_MIN);  // and of the one before
    // At the level's first frame: 0 unknown, 1 background, 2 brick.
    std::vector<std::uint8_t> start_kind = std::vector<std::uint8_t>(kPixelsN);
    // The play background where it has been seen for sure; kept for the run.
    std::vector<std::uint8_t> bg_known = std::vector<std::uint8_t>(kPixelsN);
    std::vector<Colour> bg = std::vector<Colour>(kPixelsN);
    std::deque<std::pair<int, int>> settling;  // pixel, frame of its change
    ColourSet brick_colours, bg_colours, ball_colours;
    int level_frame0 = 0;
    std::vector<std::uint8_t> bricks = std::vector<std::uint8_t>(kPixelsN);  // for the planner

    // The ball as tracked: top-left corner, velocity of the last move.
    bool locked = false;
    int bx = 0, by = 0, ovx = 0, ovy = 0;
    bool have_v = false;
    int lock_frames = 0;
    bool falling_low = false;  // last seen just above the paddle, going down
    int balls_lost = 0;        // in this game
    bool left_bound = true;  // the game holds a leftward speed at -5 too

    // Learned shapes: how often each cell was seen opaque.
    int ball_seen[25] = {}, ball_obs = 0;
    int pad_seen[kPaddleW * kPaddleH] = {}, pad_obs = 0;
    bool mI[25], mU[25], mL[25];
    bool pI[kPaddleW * kPaddleH], pU[kPaddleW * kPaddleH];
    int mU_row0 = 0, mU_row1 = 4, mU_col0 = 0, mU_col1 = 4;

    // Paddle: the column it is drawn at this frame, and the one it takes next.
    int paddle_now = -1, paddle_next = -1;

    // The plan: the frame whose pass should meet the ball, and the ball
    // expected at the next frame for which the plan still holds.
    int plan_pass = -1;
    Ball plan_expect{};
    int plan_for_frame = -1;
    int descents = 0;
    // Flights in a row that broke no brick: then the choice that looked best
    // did not work out (the ball's shape or a brick's is not quite as
    // learned), so the next in line gets its turn.
    int misses = 0;
    bool hit_since_plan = false;

    // The game as seen.
    bool in_play = false;
    int level = 0;
    std::uint64_t level_start_ns = 0, candidate_start_ns = 0;
    int starts = 0, finished = 0;
    bool gave_up = false;

    enum class Phase { None, AfterGame, Probe, NameDone, Menu } phase = Phase::None;
    Frame first_frame{};  // the frame a game may have begun with
    // The screen before the first key after a game (made now, so that
    // memory is the same after every game).
    std::vector<Colour> probe = std::vector<Colour>(kPixelsN);

    explicit Impl(Options o) : opt(std::move(o)) { update_masks(); }

    static int at(int x, int y) { return y * W + x; }

    // --- Shapes -------------------------------------------------------------

    void update_masks()
    {
        bool learned = ball_obs >= 6;
        for (int r = 0; r < kBall; ++r)
            for (int c = 0; c < kBall; ++c) {
                int i = r * kBall + c;
                bool inner = r >= 1 && r <= 3 && c >= 1 && c <= 3;
                bool corner = (r == 0 || r == 4) && (c == 0 || c == 4);
                mI[i] = learned ? ball_seen[i] == ball_obs : inner;
                mU[i] = learned ? ball_seen[i] > 0 : true;
                mL[i] = learned ? 2 * ball_seen[i] >= ball_obs : !corner;
            }
        mU_row0 = kBall, mU_row1 = -1, mU_col0 = kBall, mU_col1 = -1;
        for (int i = 0; i < 25; ++i)
            if (mU[i]) {
                mU_row0 = std::min(mU_row0, i / kBall);
                mU_row1 = std::max(mU_row1, i / kBall);
                mU_col0 = std::min(mU_col0, i % kBall);
                mU_col1 = std::max(mU_col1, i % kBall);
            }
        bool pl = pad_obs >= 6;
        for (int r = 0; r < kPaddleH; ++r)
            for (int c = 0; c < kPaddleW; ++c) {
                int i = r * kPaddleW + c;
                pI[i] = pl ? pad_seen[i] == pad_obs : (c >= 3 && c < kPaddleW - 3);
                pU[i] = pl ? pad_seen[i] > 0 : true;
            }
    }

    // --- What is a brick ----------------------------------------------------

    bool dynamic(int q) const { return changed[q] >= level_frame0 && n - changed[q] < kSettle; }

    bool is_brick(int q) const
    {
        if (!scene_ok[q]) return false;
        if (dynamic(q)) return true;
        if (bg_known[q]) return scene[q] != bg[q];
        if (start_kind[q] == 2) return true;
        if (start_kind[q] == 1) return false;
        Colour c = scene[q];
        return brick_colours.has(c) && !bg_colours.has(c) && !ball_colours.has(c);
    }

    void build_brick_map()
    {
        std::fill(bricks.begin(), bricks.end(), 0);
        for (int y = kFieldY0; y <= kFieldY1; ++y)
            for (int x = kFieldX0; x <= kFieldX1; ++x) bricks[at(x, y)] = is_brick(at(x, y));
        // The ball's own place is not a brick.
        if (locked)
            for (int r = -1; r <= kBall; ++r)
                for (int c = -1; c <= kBall; ++c) {
                    int x = bx + c, y = by + r;
                    if (x >= 0 && x < W && y >= 0 && y < kHeight) bricks[at(x, y)] = 0;
                }
    }

    int count_bricks()
    {
        build_brick_map();
        std::vector<std::uint8_t> seen(kPixelsN);
        std::vector<int> areas;
        std::vector<int> stack;
        for (int y = kFieldY0; y <= kFieldY1; ++y)
            for (int x = kFieldX0; x <= kFieldX1; ++x) {
                int q = at(x, y);
                if (!bricks[q] || seen[q]) continue;
                int area = 0;
                stack.push_back(q);
                seen[q] = 1;
                while (!stack.empty()) {
                    int p = stack.back();
                    stack.pop_back();
                    ++area;
                    int px = p % W, py = p / W;
                    const int nb[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                    for (auto& d : nb) {
                        int nx = px + d[0], ny = py + d[1];
                        if (nx < kFieldX0 || nx > kFieldX1 || ny < kFieldY0 || ny > kFieldY1) continue;
                        int s = at(nx, ny);
                        if (bricks[s] && !seen[s]) {
                            seen[s] = 1;
                            stack.push_back(s);
                        }
                    }
                }
                if (area >= 20) areas.push_back(area);
            }
        if (areas.empty()) return 0;
        // Bricks that touch make one patch: a typical patch is one brick.
        std::vector<int> sorted = areas;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        int unit = sorted[sorted.size() / 2];
        int total = 0;
        for (int a : areas) total += std::max(1, (a + unit / 2) / unit);
        return total;
    }

    // --- Scene bookkeeping --------------------------------------------------

    bool in_ball_box(int x, int y, int margin) const
    {
        return locked && x >= bx - margin && x < bx + kBall + margin && y >= by - margin && y < by + kBall + margin;
    }
    bool in_paddle(int x, int y) const
    {
        return y >= kPaddleY && y < kPaddleY + kPaddleH && paddle_now >= 0 && x >= paddle_now &&
               x < paddle_now + kPaddleW;
    }

    // The first frame of a game: nothing of it is known but what earlier
    // games taught about the background.
    void scene_from_scratch()
    {
        for (int y = kSceneY0; y <= kSceneY1; ++y)
            for (int x = kSceneX0; x <= kSceneX1; ++x) {
                int q = at(x, y);
                scene[q] = cur[q];
                bool band = y >= kPaddleY;
                scene_ok[q] = !(band && in_paddle(x, y));
                start_kind[q] = 0;
                changed[q] = INT_MIN;
                changed_before[q] = INT_MIN;
            }
        settling.clear();
        level_frame0 = n;
        locked = false;
        have_v = false;
        lock_frames = 0;
        plan_pass = -1;
    }

    // The first frame of a following level: what changed since the last
    // frame of the previous one is the new bricks (the cleared level left
    // only background, save its last brick).
    void next_level_scene()
    {
        for (int y = kFieldY0; y <= kFieldY1; ++y)
            for (int x = kFieldX0; x <= kFieldX1; ++x) {
                int q = at(x, y);
                bool was_brick = is_brick(q);
                if (in_ball_box(x, y, 7)) {
                    start_kind[q] = 0;
                    continue;
                }
                if (cur[q] != scene[q]) {
                    start_kind[q] = was_brick ? 0 : 2;
                    if (!was_brick && !ball_colours.has(cur[q])) brick_colours.add(cur[q]);
                } else if (!was_brick) {
                    start_kind[q] = 1;
                    bg_known[q] = 1;
                    bg[q] = cur[q];
                    bg_colours.add(cur[q]);
                } else {
                    start_kind[q] = 0;
                }
                scene[q] = cur[q];
                scene_ok[q] = 1;
                changed[q] = INT_MIN;
                changed_before[q] = INT_MIN;
            }
        settling.clear();
        level_frame0 = n;
        plan_pass = -1;
    }

    void scene_pixel(int x, int y)
    {
        if (in_ball_box(x, y, 1)) return;
        bool band = y >= kPaddleY;
        if (band && (paddle_now < 0 || in_paddle(x, y))) return;
        int q = at(x, y);
        if (!scene_ok[q]) {
            scene[q] = cur[q];
            scene_ok[q] = 1;
            return;
        }
        if (cur[q] == scene[q]) return;
        Colour old = scene[q];
        scene[q] = cur[q];
        if (band || y > kFieldY1 || x < kFieldX0 || x > kFieldX1) return;
        changed_before[q] = changed[q];
        changed[q] = n;
        settling.emplace_back(q, n);
        // What was there and went or changed was a brick.
        if (!(bg_known[q] && old == bg[q]) && !ball_colours.has(old)) brick_colours.add(old);
    }

    void scene_rect(int x0, int y0, int x1, int y1)
    {
        x0 = std::max(x0, kSceneX0);
        y0 = std::max(y0, kSceneY0);
        x1 = std::min(x1, kSceneX1);
        y1 = std::min(y1, kSceneY1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) scene_pixel(x, y);
    }

    // Only what changed, and what was hidden last frame, needs a look.
    void update_scene(bool full)
    {
        if (full) {
            scene_rect(kSceneX0, kSceneY0, kSceneX1, kSceneY1);
        } else {
            for (int q : dirty) scene_pixel(q % W, q / W);
            scene_rect(last_bx - 1, last_by - 1, last_bx + kBall, last_by + kBall);
            if (band_skipped) scene_rect(kSceneX0, kPaddleY, kSceneX1, kSceneY1);
            else if (last_paddle >= 0) scene_rect(last_paddle, kPaddleY, last_paddle + kPaddleW - 1, kPaddleY + kPaddleH - 1);
        }
        band_skipped = paddle_now < 0;
        last_paddle = paddle_now;
        last_bx = locked ? bx : -100;
        last_by = locked ? by : -100;
        while (!settling.empty() && n - settling.front().second >= kSettle) {
            auto [q, t] = settling.front();
            settling.pop_front();
            if (changed[q] != t) continue;
            bg_known[q] = 1;
            bg[q] = scene[q];
            bg_colours.add(scene[q]);
        }
    }

    // --- Finding the ball ---------------------------------------------------

    bool candidate(int x, int y) const
    {
        int q = at(x, y);
        if (!scene_ok[q] || cur[q] == scene[q] || in_paddle(x, y)) return false;
        // Bricks that cycle their frames change again and again; a brick
        // that has just gone changed once, and the ball may be on it.
        if (changed_before[q] >= level_frame0 && n - changed_before[q] < kSettle) return false;
        // Once the ball's colours are known they tell it from the rest;
        // before that, pixels that changed lately are left out.
        if (ball_colours.any) return ball_colours.has(cur[q]);
        return !(changed[q] >= level_frame0 && n - changed[q] < kSettle);
    }

    // Best 5 x 5 window in the given range of top-left corners.
    int best_window(int x0, int x1, int y0, int y1, int px, int py, int& bestx, int& besty) const
    {
        x0 = std::max(x0, kSceneX0);
        x1 = std::min(x1, kSceneX1 - kBall + 1);
        y0 = std::max(y0, kSceneY0);
        y1 = std::min(y1, kSceneY1 - kBall + 1);
        if (x0 > x1 || y0 > y1) return 0;
        int w = x1 - x0 + kBall, h = y1 - y0 + kBall;
        std::vector<int> sum(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                sum[(j + 1) * (w + 1) + i + 1] = candidate(x0 + i, y0 + j) + sum[j * (w + 1) + i + 1] +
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

    void find_ball()
    {
        int expected = 0;
        for (bool b : mL) expected += b;
        int x = 0, y = 0;
        if (locked) {
            int px = bx + (have_v ? ovx : 0), py = by + (have_v ? ovy : 0);
            int s = best_window(bx - 9, bx + 9, by - 2, by + 2, px, py, x, y);
            if (s >= std::max(4, expected * 2 / 5) && x == bx && y == by) {
                // The ball never stands still: this is the scene's stale copy
                // of it (taken before it was found). Take what is there now.
                for (int r = -1; r <= kBall; ++r)
                    for (int c = -1; c <= kBall; ++c) {
                        int q = at(std::clamp(bx + c, 0, W - 1), std::clamp(by + r, 0, kHeight - 1));
                        scene[q] = cur[q];
                    }
                locked = false;
            } else if (s >= std::max(4, expected * 2 / 5)) {
                int dx = x - bx, dy = y - by;
                bool steady = std::abs(dy) == 1 && std::abs(dx) <= 7 && dx != 0;
                ovx = dx;
                ovy = dy;
                have_v = steady;
                lock_frames = steady ? lock_frames + 1 : 1;
                bx = x;
                by = y;
                falling_low = by >= kPaddleY - 8 && dy > 0;
                return;
            }
        }
        int s = best_window(kSceneX0, kSceneX1, kSceneY0, kSceneY1, 0, 0, x, y);
        if (s >= 8) {
            // Gone below the paddle and back at its start: a ball was lost.
            if (falling_low && std::abs(y - by) > 8) ++balls_lost;
            falling_low = false;
            locked = true;
            bx = x;
            by = y;
            have_v = false;
            lock_frames = 1;
        } else {
            locked = false;
            have_v = false;
            lock_frames = 0;
        }
    }

    void learn_shapes()
    {
        if (!locked || lock_frames < 3) return;
        if (by < kFieldY0 || by + kBall - 1 > kFieldY1 || bx < kFieldX0 || bx + kBall - 1 > kFieldX1) return;
        bool clean = true;
        for (int r = 0; r < kBall && clean; ++r)
            for (int c = 0; c < kBall && clean; ++c) {
                int q = at(bx + c, by + r);
                clean = scene_ok[q] && !dynamic(q);
            }
        if (clean) {
            for (int r = 0; r < kBall; ++r)
                for (int c = 0; c < kBall; ++c) {
                    int q = at(bx + c, by + r);
                    bool opaque = cur[q] != scene[q];
                    ball_seen[r * kBall + c] += opaque;
                    if (opaque && ball_obs < 400) ball_colours.add(cur[q]);
                    // Where the ball is, there is no brick: what it covers is background.
                    if (opaque) {
                        bg_known[q] = 1;
                        bg[q] = scene[q];
                        bg_colours.add(scene[q]);
                    }
                }
            ++ball_obs;
        }
        if (paddle_now >= 0) {
            bool ok = true;
            for (int r = 0; r < kPaddleH && ok; ++r)
                for (int c = 0; c < kPaddleW && ok; ++c) {
                    int x = paddle_now + c, y = kPaddleY + r;
                    ok = scene_ok[at(x, y)] && !in_ball_box(x, y, 1);
                }
            if (ok) {
                for (int r = 0; r < kPaddleH; ++r)
                    for (int c = 0; c < kPaddleW; ++c) {
                        int q = at(paddle_now + c, kPaddleY + r);
                        pad_seen[r * kPaddleW + c] += cur[q] != scene[q];
                    }
                ++pad_obs;
            }
        }
        if (ball_obs <= 64 || pad_obs <= 64) update_masks();
    }

    // --- The game's rules, as the autopilot understands them ----------------

    bool hits_bricks(int x, int y) const
    {
        for (int r = 0; r < kBall; ++r)
            for (int c = 0; c < kBall; ++c) {
                if (!mL[r * kBall + c]) continue;
                int px = x + c, py = y + r;
                if (px < 0 || px >= W || py < 0 || py >= kHeight) continue;
                if (bricks[at(px, py)]) return true;
            }
        return false;
    }

    static bool meets(int x, int y, const bool* bm, int p, const bool* pm)
    {
        for (int r = 0; r < kBall; ++r) {
            int pr = y + r - kPaddleY;
            if (pr < 0 || pr >= kPaddleH) continue;
            for (int c = 0; c < kBall; ++c) {
                int pc = x + c - p;
                if (pc < 0 || pc >= kPaddleW) continue;
                if (bm[r * kBall + c] && pm[pr * kPaddleW + pc]) return true;
            }
        }
        return false;
    }

    // The tests of one pass for a ball that has just moved; `paddle` < 0
    // for a paddle out of the way.
    Outcome tests(Ball& b, int paddle, int sat, bool* contact = nullptr) const
    {
        bool met = paddle >= 0 && meets(b.x + b.vx, b.y + b.vy, mL, paddle, pU);
        if (contact) *contact = met;
        if (met) {
            b.vy = -b.vy;
            if (b.vy + sat != 0) b.vy += sat;
            if (b.vy > 0) b.vy = -1;
            b.vx += b.vx > 0 ? sat : -sat;
        }
        if (b.x + b.vx > kWallRight || b.x + b.vx < kWallLeft) b.vx = -b.vx;
        if (b.y + b.vy <= kCeiling) b.vy = -b.vy;
        if (b.y + b.vy > kFloor) return Outcome::Lost;
        bool hit = hits_bricks(b.x + b.vx, b.y + b.vy);
        if (hit) {
            b.vx = -b.vx;
            b.vy = -b.vy;
        }
        if (b.vy > 5) b.vy = 5;
        if (b.vx > 5) b.vx = 5;
        if (left_bound && b.vx < -5) b.vx = -5;
        if (b.vy == 0) b.vy = 1;
        if (b.vx == 0) b.vx = 1;
        if (b.vy < -5) b.vy = -5;
        return hit ? Outcome::Hit : Outcome::Go;
    }

    Outcome pass(Ball& b, int paddle, int sat, bool* contact = nullptr) const
    {
        b.x += b.vx;
        b.y += b.vy;
        return tests(b, paddle, sat, contact);
    }

    // Could the paddle touch the ball in the pass that starts from b?
    bool in_reach(const Ball& b) const
    {
        int ty = b.y + 2 * b.vy;
        return ty + mU_row1 >= kPaddleY && ty + mU_row0 < kPaddleY + kPaddleH;
    }

    // A column where the paddle surely meets the ball of the pass from b.
    int under(const Ball& b) const
    {
        int tx = b.x + 2 * b.vx, ty = b.y + 2 * b.vy;
        int centre = tx + 2 - kPaddleW / 2;
        for (int d = 0; d <= kPaddleMax - kPaddleMin + 1; ++d)
            for (int p : {centre - d, centre + d}) {
                if (p < kPaddleMin || p > kPaddleMax || (p & 1) == 0) continue;
                if (meets(tx, ty, mI, p, pI)) return p;
            }
        return -1;
    }

    // A column where the paddle surely misses the ball of the pass from b.
    int away(const Ball& b) const
    {
        int tx = b.x + 2 * b.vx, ty = b.y + 2 * b.vy;
        int pref = tx + 2 < (kPaddleMin + kPaddleMax + kPaddleW) / 2 ? kPaddleMax : kPaddleMin;
        for (int d = 0; d <= kPaddleMax - kPaddleMin; d += 2)
            for (int p : {pref - d, pref + d}) {
                if (p < kPaddleMin || p > kPaddleMax) continue;
                if (!meets(tx, ty, mU, p, pU)) return p;
            }
        return pref;
    }

    struct Choice {
        int score = kNever;  // passes until a brick is hit
        int offset = -1;     // passes from the start until the contact pass
        int column = -1;
    };

    // From b (a ball about to make the pass at offset 0), the contact pass
    // whose path reaches a brick soonest, looking `depth` flights ahead.
    Choice best_contact(const Ball& start, int depth, int pick) const
    {
        std::vector<Choice> options;
        Ball b = start;
        // Planning starts some 30 passes above the paddle: look past them
        // and through every pass in which the paddle can meet the ball.
        for (int k = 0; k < 48; ++k) {
            if (in_reach(b) && b.vy > 0) {
                int p = under(b);
                if (p >= 0) {
                    long total = 0;
                    int misses = 0;
                    bool bogus = false;
                    for (int sat = 0; sat < 3 && !bogus; ++sat) {
                        Ball f = b;
                        bool met = false;
                        Outcome o = pass(f, p, sat, &met);
                        if (!met) {
                            bogus = true;
                            break;
                        }
                        int t = k + 1;
                        int score = kNever;
                        if (o == Outcome::Hit) score = t;
                        // After the contact the paddle stays clear of the ball.
                        for (int j = 0; score == kNever && j < 2000 && o != Outcome::Lost; ++j) {
                            if (depth > 1 && f.vy > 0 && in_reach(f)) {
                                Choice c = best_contact(f, depth - 1, 0);
                                if (c.score < kNever) score = t + c.score;
                                break;
                            }
                            o = pass(f, -1, 0);
                            ++t;
                            if (o == Outcome::Hit) score = t;
                        }
                        if (score == kNever) {
                            ++misses;
                            total += 5000;
                        } else {
                            total += score;
                        }
                    }
                    if (!bogus) {
                        Choice c;
                        c.score = misses == 3 ? kNever : static_cast<int>(total / 3);
                        c.offset = k;
                        c.column = p;
                        options.push_back(c);
                    }
                }
            }
            Outcome o = pass(b, -1, 0);
            if (o == Outcome::Lost) break;
            if (b.vy < 0 && !in_reach(b)) break;
        }
        if (options.empty()) return {};
        std::stable_sort(options.begin(), options.end(),
                         [](const Choice& a, const Choice& b) { return a.score < b.score; });
        return options[static_cast<std::size_t>(pick) % options.size()];
    }

    // The column for the next pass, from the ball as it stands after the
    // tests of the pass just shown.
    int steer(const Ball& now)
    {
        // The pass of this frame runs with the paddle already placed.
        Ball b = now;
        if (paddle_now >= 0 && in_reach(b) && meets(b.x + 2 * b.vx, b.y + 2 * b.vy, mU, paddle_now, pU)) {
            // It may meet the ball now: keep clear of every way it can leave.
            int col = -1;
            for (int sat = 0; sat < 3; ++sat) {
                Ball f = b;
                if (pass(f, paddle_now, sat) == Outcome::Lost) continue;
                if (in_reach(f)) {
                    int a = away(f);
                    if (col < 0) col = a;
                }
            }
            plan_pass = -1;
            return col >= 0 ? col : odd_column(b.x + 2 - kPaddleW / 2);
        }
        if (pass(b, -1, 0) == Outcome::Lost) return odd_column(now.x + 2 - kPaddleW / 2);
        // b is the ball before the pass of the next frame.
        if (!(plan_for_frame == n && plan_expect == now && plan_pass > n)) {
            plan_pass = -1;
            if (b.vy > 0 && b.y >= kPaddleY - 30) {
                build_brick_map();
                Choice c = best_contact(b, 1, misses);
                if (c.score >= kNever) c = best_contact(b, 2, misses + descents);
                if (c.offset >= 0) {
                    plan_pass = n + 1 + c.offset;
                    ++descents;
                    misses = hit_since_plan ? 0 : misses + 1;
                    hit_since_plan = false;
                }
            }
        }
        if (plan_pass >= 0) {
            plan_for_frame = n + 1;
            plan_expect = b;
        }
        if (plan_pass == n + 1) {
            int p = under(b);
            if (p >= 0) return p;
        }
        if (in_reach(b)) {
            if (plan_pass > n + 1) return away(b);
            // No plan: meet it as soon as it can be met.
            int p = under(b);
            return p >= 0 ? p : odd_column(b.x + 2 * b.vx + 2 - kPaddleW / 2);
        }
        return odd_column(b.x + 2 - kPaddleW / 2);
    }

    // --- The frame ----------------------------------------------------------

    // Brings the colour frame up to date; false when everything changed
    // (the first frame, or a new palette).
    bool to_colours(const Frame& f)
    {
        std::uint32_t lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = (Colour(f.rgb[3 * i]) << 16) | (Colour(f.rgb[3 * i + 1]) << 8) | f.rgb[3 * i + 2];
        dirty.clear();
        sign_dirty = false;
        score_dirty = false;
        bool all = !have_prev || std::memcmp(prev_rgb, f.rgb, sizeof prev_rgb) != 0;
        if (all) {
            for (int q = 0; q < kPixelsN; ++q) cur[q] = lut[f.pixels[q]];
            sign_dirty = true;
        } else {
            for (int q = 0; q < kPixelsN; q += 8) {
                std::uint64_t a, b;
                std::memcpy(&a, f.pixels + q, 8);
                std::memcpy(&b, prev_idx.data() + q, 8);
                if (a == b) continue;
                for (int i = q; i < q + 8; ++i) {
                    if (f.pixels[i] == prev_idx[i]) continue;
                    cur[i] = lut[f.pixels[i]];
                    int x = i % W, y = i / W;
                    if (x >= kSceneX0 && x <= kSceneX1 && y >= kSceneY0 && y <= kSceneY1) dirty.push_back(i);
                    if (x >= kSignX && x < kSignX + kSignW && y >= kSignY && y < kSignY + kSignH) sign_dirty = true;
                    if (x >= kScoreX && y >= kScoreY && y < kScoreY + kScoreH) score_dirty = true;
                }
            }
        }
        std::memcpy(prev_idx.data(), f.pixels, kPixelsN);
        std::memcpy(prev_rgb, f.rgb, sizeof prev_rgb);
        return all;
    }

    void report_game()
    {
        if (!opt.report_memory) return;
        std::fprintf(opt.out, "vomba-headless: game %d: level %d, %d balls lost, VmRSS %ld kB\n", finished, level,
                     balls_lost, resident_kb());
        std::fflush(opt.out);
    }

    void level_shot(const Frame& f)
    {
        if (opt.level_shots.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(opt.level_shots, ec);
        std::string path = opt.level_shots + "/game" + std::to_string(starts) + "-level" + std::to_string(level) + ".png";
        if (!write_png(f, path)) std::fprintf(opt.out, "vomba-headless: cannot write %s\n", path.c_str());
    }

    void give_up(Machine& m)
    {
        int left = count_bricks();
        std::fprintf(opt.out, "vomba-headless: autopilot: level %d not cleared in %llu virtual seconds, %d bricks left\n",
                     level, static_cast<unsigned long long>(opt.level_cap_ns / 1000000000ull), left);
        std::fflush(opt.out);
        gave_up = true;
        m.request_close();
    }

    void on_frame(const Frame& f, Machine& m)
    {
        if (gave_up) return;
        std::uint64_t now = m.backend()->now_ns();
        // Frames come at the start of a period; round, as period_start rounds down.
        std::uint64_t period = period_of(now + period_start(1) / 2);
        bool all = to_colours(f);
        ++n;
        bool cadence = have_prev && period - prev_period == 2;
        bool sign = sign_dirty;

        if (in_play && !cadence) {
            // The game-end stage shows its picture at once: the game is over.
            in_play = false;
            ++finished;
            if (falling_low) ++balls_lost;  // the last one has no next life
            falling_low = false;
            phase = Phase::AfterGame;
            report_game();
        }
        int paddle_cmd = paddle_next;
        paddle_now = cadence ? paddle_cmd : -1;
        if (in_play && score_dirty && !sign) hit_since_plan = true;
        if (in_play && sign) {
            ++level;
            level_start_ns = now;
            paddle_now = 65;  // a level builds its paddle there
            next_level_scene();
            level_shot(f);
        } else if (!in_play && (!cadence || sign)) {
            paddle_now = 65;
            scene_from_scratch();
            candidate_start_ns = now;
            if (!opt.level_shots.empty()) first_frame = f;
        }

        if (cadence || in_play) find_ball();
        else locked = false;
        update_scene(all);
        learn_shapes();

        if (!in_play && cadence && locked && lock_frames >= 3) {
            in_play = true;
            ++starts;
            level = 1;
            level_start_ns = candidate_start_ns;
            phase = Phase::None;
            balls_lost = 0;
            level_shot(first_frame);
        }

        int col = paddle_cmd >= 0 ? paddle_cmd : 65;
        if (locked && have_v) {
            if (ovx < -5) left_bound = false;
            // The tests of the pass just shown, with the paddle it had.
            Ball b{bx, by, ovx, ovy};
            Ball t = b;
            bool met = false;
            build_brick_map_if_near(b);
            tests(t, prev_paddle, 0, &met);
            // After a contact its speed is one of three: keep clear until seen.
            col = met ? away(t) : steer(t);
        }
        m.mouse_motion(kSlam, 0);
        m.mouse_motion((col - kPaddleMin) / 2, 0);
        prev_paddle = paddle_now;
        paddle_next = col;

        if (in_play && now - level_start_ns > opt.level_cap_ns) give_up(m);

        have_prev = true;
        prev_period = period;
    }

    int prev_paddle = -1;

    void build_brick_map_if_near(const Ball& b)
    {
        // The tests of the last pass need the bricks only near the ball.
        for (int r = -8; r <= 12; ++r)
            for (int c = -8; c <= 12; ++c) {
                int x = b.x + c, y = b.y + r;
                if (x < kFieldX0 || x > kFieldX1 || y < kFieldY0 || y > kFieldY1) continue;
                bricks[at(x, y)] = in_ball_box(x, y, 0) ? 0 : is_brick(at(x, y));
            }
    }

    // --- Between games --------------------------------------------------------

    void type(Machine& m, const std::string& text)
    {
        for (char ch : text) {
            std::optional<KeyDef> k = ch == '\r' ? key_by_name("enter") : key_for_char(ch);
            if (!k) continue;
            for (const KeyByte& kb : key_bytes(*k, Stroke::Press)) m.key_byte(kb.byte, kb.ch);
        }
    }

    bool on_key_wait(Machine& m)
    {
        if (gave_up || opt.games <= 1) return false;
        const std::vector<Colour>& shown = cur;  // the last frame seen
        switch (phase) {
        case Phase::AfterGame:
            probe = shown;
            type(m, opt.name.substr(0, 1));
            phase = Phase::Probe;
            return true;
        case Phase::Probe: {
            int diff = 0;
            for (int q = 0; q < kPixelsN; ++q) diff += shown[q] != probe[q];
            if (diff > 0 && diff < 2000) {
                // A letter appeared: this is the name entry.
                type(m, opt.name.substr(1, 8) + "\r");
                phase = Phase::NameDone;
                return true;
            }
            phase = Phase::Menu;  // the letter left the high-score screen
            break;
        }
        case Phase::NameDone:
            type(m, "\r");
            phase = Phase::Menu;
            return true;
        default: break;
        }
        if (starts >= opt.games) return false;
        type(m, "\r");
        phase = Phase::None;
        return true;
    }
};

Autopilot::Autopilot(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Autopilot::~Autopilot() = default;
void Autopilot::on_frame(const Frame& frame, Machine& machine) { impl_->on_frame(frame, machine); }
bool Autopilot::on_key_wait(Machine& machine) { return impl_->on_key_wait(machine); }
bool Autopilot::gave_up() const { return impl_->gave_up; }
int Autopilot::games_started() const { return impl_->starts; }
int Autopilot::games_finished() const { return impl_->finished; }

} // namespace vpc
