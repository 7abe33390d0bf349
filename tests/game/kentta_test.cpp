// Whole levels through kentta: a mouse player that keeps the paddle under
// the ball clears level 1, and level 2 starts where it ended.
#include <algorithm>
#include <memory>

#include "taso.h"
#include "hiiri.h"
#include "level_fixture.h"

namespace {

using leveltest::LevelTest;

// Watches each frame shown and moves the mouse so that the paddle stands
// under the ball. Keeps no frames.
struct Ohjaaja : vpc::testing::FakeBackend {
    int liike = 0;                   // mickeys still to give
    long ruutuja = 0;
    int pallox = -1, palloy = -1;    // ball's top-left in the last frame
    std::uint64_t muisti_eka = 0, muisti = 0;
    std::function<void(Ohjaaja&)> ruudulla;
    bool ohjaa = true;
    struct Yhteenveto {
        int ikonit, x, y;
    };
    std::vector<Yhteenveto> yhteenvedot;

    void present(const vpc::Frame& f) override {
        ruutuja++;
        muisti = vpc::Machine::get().memory_reserved();
        if (ruutuja == 1) muisti_eka = muisti;
        pallox = palloy = -1;
        for (int i = 0; i < 320 * 182 && pallox < 0; i++)
            if (f.pixels[i] >= leveltest::BALL_COLOUR && f.pixels[i] < leveltest::BALL_COLOUR + 4) {
                pallox = i % 320;
                palloy = i / 320;
            }
        int lauta = -1;
        for (int x = 0; x < 320; x++)
            if (f.pixels[184 * 320 + x] == leveltest::PADDLE_COLOUR) {
                lauta = x;
                break;
            }
        if (ohjaa && pallox >= 0 && lauta >= 0) liike = (pallox + 2 - 15 - lauta) / 2;
        yhteenvedot.push_back({(f.pixels[195 * 320 + 10] == leveltest::PADDLE_COLOUR) +
                                   (f.pixels[195 * 320 + 43] == leveltest::PADDLE_COLOUR),
                               pallox, palloy});
        if (ruudulla) ruudulla(*this);
    }
    void wait_until(std::uint64_t t) override {
        if (liike != 0) vpc::Machine::get().mouse_motion(liike, 0);
        liike = 0;
        FakeBackend::wait_until(t);
    }
};

TEST(KokoTaso, TheMouseClearsLevelOneAndLevelTwoStartsWhereItEnded) {
    ASSERT_EQ(chdir(leveltest::picture_folder().c_str()), 0);
    Ohjaaja fake_pc;
    vpc::Machine::get().reset(&fake_pc);
    leveltest::new_game();
    pisteet = 1000;  // four digits from the first frame to the last
    kontrolli = 1;

    int tulos1 = -1, pisteet1 = -1;
    long ruutuja1 = 0;
    std::uint64_t muisti_eka = 0, muisti_viim = 0;
    int toinenx = -1, toineny = -1;
    int tila = vpc::Machine::get().run([&] {
        if (!alustahiiri()) return 2;
        tulos1 = kentta(1);
        pisteet1 = pisteet;
        ruutuja1 = fake_pc.ruutuja;
        muisti_eka = fake_pc.muisti_eka;
        muisti_viim = fake_pc.muisti;
        // Level 2: look at its first frame, then close the window.
        fake_pc.ruudulla = [&](Ohjaaja& o) {
            toinenx = o.pallox;
            toineny = o.palloy;
            vpc::Machine::get().request_close();
        };
        kentta(2);
        return 3;
    });
    EXPECT_EQ(tila, 0);  // ended by the close
    ASSERT_EQ(tulos1, 1);
    EXPECT_EQ(elamat, 3);
    EXPECT_EQ(pisteet1, 1000 + 21 * 20 + 100);
    EXPECT_EQ(std::make_pair(toinenx, toineny), std::make_pair(pallo[0], pallo[1]));
    EXPECT_NE(std::make_pair(pallo[0], pallo[1]), std::make_pair(65, 170));
    EXPECT_LE(muisti_viim, muisti_eka);
    RecordProperty("frames", static_cast<int>(ruutuja1));
}

TEST_F(LevelTest, ALevelClearedWithTheLastLifeEndsTheGameAtTheNextLevel) {
    elamat = 0;
    int tulos = -1;
    run_game([&] { tulos = kentta(2); });
    EXPECT_EQ(tulos, 0);
    EXPECT_TRUE(fake_pc.frames.empty());
}

TEST_F(LevelTest, EscWithTheKeyboardEndsTheGameWithTheScoreStanding) {
    pisteet = 300;
    // Held for a while, as a player holds it: the table sees the make code.
    fake_pc.at(vpc::period_start(20), [](vpc::Machine& m) { m.key_byte(0x01); });
    fake_pc.at(vpc::period_start(40), [](vpc::Machine& m) { m.key_byte(0x81); });
    int tulos = -1;
    run_game([&] { tulos = kentta(1); });
    EXPECT_EQ(tulos, 0);
    EXPECT_EQ(elamat, 0);
    EXPECT_EQ(pisteet, 300);
    // A frame every two periods: the one shown as Esc goes down is the last.
    EXPECT_EQ(fake_pc.frames.size(), 10u);
}

TEST(KokoTaso, EachLifeStartsAtPalloWithOneIconLess) {
    ASSERT_EQ(chdir(leveltest::picture_folder().c_str()), 0);
    Ohjaaja fake_pc;
    fake_pc.ohjaa = false;  // nobody plays: three balls fall
    vpc::Machine::get().reset(&fake_pc);
    leveltest::new_game(130, 100);
    int tulos = -1;
    vpc::Machine::get().run([&] {
        tulos = kentta(1);
        return 0;
    });
    EXPECT_EQ(tulos, 0);
    EXPECT_EQ(elamat, 0);
    const auto& v = fake_pc.yhteenvedot;
    ASSERT_FALSE(v.empty());
    std::vector<std::size_t> alut = {0};
    for (std::size_t i = 1; i < v.size(); i++)
        if (v[i].ikonit != v[i - 1].ikonit) alut.push_back(i);
    ASSERT_EQ(alut.size(), 3u);
    for (std::size_t n = 0; n < alut.size(); n++) {
        std::size_t i = alut[n];
        ASSERT_LT(i + 1, v.size());
        EXPECT_EQ(v[i].ikonit, 2 - static_cast<int>(n)) << "life " << n + 1;
        EXPECT_EQ(std::make_pair(v[i].x, v[i].y), std::make_pair(130, 100)) << "life " << n + 1;
        EXPECT_EQ(std::make_pair(v[i + 1].x, v[i + 1].y), std::make_pair(131, 99)) << "life " << n + 1;
    }
}

}  // namespace
