// The mouse paddle through the virtual PC's mouse driver.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "dos.h"
#include "hiiri.h"
#include "vpc.h"

namespace {

using vpc::Machine;
using vpc::testing::FakeBackend;

// The registers each int 33h call went in with: ax, bx, cx, dx.
std::vector<std::array<unsigned, 4>> calls(const FakeBackend& b) {
    // The part after "->" is left open, so only the registers going in are captured, not the
    // driver's answer.
    static const std::regex line(
        "int33 ax=([0-9a-fA-F]{4}) bx=([0-9a-fA-F]{4}) cx=([0-9a-fA-F]{4}) dx=([0-9a-fA-F]{4}) -> .*");
    std::vector<std::array<unsigned, 4>> out;
    for (const auto& l : b.lines) {
        std::smatch m;
        // Other log lines are skipped, but one that starts with int33 and does not fit the pattern
        // fails the test instead of vanishing from the list.
        if (l.rfind("int33", 0) != 0) continue;
        EXPECT_TRUE(std::regex_match(l, m, line)) << l;
        if (m.empty()) continue;
        std::array<unsigned, 4> r{};
        for (int i = 0; i < 4; i++) r[i] = std::stoul(m[i + 1].str(), nullptr, 16);
        out.push_back(r);
    }
    return out;
}

int driver(unsigned short ax, unsigned short cx = 0, unsigned short dx = 0) {
    REGS r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    return int86(0x33, &r, &r);
}

class Mouse : public ::testing::Test {
protected:
    FakeBackend backend;
    void SetUp() override { Machine::get().reset(&backend); }
};

TEST_F(Mouse, SetUpMakesFiveCallsInOrder) {
    EXPECT_NE(alustahiiri(), 0);
    using R = std::array<unsigned, 4>;
    // Function 4 puts the pointer at x 130, y 182; 7 and 8 set the ranges. The tests below read
    // these x values halved: 130 is column 65, 18 is 9, 278 is 139.
    const std::vector<R> want = {
        R{0, 0, 0, 0},
        R{4, 0, 130, 182},
        R{7, 0, 18, 278},
        R{8, 0, 182, 183},
        R{0x0F, 0, 2, 1},
    };
    EXPECT_EQ(calls(backend), want);
}

TEST_F(Mouse, NoDriverStopsAfterTheReset) {
    backend.mouse = false;
    EXPECT_EQ(alustahiiri(), 0);
    using R = std::array<unsigned, 4>;
    const std::vector<R> want = {R{0, 0, 0, 0}};
    EXPECT_EQ(calls(backend), want);
}

TEST_F(Mouse, FreshPointerSitsAtTheLevelsColumnAndStaysInRange) {
    ASSERT_NE(alustahiiri(), 0);
    EXPECT_EQ(luehiiri(), 65);
    // Far more motion than the range allows, so the driver stops at its limit: 278 / 2 = 139, and
    // 18 / 2 = 9 the other way.
    Machine::get().mouse_motion(10000, 0);
    EXPECT_EQ(luehiiri(), 139);
    Machine::get().mouse_motion(-10000, 0);
    EXPECT_EQ(luehiiri(), 9);
}

TEST_F(Mouse, ColumnFromTheDriversX) {
    // The halving drops the remainder (19 gives 9) and the result is held in 9 to 139: 17 would
    // give 8, 280 would give 140. 65535 must count as a large x, not as -1, which would end at 9.
    const struct {
        unsigned short cx;
        int column;
    } cases[] = {
        {0, 9}, {17, 9}, {18, 9}, {19, 9}, {20, 10}, {130, 65},
        {278, 139}, {279, 139}, {280, 139}, {65535, 139},
    };
    ASSERT_NE(driver(0), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx);
        // A range reaching just to the wanted x lets the driver report it.
        driver(7, 0, c.cx);
        driver(4, c.cx, 100);
        REGS r;
        r.ax = 3;
        int86(0x33, &r, &r);
        // Asserted first, so that a wrong column below is due to luehiiri and not to the driver's
        // range.
        ASSERT_EQ(r.cx, c.cx);
        EXPECT_EQ(luehiiri(), c.column);
    }
}

}  // namespace
