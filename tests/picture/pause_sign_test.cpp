// The pause sign on the pixel layouts backends hand it: the same sign at
// any size and channel order, and bytes other than colour left alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pause_sign.h"

namespace {

struct PixelLayout {
    const char* name;
    int w, h, bpp, r, g, b;
};

class PauseSign : public ::testing::TestWithParam<PixelLayout> {};

TEST_P(PauseSign, SameSignInEveryLayout) {
    const PixelLayout& l = GetParam();
    const int stride = l.w * l.bpp + 8;  // rows with some slack
    std::vector<std::uint8_t> px(static_cast<std::size_t>(stride) * l.h, 0xC8);
    for (int y = 0; y < l.h; ++y)
        for (int x = 0; x < l.w; ++x)
            for (int k = 0; k < l.bpp; ++k)
                if (k != l.r && k != l.g && k != l.b) px[y * stride + x * l.bpp + k] = 0x5A;  // alpha or padding
    vpc::draw_pause_sign(px.data(), l.w, l.h, stride, l.bpp, l.r, l.g, l.b);
    // The colour at the middle of a picture pixel, and its other byte.
    auto at = [&](int u, int v) {
        const std::uint8_t* p = &px[(v * l.h / 200 + l.h / 400) * stride + (u * l.w / 320 + l.w / 640) * l.bpp];
        return std::array<int, 3>{p[l.r], p[l.g], p[l.b]};
    };
    EXPECT_EQ(at(20, 20), (std::array<int, 3>{0x64, 0x64, 0x64}));   // dimmed to half
    EXPECT_EQ(at(100, 100), (std::array<int, 3>{0xF0, 0xC8, 0x50}));  // the rim
    EXPECT_EQ(at(110, 89), (std::array<int, 3>{0xFF, 0xF4, 0xD0}));   // T's bar
    EXPECT_EQ(at(120, 115), (std::array<int, 3>{0x0C, 0x0C, 0x1C}));  // the box under the letters
    for (int y = 0; y < l.h; ++y) {
        for (int x = 0; x < l.w; ++x) {
            for (int k = 0; k < l.bpp; ++k) {
                if (k != l.r && k != l.g && k != l.b) {
                    ASSERT_EQ(px[y * stride + x * l.bpp + k], 0x5A);
                }
            }
        }
        for (int k = l.w * l.bpp; k < stride; ++k) ASSERT_EQ(px[y * stride + k], 0xC8) << "past the row";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PauseSign,
                         ::testing::Values(PixelLayout{"rgba_1x", 320, 200, 4, 0, 1, 2},
                                           PixelLayout{"bgrx_3x", 960, 720, 4, 2, 1, 0},
                                           PixelLayout{"rgb_odd", 1001, 613, 3, 0, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
