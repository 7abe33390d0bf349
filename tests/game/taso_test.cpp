// Building the levels: brick slots, positions, sizes, first frames, the
// sign, the paddle and the life icons.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "taso.h"
#include "level_fixture.h"

namespace {

using leveltest::LevelTest;

// One row of bricks: its y and the x of each brick from left to right.
struct Rivi {
    int y;
    std::vector<int> xt;
};

// What a level must look like once built. palam is one past the last brick slot, so it is the
// brick count plus 2: level 1 has 21 bricks and palam 23.
struct Asettelu {
    int k;
    int palam;
    int xkoko, ykoko, kehykset;
    std::vector<Rivi> rivit;
};

// Repeats the same x positions at every given y, one row for each, keeping the order of yt.
std::vector<Rivi> rivit(std::vector<int> yt, std::vector<int> xt) {
    std::vector<Rivi> r;
    for (int y : yt) r.push_back({y, xt});
    return r;
}

// Joins groups of rows end to end. The order must be kept, because the test gives slots to bricks
// in the order it walks the rows.
std::vector<Rivi> yhdista(std::vector<std::vector<Rivi>> osat) {
    std::vector<Rivi> r;
    for (auto& o : osat) r.insert(r.end(), o.begin(), o.end());
    return r;
}

// Seven places 20 pixels apart; bricks 15 wide leave gaps of 5.
const std::vector<int> SEITSEMAN = {23, 43, 63, 83, 103, 123, 143};

// Level 9 is absent because its layout is random; it has a test of its own. In level 8 the steps
// equal the brick size, 17 by 7, so its bricks touch.
std::vector<Asettelu> asettelut() {
    return {
        {1, 23, 15, 7, 1, rivit({20, 40, 60}, SEITSEMAN)},
        {2, 22, 15, 7, 1, rivit({20, 30, 40, 50, 60}, {23, 63, 103, 143})},
        {3, 33, 15, 7, 1,
         yhdista({rivit({20}, SEITSEMAN), rivit({30}, {23}), rivit({40}, SEITSEMAN), rivit({50}, {143}),
                  rivit({60}, SEITSEMAN), rivit({70}, {23}), rivit({80}, SEITSEMAN)})},
        {4, 27, 15, 7, 16,
         yhdista({rivit({20}, {143}), rivit({30}, {113, 143}), rivit({40}, {83, 113, 143}),
                  rivit({50}, {53, 83, 113, 143}), rivit({60, 70, 80}, {23, 53, 83, 113, 143})})},
        {5, 23, 15, 13, 1, rivit({20, 40, 60}, SEITSEMAN)},
        {6, 23, 15, 7, 4, rivit({20, 40, 60}, SEITSEMAN)},
        {7, 23, 15, 7, 4, rivit({20, 40, 60}, SEITSEMAN)},
        {8, 58, 17, 7, 4, rivit({20, 27, 34, 41, 48, 55, 62}, {21, 38, 55, 72, 89, 106, 123, 140})},
        {10, 38, 39, 7, 2,
         rivit({20, 29, 38, 47, 56, 65, 74, 83, 92, 101, 110, 119}, {29, 70, 111})},
    };
}

class TasoTesti : public LevelTest {
protected:
    // Replaces LevelTest's SetUp rather than adding to it, so the game is started once, with the
    // real pictures. Cases that check the fixture's colours therefore use LevelTest directly.
    void SetUp() override { start_game(leveltest::real_pictures()); }
};

// Follows the expected rows and the slots side by side, so a brick that is missing, extra or out
// of order shows at the slot where the two part.
TEST_F(TasoTesti, EveryWalkedLevelLaysItsBricksInReadingOrder) {
    // Indexed by level number, so entry 0 is a filler.
    const int bricks[] = {0, 21, 20, 31, 25, 21, 21, 21, 56, 56, 36};
    for (const Asettelu& a : asettelut()) {
        SCOPED_TRACE("level " + std::to_string(a.k));
        auto t = std::make_unique<Taso>();
        run_game([&] { ASSERT_TRUE(rakennataso(*t, a.k)); });
        EXPECT_EQ(t->palam, a.palam);
        EXPECT_EQ(t->paloja, bricks[a.k]);
        // Slots 0 and 1 are the ball and the paddle.
        int l = 2;
        for (const Rivi& r : a.rivit)
            for (int x : r.xt) {
                // Stops before reading past the bricks the level says it has. Together with the
                // equality after the loop it proves that the count matches exactly.
                ASSERT_LT(l, t->palam);
                const ANIM& b = t->ani[l];
                EXPECT_EQ(std::make_pair(b.x, b.y), std::make_pair(x, r.y)) << "slot " << l;
                EXPECT_EQ(b.xkoko, a.xkoko);
                EXPECT_EQ(b.ykoko, a.ykoko);
                EXPECT_EQ(b.kehykset, a.kehykset);
                // Bricks start on different frames by slot number: with 16 frames in level 4, slot
                // 15 starts at 15, slot 16 at 0 and slot 17 at 1. With a single frame this is 0.
                EXPECT_EQ(b.nytkehys, l % a.kehykset) << "slot " << l;
                // The OR is zero only if both speeds are zero.
                EXPECT_EQ(b.xnopeus | b.ynopeus, 0);
                l++;
            }
        EXPECT_EQ(l, t->palam);
        // The paddle and the bricks are visible after the build. The ball in slot 0 is not, nor
        // are the slots after the last brick.
        for (int i = 0; i < 60; i++) EXPECT_EQ(t->naky[i], i >= 1 && i < t->palam ? 1 : 0) << "slot " << i;
    }
}

TEST_F(TasoTesti, SignPaddleAndIconsAreTheSameAtEveryLevel) {
    for (int k = 1; k <= 10; k++) {
        SCOPED_TRACE("level " + std::to_string(k));
        auto t = std::make_unique<Taso>();
        // Where the paddle stood when the last level ended must not matter.
        t->ani[1].x = 130;
        run_game([&] { ASSERT_TRUE(rakennataso(*t, k)); });
        const ANIM& kyltti = t->varasto[2];
        EXPECT_EQ(kyltti.kehykset, 10);
        // The sign's frames count from 0, so level 1 shows frame 0 and level 10 frame 9.
        EXPECT_EQ(kyltti.nytkehys, k - 1);
        EXPECT_EQ(std::make_pair(kyltti.x, kyltti.y), std::make_pair(250, 53));
        // Width and height packed into one number, so a single check covers both: 28 by 17 is
        // 2817.
        EXPECT_EQ(kyltti.xkoko * 100 + kyltti.ykoko, 28 * 100 + 17);
        EXPECT_EQ(std::make_pair(t->ani[1].x, t->ani[1].y), std::make_pair(65, 182));
        EXPECT_EQ(t->ani[1].xkoko * 100 + t->ani[1].ykoko, 30 * 100 + 5);
        EXPECT_EQ(std::make_pair(t->varasto[0].x, t->varasto[0].y), std::make_pair(10, 195));
        EXPECT_EQ(std::make_pair(t->varasto[1].x, t->varasto[1].y), std::make_pair(43, 195));
        EXPECT_EQ(t->pysayta, 0);
    }
}

TEST_F(LevelTest, SheetsAreCutAtTheirOwnRowWidths) {
    // The fixture colours each frame 10 + n: a wrong row width or origin
    // shows up as a wrong colour or a transparent corner.
    for (int k : {4, 6, 8, 10}) {
        auto t = std::make_unique<Taso>();
        run_game([&] { ASSERT_TRUE(rakennataso(*t, k)); });
        for (int l = 2; l < t->palam; l++) {
            const ANIM& b = t->ani[l];
            // Checking the first and last pixel covers two opposite corners, so a cut that is
            // shifted or runs into the neighbouring frame shows up.
            int n = b.xkoko * b.ykoko;
            EXPECT_EQ(b.bittikartta[0], 10 + b.nytkehys) << "level " << k << " slot " << l;
            EXPECT_EQ(b.bittikartta[n - 1], 10 + b.nytkehys) << "level " << k << " slot " << l;
        }
    }
    auto t = std::make_unique<Taso>();
    run_game([&] { ASSERT_TRUE(rakennataso(*t, 3)); });
    // Level 3 shows the sign's frame 2, and the sign's colours start at 100.
    EXPECT_EQ(t->varasto[2].bittikartta[0], 100 + 2);
    EXPECT_EQ(t->ani[1].bittikartta[0], leveltest::PADDLE_COLOUR);
}

// Level 9 scatters its bricks by the clock's second: the same layout within
// one second, another in the next, every brick inside the field.
TEST_F(LevelTest, LevelNineIsRandomAndTheSameWithinOneSecond) {
    auto a = std::make_unique<Taso>();
    auto b = std::make_unique<Taso>();
    auto c = std::make_unique<Taso>();
    run_game([&] { ASSERT_TRUE(rakennataso(*a, 9)); });
    run_game([&] { ASSERT_TRUE(rakennataso(*b, 9)); });
    // a and b are built at the same clock second; c is built one second later.
    fake_pc.wall += 1;
    run_game([&] { ASSERT_TRUE(rakennataso(*c, 9)); });

    bool eri = false;
    // The extremes start at the opposite ends of the screen, so the first brick replaces them all.
    int xmin = 320, xmax = 0, ymin = 200, ymax = 0;
    ASSERT_EQ(a->palam, 58);
    EXPECT_EQ(a->paloja, 56);
    for (int l = 2; l < 58; l++) {
        xmin = std::min(xmin, a->ani[l].x), xmax = std::max(xmax, a->ani[l].x);
        ymin = std::min(ymin, a->ani[l].y), ymax = std::max(ymax, a->ani[l].y);
        EXPECT_EQ(std::make_pair(b->ani[l].x, b->ani[l].y), std::make_pair(a->ani[l].x, a->ani[l].y)) << "slot " << l;
        for (const Taso* t : {a.get(), c.get()}) {
            EXPECT_GE(t->ani[l].x, 10);
            EXPECT_LE(t->ani[l].x, 159);
            EXPECT_GE(t->ani[l].y, 6);
            EXPECT_LE(t->ani[l].y, 170);
        }
        EXPECT_EQ(a->ani[l].xkoko * 100 + a->ani[l].ykoko, 8 * 100 + 7);
        EXPECT_EQ(a->naky[l], 1);
        // One brick in a different place is enough, since two random layouts may share some
        // positions.
        eri = eri || a->ani[l].x != c->ani[l].x || a->ani[l].y != c->ani[l].y;
    }
    EXPECT_TRUE(eri) << "the next second gave the same layout";
    // Scattered over the field, not heaped in one corner of it.
    EXPECT_LT(xmin, 40);
    EXPECT_GT(xmax, 130);
    EXPECT_LT(ymin, 40);
    EXPECT_GT(ymax, 140);
}

TEST_F(LevelTest, ALevelOutsideOneToTenBuildsNothing) {
    for (int k : {0, 11, -1}) {
        auto t = std::make_unique<Taso>();
        // A new level is all zeros already, so the flags are set first; otherwise the checks below
        // would pass even if nothing had been cleared.
        for (int& n : t->naky) n = 1;
        t->pysayta = 1;
        // Run where no picture exists: building anything would end the program.
        ASSERT_EQ(chdir("/"), 0);
        int tila = run_game([&] { EXPECT_FALSE(rakennataso(*t, k)); });
        // A status of 0 shows that the program was not ended by a missing picture.
        EXPECT_EQ(tila, 0);
        EXPECT_EQ(t->pysayta, 0);
        for (int n : t->naky) EXPECT_EQ(n, 0);
        // The generator was seeded from the clock all the same.
        int seuraava = std::rand();
        // Seeds again with the same second and compares the next draw. They match if the generator
        // was seeded from the clock and no number was drawn from it since.
        std::srand(static_cast<unsigned>(fake_pc.wall));
        EXPECT_EQ(seuraava, std::rand());
    }
    // The current directory belongs to the whole process, so it is set back to the pictures before
    // more game code runs.
    ASSERT_EQ(chdir(leveltest::picture_folder().c_str()), 0);
    int tulos = -1;
    // kentta returns 0 for a level that cannot be built; -1 would mean that it never returned.
    run_game([&] { tulos = kentta(11); });
    EXPECT_EQ(tulos, 0);
}

}  // namespace
