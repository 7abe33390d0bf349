// The window's scaler on plain memory: where the picture lands, that the
// filter only touches seams, and that drawing only what changed gives the
// same pixels as drawing everything.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vpc.h"
#include "scaler.h"

namespace {

using vpc::Rect;
using vpc::Scaler;

constexpr std::uint32_t kBlack = 0xFF000000u;

struct Target {
    int w, h;
    std::vector<std::uint32_t> px;
    Target(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_, 0x12345678u) {}
    std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

std::vector<std::uint32_t> grey_lut() {
    std::vector<std::uint32_t> lut(256);
    for (std::uint32_t i = 0; i < 256; ++i) lut[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | (i ^ 0x5A);
    return lut;
}

const std::vector<Rect>& draw(Scaler& s, const std::vector<std::uint8_t>& pic, const std::vector<std::uint32_t>& lut,
                              Target& t, bool all = false) {
    return s.draw(pic.data(), lut.data(), all, kBlack, t.px.data(), t.w * 4);
}

struct Layout {
    int w, h;
    bool integer;
    Rect want;
    int multiple;
};

class LayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(LayoutTest, PictureLandsWhereItShould) {
    const Layout& l = GetParam();
    Scaler s;
    s.layout(l.w, l.h, l.integer);
    EXPECT_EQ(s.picture(), l.want);
    EXPECT_EQ(s.multiple(), l.multiple);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LayoutTest,
    ::testing::Values(
        // 4:3, as large as fits, centred, bars on the long side.
        Layout{960, 720, false, {0, 0, 960, 720}, 3}, Layout{900, 400, false, {183, 0, 533, 400}, 1},
        Layout{500, 700, false, {0, 162, 500, 375}, 1}, Layout{2560, 1440, false, {320, 0, 1920, 1440}, 6},
        Layout{320, 240, false, {0, 0, 320, 240}, 1},
        // Whole multiples only: n x n per pixel, letterboxed.
        Layout{960, 720, true, {0, 60, 960, 600}, 3}, Layout{1920, 1080, true, {160, 40, 1600, 1000}, 5},
        Layout{639, 399, true, {159, 99, 320, 200}, 1} /* 2x does not fit */,
        // Smaller than the picture: the 4:3 path, never a zero multiple.
        Layout{200, 150, true, {0, 0, 200, 150}, 1}));

TEST(Scaler, BlendMixesEachChannelAlone) {
    EXPECT_EQ(Scaler::blend(0xFF00FF00u, 0x00FF00FFu, 0), 0xFF00FF00u);
    EXPECT_EQ(Scaler::blend(0xFF00FF00u, 0x00FF00FFu, 128), 0x7F7F7F7Fu);
    EXPECT_EQ(Scaler::blend(0x10203040u, 0x10203040u, 77), 0x10203040u);
    EXPECT_EQ(Scaler::blend(0x000000FFu, 0x00000000u, 64), 0x000000BFu);
}

TEST(Scaler, IntegerScaleGivesWholeBlocksAndBlackBars) {
    Scaler s;
    s.layout(960, 720, true);
    std::vector<std::uint8_t> pic(vpc::kPixels);
    for (int i = 0; i < vpc::kPixels; ++i) pic[i] = static_cast<std::uint8_t>((i % 320) * 7 + (i / 320) * 13);
    auto lut = grey_lut();
    Target t(960, 720);
    draw(s, pic, lut, t);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 960; ++x) {
            std::uint32_t want = (y < 60 || y >= 660) ? kBlack : lut[pic[((y - 60) / 3) * 320 + x / 3]];
            ASSERT_EQ(t.at(x, y), want) << x << "," << y;
        }
}

TEST(Scaler, FilterOnlyWhereTwoRowsMeet) {
    // At 960 x 720 the columns are whole (3x) and rows go 600 to 720. The
    // picture in bands of four like rows, its columns alternating: target
    // rows inside a band are that band's colours exactly, column by column.
    Scaler s;
    s.layout(960, 720, false);
    std::vector<std::uint8_t> pic(vpc::kPixels);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) pic[y * 320 + x] = static_cast<std::uint8_t>((y / 4) * 2 + (x & 1));
    auto lut = grey_lut();
    Target t(960, 720);
    draw(s, pic, lut, t);
    int blended_rows = 0;
    for (int y = 0; y < 720; ++y) {
        int py = y * 200 / 720;  // the picture row this target row lies in
        bool pure = true;
        for (int x = 0; x < 960; ++x) pure &= t.at(x, y) == lut[pic[py * 320 + x / 3]];
        if (py % 4 == 1 || py % 4 == 2) {
            ASSERT_TRUE(pure) << "target row " << y << " blended inside a band";
        }
        blended_rows += !pure;
    }
    // The filter is there, at most two target rows at each of the 49 seams.
    EXPECT_GT(blended_rows, 0);
    EXPECT_LE(blended_rows, 49 * 2);
}

TEST(Scaler, OnlyWhatChangedIsDrawnAndMatchesAFullDraw) {
    const struct {
        int w, h;
        bool integer;
    } sizes[] = {{960, 720, false}, {1000, 700, false}, {640, 480, true}, {333, 251, false}};
    std::mt19937 rng(7);
    auto lut = grey_lut();
    for (const auto& sz : sizes) {
        SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
        Scaler inc;
        inc.layout(sz.w, sz.h, sz.integer);
        Target ti(sz.w, sz.h);
        std::vector<std::uint8_t> pic(vpc::kPixels, 3);
        auto first = draw(inc, pic, lut, ti);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0], (Rect{0, 0, sz.w, sz.h}));

        // The same frame again: nothing to draw.
        EXPECT_TRUE(draw(inc, pic, lut, ti).empty());

        for (int step = 0; step < 30; ++step) {
            // A small sprite moves, or a row changes at an edge.
            std::vector<std::uint8_t> next = pic;
            int x0 = static_cast<int>(rng() % 316), y0 = static_cast<int>(rng() % 196);
            if (step % 7 == 3) y0 = (step & 1) ? 0 : 196;
            for (int y = y0; y < y0 + 4; ++y)
                for (int x = x0; x < x0 + 4; ++x) next[y * 320 + x] = static_cast<std::uint8_t>(rng());
            Target before = ti;
            auto rects = draw(inc, next, lut, ti);
            ASSERT_FALSE(rects.empty());

            Scaler full;
            full.layout(sz.w, sz.h, sz.integer);
            Target tf(sz.w, sz.h);
            draw(full, next, lut, tf);
            ASSERT_EQ(ti.px, tf.px) << "step " << step;

            // Every pixel that changed lies in a rectangle given back, and
            // those cover far less than the picture.
            long covered = 0;
            for (const Rect& r : rects) covered += long{r.w} * r.h;
            EXPECT_LT(covered, long{sz.w} * sz.h / 4);
            for (int y = 0; y < sz.h; ++y)
                for (int x = 0; x < sz.w; ++x) {
                    if (before.at(x, y) == ti.at(x, y)) continue;
                    bool in = false;
                    for (const Rect& r : rects) in |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    ASSERT_TRUE(in) << x << "," << y << " step " << step;
                }
            pic = next;
        }
    }
}

}  // namespace
