/*
 * Keeps the key pressed last repeating: press sets its first deadline, due moves it on and release
 * stops it.
 */
#include "typematic.h"

#include <algorithm>

namespace vpc {

RepeatTiming RepeatTiming::of(int delay_ms, int rate) {
    RepeatTiming t;
    t.delay_ns = static_cast<std::uint64_t>(delay_ms) * 1000000ull;
    // Rate 30 gives 33333333 ns; max keeps a zero from dividing.
    t.period_ns = 1000000000ull / static_cast<std::uint64_t>(std::max(rate, 1));
    return t;
}

void Typematic::press(PcKey key, int ch, std::uint64_t now_ns) {
    held_ = true;
    key_ = key;
    ch_ = ch;
    at_ = now_ns + timing_.delay_ns;
}

void Typematic::release(PcKey key) {
    // Letting go of an earlier key must not stop the newer one.
    if (held_ && key == key_) held_ = false;
}

bool Typematic::due(std::uint64_t now_ns, PcKey& key, int& ch) {
    if (!held_ || now_ns < at_) return false;
    key = key_;
    ch = ch_;
    at_ = next_repeat(at_, now_ns, timing_.period_ns);
    return true;
}

} // namespace vpc
