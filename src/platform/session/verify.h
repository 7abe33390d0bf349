// Verifying a recording: its replay against the frame checks it carries,
// and what the high-score table says of the game afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record.h"
#include "vpc.h"

namespace vpc {

// Compares the frames a replay shows with the recorded checks.
class FrameChecker : public InputTap {
public:
    explicit FrameChecker(std::vector<RecordedChecks::Check> checks) : checks_(std::move(checks)) {}

    void frame_shown(std::uint64_t number, const Frame& frame) override;
    void key_byte(std::uint64_t, std::uint8_t, int) override {}
    void mouse_motion(std::uint64_t, int, int) override {}
    void close(std::uint64_t) override {}
    void clock_read(std::uint64_t, std::int64_t) override {}
    void exit(int) override {}

    // The first checked frame that differed (0: none), and the last one
    // that was equal before it.
    std::uint64_t first_difference() const { return first_bad_; }
    std::uint64_t last_equal() const { return last_good_; }
    // Checks compared so far.
    std::size_t compared() const { return next_; }

private:
    std::vector<RecordedChecks::Check> checks_;
    std::size_t next_ = 0;
    std::uint64_t first_bad_ = 0, last_good_ = 0;
};

// The lines of the table `after` that `before` did not have, as "SCORE
// NAME" lines of the file (without the line end), best first.
std::vector<std::string> new_table_lines(const std::string& before, const std::string& after);
// The lowest score of a table file, or nothing when it has no line.
bool lowest_score(const std::string& table, long& score);

} // namespace vpc
