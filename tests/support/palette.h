// Colours as the display shows them: the DAC holds 6 bits a component, and
// the picture widens each to 8 by repeating its top bits, so that 63 is 255.
// Worked out here on its own, not by the game's widening, so that a test
// built on it checks that too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vomba::testing {

using Rgb8 = std::array<std::uint8_t, 3>;

// A 6-bit DAC component as 8 bits: its six bits, then its top two again.
constexpr std::uint8_t shown_component(unsigned v6)
{
    return static_cast<std::uint8_t>(v6 * 4 + v6 / 16);
}

// The colours of a picture file's 8-bit palette once the game has loaded it
// into the DAC: each component cut to 6 bits, then widened. Entries the
// palette lacks stay black.
inline std::array<Rgb8, 256> shown_palette(const std::vector<std::uint8_t>& palette)
{
    std::array<Rgb8, 256> c{};
    for (std::size_t i = 0; i < 256 && 3 * i + 2 < palette.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k) c[i][k] = shown_component(palette[3 * i + k] / 4);
    return c;
}

} // namespace vomba::testing
