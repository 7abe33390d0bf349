// Key repeat as a PC keyboard makes it: a key held longer than the delay
// sends its make code again at the rate, and only the key pressed last
// repeats (pressing another stops the first for good). Backends that make
// the repeats themselves ignore the desktop's.
#pragma once

#include <cstdint>

#include "pc_keys.h"

namespace vpc {

// A wake later than this after a repeat was due is the machine standing
// still (away, stopped), not a busy moment: the repeats it missed are not
// sent in a burst.
constexpr std::uint64_t kRepeatStallNs = 250000000ull;

// The repeat after one due at `at`, looked at `now`: on the beat, so that a
// wake a little late sends the ones it missed, as the keyboard would have;
// after a stall half a period on.
constexpr std::uint64_t next_repeat(std::uint64_t at, std::uint64_t now, std::uint64_t period) {
    return now > at + period + kRepeatStallNs ? now + period / 2 : at + period;
}

struct RepeatTiming {
    std::uint64_t delay_ns = 500000000ull;  // a PC keyboard's default: half a second,
    std::uint64_t period_ns = 91743119ull;  // then 10.9 a second
    // From a settings file's `repeat = DELAY_MS,RATE`.
    static RepeatTiming of(int delay_ms, int rate);
};

class Typematic {
public:
    void set_timing(RepeatTiming t) { timing_ = t; }
    const RepeatTiming& timing() const { return timing_; }

    // A key went down (not a repeat) with the character it typed.
    void press(PcKey key, int ch, std::uint64_t now_ns);
    void release(PcKey key);
    void clear() { held_ = false; }

    // When the next repeat is due (UINT64_MAX when none is). A repeat that
    // is due gives the key and its character, once per call until none is
    // left (see next_repeat).
    std::uint64_t next() const { return held_ ? at_ : UINT64_MAX; }
    bool due(std::uint64_t now_ns, PcKey& key, int& ch);

private:
    RepeatTiming timing_;
    bool held_ = false;
    PcKey key_{};
    int ch_ = -1;
    std::uint64_t at_ = 0;
};

} // namespace vpc
