// The picture both screens draw through: the target's pixel format, what a
// draw redraws (only what changed, all of it after a layout, a new palette,
// the other screen, or the pause sign coming or going), and the sign over
// the frame only.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture.h"

namespace {

using vpc::Picture;
using vpc::PixelFormat;
using vpc::Rect;

// The window's shadow (ARGB words), a surface without alpha (XRGB), and the
// canvas (R, G, B, A in memory).
TEST(PixelFormatTest, ChannelsLandWhereTheTargetKeepsThem) {
    struct Case {
        PixelFormat f;
        std::uint8_t bytes[4];  // of pixel(0x11, 0x22, 0x33) in memory
    } cases[] = {
        {PixelFormat{16, 8, 0, 0xFF000000u}, {0x33, 0x22, 0x11, 0xFF}},
        {PixelFormat{16, 8, 0, 0}, {0x33, 0x22, 0x11, 0x00}},
        {PixelFormat{0, 8, 16, 0xFF000000u}, {0x11, 0x22, 0x33, 0xFF}},
    };
    for (const Case& c : cases) {
        std::uint32_t p = c.f.pixel(0x11, 0x22, 0x33);
        std::uint8_t mem[4];
        std::memcpy(mem, &p, 4);
        if constexpr (std::endian::native == std::endian::little) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(mem[i], c.bytes[i]) << i;
        }
        EXPECT_EQ(mem[PixelFormat::byte_at(c.f.red)], 0x11);
        EXPECT_EQ(mem[PixelFormat::byte_at(c.f.green)], 0x22);
        EXPECT_EQ(mem[PixelFormat::byte_at(c.f.blue)], 0x33);
    }
}

class PictureTest : public ::testing::Test {
protected:
    static constexpr int kW = 800, kH = 600;  // 4:3: the frame fills it

    void SetUp() override {
        target.assign(kW * kH, 0);
        frame = {};
        for (int i = 0; i < 256; ++i) frame.rgb[3 * i] = frame.rgb[3 * i + 1] = frame.rgb[3 * i + 2] = std::uint8_t(i);
        picture.layout(kW, kH, false, PixelFormat{});
        picture.set_frame(frame);
    }
    const std::vector<Rect>& draw(bool all = false, bool sign = false) {
        return picture.draw(all, sign, -1, target.data(), kW * 4);
    }
    static bool whole(const std::vector<Rect>& r) { return r.size() == 1 && r[0] == Rect{0, 0, kW, kH}; }

    Picture picture;
    vpc::Frame frame;
    std::vector<std::uint32_t> target;
};

TEST_F(PictureTest, DrawsWholeFirstThenOnlyWhatChanged) {
    EXPECT_TRUE(whole(draw()));
    EXPECT_TRUE(draw().empty());
    for (int y = 96; y < 104; ++y)
        for (int x = 156; x < 164; ++x) frame.pixels[y * vpc::kWidth + x] = 200;
    picture.set_frame(frame);
    const std::vector<Rect>& r = draw();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_LT(r[0].h, kH / 4);
    EXPECT_EQ(target[(r[0].y + r[0].h / 2) * kW + kW / 2] & 0xFFFFFFu, 0xC8C8C8u);
    // A new palette changes every pixel's colour: all of it.
    frame.rgb[0] = 9;
    picture.set_frame(frame);
    EXPECT_TRUE(whole(draw()));
    EXPECT_EQ(target[0], 0xFF090000u);
    // So does a new layout.
    picture.layout(kW, kH, false, PixelFormat{0, 8, 16, 0xFF000000u});
    EXPECT_TRUE(whole(draw()));
    EXPECT_EQ(target[0], 0xFF000009u);
}

TEST_F(PictureTest, TheSignComesAndGoesWithAllOfThePicture) {
    draw();
    std::vector<std::uint32_t> plain = target;
    EXPECT_TRUE(whole(draw(false, true)));
    EXPECT_NE(target, plain);
    // While it stands, every draw is whole (it stands over a fresh picture).
    EXPECT_TRUE(whole(draw(false, true)));
    EXPECT_TRUE(whole(draw()));
    EXPECT_EQ(target, plain);
    EXPECT_TRUE(draw().empty());
}

TEST_F(PictureTest, TheTextScreenHasNoSignAndSwitchesScreensWhole) {
    draw();
    vpc::TextFrame text{};
    text.screen.clear();
    text.screen.write("\n\n\n\n\n\n\n\n\n\n\n\n                                        X");
    for (int i = 0; i < 16; ++i) text.rgb[3 * i] = text.rgb[3 * i + 1] = text.rgb[3 * i + 2] = std::uint8_t(i * 16);
    EXPECT_TRUE(picture.set_text(text));
    EXPECT_FALSE(picture.set_text(text));
    picture.show_text(true);
    EXPECT_TRUE(picture.ready());
    const std::vector<Rect>& r = draw();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].y, 0);
    std::vector<std::uint32_t> shown = target;
    // Asked for the sign, text mode draws none.
    draw(true, true);
    EXPECT_EQ(target, shown);
    picture.show_text(false);
    EXPECT_TRUE(whole(draw()));
}

} // namespace
