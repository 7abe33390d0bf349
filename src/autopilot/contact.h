// Choosing the contact: in which pass and at which column the paddle should
// meet the ball so that it goes where bricks still stand, and where the
// paddle waits meanwhile.
#pragma once

#include <functional>

#include "flight.h"

namespace autopilot {

class ContactPlanner {
public:
    // `map_bricks` brings the brick map that `flight` reads up to date
    // with the whole field, for a plan.
    ContactPlanner(const Flight& flight, const Shapes& shapes, std::function<void()> map_bricks)
        : flight_(flight), shapes_(shapes), map_bricks_(std::move(map_bricks))
    {
    }

    // The column for the next pass, from the ball as it stands after the
    // tests of the pass just shown in frame `frame`, with the paddle drawn
    // at `paddle` (< 0: not known).
    int steer(const Ball& now, int frame, int paddle);
    // A column where the paddle surely misses the ball of the pass from b.
    int away(const Ball& b) const;

    void drop_plan() { plan_pass_ = -1; }
    // A brick fell since the plan was made.
    void brick_hit() { hit_since_plan_ = true; }

private:
    struct Choice;
    // A column where the paddle surely meets the ball of the pass from b.
    int under(const Ball& b) const;
    Choice best_contact(const Ball& start, int depth, int pick) const;

    const Flight& flight_;
    const Shapes& shapes_;
    std::function<void()> map_bricks_;

    // The frame whose pass should meet the ball, and the ball expected at
    // the next frame for which the plan still holds.
    int plan_pass_ = -1;
    Ball plan_expect_{};
    int plan_for_frame_ = -1;
    int plans_ = 0;
    // Flights in a row that broke no brick: then the choice that looked best
    // did not work out (the ball's shape or a brick's is not quite as
    // learned), so the next in line gets its turn.
    int misses_ = 0;
    bool hit_since_plan_ = false;
};

} // namespace autopilot
