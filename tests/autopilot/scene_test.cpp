// The autopilot's reading of the screen: it keeps the frame as shown, and
// notices a change of the level sign or the score wherever in them it is.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "scene.h"

namespace {

using autopilot::Scene;

struct Reader : ::testing::Test {
    std::unique_ptr<vpc::Frame> frame = std::make_unique<vpc::Frame>();
    Scene scene;
    void SetUp() override
    {
        std::memset(frame.get(), 0, sizeof *frame);
        for (int i = 0; i < 768; ++i) frame->rgb[i] = static_cast<std::uint8_t>(i / 3);
        for (int q = 0; q < vpc::kPixels; ++q) frame->pixels[q] = static_cast<std::uint8_t>(q * 7 % 251);
        ASSERT_TRUE(scene.read(*frame));  // the first frame is all new
    }
    bool same_as_frame() const
    {
        return std::memcmp(scene.shown().pixels.data(), frame->pixels, vpc::kPixels) == 0;
    }
};

TEST_F(Reader, ChangesOfTheSignAndTheScoreAreSeenWhereverTheyFall)
{
    struct Case {
        int x, y;
        bool sign, score;
    };
    // Corners of the sign (250..277, 53..69) and of the score rows (80..104
    // from column 250), and pixels just outside them.
    const Case cases[] = {
        {250, 53, true, false},  {277, 69, true, false},  {249, 60, false, false}, {278, 60, false, false},
        {260, 52, false, false}, {260, 70, false, false}, {250, 80, false, true},  {319, 104, false, true},
        {249, 90, false, false}, {300, 79, false, false}, {300, 105, false, false}, {0, 0, false, false},
        {100, 100, false, false}, {319, 199, false, false},
    };
    for (const Case& c : cases) {
        std::uint8_t& p = frame->pixels[c.y * vpc::kWidth + c.x];
        p ^= 0x80;
        EXPECT_FALSE(scene.read(*frame)) << c.x << "," << c.y;
        EXPECT_EQ(scene.sign_changed(), c.sign) << c.x << "," << c.y;
        EXPECT_EQ(scene.score_changed(), c.score) << c.x << "," << c.y;
        EXPECT_TRUE(same_as_frame()) << c.x << "," << c.y;
        // Nothing changed since: nothing is seen.
        scene.read(*frame);
        EXPECT_FALSE(scene.sign_changed() || scene.score_changed()) << c.x << "," << c.y;
    }
}

// Several pixels of one eight-pixel word, and whole rows, change at once.
TEST_F(Reader, KeepsEveryChangedPixel)
{
    for (int x = 248; x < 256; ++x) frame->pixels[60 * vpc::kWidth + x] = 1;  // five of them in the sign
    for (int x = 0; x < vpc::kWidth; ++x) frame->pixels[150 * vpc::kWidth + x] += 3;
    frame->pixels[vpc::kPixels - 1] = 9;
    scene.read(*frame);
    EXPECT_TRUE(scene.sign_changed());
    EXPECT_TRUE(same_as_frame());
    EXPECT_EQ(scene.colour(60 * vpc::kWidth + 250), 0x010101u);
}

// With the machine's word for which rows changed, the others are skipped.
TEST_F(Reader, LooksOnlyAtTheRowsItIsGiven)
{
    frame->pixels[60 * vpc::kWidth + 260] ^= 1;
    std::bitset<vpc::kHeight> rows;
    rows.set(61);
    scene.read(*frame, &rows);
    EXPECT_FALSE(scene.sign_changed());
    rows.set(60);
    scene.read(*frame, &rows);
    EXPECT_TRUE(scene.sign_changed());
    EXPECT_TRUE(same_as_frame());
}

TEST_F(Reader, ANewPaletteMakesEverythingNew)
{
    ASSERT_EQ(scene.colour(1), 0x070707u);  // index 7
    frame->rgb[3 * 7] = 0x40;
    EXPECT_TRUE(scene.read(*frame));
    EXPECT_TRUE(scene.sign_changed());
    EXPECT_EQ(scene.colour(1), 0x400707u);
}

} // namespace
