// The machine's clock in the window: real time, less the time it stood
// still (the window away from the player, or the pause key).
#pragma once

#include <chrono>
#include <cstdint>

namespace vpc {

class RealClock {
public:
    RealClock();

    // Real time since the backend was made.
    std::uint64_t real_ns() const;
    // The machine's time.
    std::uint64_t now_ns() const { return (stopped_ ? stopped_at_ : real_ns()) - stood_; }
    std::int64_t wall_base() const { return wall_base_; }

    bool stopped() const { return stopped_; }
    // Stops or starts it; false when it already was so.
    bool stop(bool stop);
    // Leaves `ns` of real time out of it: the program did not run.
    void leave_out(std::uint64_t ns) { stood_ += ns; }

private:
    std::chrono::steady_clock::time_point start_;
    std::int64_t wall_base_;
    bool stopped_ = false;
    std::uint64_t stopped_at_ = 0;  // real time it stopped
    std::uint64_t stood_ = 0;       // all the time it stood still before
};

} // namespace vpc
