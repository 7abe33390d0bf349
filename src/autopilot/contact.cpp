#include "contact.h"

#include <algorithm>
#include <vector>

namespace autopilot {

namespace {

constexpr int kNever = 1 << 28;

// The nearest column the paddle can stand at: it moves two at a time, on
// odd columns.
int odd_column(int p)
{
    p = std::clamp(p, kPaddleMin, kPaddleMax);
    if ((p & 1) == 0) p += (p < kPaddleMax) ? 1 : -1;
    return p;
}

// The column that centres the paddle under a ball at x.
int centred(int x) { return x + 2 - kPaddleW / 2; }

} // namespace

struct ContactPlanner::Choice {
    int score = kNever;  // passes until a brick is hit
    int offset = -1;     // passes from the start until the contact pass
    int column = -1;
};

int ContactPlanner::under(const Ball& b) const
{
    int tx = b.x + 2 * b.vx, ty = b.y + 2 * b.vy;
    int centre = centred(tx);
    for (int d = 0; d <= kPaddleMax - kPaddleMin + 1; ++d)
        for (int p : {centre - d, centre + d}) {
            if (p < kPaddleMin || p > kPaddleMax || (p & 1) == 0) continue;
            if (meets(tx, ty, shapes_.ball_sure, p, shapes_.paddle_sure)) return p;
        }
    return -1;
}

int ContactPlanner::away(const Ball& b) const
{
    int tx = b.x + 2 * b.vx, ty = b.y + 2 * b.vy;
    int pref = tx + 2 < (kPaddleMin + kPaddleMax + kPaddleW) / 2 ? kPaddleMax : kPaddleMin;
    for (int d = 0; d <= kPaddleMax - kPaddleMin; d += 2)
        for (int p : {pref - d, pref + d}) {
            if (p < kPaddleMin || p > kPaddleMax) continue;
            if (!meets(tx, ty, shapes_.ball_possible, p, shapes_.paddle_possible)) return p;
        }
    return pref;
}

// From `start` (a ball about to make the pass at offset 0), the contact
// pass whose path reaches a brick soonest, looking `depth` flights ahead;
// `pick` passes over that many better ones.
ContactPlanner::Choice ContactPlanner::best_contact(const Ball& start, int depth, int pick) const
{
    std::vector<Choice> options;
    Ball b = start;
    // Planning starts some 30 passes above the paddle: look past them
    // and through every pass in which the paddle can meet the ball.
    for (int k = 0; k < 48; ++k) {
        if (flight_.in_reach(b) && b.vy > 0) {
            int p = under(b);
            if (p >= 0) {
                long total = 0;
                int misses = 0;
                bool bogus = false;
                for (int kick = 0; kick < 3 && !bogus; ++kick) {
                    Ball f = b;
                    bool met = false;
                    Outcome o = flight_.pass(f, p, kick, &met);
                    if (!met) {
                        bogus = true;
                        break;
                    }
                    int t = k + 1;
                    int score = kNever;
                    if (o == Outcome::Hit) score = t;
                    // After the contact the paddle stays clear of the ball.
                    for (int j = 0; score == kNever && j < 2000 && o != Outcome::Lost; ++j) {
                        if (depth > 1 && f.vy > 0 && flight_.in_reach(f)) {
                            Choice c = best_contact(f, depth - 1, 0);
                            if (c.score < kNever) score = t + c.score;
                            break;
                        }
                        o = flight_.pass(f, -1, 0);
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
        Outcome o = flight_.pass(b, -1, 0);
        if (o == Outcome::Lost) break;
        if (b.vy < 0 && !flight_.in_reach(b)) break;
    }
    if (options.empty()) return {};
    std::stable_sort(options.begin(), options.end(),
                     [](const Choice& a, const Choice& b) { return a.score < b.score; });
    return options[static_cast<std::size_t>(pick) % options.size()];
}

int ContactPlanner::steer(const Ball& now, int frame, int paddle)
{
    // The pass of this frame runs with the paddle already placed.
    Ball b = now;
    if (paddle >= 0 && flight_.in_reach(b) &&
        meets(b.x + 2 * b.vx, b.y + 2 * b.vy, shapes_.ball_possible, paddle, shapes_.paddle_possible)) {
        // It may meet the ball now: keep clear of every way it can leave.
        int col = -1;
        for (int kick = 0; kick < 3; ++kick) {
            Ball f = b;
            if (flight_.pass(f, paddle, kick) == Outcome::Lost) continue;
            if (flight_.in_reach(f)) {
                int a = away(f);
                if (col < 0) col = a;
            }
        }
        plan_pass_ = -1;
        return col >= 0 ? col : odd_column(centred(b.x));
    }
    if (flight_.pass(b, -1, 0) == Outcome::Lost) return odd_column(centred(now.x));
    // b is the ball before the pass of the next frame.
    if (!(plan_for_frame_ == frame && plan_expect_ == now && plan_pass_ > frame)) {
        plan_pass_ = -1;
        if (b.vy > 0 && b.y >= kPaddleY - 30) {
            map_bricks_();
            Choice c = best_contact(b, 1, misses_);
            if (c.score >= kNever) c = best_contact(b, 2, misses_ + plans_);
            if (c.offset >= 0) {
                plan_pass_ = frame + 1 + c.offset;
                ++plans_;
                misses_ = hit_since_plan_ ? 0 : misses_ + 1;
                hit_since_plan_ = false;
            }
        }
    }
    if (plan_pass_ >= 0) {
        plan_for_frame_ = frame + 1;
        plan_expect_ = b;
    }
    if (plan_pass_ == frame + 1) {
        int p = under(b);
        if (p >= 0) return p;
    }
    if (flight_.in_reach(b)) {
        if (plan_pass_ > frame + 1) return away(b);
        // No plan: meet it as soon as it can be met.
        int p = under(b);
        return p >= 0 ? p : odd_column(centred(b.x + 2 * b.vx));
    }
    return odd_column(centred(b.x));
}

} // namespace autopilot
