// The 256 colours a VGA's video BIOS loads into the DAC at a mode set.
#pragma once

#include <array>
#include <cstdint>

namespace vpc {

// Red, green, blue of colour 0 to 255, each 0 to 63: the 16 standard
// colours, a ramp of 16 greys, nine ramps of 24 hues (three saturations
// at each of three intensities) and eight blacks.
const std::array<std::uint8_t, 768>& default_palette();

} // namespace vpc
