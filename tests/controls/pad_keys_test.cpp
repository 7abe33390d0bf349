// Pads as keys: the make and break codes each button gives, the repeat,
// and the letter picker: when it shows, what moving and A send, when it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pad_keys.h"
#include "pad_picker.h"
#include "host_keys.h"
#include "settings.h"
#include "typematic.h"

namespace {

using namespace vpc;

constexpr std::uint64_t kMs = 1000000ull;

class PadKeysTest : public ::testing::Test {
protected:
    std::vector<std::string> sent_;
    PadKeys pads_{[this](PcKey k, bool release, int ch) {
        char s[32];
        if (k.pause)
            std::snprintf(s, sizeof s, "pause");
        else
            std::snprintf(s, sizeof s, "%s%02x %d", k.extended ? "e0 " : "", release ? k.make | 0x80 : k.make, ch);
        sent_.push_back(s);
    }};

    std::vector<std::string> take() { return std::exchange(sent_, {}); }
    void push(int button, std::uint64_t t = 0) {
        pads_.button(1, button, true, t, false);
        pads_.button(1, button, false, t + 10 * kMs, false);
    }
    using V = std::vector<std::string>;
};

TEST_F(PadKeysTest, ButtonsAreTheKeysOfTheKeyboard) {
    struct Case {
        int button;
        V codes;
    };
    const Case cases[] = {
        {kPadA, {"1c 13", "9c -1"}},         {kPadStart, {"1c 13", "9c -1"}},
        {kPadB, {"01 27", "81 -1"}},         {kPadBack, {"01 27", "81 -1"}},
        {kPadUp, {"e0 48 -1", "e0 c8 -1"}},  {kPadDown, {"e0 50 -1", "e0 d0 -1"}},
        {kPadLeft, {"e0 4b -1", "e0 cb -1"}}, {kPadRight, {"e0 4d -1", "e0 cd -1"}},
        {kPadX, {}},                          {kPadGuide, {}},
    };
    for (const Case& c : cases) {
        push(c.button);
        EXPECT_EQ(take(), c.codes) << pad_button_name(c.button);
    }
}

TEST_F(PadKeysTest, TheStickLeansWithAMarginAndSharesItsKeysWithTheDpad) {
    pads_.axis(1, 0, 15000, 0, false);
    EXPECT_EQ(take(), V{}) << "not far enough yet";
    pads_.axis(1, 0, 17000, 0, false);
    EXPECT_EQ(take(), V{"e0 4d -1"});
    pads_.axis(1, 0, 12000, 0, false);
    EXPECT_EQ(take(), V{}) << "back a little: still held";
    // The d-pad's right too: one key held by two.
    pads_.button(1, kPadRight, true, 0, false);
    pads_.axis(1, 0, 0, 0, false);
    EXPECT_EQ(take(), V{});
    pads_.button(1, kPadRight, false, 0, false);
    EXPECT_EQ(take(), V{"e0 cd -1"});
    // Straight across to the other side.
    pads_.axis(1, 1, 30000, 0, false);
    pads_.axis(1, 1, -30000, 0, false);
    EXPECT_EQ(take(), (V{"e0 50 -1", "e0 d0 -1", "e0 48 -1"}));
    // Two pads hold keys of their own; one pulled out lets go of its own.
    pads_.button(2, kPadA, true, 0, false);
    pads_.removed(1, 0);
    EXPECT_EQ(take(), (V{"1c 13", "e0 c8 -1"}));
    pads_.release_all();
    EXPECT_EQ(take(), V{"9c -1"});
}

TEST_F(PadKeysTest, HeldKeysRepeatAtTheChosenTiming) {
    for (auto [timing, first, period] : {std::tuple{RepeatTiming{}, 500 * kMs, 91743119ull},
                                         std::tuple{RepeatTiming::of(250, 30), 250 * kMs, 33333333ull}}) {
        pads_.set_timing(timing);
        pads_.button(1, kPadRight, true, 1000 * kMs, false);
        take();
        EXPECT_EQ(pads_.tick(1000 * kMs + first - 1, false), 1000 * kMs + first);
        EXPECT_EQ(take(), V{});
        std::uint64_t t = 1000 * kMs + first;
        for (int i = 0; i < 5; ++i, t += period) {
            EXPECT_EQ(pads_.tick(t, false), t + period);
            EXPECT_EQ(take(), V{"e0 4d -1"}) << i;
        }
        // Paused, the repeats stop; after a long stall no burst follows.
        pads_.tick(t, true);
        EXPECT_EQ(take(), V{});
        pads_.tick(t + 10 * first, false);
        EXPECT_EQ(take(), V{"e0 4d -1"});
        pads_.button(1, kPadRight, false, t, false);
        EXPECT_EQ(take(), V{"e0 cd -1"});
        EXPECT_EQ(pads_.tick(t + 100 * first, false), UINT64_MAX);
    }
}

TEST_F(PadKeysTest, AStoppedClockTakesNoPressButEveryRelease) {
    pads_.button(1, kPadA, true, 0, false);
    pads_.button(1, kPadB, true, 0, true);
    EXPECT_EQ(take(), V{"1c 13"});
    pads_.button(1, kPadA, false, 0, true);
    pads_.button(1, kPadB, false, 0, false);
    EXPECT_EQ(take(), V{"9c -1"});
}

TEST_F(PadKeysTest, ButtonsGivenOtherKeys) {
    PadMap map = default_pad_map();
    map[kPadA] = PcKey{};                        // none
    map[kPadX] = PcKey{0x39, false};             // space
    map[kPadY] = PcKey{0, false, true};          // pause
    map[kPadLeftShoulder] = PcKey{0x4B, true};   // left
    pads_.set_map(map);
    push(kPadA);
    EXPECT_EQ(take(), V{});
    push(kPadX);
    EXPECT_EQ(take(), (V{"39 32", "b9 -1"}));
    push(kPadY);
    EXPECT_EQ(take(), V{"pause"}) << "pressed, never held";
    push(kPadLeftShoulder);
    EXPECT_EQ(take(), (V{"e0 4b -1", "e0 cb -1"}));
}

TEST_F(PadKeysTest, ThePickerShowsOnlyInAKeyWaitAfterPadInput) {
    pads_.key_wait(true, 0);
    EXPECT_FALSE(pads_.picker_shown()) << "nothing came from a pad yet";
    push(kPadDown);  // read by the game: the wait ends
    pads_.key_wait(false, 20 * kMs);
    take();
    pads_.key_wait(true, 30 * kMs);
    EXPECT_TRUE(pads_.picker_shown());
    EXPECT_EQ(pads_.picker_cell(), kPickerEnter);
    pads_.set_graphics(false);
    EXPECT_FALSE(pads_.picker_shown()) << "not over the text screen";
    pads_.set_graphics(true);
    // Between two waits of the name entry it stays; once the game runs a
    // while without one it goes.
    pads_.key_wait(false, 40 * kMs);
    pads_.game_running(100 * kMs, 250 * kMs);
    EXPECT_TRUE(pads_.picker_shown());
    pads_.game_running(300 * kMs, 250 * kMs);
    EXPECT_FALSE(pads_.picker_shown());
    // A keyboard's key takes it away even within a wait.
    push(kPadDown);
    pads_.key_wait(true, 400 * kMs);
    EXPECT_TRUE(pads_.picker_shown());
    pads_.keyboard_used();
    EXPECT_FALSE(pads_.picker_shown());
}

// Left and right choose (round the ends), up and down are the arrows still,
// A types what is chosen as a keyboard does: a capital with Shift around it.
TEST_F(PadKeysTest, ThePickerTypesWhatIsChosen) {
    push(kPadDown);
    pads_.key_wait(true, 0);
    take();
    push(kPadA);
    EXPECT_EQ(take(), (V{"1c 13", "9c -1"})) << "Enter is chosen first";
    push(kPadRight);
    EXPECT_EQ(take(), V{}) << "the choice moves, the game gets nothing";
    EXPECT_EQ(pads_.picker_cell(), 0);
    push(kPadA);
    EXPECT_EQ(take(), (V{"2a -1", "1e 65", "9e -1", "aa -1"}));
    pads_.axis(1, 0, 30000, 0, false);  // the stick moves it too
    pads_.axis(1, 0, 0, 0, false);
    push(kPadA);
    EXPECT_EQ(take(), (V{"2a -1", "30 66", "b0 -1", "aa -1"}));
    push(kPadUp);
    EXPECT_EQ(take(), (V{"e0 48 -1", "e0 c8 -1"}));
    push(kPadB);
    EXPECT_EQ(take(), (V{"01 27", "81 -1"}));
    push(kPadStart);
    EXPECT_EQ(take(), (V{"1c 13", "9c -1"}));
    struct Case {
        int cell;
        V codes;
    };
    const Case cases[] = {
        {25, {"2a -1", "2c 90", "ac -1", "aa -1"}},  // Z
        {26, {"0b 48", "8b -1"}},                    // 0
        {27, {"02 49", "82 -1"}},                    // 1
        {35, {"0a 57", "8a -1"}},                    // 9
        {kPickerSpace, {"39 32", "b9 -1"}},
        {kPickerErase, {"0e 8", "8e -1"}},
        {kPickerEnter, {"1c 13", "9c -1"}},
    };
    for (const Case& c : cases) {
        while (pads_.picker_cell() != c.cell) push(kPadLeft);
        take();
        push(kPadA);
        EXPECT_EQ(take(), c.codes) << c.cell;
    }
    push(kPadRight);
    EXPECT_EQ(pads_.picker_cell(), 0) << "from Enter round to A";
    // Held, the choice moves on at the repeat's pace.
    pads_.button(1, kPadRight, true, 1000 * kMs, false);
    pads_.tick(1000 * kMs + 500 * kMs, false);
    pads_.tick(1000 * kMs + 500 * kMs + 91743119ull, false);
    EXPECT_EQ(pads_.picker_cell(), 3) << "the press, then two repeats";
    EXPECT_EQ(take(), V{});
}

// The strip over the foot of the picture, and nothing above it.
TEST(PadPicker, DrawnOverTheFootOfThePictureOnly) {
    for (auto size : {std::pair{320, 200}, std::pair{960, 600}, std::pair{1000, 750}}) {
        // Plain names: clang 14 lets no lambda capture a structured binding.
        const int w = size.first, h = size.second;
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, 0x80);
        draw_pad_picker(px.data(), w, h, w * 4, 4, 0, 1, 2, kPickerEnter);
        auto at = [&](int u, int v) {  // the middle of picture pixel (u, v)
            const std::uint8_t* p = &px[(static_cast<std::size_t>((2 * v + 1) * h / 400) * w + (2 * u + 1) * w / 640) * 4];
            return (p[0] << 16) | (p[1] << 8) | p[2];
        };
        for (int v = 0; v < kPickerTop; v += 7)
            for (int u = 0; u < 320; u += 13) ASSERT_EQ(at(u, v), 0x808080) << u << "," << v << " at " << w;
        EXPECT_EQ(at(160, kPickerTop), 0xF0C850) << "the rim";
        EXPECT_EQ(at(4 + 38 * 8, 187), 0xF0C850) << "Enter lit";
        EXPECT_NE(at(4, 187), 0xF0C850) << "A is not";
        EXPECT_EQ(at(3, 190), 0x101028) << "the box is solid";
        EXPECT_EQ(at(12 + 7, 194), 0x101028) << "between the letters too";
        // A's glyph: its top has ink at the middle of the cell.
        bool ink = false;
        for (int u = 4; u < 12; ++u) ink = ink || at(u, 190) == 0xFFF4D0;
        EXPECT_TRUE(ink) << w;
    }
}

} // namespace

namespace {

// A PC keyboard repeats the key pressed last, and only while it is held:
// letting go of another changes nothing, and no earlier key takes over.
TEST(Typematic, OnlyTheKeyPressedLastRepeats) {
    using vpc::PcKey;
    vpc::Typematic t;
    t.set_timing(vpc::RepeatTiming::of(250, 30));
    const PcKey a{0x1E, false}, left{0x4B, true};
    auto due = [&](std::uint64_t ms) {
        PcKey k;
        int ch = 0;
        std::string got;
        while (t.due(ms * 1000000ull, k, ch)) got += (k == a ? "a" : "L") + std::to_string(ch) + " ";
        return got;
    };
    EXPECT_EQ(t.next(), UINT64_MAX);
    t.press(a, 'a', 0);
    EXPECT_EQ(due(249), "");
    EXPECT_EQ(due(250), "a97 ");
    EXPECT_EQ(due(283), "") << "a period is 33.3 ms";
    EXPECT_EQ(due(284), "a97 ");
    t.press(left, -1, 300000000ull);
    EXPECT_EQ(due(549), "");
    EXPECT_EQ(due(550), "L-1 ");
    t.release(a);
    EXPECT_EQ(due(584), "L-1 ") << "letting go of a does not stop Left";
    t.release(left);
    EXPECT_EQ(due(2000), "");
    EXPECT_EQ(t.next(), UINT64_MAX) << "a, still held, does not repeat again";
    // After a stall (the machine away), one repeat, not a burst.
    t.press(a, 'a', 3000000000ull);
    EXPECT_EQ(due(9000), "a97 ");
    EXPECT_EQ(t.next(), 9000000000ull + 16666666ull);
}

} // namespace

namespace {

// The host's keys as the settings have them: a key given to an arrow types
// no letter; with repeats made here the desktop's are dropped, and the
// repeat is of the PC key the host key stands for.
TEST(HostKeys, KeysGivenToOthersAndTheRepeatMadeHere) {
    using vpc::PcKey;
    vpc::HostKeys keys;
    keys.use(vpc::parse_settings("left = a\npause = f1\nrepeat = 250,30\n", "t", [](const std::string&) {}));
    const PcKey a{0x1E, false}, b{0x30, false}, left{0x4B, true}, f1{0x3B, false};
    EXPECT_TRUE(keys.is_pause(f1));
    EXPECT_FALSE(keys.is_pause(a));
    PcKey pc;
    int ch = 'a';
    ASSERT_TRUE(keys.key(a, true, false, ch, 0, pc));
    EXPECT_EQ(pc, left);
    EXPECT_EQ(ch, -1) << "Left types no character";
    ch = 'a';
    EXPECT_FALSE(keys.key(a, true, true, ch, 100000000ull, pc)) << "the desktop's repeat is dropped";
    int rch = 0;
    ASSERT_TRUE(keys.due(250000000ull, pc, rch));
    EXPECT_EQ(pc, left);
    ch = -1;
    ASSERT_TRUE(keys.key(a, false, false, ch, 260000000ull, pc));
    EXPECT_EQ(pc, left);
    EXPECT_EQ(keys.next(), UINT64_MAX) << "let go: no more repeats";
    ch = 'b';
    ASSERT_TRUE(keys.key(b, true, false, ch, 0, pc));
    EXPECT_EQ(pc, b);
    EXPECT_EQ(ch, 'b') << "a key of its own types what the layout typed";

    // Without a repeat of its own the desktop's repeats go through.
    keys.use(vpc::Settings{});
    ch = 'b';
    EXPECT_TRUE(keys.key(b, true, true, ch, 0, pc));
    EXPECT_EQ(keys.next(), UINT64_MAX);
    EXPECT_FALSE(keys.is_pause(f1));
}

} // namespace

namespace {

// A wake a little late sends the repeats it missed, on the beat; one after
// the machine stood still sends one.
TEST(Typematic, ALateWakeCatchesUpAStallDoesNot) {
    vpc::Typematic t;
    t.set_timing(vpc::RepeatTiming::of(250, 30));
    const vpc::PcKey a{0x1E, false};
    t.press(a, 'a', 0);
    auto count = [&](std::uint64_t ms) {
        vpc::PcKey k;
        int ch, n = 0;
        while (t.due(ms * 1000000ull, k, ch)) ++n;
        return n;
    };
    EXPECT_EQ(count(350), 4) << "at 250, 283, 317 and 350 ms";
    EXPECT_EQ(count(800), 1) << "standing still since 383 ms: one, not fourteen";
    EXPECT_EQ(t.next(), 800000000ull + 16666666ull);
}

} // namespace
