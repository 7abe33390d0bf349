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
    std::uint64_t now_ns() const
    {
        std::uint64_t run = (stopped_ ? stopped_at_ : real_ns()) - stood_;
        if (rate_ == 1.0 && base_ == run_base_) return run;
        return base_ + static_cast<std::uint64_t>(static_cast<double>(run - run_base_) * rate_);
    }
    // From now on it reads `machine_ns` and runs `rate` times as fast as
    // real time (a replay watched faster or slower).
    void set(std::uint64_t machine_ns, double rate)
    {
        run_base_ = (stopped_ ? stopped_at_ : real_ns()) - stood_;
        base_ = machine_ns;
        rate_ = rate > 0 ? rate : 1.0;
    }
    // Real time until the machine's time has moved on by `ns`.
    std::uint64_t real_for(std::uint64_t ns) const { return static_cast<std::uint64_t>(static_cast<double>(ns) / rate_); }
    std::int64_t wall_base() const { return wall_base_; }

    bool stopped() const { return stopped_; }
    // Stops or starts it; false when it already was so.
    bool stop(bool stop);
    // Leaves `ns` of real time out of it: the program did not run.
    void leave_out(std::uint64_t ns) { stood_ += real_for(ns); }

private:
    std::chrono::steady_clock::time_point start_;
    std::int64_t wall_base_;
    bool stopped_ = false;
    std::uint64_t stopped_at_ = 0;  // real time it stopped
    std::uint64_t stood_ = 0;       // all the time it stood still before
    double rate_ = 1.0;             // machine time per real time, since
    std::uint64_t run_base_ = 0, base_ = 0;
};

} // namespace vpc
