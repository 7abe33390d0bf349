// What a colour register shows. The VGA's DAC takes 6 bits a component
// (0 to 63); screens and picture files today take 8. Shifting left by two
// alone would make the brightest 252: repeating the top two bits in the
// bottom two keeps 0 at 0, takes 63 to 255 and keeps the steps even.
#pragma once

#include <cstdint>

constexpr std::uint8_t widen_dac(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }
