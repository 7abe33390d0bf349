// The one reading of numbers that options, settings and scripts share.
#include "number.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using vpc::parse_number;

// Each text either reads as the number given or is refused, leaving the
// variable as it was.
struct WholeCase {
    const char* text;
    bool taken;
    long long value;
};

TEST(Number, WholeNumbersInASignedRange)
{
    const WholeCase cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"007", true, 7},
        {"-5", true, -5},
        {"-0", true, 0},
        {"1000", true, 1000},
        {"-1000", true, -1000},
        {"1001", false, 0},
        {"-1001", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+2", false, 0},
        {" 2", false, 0},
        {"2 ", false, 0},
        {"2\n", false, 0},
        {"0x2", false, 0},
        {"1e1", false, 0},
        {"2.0", false, 0},
        {"2.", false, 0},
        {"--2", false, 0},
        {"2-", false, 0},
        {"1_000", false, 0},
        {"\xd9\xa3", false, 0},  // a digit, but not one of ours
    };
    for (const WholeCase& c : cases) {
        long long v = 42;
        EXPECT_EQ(parse_number(c.text, -1000LL, 1000LL, v), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(v, c.taken ? c.value : 42) << '"' << c.text << '"';
    }
}

TEST(Number, TheEndsOfTheWidestRanges)
{
    std::int64_t s = 0;
    EXPECT_TRUE(parse_number<std::int64_t>("-9223372036854775808", INT64_MIN, INT64_MAX, s));
    EXPECT_EQ(s, INT64_MIN);
    EXPECT_TRUE(parse_number<std::int64_t>("9223372036854775807", INT64_MIN, INT64_MAX, s));
    EXPECT_EQ(s, INT64_MAX);
    EXPECT_FALSE(parse_number<std::int64_t>("9223372036854775808", INT64_MIN, INT64_MAX, s));
    EXPECT_FALSE(parse_number<std::int64_t>("-9223372036854775809", INT64_MIN, INT64_MAX, s));
    std::uint64_t u = 0;
    EXPECT_TRUE(parse_number<std::uint64_t>("18446744073709551615", 0, UINT64_MAX, u));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_FALSE(parse_number<std::uint64_t>("18446744073709551616", 0, UINT64_MAX, u));
    // No minus where the range has no negatives, not even for nought.
    EXPECT_FALSE(parse_number<std::uint64_t>("-0", 0, UINT64_MAX, u));
    long games = 0;
    EXPECT_FALSE(parse_number("-0", 0L, 10L, games));
}

struct FractionCase {
    const char* text;
    bool taken;
    double value;
};

// As a factor above 0 and up to 100 is read.
TEST(Number, NumbersWithAFraction)
{
    const FractionCase cases[] = {
        {"2", true, 2},
        {"0.5", true, 0.5},
        {"100", true, 100},
        {"100.0", true, 100},
        {"0.001", true, 0.001},
        {"02.50", true, 2.5},
        {"100.0000000000000000001", true, 100},  // rounds to the end of the range
        {"100.001", false, 0},
        {"0", false, 0},
        {"0.0", false, 0},
        {"-1", false, 0},
        {"-0.5", false, 0},
        {"", false, 0},
        {" 2", false, 0},
        {"2 ", false, 0},
        {"+2", false, 0},
        {"0x2", false, 0},
        {"0x1p1", false, 0},
        {"1e1", false, 0},
        {"1E1", false, 0},
        {"1e999", false, 0},
        {".5", false, 0},
        {"2.", false, 0},
        {"1.2.3", false, 0},
        {"1,5", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"fast", false, 0},
    };
    for (const FractionCase& c : cases) {
        double v = 42;
        EXPECT_EQ(parse_number(c.text, std::nextafter(0.0, 1.0), 100.0, v), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(v, c.taken ? c.value : 42) << '"' << c.text << '"';
    }
    // A minus is read where the range has negatives.
    double v = 0;
    EXPECT_TRUE(parse_number("-2.25", -10.0, 10.0, v));
    EXPECT_EQ(v, -2.25);
}

} // namespace
