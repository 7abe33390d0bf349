// Colour registers, frames, retrace, mouse driver, memory, process end,
// close requests, clock and console.
#include "machine_fixture.h"
#include "vga_palette.h"
#include "vpc_console.h"
#include "vpc_video.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

namespace vpc::testing {
namespace {

using vomba::testing::wait_retrace;

void show(const std::uint8_t* pixels)
{
    _dosmemputl(pixels, kPixels / 4, 0xA0000);
}

// --- Colour registers and frames ---------------------------------------------

TEST_F(MachineTest, DacAdvancesByItselfMasksAndWraps)
{
    outportb(0x3C8, 5);
    for (int v : {63, 64, 0x41, 7}) outportb(0x3C9, static_cast<unsigned char>(v));
    EXPECT_EQ(m.dac()[15], 63);
    EXPECT_EQ(m.dac()[16], 0);   // 64 & 63
    EXPECT_EQ(m.dac()[17], 1);   // 0x41 & 63
    EXPECT_EQ(m.dac()[18], 7);   // index 6 after the third component

    // A new index restarts the component counter mid-colour.
    outportb(0x3C8, 255);
    outportb(0x3C9, 9);
    outportb(0x3C8, 255);
    for (int v : {1, 2, 3, 4}) outportb(0x3C9, static_cast<unsigned char>(v));
    EXPECT_EQ(m.dac()[765], 1);
    EXPECT_EQ(m.dac()[766], 2);
    EXPECT_EQ(m.dac()[767], 3);
    EXPECT_EQ(m.dac()[0], 4);    // wrapped to colour 0
}

TEST_F(MachineTest, PaletteTakesEffectOnTheNextFrameWidened)
{
    set_mode(0x13);
    std::array<std::uint8_t, kPixels> px{};
    px[0] = 1;
    show(px.data());
    outportb(0x3C8, 1);
    for (int v : {63, 1, 32}) outportb(0x3C9, static_cast<unsigned char>(v));
    EXPECT_EQ(m.shown().rgb[3], 0);  // still the frame shown before the write
    show(px.data());
    ASSERT_EQ(fb.frames.size(), 2u);
    EXPECT_EQ(fb.frames[0].rgb[3], 0);
    EXPECT_EQ(fb.frames[1].rgb[3], 255);
    EXPECT_EQ(fb.frames[1].rgb[4], 4);
    EXPECT_EQ(fb.frames[1].rgb[5], 130);
    EXPECT_EQ(fb.frames[1].pixels[0], 1);
    EXPECT_EQ(m.frames_shown(), 2u);
}

// The hash in the frame log is 64-bit FNV-1a over the 64000 indices, then
// the 768 bytes of the palette as shown. Logs are compared across builds, so
// the values are fixed: recorded once, for these frames.
TEST_F(MachineTest, FrameLogCarriesFnvHashOfPixelsThenPalette)
{
    set_mode(0x13);
    std::array<std::uint8_t, kPixels> px{};
    for (int i = 0; i < kPixels; ++i) px[i] = static_cast<std::uint8_t>(i * 7);
    // Black over the BIOS's colours first.
    outportb(0x3C8, 0);
    for (int i = 0; i < 768; ++i) outportb(0x3C9, 0);
    outportb(0x3C8, 0);
    outportb(0x3C9, 20);
    show(px.data());  // indices i * 7, colour 0 red 20 (shown as 81), the rest black
    EXPECT_EQ(fb.lines.back(), "frame 1 hash=1623e3b8131fa174");
    EXPECT_NE(std::find(fb.lines.begin(), fb.lines.end(), "palette index=0 writes=1"), fb.lines.end());

    outportb(0x3C8, 0);
    outportb(0x3C9, 0);
    show(px.data());  // the same indices, all black
    EXPECT_EQ(fb.lines.back(), "frame 2 hash=fa34ed7c4806ed25");

    px.fill(0);
    show(px.data());  // all zero
    EXPECT_EQ(fb.lines.back(), "frame 3 hash=98cde53605b96725");
}

TEST_F(MachineTest, VideoCopyOutsideVideoMemoryIsClipped)
{
    set_mode(0x13);
    std::array<std::uint8_t, 16> data;
    data.fill(9);
    _dosmemputl(data.data(), 4, 0xA0000 + kPixels - 4);  // 12 bytes past the end
    _dosmemputl(data.data(), 4, 0xA0000 - 8);           // 8 bytes before the start
    EXPECT_EQ(m.shown().pixels[kPixels - 4], 9);
    EXPECT_EQ(m.shown().pixels[kPixels - 5], 0);
    EXPECT_EQ(m.shown().pixels[7], 9);
    EXPECT_EQ(m.shown().pixels[8], 0);
}

// A frame tells which rows it changed: a copy across a row boundary marks
// both rows, a copy of what is already there none.
TEST_F(MachineTest, FrameMarksTheRowsItChanged)
{
    set_mode(0x13);
    std::array<std::uint8_t, kPixels> px;
    px.fill(5);
    show(px.data());
    EXPECT_TRUE(m.rows_changed().all());
    show(px.data());
    EXPECT_TRUE(m.rows_changed().none());
    const std::uint8_t two_rows[8] = {5, 5, 5, 7, 5, 5, 5, 7};
    _dosmemputl(two_rows, 2, 0xA0000 + 10 * kWidth - 4);
    EXPECT_EQ(m.rows_changed().count(), 2u);
    EXPECT_TRUE(m.rows_changed()[9] && m.rows_changed()[10]);
    _dosmemputl(two_rows, 2, 0xA0000 + 10 * kWidth - 4);
    EXPECT_TRUE(m.rows_changed().none());
    px[kPixels - 1] = 1;
    show(px.data());
    EXPECT_EQ(m.rows_changed().count(), 3u);  // rows 9 and 10 back to 5, and the last
    EXPECT_TRUE(m.rows_changed()[9] && m.rows_changed()[10] && m.rows_changed()[kHeight - 1]);
}

TEST_F(MachineTest, GraphicsModeClearsVideoMemoryAndIsLogged)
{
    set_mode(0x13);
    std::array<std::uint8_t, kPixels> px;
    px.fill(5);
    show(px.data());
    set_mode(3);
    set_mode(0x13);
    EXPECT_EQ(m.shown().pixels[100], 5);  // what was shown stays until the next frame
    _dosmemputl(px.data(), 0, 0xA0000);
    EXPECT_EQ(m.shown().pixels[100], 0);
    EXPECT_TRUE(m.rows_changed().all());
    EXPECT_EQ(fb.modes, (std::vector<int>{0x13, 3, 0x13}));
    EXPECT_NE(std::find(fb.lines.begin(), fb.lines.end(), "mode 19"), fb.lines.end());
    EXPECT_NE(std::find(fb.lines.begin(), fb.lines.end(), "mode 3"), fb.lines.end());
}

// Every mode set loads the BIOS's colours, whatever the program wrote;
// power-on is text mode with them in place.
TEST_F(MachineTest, ModeSetsLoadTheDefaultPalette)
{
    auto is_default = [&] { return std::equal(m.dac(), m.dac() + 768, default_palette().begin()); };
    EXPECT_TRUE(is_default());
    for (int mode : {0x13, 3, 0x13}) {
        outportb(0x3C8, 0);
        for (int i = 0; i < 768; ++i) outportb(0x3C9, 7);
        ASSERT_FALSE(is_default());
        set_mode(mode);
        EXPECT_TRUE(is_default()) << "mode " << mode;
    }
    // The index and the component counter start afresh too.
    outportb(0x3C8, 0);
    outportb(0x3C9, 1);
    set_mode(0x13);
    outportb(0x3C9, 9);
    EXPECT_EQ(m.dac()[0], 9);
    EXPECT_EQ(m.dac()[1], 0);
}

// Console output lands on the screen of the mode: the text screen in text
// mode, video memory (shown at once, colour 15 over what is there) in mode
// 13h; a mode set clears it and brings the cursor home.
TEST_F(MachineTest, ConsoleTextLandsOnTheScreenOfTheMode)
{
    cprintf("power-on\n");
    EXPECT_EQ(m.text_shown().screen.at(0, 0).ch, 'p');
    EXPECT_EQ(m.text_shown().screen.cursor_row(), 1);
    EXPECT_EQ(m.text_shown().rgb[3 * 1 + 2], 170);  // blue, (0, 0, 42) widened

    set_mode(0x13);
    std::array<std::uint8_t, kPixels> px;
    px.fill(4);
    show(px.data());
    auto frames = fb.frames.size();
    cprintf("\xF6");
    ASSERT_EQ(fb.frames.size(), frames + 1);
    const Frame& f = fb.frames.back();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(f.pixels[y * 320 + x], (kFont8x8[0xF6][y] & (0x80 >> x)) ? 15 : 4) << x << "," << y;
    EXPECT_EQ(f.pixels[8], 4);
    EXPECT_EQ(f.rgb[45], 255);  // colour 15 white

    set_mode(3);
    EXPECT_EQ(m.text_shown().screen.at(0, 0).ch, ' ');
    cprintf("x");
    set_mode(0x13);
    cprintf("y");  // at the top left again
    int ink = 0, bits = 0;
    for (int y = 0; y < 8; ++y) {
        bits += __builtin_popcount(kFont8x8[int{'y'}][y]);
        for (int x = 0; x < 8; ++x) ink += fb.frames.back().pixels[y * 320 + x] == 15;
    }
    EXPECT_EQ(ink, bits);
    EXPECT_GT(bits, 0);
}

// --- Retrace ---------------------------------------------------------------------

TEST_F(MachineTest, RetraceWaitDuringRetraceWaitsForTheNextOne)
{
    fb.now = period_start(5) + 100;  // inside the retrace of period 5
    wait_retrace();
    EXPECT_EQ(fb.now, period_start(6));
}

TEST_F(MachineTest, RetraceWaitOutsideRetraceEndsAtTheNextStart)
{
    fb.now = period_start(5) + kRetraceNs + 3000000;
    wait_retrace();
    EXPECT_EQ(fb.now, period_start(6));
}

TEST_F(MachineTest, TwoWaitsInARowTakeTwoPeriods)
{
    wait_retrace();
    std::uint64_t start = fb.now;
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(fb.now - start, period_start(2));
}

TEST_F(MachineTest, SeventyWaitsTakeOneSecondAndNeverSpin)
{
    int reads = 0;
    for (int i = 0; i < 70; ++i) {
        while (++reads, inportb(0x3DA) & 8) {}
        while (++reads, !(inportb(0x3DA) & 8)) {}
    }
    EXPECT_EQ(fb.now, 1000000000u);
    // Each wait: at most three reads and two backend waits, each moving time on.
    EXPECT_LE(reads, 70 * 3);
    EXPECT_LE(fb.waits.size(), 140u);
    for (auto& w : fb.waits) EXPECT_GT(w.to, w.from);
}

TEST_F(MachineTest, ReadInANewPhaseWithTheSameValueReturnsAtOnce)
{
    fb.now = period_start(3) + 10;
    EXPECT_EQ(inportb(0x3DA) & 8, 8);
    fb.now = period_start(9) + 10;  // time passed elsewhere: another retrace
    EXPECT_EQ(inportb(0x3DA) & 8, 8);
    EXPECT_TRUE(fb.waits.empty());
    EXPECT_EQ(inportb(0x3DA) & 8, 0);  // same phase again: waits for its end
    EXPECT_EQ(fb.now, period_start(9) + kRetraceNs);
}

// A real clock: it runs on while the game computes and wakes late.
class LateClock : public CountingBackend {
public:
    std::uint64_t late = 5000000;  // beyond the retrace window
    bool real_time() const override { return true; }
    void wait_until(std::uint64_t t) override
    {
        CountingBackend::wait_until(t);
        now = std::max(now, t + late);
    }
};

// Every input with the period it was stamped with.
struct Stamps : InputTap {
    std::vector<std::pair<std::uint64_t, int>> keys;  // period, byte
    std::vector<std::pair<std::uint64_t, std::int64_t>> clocks;
    void key_byte(std::uint64_t p, std::uint8_t b, int) override { keys.push_back({p, b}); }
    void mouse_motion(std::uint64_t, int, int) override {}
    void close(std::uint64_t) override {}
    void clock_read(std::uint64_t p, std::int64_t t) override { clocks.push_back({p, t}); }
    void exit(int) override {}
};

TEST(RealClock, TheGameSeesEveryRetraceAndTimeAsItsWaitsLeaveIt)
{
    LateClock fb;
    Stamps stamps;
    Machine& m = Machine::get();
    m.reset(&fb);
    m.set_tap(&stamps);
    // Late wakes and 3 ms of work a frame: still one retrace after another,
    // and the clock read at the edge waited for, as a virtual clock shows it.
    for (int i = 0; i < 10; ++i) {
        wait_retrace();
        fb.now += 3000000;
    }
    ASSERT_EQ(fb.waits.size(), 20u);
    for (std::uint64_t k = 0; k < 10; ++k) {
        EXPECT_EQ(fb.waits[2 * k].to, period_start(k) + kRetraceNs) << k;
        EXPECT_EQ(fb.waits[2 * k + 1].to, period_start(k + 1)) << k;
    }
    fb.now = 3 * 1000000000ull;  // real time ran well ahead
    EXPECT_EQ(dos_time(), fb.wall);
    ASSERT_EQ(stamps.clocks.size(), 1u);
    EXPECT_EQ(stamps.clocks[0].first, 10u);

    // A key that ends a key wait in the middle of period 400 is stamped
    // with it, and the game goes on from its start.
    REGS r;
    r.ax = 0x13;
    int86(0x10, &r, &r);
    fb.key_at(period_start(400) + 7000000, 0x1E, 'a');
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(dos_time(), fb.wall + 5);
    ASSERT_EQ(stamps.keys.size(), 2u);
    EXPECT_EQ(stamps.keys[0], (std::pair<std::uint64_t, int>{400, 0x1E}));
    EXPECT_EQ(stamps.keys[1], (std::pair<std::uint64_t, int>{400, 0x9E}));
    fb.waits.clear();
    wait_retrace();
    EXPECT_EQ(fb.waits.front().to, period_start(400) + kRetraceNs);
    EXPECT_EQ(fb.waits.back().to, period_start(401));
    // Input in a retrace wait: the first period start after the wait began.
    fb.key_at(period_start(401) + 2000000, 0x10, 'q');
    fb.waits.clear();
    wait_retrace();
    ASSERT_EQ(stamps.keys.size(), 4u);
    EXPECT_EQ(stamps.keys[2].first, 402u);
    m.set_tap(nullptr);
}

// A clock that wakes late and is read as it is: by more than the short
// retrace, the wake falls in the next display phase. Each wait still ends in the retrace it waited
// for (two a frame at 35 frames a second), and the clock, not the count of
// waits, says when periods begin.
TEST_F(MachineTest, LateWakesNeitherSkipNorStretchPeriods)
{
    struct Late : CountingBackend {
        std::uint64_t late = 0;
        void wait_until(std::uint64_t t) override { CountingBackend::wait_until(t + late); }
    };
    struct Case {
        std::uint64_t late_ns;
        std::uint64_t stall_ns;  // drawing a frame took this long
        std::uint64_t periods;   // the 35 frames then take this many periods
    };
    for (Case c : {Case{0, 0, 70}, Case{1500000, 0, 70}, Case{12000000, 0, 70},
                   Case{1500000, 5000000, 70}, Case{0, 100000000, 70 + 7}}) {
        SCOPED_TRACE(::testing::Message() << "late " << c.late_ns << " stall " << c.stall_ns);
        Late b;
        b.late = c.late_ns;
        m.reset(&b);
        wait_retrace();
        std::uint64_t first = period_of(b.now + 1);  // +1: period_start rounds down
        for (int frame = 0; frame < 35; ++frame) {
            // A long stall once, a short one every frame.
            b.now += frame == 10 || c.stall_ns < 10000000 ? c.stall_ns : 0;
            wait_retrace();
            wait_retrace();
        }
        // Two periods a frame, and the long stall's periods caught up:
        // none skipped, none added.
        std::uint64_t last = period_of(b.now + 1);
        EXPECT_EQ(last - first, c.periods);
    }
}

// --- Close requests and process end -------------------------------------------------

int closes;
void close_and_exit()
{
    ++closes;
    vomba::testing::set_video_mode(3);
    wait_retrace();  // waits inside the handler do not run it again
    cprintf("%s", "");
    dos_exit(7);
}
void close_and_return() { ++closes; }

int teardowns;
void count_teardown() { ++teardowns; }

TEST_F(MachineTest, CloseDuringRetraceWaitRunsTheHandlerOnce)
{
    closes = 0;
    dos_set_close_handler(close_and_exit);
    fb.at(period_start(10) + 5, [](Machine& mm) { mm.request_close(); });
    int status = m.run([] {
        set_mode(0x13);
        for (;;) wait_retrace();
        return 0;
    });
    EXPECT_EQ(status, 7);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(fb.lines.back(), "exit 7");
}

// A backend that returns at once from every wait once a close is requested.
class EarlyBackend : public CountingBackend {
public:
    int early = 0;
    bool spun = false;
    void wait_until(std::uint64_t t) override
    {
        if (!Machine::get().close_requested()) return CountingBackend::wait_until(t);
        if (++early > 1000) {
            spun = true;
            now = t;
        }
    }
};

TEST_F(MachineTest, RetraceWaitsInsideTheCloseHandlerDoNotSpin)
{
    EarlyBackend eb;
    m.reset(&eb);
    closes = 0;
    dos_set_close_handler(close_and_exit);
    eb.at(period_start(3) + 5, [](Machine& mm) { mm.request_close(); });
    int status = m.run([] {
        for (;;) wait_retrace();
        return 0;
    });
    EXPECT_EQ(status, 7);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(eb.spun);
    EXPECT_LE(eb.early, 4);
}

TEST_F(MachineTest, CloseHandlerThatReturnsStillEndsTheProgram)
{
    closes = 0;
    dos_set_close_handler(close_and_return);
    fb.at(period_start(2), [](Machine& mm) { mm.request_close(); });
    int status = m.run([] {
        for (;;) wait_retrace();
        return 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(closes, 1);
}

TEST_F(MachineTest, DefaultCloseEndsWithStatusZero)
{
    fb.at(period_start(2), [](Machine& mm) { mm.request_close(); });
    EXPECT_EQ(m.run([] {
        for (;;) wait_retrace();
        return 3;
    }), 0);
}

void nested(int depth);
void (*volatile deeper)(int) = nested;
void nested(int depth)
{
    if (depth == 0) dos_exit(5);
    deeper(depth - 1);
}

TEST_F(MachineTest, ExitFromNestedCallRunsTeardownOnceAndRestoresText)
{
    teardowns = 0;
    dos_set_teardown_hook(count_teardown);
    int status = m.run([] {
        set_mode(0x13);
        REGS r;
        int86(0x33, &r, &r);  // mouse set up: the pointer is grabbed
        nested(4);
        return 0;
    });
    EXPECT_EQ(status, 5);
    EXPECT_EQ(teardowns, 1);
    EXPECT_EQ(m.mode(), 3);
    EXPECT_EQ(fb.mode_now, 3);
    ASSERT_GE(fb.lines.size(), 2u);
    EXPECT_EQ(fb.lines[fb.lines.size() - 2], "mode 3");
    EXPECT_EQ(fb.lines.back(), "exit 5");
    EXPECT_EQ(fb.mouse_wanted, (std::vector<bool>{true, false}));
}

void exit_again() { ++teardowns; dos_exit(9); }

TEST_F(MachineTest, TeardownThatExitsItselfRunsOnce)
{
    teardowns = 0;
    dos_set_teardown_hook(exit_again);
    EXPECT_EQ(m.run([] { dos_exit(2); return 0; }), 9);
    EXPECT_EQ(teardowns, 1);
    // Usable again after a reset: a plain return is the status.
    m.reset(&fb);
    EXPECT_EQ(m.run([] { return 4; }), 4);
    EXPECT_EQ(teardowns, 1);
}

// --- Memory and clock ---------------------------------------------------------------------

TEST_F(MachineTest, MemoryCapCountsAndGivesBack)
{
    m.reset(&fb, 1000);
    void* a = dos_malloc(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dos_malloc(401), nullptr);
    void* b = dos_malloc(400);  // exactly at the cap
    ASSERT_NE(b, nullptr);
    std::memset(a, 1, 600);
    std::memset(b, 2, 400);
    EXPECT_EQ(m.memory_reserved(), 1000u);
    dos_free(a);
    EXPECT_EQ(m.memory_reserved(), 400u);
    dos_free(nullptr);
    EXPECT_EQ(m.memory_reserved(), 400u);

    // A block of an earlier run no longer counts.
    m.reset(&fb, 1000);
    dos_free(b);
    EXPECT_EQ(m.memory_reserved(), 0u);
}

TEST_F(MachineTest, HugeRequestIsRefusedWithoutCap)
{
    EXPECT_EQ(dos_malloc(SIZE_MAX), nullptr);
    EXPECT_EQ(m.memory_reserved(), 0u);
}

TEST_F(MachineTest, ClockIsWallBasePlusMachineTime)
{
    fb.wall = 1000;
    fb.now = 2999999999ull;
    EXPECT_EQ(dos_time(), 1002);
}

// --- Mouse driver ----------------------------------------------------------------------------

REGS mouse(unsigned short ax, unsigned short cx = 0, unsigned short dx = 0)
{
    REGS r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    int86(0x33, &r, &r);
    return r;
}

TEST_F(MachineTest, MouseResetWithoutMouseReportsNoneAndDoesNothing)
{
    fb.mouse = false;
    EXPECT_EQ(mouse(0).ax, 0);
    REGS r = mouse(3, 77, 88);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.cx, 77);  // untouched
    EXPECT_FALSE(m.mouse_set_up());
}

TEST_F(MachineTest, MouseResetCentresInFullSpace)
{
    REGS r = mouse(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    r = mouse(3);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.dx, 100);
    m.mouse_motion(-10000, 10000);  // default ratio 8 / 16: one and a half pixels
    r = mouse(3);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 199);
}

TEST_F(MachineTest, PaddleSetUpRatioTwoMovesFourPixelsPerMickey)
{
    mouse(0);
    mouse(4, 130, 182);
    mouse(7, 18, 278);
    mouse(8, 182, 183);
    mouse(0x0F, 2, 1);
    EXPECT_EQ(mouse(3).cx, 130);
    m.mouse_motion(1, 0);
    EXPECT_EQ(mouse(3).cx, 134);
    m.mouse_motion(-1000, 5);
    REGS r = mouse(3);
    EXPECT_EQ(r.cx, 18);
    EXPECT_EQ(r.dx, 183);
    m.mouse_motion(1000, 0);
    EXPECT_EQ(mouse(3).cx, 278);
    EXPECT_EQ(fb.lines[1], "int33 ax=0004 bx=0000 cx=0082 dx=00b6 -> ax=0004 bx=0000 cx=0082 dx=00b6");
    EXPECT_EQ(fb.lines[0], "int33 ax=0000 bx=0000 cx=0000 dx=0000 -> ax=ffff bx=0002 cx=0000 dx=0000");
}

TEST_F(MachineTest, SlowMotionKeepsItsRemainder)
{
    mouse(0);
    mouse(0x0F, 3, 16);  // 8/3 pixels per mickey
    int x0 = mouse(3).cx;
    m.mouse_motion(1, 0);
    EXPECT_EQ(mouse(3).cx, x0 + 2);
    m.mouse_motion(1, 0);
    m.mouse_motion(1, 0);
    EXPECT_EQ(mouse(3).cx, x0 + 8);
    m.mouse_motion(-3, 0);
    EXPECT_EQ(mouse(3).cx, x0);
}

TEST_F(MachineTest, RangesAreSortedAndHoldThePointer)
{
    mouse(0);
    mouse(7, 300, 100);  // reversed
    EXPECT_EQ(mouse(3).cx, 300);  // 320 moved inside
    mouse(4, 50, 500);
    REGS r = mouse(3);
    EXPECT_EQ(r.cx, 100);
    EXPECT_EQ(r.dx, 199);
    mouse(8, 150, 120);
    EXPECT_EQ(mouse(3).dx, 150);
    mouse(0x0F, 0, 0);  // ignored, no division by zero
    m.mouse_motion(1, 0);
    EXPECT_EQ(mouse(3).cx, 101);
}

TEST_F(MachineTest, PointerIsWantedOnlyWhenSetUpInGraphicsMode)
{
    mouse(0);
    set_mode(0x13);
    set_mode(3);
    EXPECT_EQ(fb.mouse_wanted, (std::vector<bool>{true, false}));
}

// --- Console -------------------------------------------------------------------------------------

TEST(Console, Latin1BecomesUtf8OnlyForUtf8Terminals)
{
    EXPECT_EQ(latin1_for_console("hiirt\xE4 l\xF6ydy", true), "hiirt\xC3\xA4 l\xC3\xB6ydy");
    EXPECT_EQ(latin1_for_console("hiirt\xE4 l\xF6ydy", false), "hiirt\xE4 l\xF6ydy");
    EXPECT_EQ(latin1_for_console(std::string("a\0\x7F\xFF", 4), true), std::string("a\0\x7F\xC3\xBF", 5));
}

std::string run_probe(const char* locale)
{
    std::string cmd = std::string("env -i LC_ALL=") + locale + " '" VPC_CONSOLE_PROBE "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    if (!p) return out;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(Console, ProgramWritesInTheLocaleCharset)
{
    EXPECT_EQ(run_probe("C"), "hiirt\xE4 l\xF6ydy");
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale here";
    freelocale(utf8);
    EXPECT_EQ(run_probe("C.UTF-8"), "hiirt\xC3\xA4 l\xC3\xB6ydy");
}

} // namespace
} // namespace vpc::testing
