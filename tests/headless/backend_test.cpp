// The headless backend driving the real machine: when script input
// arrives, idle, the end of the script, the time limit, clock and shots.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "files.h"
#include "pc.h"
#include "pillow.h"
#include "dos.h"
#include "headless.h"
#include "text_shot.h"

namespace {

using vpc::period_start;

void graphics_mode() { vomba::testing::set_video_mode(0x13); }

// One retrace: the game's two-loop wait.
void retrace() { vomba::testing::wait_retrace(); }

// Runs a program on the machine with the headless backend. A test sets the script, shots folder or
// limit on the backend first, then calls run(); times are read from the backend's own clock, so
// they can be compared exactly.
class Headless : public ::testing::Test {
protected:
    vpc::HeadlessBackend backend;
    vomba::testing::Scratch scratch{"headless"};
    // Initialised from scratch, so it must stay declared after it. The folder is not entered here,
    // hence the full paths in the tests.
    std::string dir = scratch.string();

    // A failed ASSERT returns from this helper only: the backend then has no new script, and the
    // calling test goes on.
    void script(const std::string& text)
    {
        vpc::Script s;
        std::string error;
        ASSERT_TRUE(vpc::parse_script(text, "t.txt", s, error)) << error;
        backend.set_script(std::move(s));
    }
    int run(const std::function<int()>& entry)
    {
        vpc::Machine::get().reset(&backend);
        return vpc::Machine::get().run(entry);
    }
    // A program that never waits for a key, counting retraces until the
    // backend ends the run; its status.
    int run_retraces(std::uint64_t& frames)
    {
        // The count lives with the caller because the loop is left only when the backend ends the
        // run. A retrace cut short by that end is not counted.
        return run([&] {
            graphics_mode();
            for (;;) {
                retrace();
                ++frames;
            }
            // Never reached, but it gives the lambda the int result that run() needs.
            return 1;
        });
    }
};

TEST_F(Headless, KeyBetweenWaitsArrivesAtItsTimeDuringRetraceWaits)
{
    // Waits add up in retrace periods: a comes at 10 and b at 10 + 5 = 15.
    script("wait 10\nkey a\nwait 5\nkey b\n");
    std::vector<std::uint64_t> arrivals;
    int status = run([&] {
        graphics_mode();
        int seen = 0;
        for (int i = 0; i < 30; ++i) {
            retrace();
            // The keys are not read inside the loop, so the buffered count only grows, and each
            // new key is noted once, with the time of the retrace that brought it.
            for (; seen < vpc::Machine::get().bios_keys_buffered(); ++seen) arrivals.push_back(backend.now_ns());
        }
        int a = getch(), b = getch();
        return a == 'a' && b == 'b' ? 5 : 6;
    });
    EXPECT_EQ(status, 5);
    EXPECT_EQ(arrivals, (std::vector<std::uint64_t>{period_start(10), period_start(15)}));
}

TEST_F(Headless, KeyWaitRunsUpToTheNextInput)
{
    // The program calls no retrace wait, so getch itself has to move the clock. The shot at 4 is
    // taken on the way without ending the wait; x comes at 4 + 6 = 10 and y at 30.
    script("wait 4\nshot a.png\nwait 6\nkey x\nwait 20\nkey y\n");
    backend.set_shots_dir(dir);
    std::vector<std::uint64_t> times;
    int status = run([&] {
        graphics_mode();
        int x = getch();
        times.push_back(backend.now_ns());
        int y = getch();
        times.push_back(backend.now_ns());
        return x == 'x' && y == 'y' ? 3 : 4;
    });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(times, (std::vector<std::uint64_t>{period_start(10), period_start(30)}));
    EXPECT_TRUE(std::filesystem::exists(dir + "/a.png"));
}

TEST_F(Headless, IdleHoldsTheScriptUntilTheGameWaitsForAKey)
{
    // Without idle, x would come at 2 + 3 = 5, in the middle of the 50 retraces. With it, the last
    // wait counts from the moment getch is entered.
    script("wait 2\nidle\nwait 3\nkey x\n");
    std::uint64_t waited_from = 0, got_at = 0;
    int keys_during_play = -1;
    int status = run([&] {
        graphics_mode();
        for (int i = 0; i < 50; ++i) retrace();
        keys_during_play = vpc::Machine::get().bios_keys_buffered();
        waited_from = backend.now_ns();
        int x = getch();
        got_at = backend.now_ns();
        return x;
    });
    EXPECT_EQ(status, 'x');
    EXPECT_EQ(keys_during_play, 0);
    EXPECT_EQ(waited_from, period_start(50));
    EXPECT_EQ(got_at, period_start(50) + period_start(3));
}

// Kept outside the test because the close handler captures nothing; the test sets it back to 0
// itself.
int closes = 0;

TEST_F(Headless, ScriptUsedUpAtAKeyWaitCloses)
{
    script("key a\n");
    closes = 0;
    // Starts at 1 so that the 0 expected below proves it was written: the key has no wait before
    // it and arrives at time 0.
    std::uint64_t closed_at = 1;
    int status = run([&] {
        dos_set_close_handler([] {
            ++closes;
            dos_exit(9);
        });
        graphics_mode();
        getch();
        closed_at = backend.now_ns();
        // No input is left for this wait, so the close handler runs, and its dos_exit(9) gives the
        // status instead of the return below.
        getch();
        return 0;
    });
    EXPECT_EQ(status, 9);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(closed_at, 0u);
    EXPECT_TRUE(backend.script_done());
}

TEST_F(Headless, LimitEndsARunThatNeverWaitsForAKey)
{
    backend.set_limit_ns(period_start(140));
    std::uint64_t frames = 0;
    int status = run_retraces(frames);
    EXPECT_EQ(status, 0);
    // Retrace n ends at the start of period n, so 139 are complete when the 140th runs into the
    // limit.
    EXPECT_EQ(frames, 139u);
    EXPECT_EQ(backend.now_ns(), period_start(140));
}

TEST_F(Headless, CloseCommandEndsTheRunAtItsTime)
{
    script("wait 25\nclose\nkey a\n");
    std::uint64_t frames = 0;
    int status = run_retraces(frames);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(frames, 24u);
    // The key after close is never delivered, so the script still has a command left.
    EXPECT_FALSE(backend.script_done());
}

TEST_F(Headless, ClockSetsTheWallClockFromThatMoment)
{
    script("wait 200\nclock 1000000000\nkey a\n");
    std::vector<long long> times;
    run([&] {
        graphics_mode();
        times.push_back(dos_time());
        getch();
        times.push_back(dos_time());
        // The clock goes on from the set value: 70 retraces carry it just past one more second.
        for (int i = 0; i < 70; ++i) retrace();
        times.push_back(dos_time());
        return 0;
    });
    EXPECT_EQ(times, (std::vector<long long>{946684800, 1000000000, 1000000001}));
}

// A known picture in four colours; Pillow reads the shot back.
TEST_F(Headless, ShotHoldsTheColoursOfTheFrameAsShown)
{
    // The first shot is due at once, yet it must show the picture drawn before getch. The one into
    // the missing folder must not keep the key behind it from arriving.
    script("shot pic.png\nwait 1\nshot sub/later.png\nshot none/lost.png\nkey a\n");
    backend.set_shots_dir(dir);
    std::filesystem::create_directory(dir + "/sub");
    run([&] {
        graphics_mode();
        const unsigned char dac[4][3] = {{0, 0, 0}, {63, 32, 1}, {10, 20, 30}, {63, 63, 63}};
        // Port 0x3C8 picks the first colour; 0x3C9 then takes red, green and blue in turn and
        // moves on to the next colour by itself.
        outportb(0x3C8, 0);
        for (auto& c : dac)
            for (unsigned char v : c) outportb(0x3C9, v);
        static unsigned char pic[64000];
        // Each quarter gets its own colour: 0 top left, 1 top right, 2 bottom left, 3 bottom
        // right.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) pic[y * 320 + x] = static_cast<unsigned char>((y >= 100) * 2 + (x >= 160));
        // The count is in four-byte units: 16000 of them make the 64000 pixels.
        _dosmemputl(pic, 16000, 0xA0000);
        // Shown frames keep their colours: this reaches only the next frame.
        outportb(0x3C8, 1);
        // Black here would make the top right match the top left, so a shot using the new colours
        // would fail the point at 319, 0 and the count of four.
        for (int i = 0; i < 3; ++i) outportb(0x3C9, 0);
        getch();
        return 0;
    });
    // A shot into a folder that is not there fails, and makes no folder.
    ASSERT_EQ(backend.shot_failures(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/none"));
    const std::vector<std::string> names = {"pic.png", "sub/later.png"};
    std::string error;
    auto shots = vomba::testing::pillow_decode({dir + "/" + names[0], dir + "/" + names[1]}, error);
    ASSERT_EQ(shots.size(), 2u) << error;
    using Rgb = std::array<std::uint8_t, 3>;
    // The 6-bit levels are stretched to the full 8 bits: 63 becomes 255, 32 becomes 130 and 20
    // becomes 81, where a plain times four would give 252, 128 and 80. The point at 160, 100 is
    // the first pixel of the last quarter and pins down both borders.
    const struct {
        int x, y;
        Rgb colour;
    } points[] = {{0, 0, {0, 0, 0}},          {319, 0, {255, 130, 4}},       {0, 199, {40, 81, 121}},
                  {319, 199, {255, 255, 255}}, {160, 100, {255, 255, 255}}};
    for (std::size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto& im = shots[i];
        EXPECT_EQ(im.width, 320);
        EXPECT_EQ(im.height, 200);
        ASSERT_EQ(im.mode, "RGB");
        ASSERT_EQ(im.pixels.size(), 3u * 64000);
        for (const auto& p : points) EXPECT_EQ(im.rgb(p.x, p.y), p.colour) << p.x << ", " << p.y;
        // Counting over the whole picture catches stray colours that the five points would miss.
        std::set<Rgb> colours;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) colours.insert(im.rgb(x, y));
        EXPECT_EQ(colours.size(), 4u);
    }
}

// Text mode is a screen too: the console's Latin-1 text stands on it in
// its letters, a shot shows it, and the key wait takes the script's key.
TEST_F(Headless, TextModeShotShowsTheConsoleTextAndTheKeyComesFromTheScript)
{
    script("shot text.png\nkey a\n");
    backend.set_shots_dir(dir);
    int key = -1;
    run([&] {
        graphics_mode();
        cprintf("gone with the mode set");
        vomba::testing::set_video_mode(3);
        // The line feed starts a second row, so the check below takes two strings.
        cprintf("Laitteistovirhe: hiirt\xE4 ei voitu alustaa!\n\xC4\xD6 l\xF6ydy");
        key = getch();
        return 0;
    });
    EXPECT_EQ(key, 'a');
    ASSERT_EQ(backend.shot_failures(), 0);
    vomba::testing::Image im;
    ASSERT_TRUE(vomba::testing::read_png(dir + "/text.png", im));
    EXPECT_EQ(vomba::testing::text_screen_mismatches(im, {"Laitteistovirhe: hiirt\xE4 ei voitu alustaa!", "\xC4\xD6 l\xF6ydy"}), 0);
    // Not the same picture as with some other letters in their place.
    EXPECT_GT(vomba::testing::text_screen_mismatches(im, {"Laitteistovirhe: hiirta ei voitu alustaa!", "AO loydy"}), 0);
}

} // namespace
