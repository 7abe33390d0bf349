// Sprites: cutting frames, save-under drawing and erasing, animation,
// collision, and the memory their blocks take.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "anim.h"
#include "kuva.h"
#include "graphics_support.h"

namespace gfx {
namespace {

// A sheet as the game lays one out: frames of w x h side by side from
// (1, 1), one column skipped after each; the margins and gaps hold 200.
// Frame n's pixel (xx, yy) is pixel(n, xx, yy).
template <class P>
Bytes make_sheet(int row_len, int w, int h, int frames, P pixel) {
    // The size is fixed and row_len only decides how it is divided: rows of 1600 give 40 of them,
    // enough for frames 25 high below the top margin.
    Bytes s(64000, 200);
    for (int n = 0; n < frames; n++)
        for (int yy = 0; yy < h; yy++)
            for (int xx = 0; xx < w; xx++)
                s[static_cast<std::size_t>((1 + yy) * row_len + 1 + n * (w + 1) + xx)] = pixel(n, xx, yy);
    return s;
}

// One frame of a single colour; colour 0 makes a sprite that is transparent throughout.
Bytes solid_sheet(int w, int h, std::uint8_t colour) {
    return make_sheet(320, w, h, 1, [=](int, int, int) { return colour; });
}

// Adds a patterned background and whole-screen comparison to the graphics fixture. Tests fill the
// frame buffer first, since drawing saves what lies under the sprite.
class Sprites : public GraphicsTest {
protected:
    void fill_background() {
        // The pattern repeats every 97 pixels and a row is 320, so the pixel below differs as well
        // as the one beside: a restore from the wrong row or column shows. The values run from 100
        // to 196.
        for (int i = 0; i < 64000; i++) frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(100 + i % 97);
    }
    Bytes snapshot() const { return Bytes(frame.begin(), frame.begin() + 64000); }
    std::uint8_t at(int x, int y) const { return frame[static_cast<std::size_t>(y * 320 + x)]; }
};

// What alataa sets up is seen in what the sprite then draws: its frames,
// its size, its place and its speed.
TEST_F(Sprites, FramesAreCutSideBySideWithAColumnBetween) {
    // Values run from 1 to 199, so no pixel is transparent, and each frame has a range of its own:
    // frame 0 ends at 49 and frame 1 starts at 51.
    Bytes sheet = make_sheet(80, 15, 7, 4, [](int n, int xx, int yy) {
        return static_cast<std::uint8_t>(1 + n * 50 + yy * 7 + xx % 7);
    });
    // The expected pixels come from this copy, because the sheet itself is cleared after the cut.
    const Bytes copy = sheet;
    ANIM s;
    alataa(s, 30, 40, 2, -3, 15, 7, sheet.data(), 1, 1, 80, 4, 0);
    // The frames are copies: the sheet may be overwritten.
    std::fill(sheet.begin(), sheet.end(), 0);
    fill_background();
    const Bytes before = snapshot();
    // Frame n (its left column on the sheet) drawn at (x, y), the rest of
    // the buffer as it was.
    auto shows = [&](int n, int x, int y) {
        // Left edges written out by hand, 16 apart for frames 15 wide, to check the cutting
        // independently of make_sheet's formula.
        const int columns[4] = {1, 17, 33, 49};
        for (int py = 0; py < 200; py++)
            for (int px = 0; px < 320; px++) {
                // The screen position turned into a position within the frame; outside the frame
                // the background must be intact.
                int xx = px - x, yy = py - y;
                bool inside = xx >= 0 && xx < 15 && yy >= 0 && yy < 7;
                std::uint8_t want = inside ? copy[static_cast<std::size_t>((1 + yy) * 80 + columns[n] + xx)]
                                           : before[static_cast<std::size_t>(py * 320 + px)];
                if (at(px, py) != want)
                    return ::testing::AssertionFailure() << "frame " << n << " at " << x << ", " << y << ": pixel ("
                                                         << px << ", " << py << ")";
            }
        return ::testing::AssertionSuccess();
    };
    // Frames 0 to 3 in turn, then 0 again.
    for (int n : {0, 1, 2, 3, 0}) {
        apiirra(s);
        EXPECT_TRUE(shows(n, 30, 40));
        // Erasing comes before the frame change, because apiilota works with the frame that is
        // current when it is called.
        apiilota(s);
        aanimoi(s);
    }
    EXPECT_EQ(snapshot(), before);
    // One step at the speed it was given.
    asiirra(s);
    apiirra(s);
    EXPECT_TRUE(shows(1, 32, 37));
}

TEST_F(Sprites, StartFrameAndWrap) {
    Bytes sheet = make_sheet(80, 4, 4, 4, [](int n, int, int) { return static_cast<std::uint8_t>(n + 1); });
    ANIM s;
    alataa(s, 0, 0, 0, 0, 4, 4, sheet.data(), 1, 1, 80, 4, 2);
    EXPECT_EQ(s.nytkehys, 2);
    EXPECT_EQ(s.bittikartta[0], 3);
    aanimoi(s);
    EXPECT_EQ(s.nytkehys, 3);
    // Compares pointers: bittikartta refers to the frame's own block, not to a copy of it.
    EXPECT_EQ(s.bittikartta, s.kehys[3]);
    aanimoi(s);
    EXPECT_EQ(s.nytkehys, 0);
    EXPECT_EQ(s.bittikartta, s.kehys[0]);

    ANIM one;
    // With a single frame the next frame wraps to the same one.
    alataa(one, 0, 0, 0, 0, 4, 4, sheet.data(), 1, 1, 80, 1, 0);
    for (int i = 0; i < 3; i++) {
        aanimoi(one);
        EXPECT_EQ(one.nytkehys, 0);
        EXPECT_EQ(one.bittikartta, one.kehys[0]);
    }
}

TEST_F(Sprites, DrawSkipsTransparentPixels) {
    // Colour 0 on the diagonal.
    Bytes sheet = make_sheet(320, 5, 5, 1, [](int, int xx, int yy) { return static_cast<std::uint8_t>(xx == yy ? 0 : 9); });
    fill_background();
    Bytes before = snapshot();
    ANIM s;
    alataa(s, 10, 20, 0, 0, 5, 5, sheet.data(), 1, 1, 320, 1, 0);
    apiirra(s);
    for (int yy = 0; yy < 5; yy++)
        for (int xx = 0; xx < 5; xx++)
            EXPECT_EQ(at(10 + xx, 20 + yy), xx == yy ? before[static_cast<std::size_t>((20 + yy) * 320 + 10 + xx)] : 9);
    // The diagonal was neither drawn nor saved, so erasing has to skip it too.
    apiilota(s);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Sprites, OverlappingSpritesEraseInReverseOrder) {
    Bytes a_sheet = solid_sheet(8, 8, 11);
    Bytes b_sheet = solid_sheet(8, 8, 22);
    fill_background();
    Bytes before = snapshot();
    ANIM a, b;
    // A covers 50 to 57 both ways and B starts at (54, 53), so they share 4 columns and 5 rows.
    alataa(a, 50, 50, 0, 0, 8, 8, a_sheet.data(), 1, 1, 320, 1, 0);
    alataa(b, 54, 53, 0, 0, 8, 8, b_sheet.data(), 1, 1, 320, 1, 0);

    apiirra(a);
    apiirra(b);
    // B was drawn over A, so in the shared part its saved background is A's pixels. They have to
    // go back before A's erase puts the real background there.
    apiilota(b);
    apiilota(a);
    EXPECT_EQ(snapshot(), before);

    // Erased in drawing order, A's pixels stay where both covered.
    apiirra(a);
    apiirra(b);
    apiilota(a);
    apiilota(b);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            bool both = x >= 54 && x < 58 && y >= 53 && y < 58;
            ASSERT_EQ(at(x, y), both ? 11 : before[static_cast<std::size_t>(y * 320 + x)]) << x << "," << y;
        }
}

TEST_F(Sprites, DrawnTwiceStaysAfterOneErase) {
    Bytes sheet = solid_sheet(6, 6, 33);
    fill_background();
    ANIM s;
    alataa(s, 100, 100, 0, 0, 6, 6, sheet.data(), 1, 1, 320, 1, 0);
    apiirra(s);
    Bytes drawn = snapshot();
    // The second draw saves the sprite's own pixels over the saved background, so the erase that
    // follows only puts 33 back.
    apiirra(s);
    EXPECT_EQ(snapshot(), drawn);
    apiilota(s);
    EXPECT_EQ(snapshot(), drawn);
}

TEST_F(Sprites, EraseUsesThePresentPlaceAndFrame) {
    std::fill(frame.begin(), frame.begin() + 64000, 0x20);
    Bytes sheet = solid_sheet(4, 4, 9);
    ANIM s;
    alataa(s, 10, 10, 2, 0, 4, 4, sheet.data(), 1, 1, 320, 1, 0);
    apiirra(s);
    asiirra(s);
    // The sprite now stands at x = 12, so columns 12 to 15 get the saved 0x20 and columns 10 and
    // 11 keep the 9 drawn before the move.
    apiilota(s);
    for (int x = 8; x < 18; x++) EXPECT_EQ(at(x, 11), x == 10 || x == 11 ? 9 : 0x20) << x;

    // Frame 0 solid, frame 1 only its left half.
    std::fill(frame.begin(), frame.begin() + 64000, 0x20);
    Bytes two = make_sheet(320, 4, 4, 2, [](int n, int xx, int) { return static_cast<std::uint8_t>(n == 1 && xx >= 2 ? 0 : 9); });
    ANIM t;
    alataa(t, 40, 40, 0, 0, 4, 4, two.data(), 1, 1, 320, 2, 0);
    apiirra(t);
    aanimoi(t);
    // Frame 1 is now the mask, and only its opaque left half is restored. Columns 42 and 43 keep
    // the pixels of frame 0.
    apiilota(t);
    for (int x = 40; x < 44; x++) EXPECT_EQ(at(x, 41), x >= 42 ? 9 : 0x20) << x;
}

TEST_F(Sprites, AllZeroFrameDrawsSavesAndHitsNothing) {
    Bytes empty = solid_sheet(5, 5, 0);
    Bytes full = solid_sheet(5, 5, 7);
    fill_background();
    Bytes before = snapshot();
    ANIM s, f;
    alataa(s, 60, 60, 0, 0, 5, 5, empty.data(), 1, 1, 320, 1, 0);
    alataa(f, 60, 60, 0, 0, 5, 5, full.data(), 1, 1, 320, 1, 0);
    // A marker in the save area shows that transparent pixels are not saved.
    std::memset(s.tausta, 0x77, 25);
    apiirra(s);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(std::all_of(s.tausta, s.tausta + 25, [](unsigned char c) { return c == 0x77; }));
    // The two rectangles coincide, yet a hit needs a pixel that is opaque in both sprites. Both
    // argument orders must agree.
    EXPECT_EQ(atormaako(s, f), 0);
    EXPECT_EQ(atormaako(f, s), 0);
}

TEST_F(Sprites, StrayingSpriteStaysInsideTheBuffer) {
    Bytes sheet = solid_sheet(8, 8, 44);
    ANIM s;
    // Only the top left 4 x 4 pixels are on the screen; the rest lies past the right and bottom
    // edges.
    alataa(s, 316, 196, 0, 0, 8, 8, sheet.data(), 1, 1, 320, 1, 0);
    std::fill(frame.begin(), frame.begin() + 64000, 1);
    apiirra(s);
    EXPECT_EQ(at(319, 199), 44);
    EXPECT_EQ(at(0, 0), 1);   // nothing wrapped onto the next row
    EXPECT_TRUE(canaries_intact());
    apiilota(s);
    EXPECT_EQ(at(319, 199), 1);
}

// Sprites are drawn whole words of pixels at a time: every width, and
// every cut at an edge, with colours that differ from 0 in one bit only.
TEST_F(Sprites, EveryWidthAndCutDrawsAndErasesPixelByPixel) {
    const std::uint8_t colours[] = {0, 1, 0x80, 0, 0x7F, 0xFF, 0, 0, 2, 0x40, 0xFE, 0, 0x81};
    // The three places are wholly inside, two columns cut on the left and three cut on the right.
    // At -2 a sprite 1 or 2 wide is entirely outside.
    for (int w = 1; w <= 19; w++)
        for (int x : {3, -2, 320 - w + 3}) {
            // Stepping by 5 through 13 colours visits all of them before repeating, and each row
            // starts one further on, so transparent pixels fall at varied places within a word.
            Bytes sheet = make_sheet(320, w, 3, 1, [&](int, int xx, int yy) { return colours[(xx * 5 + yy) % 13]; });
            fill_background();
            const Bytes before = snapshot();
            ANIM s;
            alataa(s, x, 30, 0, 0, w, 3, sheet.data(), 1, 1, 320, 1, 0);
            // 0x55 is 85, below the background's lowest value of 100, so an untouched byte cannot
            // be mistaken for a saved one.
            std::memset(s.tausta, 0x55, static_cast<std::size_t>(w) * 3);
            apiirra(s);
            for (int yy = 0; yy < 3; yy++)
                for (int xx = 0; xx < w; xx++) {
                    const std::uint8_t c = colours[(xx * 5 + yy) % 13];
                    const int px = x + xx;
                    const std::uint8_t saved = s.tausta[yy * w + xx];
                    // A pixel cut off at the edge is not saved either, so its byte still holds the
                    // marker.
                    if (px < 0 || px >= 320) {
                        ASSERT_EQ(saved, 0x55) << w << " at " << x << ": " << xx << "," << yy;
                        continue;
                    }
                    const std::uint8_t under = before[static_cast<std::size_t>((30 + yy) * 320 + px)];
                    ASSERT_EQ(at(px, 30 + yy), c ? c : under) << w << " at " << x << ": " << xx << "," << yy;
                    // The save area is filled only where the sprite is opaque. This is read before
                    // the erase, which depends on it.
                    ASSERT_EQ(saved, c ? under : 0x55) << w << " at " << x << ": " << xx << "," << yy;
                }
            EXPECT_TRUE(canaries_intact());
            apiilota(s);
            ASSERT_EQ(snapshot(), before) << w << " at " << x;
        }
}

// Collision: the sprites' shapes and next positions, and the answer.
struct Hit {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int ax, ay, avx, avy;
    int bx, by, bvx, bvy;
    // What atormaako returns: 1 for a hit, 0 for none.
    int answer;
};

class Collision : public Sprites, public ::testing::WithParamInterface<Hit> {};

// a: a 5 x 5 round ball (corners transparent); b: a solid 15 x 7 brick.
TEST_P(Collision, OpaquePixelsMeetAfterOneStep) {
    const Hit& h = GetParam();
    Bytes ball = make_sheet(320, 5, 5, 1, [](int, int xx, int yy) {
        bool corner = (xx == 0 || xx == 4) && (yy == 0 || yy == 4);
        return static_cast<std::uint8_t>(corner ? 0 : 15);
    });
    Bytes brick = solid_sheet(15, 7, 40);
    ANIM a, b;
    alataa(a, h.ax, h.ay, h.avx, h.avy, 5, 5, ball.data(), 1, 1, 320, 1, 0);
    alataa(b, h.bx, h.by, h.bvx, h.bvy, 15, 7, brick.data(), 1, 1, 320, 1, 0);
    // The answer is for the places after one step and must not depend on which sprite comes first.
    EXPECT_EQ(atormaako(a, b), h.answer);
    EXPECT_EQ(atormaako(b, a), h.answer);
    EXPECT_EQ(a.x, h.ax);  // neither record moves
    EXPECT_EQ(b.y, h.by);
}

// In the first case the ball moves to 43 and covers columns 43 to 47, the brick moves to 47, and
// they meet in column 47. At (64, 56) only the ball's transparent corner lies on the brick's last
// pixel, so there is no hit; one column further left an opaque pixel of the ball's top row does.
INSTANTIATE_TEST_SUITE_P(
    Cases, Collision,
    ::testing::Values(
        Hit{"apart_now_meet_next", 40, 50, 3, 0, 50, 50, -3, 0, 1},
        Hit{"apart_and_staying_apart", 40, 50, 0, 0, 50, 50, 0, 0, 0},
        Hit{"inside", 54, 51, 0, 0, 50, 50, 0, 0, 1},
        Hit{"only_corners_overlap", 64, 56, 0, 0, 50, 50, 0, 0, 0},
        Hit{"corner_pixel_row_overlaps", 63, 56, 0, 0, 50, 50, 0, 0, 1},
        Hit{"touching_on_the_right", 65, 52, 0, 0, 50, 50, 0, 0, 0},
        Hit{"touching_on_the_left", 45, 52, 0, 0, 50, 50, 0, 0, 0},
        Hit{"one_pixel_in_on_the_left", 46, 52, 0, 0, 50, 50, 0, 0, 1},
        Hit{"touching_below", 55, 57, 0, 0, 50, 50, 0, 0, 0},
        Hit{"touching_above", 55, 45, 0, 0, 50, 50, 0, 0, 0},
        Hit{"far_right", 200, 50, 0, 0, 50, 50, 0, 0, 0},
        Hit{"far_left", 0, 50, 0, 0, 150, 50, 0, 0, 0},
        Hit{"far_below", 55, 190, 0, 0, 50, 50, 0, 0, 0},
        Hit{"moving_away_from_overlap", 64, 52, 2, 0, 50, 50, -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sprites, RefillingGivesTheOldBlocksBack) {
    Bytes sheet = make_sheet(1600, 12, 25, 64, [](int n, int, int) { return static_cast<std::uint8_t>(n + 1); });
    auto base = vpc::Machine::get().memory_reserved();
    {
        // The inner block ends the sprite's life before the last check, which expects its memory
        // to have been returned.
        ANIM s;
        alataa(s, 0, 0, 0, 0, 12, 25, sheet.data(), 1, 1, 1600, 64, 5);
        auto one = vpc::Machine::get().memory_reserved();
        // A frame is 12 x 25 = 300 bytes: 64 frames and one more block of that size for the saved
        // background.
        EXPECT_EQ(one - base, 65u * 300u);
        // Refills the same record; blocks kept from earlier rounds would make the reserved total
        // grow.
        for (int i = 0; i < 2000; i++) alataa(s, 0, 0, 0, 0, 12, 25, sheet.data(), 1, 1, 1600, 64, i % 64);
        EXPECT_EQ(vpc::Machine::get().memory_reserved(), one);
        // The last round started on frame 1999 % 64 = 15, whose colour is 16.
        EXPECT_EQ(s.bittikartta[0], 1999 % 64 + 1);
    }
    EXPECT_EQ(vpc::Machine::get().memory_reserved(), base);
}

TEST_F(Sprites, OutOfMemoryEndsWithTheMessageInGraphicsMode) {
    // A limit of 1000 is too small for the sprite's blocks, so alataa has to fail partway.
    vpc::Machine::get().reset(&backend, 1000);
    Bytes sheet = make_sheet(1600, 12, 25, 64, [](int, int, int) { return std::uint8_t{1}; });
    std::string out;
    int status = run_game([&] {
        ANIM s;
        alataa(s, 0, 0, 0, 0, 12, 25, sheet.data(), 1, 1, 1600, 64, 0);
        // Reached only if alataa comes back, while it is expected to end the program from within.
        ADD_FAILURE() << "alataa returned";
    }, out);
    const std::string msg = "Virhe: Ei tarpeeksi muistia puskureille!";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, msg);
    // No key wait and no mode change before the end (the machine's own
    // clean-up switches to text afterwards).
    std::vector<Event> expected = {{"mode 19", ""}, {"teardown", msg}, {"mode 3", msg}};
    EXPECT_EQ(g_events, expected);
    // Blocks taken before the failure are released as well when the program ends.
    EXPECT_EQ(vpc::Machine::get().memory_reserved(), 0u);
}

}  // namespace
}  // namespace gfx
