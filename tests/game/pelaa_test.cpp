// Single frames of play on a built level: contacts, bounds, score, lives,
// level clear and input.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "taso.h"
#include "hiiri.h"
#include "nappis.h"
#include "level_fixture.h"

namespace {

using leveltest::LevelTest;

// A number in a case name: gtest takes letters, digits and underscores.
std::string luku(int n) { return n < 0 ? "m" + std::to_string(-n) : std::to_string(n); }

// Level 1 with its first ball in play and every brick taken away, so that
// a case places only the bricks it needs.
class RuutuTesti : public LevelTest {
protected:
    // A new fixture object is built for each test, so no level state carries over from one case to
    // the next. make_unique value-initialises the level.
    std::unique_ptr<Taso> t = std::make_unique<Taso>();

    // The order matters: rakennataso and aloitaelama fill the slots first, and the lines after
    // them then overwrite what they set. Done the other way round, the build would bring the
    // bricks back.
    void SetUp() override {
        LevelTest::SetUp();
        // A failed ASSERT inside the lambda leaves only the lambda. The failure is recorded, but
        // SetUp itself goes on.
        run_game([&] {
            ASSERT_TRUE(rakennataso(*t, 1));
            aloitaelama(*t);
        });
        // Starts at 2 because slot 0 is the ball and slot 1 the paddle, and both must stay as
        // aloitaelama left them.
        for (int l = 2; l < 60; l++) t->naky[l] = 0;
        // Far more than a case places, so hitting a brick does not clear the level by accident.
        // Cases about clearing set it to 1 themselves.
        t->paloja = 99;
        // 139 is the right-hand limit of the paddle. With a width of 30 it covers x 139 to 168,
        // out of the way of a ball near x 100, and the frame has no reason to move it.
        lauta().x = 139;
        // The key buffer is a global that outlives a test, so a key left down by an earlier case
        // would move the paddle in this one.
        for (auto& n : nappispuskuri) n = 0;
    }

    ANIM& p() { return t->ani[0]; }
    ANIM& lauta() { return t->ani[1]; }
    void asetapallo(int x, int y, int xn, int yn) {
        aaseta(p(), x, y);
        aasetanopeus(p(), xn, yn);
    }
    // Shows slot l at a chosen place with the picture and size level 1 gave it, 15 by 7. paloja is
    // not touched, so a case that depends on the count sets it separately.
    void palikka(int l, int x, int y) {
        aaseta(t->ani[l], x, y);
        t->naky[l] = 1;
    }
    // Plays one frame and hands back its result. The -1 remains if the game code ends before
    // pelaaruutu returns, and then the caller's comparison fails.
    int ruutu() {
        int r = -1;
        run_game([&] { r = pelaaruutu(*t); });
        return r;
    }
    // A seed whose first rand() % 3 is `sat`.
    static unsigned siemen(int sat) {
        // Searches by trial, so it does not depend on how the C library's generator works. The
        // matching draw has already been used up on return, so the caller must seed again with the
        // result.
        for (unsigned s = 1;; s++) {
            std::srand(s);
            if (std::rand() % 3 == sat) return s;
        }
    }
    std::pair<int, int> nopeus() { return {p().xnopeus, p().ynopeus}; }
};

// Start positions are one move before the tested one: x + xnopeus and
// y + ynopeus are taken after the frame's move.
struct Raja {
    // Becomes the gtest case name, so it may hold just letters, digits and underscores and must
    // differ from the others.
    const char* nimi;
    int x, y, xn, yn;
    // Speed and frame result expected after the one frame.
    int odxn, odyn, odtulos;
};

class Rajat : public RuutuTesti, public ::testing::WithParamInterface<Raja> {};

// Each limit is tested from both sides, one pixel apart. For the right wall, a start at 162 moves
// to 163 and its next x, 164, turns the ball; a start at 161 moves to 162 and 163 does not.
TEST_P(Rajat, WallsCeilingAndFloorAtTheirLimits) {
    const Raja& c = GetParam();
    asetapallo(c.x, c.y, c.xn, c.yn);
    EXPECT_EQ(ruutu(), c.odtulos);
    EXPECT_EQ(nopeus(), std::make_pair(c.odxn, c.odyn));
    if (c.odtulos == RUUTU_PYSAYTETTY) {
        // A lost ball is not left where it fell: it is put back at the restart place, one life is
        // taken from the three, and pysayta is raised.
        EXPECT_EQ(std::make_pair(p().x, p().y), std::make_pair(65, 170));
        EXPECT_EQ(elamat, 2);
        EXPECT_EQ(t->pysayta, 1);
    } else {
        // A bounce changes the speed but not the place. From (162, 100) at (1, 1) the ball ends at
        // (163, 101), and the new direction takes effect in the following frame.
        EXPECT_EQ(std::make_pair(p().x, p().y), std::make_pair(c.x + c.xn, c.y + c.yn));
        EXPECT_EQ(elamat, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tapaukset, Rajat,
    ::testing::Values(Raja{"right_wall_at_163_no_bounce", 161, 100, 1, 1, 1, 1, RUUTU_JATKUU},
                      Raja{"right_wall_at_164_bounces", 162, 100, 1, 1, -1, 1, RUUTU_JATKUU},
                      Raja{"left_wall_at_7_no_bounce", 9, 100, -1, 1, -1, 1, RUUTU_JATKUU},
                      Raja{"left_wall_at_6_bounces", 8, 100, -1, 1, 1, 1, RUUTU_JATKUU},
                      Raja{"ceiling_at_3_bounces", 100, 5, 1, -1, 1, 1, RUUTU_JATKUU},
                      Raja{"ceiling_at_4_no_bounce", 100, 6, 1, -1, 1, -1, RUUTU_JATKUU},
                      Raja{"floor_at_182_still_in_play", 20, 180, 1, 1, 1, 1, RUUTU_JATKUU},
                      Raja{"floor_at_183_loses_the_ball", 20, 181, 1, 1, 1, -1, RUUTU_PYSAYTETTY}),
    [](const auto& info) { return std::string(info.param.nimi); });

// The ball at (70, y) with the paddle at x 60, rand() % 3 giving `sat`.
struct Lautaan {
    // sat is the value wanted from the frame's rand() % 3, not a seed.
    int y, xn, yn, sat;
    int odxn, odyn;
};

class Lautakosketus : public RuutuTesti, public ::testing::WithParamInterface<Lautaan> {};

// The random amount is added in the direction of travel and the sum is held within 5: 2 with sat 2
// gives 4, -2 gives -4, and 5 with sat 1 stays 5. From y 176 the ball moves to 177 and its next y,
// 178, touches; from 175 the next y is 177 and does not.
TEST_P(Lautakosketus, PaddleContactDeflectsByTheRandomAmountAndAlwaysUpward) {
    const Lautaan& c = GetParam();
    // The paddle then covers x 60 to 89. Even at speed -5 the next x is 70 - 10 = 60, so the
    // height alone decides whether there is contact.
    lauta().x = 60;
    asetapallo(70, c.y, c.xn, c.yn);
    // Must come after siemen, which leaves the generator one draw past the wanted value.
    std::srand(siemen(c.sat));
    EXPECT_EQ(ruutu(), RUUTU_JATKUU);
    EXPECT_EQ(nopeus(), std::make_pair(c.odxn, c.odyn));
}

INSTANTIATE_TEST_SUITE_P(
    Tapaukset, Lautakosketus,
    ::testing::Values(
        // Falling onto the paddle.
        Lautaan{176, 2, 1, 0, 2, -1}, Lautaan{176, 2, 1, 1, 3, -1}, Lautaan{176, 2, 1, 2, 4, -1},
        Lautaan{176, -2, 1, 0, -2, -1}, Lautaan{176, -2, 1, 1, -3, -1}, Lautaan{176, -2, 1, 2, -4, -1},
        Lautaan{176, 5, 1, 1, 5, -1}, Lautaan{176, 5, 1, 2, 5, -1},
        // Leftward is held at -5 like rightward.
        Lautaan{176, -5, 1, 2, -5, -1}, Lautaan{176, -4, 1, 2, -5, -1},
        // Touching it while rising still leaves at -1.
        Lautaan{181, 3, -1, 0, 3, -1}, Lautaan{181, 3, -1, 1, 4, -1}, Lautaan{181, 3, -1, 2, 5, -1},
        // One pixel short of the paddle: no contact.
        Lautaan{175, 2, 1, 2, 2, 1}),
    [](const auto& info) {
        const Lautaan& c = info.param;
        // All four inputs go into the name because gtest refuses duplicates. The case {176, -2, 1,
        // 0} becomes y176_speed_m2_1_sat0.
        return "y" + luku(c.y) + "_speed_" + luku(c.xn) + "_" + luku(c.yn) + "_sat" + luku(c.sat);
    });

// Speed before the frame and the speed expected after it.
struct Nopeus {
    int xn, yn, odxn, odyn;
};

class Nopeusrajat : public RuutuTesti, public ::testing::WithParamInterface<Nopeus> {};

// From (100, 100), with no bricks shown and the paddle far off, nothing is touched, so a change of
// speed comes from the bounds alone. Both parts are held to -5 to 5 and a zero becomes 1: (6, 1)
// gives (5, 1) and (1, 0) gives (1, 1).
TEST_P(Nopeusrajat, SpeedBounds) {
    const Nopeus& c = GetParam();
    asetapallo(100, 100, c.xn, c.yn);
    EXPECT_EQ(ruutu(), RUUTU_JATKUU);
    EXPECT_EQ(nopeus(), std::make_pair(c.odxn, c.odyn));
}

INSTANTIATE_TEST_SUITE_P(Tapaukset, Nopeusrajat,
                         ::testing::Values(Nopeus{6, 1, 5, 1}, Nopeus{1, 6, 1, 5}, Nopeus{1, 0, 1, 1},
                                           Nopeus{0, 1, 1, 1}, Nopeus{1, -6, 1, -5}, Nopeus{-6, 1, -5, 1},
                                           Nopeus{-7, -1, -5, -1}, Nopeus{-5, 1, -5, 1}, Nopeus{5, -1, 5, -1}),
                         [](const auto& info) { return "speed_" + luku(info.param.xn) + "_" + luku(info.param.yn); });

TEST_F(RuutuTesti, TwoBricksInOneFrameScoreFortyAndKeepTheDirection) {
    // Next position (101, 101) meets slot 2; reversed, (99, 99) meets slot 3.
    asetapallo(99, 99, 1, 1);
    // The ball moves to (100, 100) before contacts are tested. This hit turns (1, 1) into (-1,
    // -1), and the hit on slot 3 turns it back, which is why the direction is unchanged at the
    // end.
    palikka(2, 103, 103);
    palikka(3, 90, 95);
    EXPECT_EQ(ruutu(), RUUTU_JATKUU);
    EXPECT_EQ(pisteet, 40);
    EXPECT_EQ(nopeus(), std::make_pair(1, 1));
    EXPECT_EQ(t->naky[2] + t->naky[3], 0);
    // 99 from SetUp less the two bricks.
    EXPECT_EQ(t->paloja, 97);
    EXPECT_STREQ(t->pis, "40");
    // A digit's picture is frame 27 plus the digit: 4 gives 31 and 0 gives 27. The digits stand 12
    // pixels apart, the first at x 250 and the second at 262.
    EXPECT_EQ(t->pist[0].nytkehys, 31);
    EXPECT_EQ(t->pist[1].nytkehys, 27);
    EXPECT_EQ(std::make_pair(t->pist[1].x, t->pist[1].y), std::make_pair(262, 80));
}

// Score and lives before the frame, then those expected after it.
struct Lisaelama {
    int pisteet, elamat, odpisteet, odelamat;
};

class Lisaelamat : public RuutuTesti, public ::testing::WithParamInterface<Lisaelama> {};

// A life costs 10000 points and is given while fewer than three are held. With three lives the
// score stays at 10000, and 25000 with one life buys a single life in the frame, leaving 15000.
// The ball touches nothing, so no brick points blur the result.
TEST_P(Lisaelamat, ExtraLife) {
    const Lisaelama& c = GetParam();
    asetapallo(100, 100, 1, 1);
    pisteet = c.pisteet;
    elamat = c.elamat;
    ruutu();
    EXPECT_EQ(pisteet, c.odpisteet);
    EXPECT_EQ(elamat, c.odelamat);
}

INSTANTIATE_TEST_SUITE_P(Tapaukset, Lisaelamat,
                         ::testing::Values(Lisaelama{10000, 2, 0, 3}, Lisaelama{10000, 1, 0, 2},
                                           Lisaelama{10000, 3, 10000, 3}, Lisaelama{9999, 2, 9999, 2},
                                           Lisaelama{25000, 1, 15000, 2}),
                         [](const auto& info) {
                             return luku(info.param.pisteet) + "_points_" + luku(info.param.elamat) + "_lives";
                         });

TEST_F(RuutuTesti, LastBrickClearsTheLevelAtOnce) {
    asetapallo(99, 99, 1, 1);
    palikka(2, 103, 103);
    t->paloja = 1;
    // The right arrow is held down as a probe: had the frame gone on to the input, this entry
    // would be cleared and the paddle moved.
    nappispuskuri[77] = 1;
    EXPECT_EQ(ruutu(), RUUTU_TASO_LAPI);
    // 20 for the brick and 100 for clearing the level, from a score of 0.
    EXPECT_EQ(pisteet, 120);
    // pallo keeps the place where the ball was when the level was cleared: 99 + 1 = 100 both ways.
    EXPECT_EQ(std::make_pair(pallo[0], pallo[1]), std::make_pair(100, 100));
    // Nothing after the clear ran: the arrow was not read.
    EXPECT_EQ(nappispuskuri[77], 1);
    EXPECT_EQ(lauta().x, 139);
}

class PallonMenetys : public RuutuTesti, public ::testing::WithParamInterface<int> {};

// Run with three lives and with the last one. Clearing the level decides the result in both, even
// when the lost ball brings elamat to 0.
TEST_P(PallonMenetys, LostBallFrameGoesOnWithTheBallAtItsRestartPlace) {
    const int lives = GetParam();
    elamat = lives;
    // Lost at 183; put at (65, 170) moving (1, -1), it meets this brick.
    asetapallo(60, 181, 1, 1);
    // The brick covers x 60 to 74 and y 165 to 171, so the ball's next place after the restart,
    // (66, 169), lies inside it.
    palikka(2, 60, 165);
    t->paloja = 1;
    EXPECT_EQ(ruutu(), RUUTU_TASO_LAPI);
    EXPECT_EQ(elamat, lives - 1);
    EXPECT_EQ(pisteet, 120);
    EXPECT_EQ(std::make_pair(pallo[0], pallo[1]), std::make_pair(65, 170));
    // The restart speed (1, -1), turned round by the brick.
    EXPECT_EQ(nopeus(), std::make_pair(-1, 1));
}

INSTANTIATE_TEST_SUITE_P(Tapaukset, PallonMenetys, ::testing::Values(3, 1),
                         [](const auto& info) { return luku(info.param) + "_lives"; });

// Not the last brick: the input of the lost frame is still read.
TEST_F(RuutuTesti, LostBallFrameStillReadsTheInput) {
    asetapallo(60, 181, 1, 1);
    // Away from both limits, so the full step of 4 pixels shows: 100 becomes 104.
    lauta().x = 100;
    nappispuskuri[77] = 1;
    EXPECT_EQ(ruutu(), RUUTU_PYSAYTETTY);
    EXPECT_EQ(lauta().x, 104);
    EXPECT_EQ(nappispuskuri[77], 0);
}

// Paddle place and keys held before the frame, then the paddle place and result expected after it.
struct Nappaimet {
    const char* nimi;
    int x;
    bool oikea, vasen, esc;
    int odx, odtulos;
};

class Nappaimisto : public RuutuTesti, public ::testing::WithParamInterface<Nappaimet> {};

TEST_P(Nappaimisto, ArrowKeysAndEscWithTheKeyboard) {
    const Nappaimet& c = GetParam();
    asetapallo(100, 100, 1, 1);
    lauta().x = c.x;
    // The buffer is indexed by keyboard scan code: 77 is the right arrow, 75 the left and 1 Esc. A
    // bool is stored as 1 for down.
    nappispuskuri[77] = c.oikea;
    nappispuskuri[75] = c.vasen;
    nappispuskuri[1] = c.esc;
    EXPECT_EQ(ruutu(), c.odtulos);
    EXPECT_EQ(lauta().x, c.odx);
    // The keys are used up by the frame that reads them, so a key has to be set again to act in
    // the next one.
    EXPECT_EQ(nappispuskuri[77] + nappispuskuri[75] + nappispuskuri[1], 0);
    EXPECT_EQ(elamat, c.esc ? 0 : 3);
    EXPECT_EQ(t->pysayta, c.esc ? 1 : 0);
}

// Limits apply after the steps: 137 + 4 = 141 is held at 139, and 12 - 4 = 8 at 9. With both
// arrows the steps cancel out. A paddle beyond its limit is brought back even with no key down.
INSTANTIATE_TEST_SUITE_P(
    Tapaukset, Nappaimisto,
    ::testing::Values(Nappaimet{"right", 65, true, false, false, 69, RUUTU_JATKUU},
                      Nappaimet{"left", 65, false, true, false, 61, RUUTU_JATKUU},
                      Nappaimet{"both", 65, true, true, false, 65, RUUTU_JATKUU},
                      Nappaimet{"right_held_at_139", 137, true, false, false, 139, RUUTU_JATKUU},
                      Nappaimet{"left_held_at_9", 12, false, true, false, 9, RUUTU_JATKUU},
                      Nappaimet{"left_to_exactly_9", 13, false, true, false, 9, RUUTU_JATKUU},
                      Nappaimet{"out_of_range_without_keys", 150, false, false, false, 139, RUUTU_JATKUU},
                      Nappaimet{"esc_ends_before_the_paddle_is_held", 137, true, false, true, 141, RUUTU_PELI_LOPPUI}),
    [](const auto& info) { return std::string(info.param.nimi); });

TEST_F(RuutuTesti, EscWithTheMouseFinishesTheFrame) {
    // With the mouse in control, Esc does not end the frame early as it does with the keyboard:
    // the paddle still follows the pointer and the result is RUUTU_PYSAYTETTY.
    kontrolli = 1;
    run_game([] { ASSERT_EQ(alustahiiri(), 1); });
    asetapallo(100, 100, 1, 1);
    lauta().x = 120;
    nappispuskuri[1] = 1;
    EXPECT_EQ(ruutu(), RUUTU_PYSAYTETTY);
    EXPECT_EQ(elamat, 0);
    EXPECT_EQ(t->pysayta, 1);
    // Unlike in the keyboard case, the Esc entry is left set.
    EXPECT_EQ(nappispuskuri[1], 1);
    EXPECT_EQ(lauta().x, 65);  // where the driver put the pointer
    // The life loop then leaves for the game end.
    int tulos = -1;
    // elamat is already 0 here, so pelaa returns 0. The -1 would show that it never returned.
    run_game([&] { tulos = pelaa(*t); });
    EXPECT_EQ(tulos, 0);
}

TEST_F(RuutuTesti, VerticalSpeedStaysOneAcrossManyContacts) {
    // A whole level in play with the paddle still: walls, ceiling, bricks
    // and the paddle all turn the ball, and its vertical speed stays 1 or
    // -1, its horizontal speed never 0.
    run_game([&] {
        // SetUp hid the bricks and changed the count, so the level is built again.
        ASSERT_TRUE(rakennataso(*t, 1));
        aloitaelama(*t);
    });
    lauta().x = 50;
    int r = RUUTU_JATKUU, lautaan = 0, palikoita = t->paloja;
    for (int frame = 0; frame < 3000 && r == RUUTU_JATKUU; frame++) {
        int ennen = p().ynopeus;
        run_game([&] { r = pelaaruutu(*t); });
        // Level 1 has no bricks this low, so a turn from 1 to -1 below y 170 is the paddle's. A
        // lost ball also goes from 1 to -1 but restarts at exactly 170, which the strict
        // comparison leaves out.
        if (ennen == 1 && p().ynopeus == -1 && p().y > 170) lautaan++;
        ASSERT_TRUE(p().ynopeus == 1 || p().ynopeus == -1) << "frame " << frame;
        ASSERT_NE(p().xnopeus, 0) << "frame " << frame;
        // Drops the recorded pictures so that up to 3000 of them do not pile up.
        fake_pc.frames.clear();
    }
    EXPECT_GT(lautaan, 2);
    EXPECT_LT(t->paloja, palikoita);
}

TEST_F(LevelTest, OneFrameShowsEverythingAndErasesTheMovingSprites) {
    for (int lives : {3, 2, 1}) {
        SCOPED_TRACE(testing::Message() << lives << " lives");
        // Begins the game afresh for each number of lives, so signs and icons drawn in the
        // previous round are not in the picture.
        start_game(leveltest::picture_folder());
        fake_pc.frames.clear();
        elamat = lives;
        pisteet = 5;
        auto t = std::make_unique<Taso>();
        std::vector<unsigned char> tausta;
        run_game([&] {
            ASSERT_TRUE(rakennataso(*t, 1));
            aloitaelama(*t);
            // Taken after the level and life are set up but before the first frame, as the
            // reference for what must be restored. 64000 is 320 times 200.
            tausta.assign(kakpus, kakpus + 64000);
            pelaaruutu(*t);
        });
        ASSERT_EQ(fake_pc.frames.size(), 1u);
        const unsigned char* f = fake_pc.frames[0].pixels;
        auto at = [&](int x, int y) { return int(f[y * 320 + x]); };
        EXPECT_EQ(at(65, 170), leveltest::BALL_COLOUR);
        EXPECT_EQ(at(65, 182), leveltest::PADDLE_COLOUR);
        EXPECT_EQ(at(23, 20), 10);
        EXPECT_EQ(at(250, 53), 100);
        EXPECT_EQ(at(250, 80), 160 + 32);  // the digit 5
        // The icons show lives in reserve, one fewer than elamat: two with 3 lives, one with 2,
        // none with 1.
        EXPECT_EQ(at(10, 195) == leveltest::PADDLE_COLOUR, lives > 1);
        EXPECT_EQ(at(43, 195) == leveltest::PADDLE_COLOUR, lives == 3);
        // Afterwards only the signs drawn for good differ from the background.
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                // The 28 by 17 sign at (250, 53), and below it the two 30-wide icon places at x 10
                // and 43. These stay in the buffer, so they are left out of the comparison.
                bool kyltti = x >= 250 && x < 278 && y >= 53 && y < 70;
                bool ikoni = y >= 195 && ((x >= 10 && x < 40) || (x >= 43 && x < 73));
                if (!kyltti && !ikoni) {
                    ASSERT_EQ(kakpus[y * 320 + x], tausta[y * 320 + x]) << x << "," << y;
                }
            }
    }
}

TEST_F(LevelTest, AFrameLastsTwoRetracePeriods) {
    auto t = std::make_unique<Taso>();
    std::uint64_t alku = 0, loppu = 0;
    run_game([&] {
        ASSERT_TRUE(rakennataso(*t, 1));
        aloitaelama(*t);
        // One frame is played before the clock is read, so that the measured ones start in step
        // with the retrace. Three frames of two periods make 6.
        pelaaruutu(*t);
        alku = fake_pc.now;
        for (int i = 0; i < 3; i++) pelaaruutu(*t);
        loppu = fake_pc.now;
    });
    EXPECT_EQ(vpc::period_of(loppu) - vpc::period_of(alku), 6u);
}

TEST_F(RuutuTesti, HitsAndNewLivesCostNoMoreMemory) {
    pisteet = 1000;  // the digit count stays 4 throughout
    std::uint64_t ennen = 0, jalkeen = 0;
    run_game([&] {
        aloitaelama(*t);
        // A first life and frame are played before measuring, so memory reserved once at the start
        // is not counted as growth.
        pelaaruutu(*t);
        ennen = vpc::Machine::get().memory_reserved();
        for (int kerta = 0; kerta < 5; kerta++) {
            asetapallo(99, 99, 1, 1);
            // The hit hides the brick, so it is shown again every round. Five hits of 20 take the
            // score from 1000 to 1100, which proves that all the rounds scored.
            palikka(2, 103, 103);
            pelaaruutu(*t);
            asetapallo(20, 181, 1, 1);
            pelaaruutu(*t);
            aloitaelama(*t);
            pelaaruutu(*t);
        }
        jalkeen = vpc::Machine::get().memory_reserved();
    });
    EXPECT_EQ(pisteet, 1100);
    EXPECT_EQ(jalkeen, ennen);
}

}  // namespace
