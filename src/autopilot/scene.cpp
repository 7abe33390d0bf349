#include "scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace autopilot {

namespace {

static_assert(std::endian::native == std::endian::little, "byte k of a word read at x8 is pixel x8 + k");

// The top bit of each byte of a row's word at x8 whose column lies in
// [x0, x1], for each word of the row.
using RowMasks = std::array<std::uint64_t, kWidth / 8>;
constexpr RowMasks columns(int x0, int x1)
{
    RowMasks m{};
    for (int x = x0; x <= x1; ++x) m[x / 8] |= std::uint64_t{0x80} << (8 * (x % 8));
    return m;
}
constexpr RowMasks kSceneColumns = columns(kSceneX0, kSceneX1);
constexpr RowMasks kSignColumns = columns(kSignX, kSignX + kSignW - 1);
constexpr RowMasks kScoreColumns = columns(kScoreX, kWidth - 1);

std::uint64_t word(const std::uint8_t* row, int x8)
{
    std::uint64_t w;
    std::memcpy(&w, row + x8, 8);
    return w;
}

// Of two words of pixels: the top bit of a byte is set where they differ.
std::uint64_t differing(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    std::uint64_t d = a ^ b;
    return (((d & kLow7) + kLow7) | d) & ~kLow7;
}

// Writes down the pixels of the scene in row y that differ, after the n
// already in `out`, and gives the new count. Eight pixels at a time: in a
// word that changed, only the bytes that differ are visited.
int note_changes(const std::uint8_t* now, const std::uint8_t* kept, int y, int* out, int n)
{
    for (int x8 = kSceneX0 / 8 * 8; x8 <= kSceneX1; x8 += 8) {
        std::uint64_t a = word(now, x8), b = word(kept, x8);
        if (a == b) continue;
        for (std::uint64_t d = differing(a, b) & kSceneColumns[x8 / 8]; d; d &= d - 1)
            out[n++] = at(x8 + std::countr_zero(d) / 8, y);
    }
    return n;
}

// Whether a pixel of the row differs among the columns of `mask`.
bool any_differs(const std::uint8_t* now, const std::uint8_t* kept, const RowMasks& mask)
{
    for (int x8 = 0; x8 < kWidth; x8 += 8)
        if (mask[x8 / 8] && (differing(word(now, x8), word(kept, x8)) & mask[x8 / 8])) return true;
    return false;
}

} // namespace

bool Scene::read(const vpc::Frame& f, const std::bitset<kHeight>* changed)
{
    changed_count_ = 0;
    sign_changed_ = false;
    score_changed_ = false;
    bool all = !have_frame_ || std::memcmp(rgb_, f.rgb, sizeof rgb_) != 0;
    if (all) {
        for (int i = 0; i < 256; ++i)
            shown_.colours[i] = (Colour(f.rgb[3 * i]) << 16) | (Colour(f.rgb[3 * i + 1]) << 8) | f.rgb[3 * i + 2];
        std::memcpy(shown_.pixels.data(), f.pixels, kPixels);
        std::memcpy(rgb_, f.rgb, sizeof rgb_);
        have_frame_ = true;
        sign_changed_ = true;
    } else {
        // Most rows hold still from frame to frame: a row that did not
        // change needs no more than a comparison.
        for (int y = 0; y < kHeight; ++y) {
            if (changed && !changed->test(static_cast<std::size_t>(y))) continue;
            const std::uint8_t* now = f.pixels + y * kWidth;
            std::uint8_t* kept = shown_.pixels.data() + y * kWidth;
            if (std::memcmp(now, kept, kWidth) == 0) continue;
            if (y >= kSceneY0 && y <= kSceneY1)
                changed_count_ = note_changes(now, kept, y, changed_pixels_.data(), changed_count_);
            // The sign and the score need only a yes, once a frame.
            if (!sign_changed_ && y >= kSignY && y < kSignY + kSignH) sign_changed_ = any_differs(now, kept, kSignColumns);
            if (!score_changed_ && y >= kScoreY && y < kScoreY + kScoreH)
                score_changed_ = any_differs(now, kept, kScoreColumns);
            std::memcpy(kept, now, kWidth);
        }
    }
    ++frame_;
    return all;
}

void Scene::start_game(int paddle)
{
    for (int y = kSceneY0; y <= kSceneY1; ++y)
        for (int x = kSceneX0; x <= kSceneX1; ++x) {
            Spot& s = spots[at(x, y)];
            s.behind = shown_.at(at(x, y));
            s.behind_known = !on_paddle(x, y, paddle);
            s.start_kind = Spot::kUnknown;
            s.changed = INT_MIN;
            s.changed_before = INT_MIN;
        }
    settling_.clear();
    level_frame0_ = frame_;
}

// What changed since the last frame of the previous level is the new
// bricks (the cleared level left only background, save its last brick).
void Scene::start_level(const SeenBall& ball)
{
    for (int y = kFieldY0; y <= kFieldY1; ++y)
        for (int x = kFieldX0; x <= kFieldX1; ++x) {
            int q = at(x, y);
            Spot& s = spots[q];
            bool was_brick = is_brick(q);
            if (ball.covers(x, y, 7)) {
                s.start_kind = Spot::kUnknown;
                continue;
            }
            Colour c = shown_.at(q);
            if (c != s.behind) {
                s.start_kind = was_brick ? Spot::kUnknown : Spot::kBrick;
                if (!was_brick && !ball_colours.has(c)) brick_colours.add(c);
            } else if (!was_brick) {
                s.start_kind = Spot::kBackground;
                s.background_known = 1;
                s.background = c;
                background_colours.add(c);
            } else {
                s.start_kind = Spot::kUnknown;
            }
            s.behind = c;
            s.behind_known = 1;
            s.changed = INT_MIN;
            s.changed_before = INT_MIN;
        }
    settling_.clear();
    level_frame0_ = frame_;
}

void Scene::look_at(int x, int y, int q, const SeenBall& ball, int paddle)
{
    if (ball.covers(x, y, 1)) return;
    bool band = y >= kPaddleY;
    if (band && (paddle < 0 || on_paddle(x, y, paddle))) return;
    Colour now = shown_.at(q);
    Spot& s = spots[q];
    if (!s.behind_known) {
        s.behind = now;
        s.behind_known = 1;
        return;
    }
    Colour old = s.behind;
    if (now == old) return;
    s.behind = now;
    if (band || y > kFieldY1 || x < kFieldX0 || x > kFieldX1) return;
    s.changed_before = s.changed;
    s.changed = frame_;
    settling_.emplace_back(q, frame_);
    // What was there and went or changed was a brick.
    if (!(s.background_known && old == s.background) && !ball_colours.has(old)) brick_colours.add(old);
}

void Scene::look_at(int x0, int y0, int x1, int y1, const SeenBall& ball, int paddle)
{
    x0 = std::max(x0, kSceneX0);
    y0 = std::max(y0, kSceneY0);
    x1 = std::min(x1, kSceneX1);
    y1 = std::min(y1, kSceneY1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) look_at(x, y, ball, paddle);
}

// Only what changed, and what was hidden last frame, needs a look.
void Scene::update(bool everything, const SeenBall& ball, int paddle)
{
    if (everything) {
        look_at(kSceneX0, kSceneY0, kSceneX1, kSceneY1, ball, paddle);
    } else {
        for (int i = 0; i < changed_count_; ++i) {
            int q = changed_pixels_[i];
            int y = q / kWidth;
            look_at(q - y * kWidth, y, q, ball, paddle);
        }
        look_at(last_ball_x_ - 1, last_ball_y_ - 1, last_ball_x_ + kBall, last_ball_y_ + kBall, ball, paddle);
        if (band_hidden_) look_at(kSceneX0, kPaddleY, kSceneX1, kSceneY1, ball, paddle);
        else if (last_paddle_ >= 0 && paddle >= 0) {
            // Under the paddle as it stands now nothing is seen: only the
            // columns it left need a look.
            int from = last_paddle_, to = last_paddle_ + kPaddleW - 1;
            if (on_paddle(from, kPaddleY, paddle)) from = paddle + kPaddleW;
            if (on_paddle(to, kPaddleY, paddle)) to = paddle - 1;
            look_at(from, kPaddleY, to, kPaddleY + kPaddleH - 1, ball, paddle);
        }
    }
    band_hidden_ = paddle < 0;
    last_paddle_ = paddle;
    last_ball_x_ = ball.found ? ball.x : -100;
    last_ball_y_ = ball.found ? ball.y : -100;
    while (!settling_.empty() && frame_ - settling_.front().second >= kSettle) {
        auto [q, t] = settling_.front();
        settling_.pop_front();
        Spot& s = spots[q];
        if (s.changed != t) continue;
        s.background_known = 1;
        s.background = s.behind;
        background_colours.add(s.behind);
    }
}

void Scene::map_bricks(BrickMap& bricks, const SeenBall& ball) const
{
    std::fill(bricks.begin(), bricks.end(), 0);
    for (int y = kFieldY0; y <= kFieldY1; ++y)
        for (int x = kFieldX0; x <= kFieldX1; ++x) bricks[at(x, y)] = is_brick(at(x, y));
    // The ball's own place is not a brick.
    if (ball.found)
        for (int r = -1; r <= kBall; ++r)
            for (int c = -1; c <= kBall; ++c) {
                int x = ball.x + c, y = ball.y + r;
                if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) bricks[at(x, y)] = 0;
            }
}

void Scene::map_bricks_near(BrickMap& bricks, const SeenBall& ball) const
{
    int x0 = std::max(ball.x - 8, kFieldX0), x1 = std::min(ball.x + 12, kFieldX1);
    int y0 = std::max(ball.y - 8, kFieldY0), y1 = std::min(ball.y + 12, kFieldY1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) bricks[at(x, y)] = ball.covers(x, y, 0) ? 0 : is_brick(at(x, y));
}

int Scene::count_bricks(BrickMap& bricks, const SeenBall& ball) const
{
    map_bricks(bricks, ball);
    std::vector<std::uint8_t> seen(kPixels);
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
                int px = p % kWidth, py = p / kWidth;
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

} // namespace autopilot
