// Reading, ranking and writing the five records of VMB.DAT.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tulokset_taulu.h"
#include "rig.h"

namespace {

// The table functions are checked here at two levels: on their own with memory streams, and
// through a whole game end on a real file. Ranking gives a place from 1 to 5, or 0 when the score
// does not enter, and that place goes on to the writer, so the insertion tests check the two as a
// pair. The line reader and the record parser are then tested apart, and the fixture tests at the
// end send a VMB.DAT through reading, ranking and writing at once.
std::string written(const TULOS taulu[5], int sija, int pisteet, const char* nimi)
{
    // open_memstream sets buf and len for good only when the stream is flushed or closed, so
    // fclose must come before the string is built. The buffer then belongs to the caller, hence
    // the free.
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    kirjoitataulu(f, taulu, sija, pisteet, nimi);
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

// Highest first: sijoitus is tested against tables in falling order.
const TULOS kTaulu[5] = {{500, "A"}, {400, "B"}, {300, "C"}, {200, "D"}, {100, "E"}};

// place counts from 1; 0 means the score does not enter and the lines come out unchanged.
struct Insert {
    int score;
    int place;
    const char* lines;
};

class Insertion : public ::testing::TestWithParam<Insert> {};

TEST_P(Insertion, PlaceAndLines)
{
    const Insert& c = GetParam();
    int sija = sijoitus(kTaulu, c.score);
    EXPECT_EQ(sija, c.place);
    EXPECT_EQ(written(kTaulu, sija, c.score, "NEW"), c.lines);
}

// A new score goes above the first record that is strictly lower. With 300, the records 500, 400
// and 300 are not lower and 200 is, so the place is 4 and 100 drops off the end.
INSTANTIATE_TEST_SUITE_P(
    Ties, Insertion,
    ::testing::Values(
        Insert{99, 0, "500   A\n400   B\n300   C\n200   D\n100   E\n"},       // below the fifth
        Insert{100, 0, "500   A\n400   B\n300   C\n200   D\n100   E\n"},      // equal to the fifth
        Insert{101, 5, "500   A\n400   B\n300   C\n200   D\n101   NEW\n"},    // just above it
        Insert{900, 1, "900   NEW\n500   A\n400   B\n300   C\n200   D\n"},    // above all
        Insert{500, 2, "500   A\n500   NEW\n400   B\n300   C\n200   D\n"},    // equal to the first
        Insert{300, 4, "500   A\n400   B\n300   C\n300   NEW\n200   D\n"}));  // equal to a middle one

TEST(Insertion, EqualScoresAllAboveTheNewOne)
{
    const TULOS same[5] = {{7, "P"}, {7, "Q"}, {7, "R"}, {7, "S"}, {6, "T"}};
    EXPECT_EQ(sijoitus(same, 7), 5);
    EXPECT_EQ(sijoitus(same, 6), 0);
    EXPECT_EQ(sijoitus(same, 8), 1);
}

TEST(Insertion, ExtremeScores)
{
    const TULOS low[5] = {{0, ""}, {-5, ""}, {INT_MIN + 1, ""}, {INT_MIN, ""}, {INT_MIN, "Z"}};
    EXPECT_EQ(sijoitus(low, INT_MIN), 0);
    EXPECT_EQ(sijoitus(low, INT_MIN + 1), 4);
    // Place 0 leaves the table as it is, so the score 0 and the empty name passed here do not show
    // up in the output.
    EXPECT_EQ(written(low, 0, 0, ""),
              "0   \n-5   \n-2147483647   \n-2147483648   \n-2147483648   Z\n");
}

// A line whose score cannot be used gives 0 and an empty name, even if a name follows it.
struct Parse {
    const char* line;
    int score;
    const char* name;
};

class Parsing : public ::testing::TestWithParam<Parse> {};

TEST_P(Parsing, Record)
{
    TULOS t = tulkitse(GetParam().line);
    EXPECT_EQ(t.pisteet, GetParam().score);
    EXPECT_STREQ(t.nimi, GetParam().name);
}

// At most three spaces after the score count as the separator. In "80     A B " there are five, so
// two stay at the front of the name.
INSTANTIATE_TEST_SUITE_P(
    Lines, Parsing,
    ::testing::Values(
        Parse{"1200   MATTI\n", 1200, "MATTI"},
        Parse{"1200   \n", 1200, ""},                       // empty name
        Parse{"80     A B \n", 80, "  A B "},              // spaces belong to the name
        Parse{"-40   x\n", -40, "x"},
        Parse{"2147483647   MAX\n", 2147483647, "MAX"},
        Parse{"-2147483648   MIN", INT_MIN, "MIN"},         // no line end
        Parse{"2147483648   BIG\n", 0, ""},                 // not an int
        Parse{"99999999999999999999   BIG\n", 0, ""},
        Parse{"abc   NAME\n", 0, ""},                       // not a number
        Parse{"-   NAME\n", 0, ""},
        Parse{"\n", 0, ""},                                 // blank
        Parse{"", 0, ""},
        Parse{"10   ABCDEFGHIJKLMNOP\n", 10, "ABCDEFGHIJ"}, // cut at ten
        Parse{"10 AB\n", 10, "AB"},                         // short separator
        Parse{" 4000   KETTU\n", 4000, "KETTU"},             // white space before the score
        Parse{"\t -7   X\n", -7, "X"},
        Parse{"  \n", 0, ""},
        Parse{"10   A\rB\r\n", 10, "AB"}));                 // no carriage return kept

// The buffer holds 15 characters and the terminator: "100   " and nine of the 300 letters. The
// rest of the line is read and dropped, or the next call would return more letters as a record.
// Dropped characters count against left too, so it falls by all 315.
TEST(LineReader, SkipsTheRestOfALongLine)
{
    std::string text = "100   " + std::string(300, 'A') + "\n200   B\n";
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    char rivi[16];
    long left = 1000;
    ASSERT_EQ(luerivi(f, rivi, sizeof rivi, left), 1);
    EXPECT_STREQ(rivi, "100   AAAAAAAAA");
    ASSERT_EQ(luerivi(f, rivi, sizeof rivi, left), 1);
    EXPECT_STREQ(rivi, "200   B\n");
    EXPECT_EQ(luerivi(f, rivi, sizeof rivi, left), 0);
    EXPECT_STREQ(rivi, "");
    EXPECT_EQ(left, 1000 - static_cast<long>(text.size()));
    std::fclose(f);
}

// The first line takes 8 of the 12 characters and leaves 4 for "200 ". The file position shows
// that nothing past the share was consumed.
TEST(LineReader, TakesNoMoreThanItsShare)
{
    std::string text = "100   A\n200   B\n300   C\n";
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    char rivi[16];
    long left = 12;
    ASSERT_EQ(luerivi(f, rivi, sizeof rivi, left), 1);
    EXPECT_STREQ(rivi, "100   A\n");
    ASSERT_EQ(luerivi(f, rivi, sizeof rivi, left), 1);
    EXPECT_STREQ(rivi, "200 ");  // the share ends inside the line
    EXPECT_EQ(luerivi(f, rivi, sizeof rivi, left), 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(std::ftell(f), 12);
    std::fclose(f);
}

// Hand-edited files: the game end reads them without harm and always
// writes five well-formed lines back.
struct Edited {
    // Printed only when the comparison fails, to tell the cases apart.
    const char* what;
    std::string before;
    std::string after;
};

// Stage already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in Test a second time.
class EditedFile : public rig::Stage, public ::testing::WithParamInterface<Edited> {};

TEST_P(EditedFile, WrittenBackWellFormed)
{
    rig::put(dir / "VMB.DAT", GetParam().before);
    // No record can be lower than INT_MIN, so the score never enters and no name has to be typed,
    // yet the table is still written back.
    EXPECT_EQ(game_end(INT_MIN), 0);
    EXPECT_EQ(table(), GetParam().after) << GetParam().what;
}

// Four records as missing ones are written: score 0, the three separator spaces and no name.
const std::string kZeros = "0   \r\n0   \r\n0   \r\n0   \r\n";

// A bad or blank line still uses up its place as a zero record, and the records are not sorted:
// 4000 stays second, below 5. The nul byte case gives its length, 9 + 4 * 7 = 37, because a string
// built from the literal alone would stop at the nul.
INSTANTIATE_TEST_SUITE_P(
    Files, EditedFile,
    ::testing::Values(
        Edited{"well formed", rig::kTable, rig::kTable},
        Edited{"empty", "", "0   \r\n" + kZeros},
        Edited{"one record", "100   A\r\n", "100   A\r\n" + kZeros},
        Edited{"line feeds only", "5   A\n4   B\n3   C\n2   D\n1   E\n",
               "5   A\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n"},
        Edited{"no last line end", "5   A\r\n4   B\r\n3   C\r\n2   D\r\n1   E",
               "5   A\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n"},
        Edited{"extra lines", "5   A\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n0   F\r\n\r\n",
               "5   A\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n"},
        Edited{"blank line", "5   A\r\n\r\n3   C\r\n2   D\r\n1   E\r\n",
               "5   A\r\n0   \r\n3   C\r\n2   D\r\n1   E\r\n"},
        Edited{"space before a score", "5   A\r\n 4000   KETTU\r\n3   C\r\n2   D\r\n1   E\r\n",
               "5   A\r\n4000   KETTU\r\n3   C\r\n2   D\r\n1   E\r\n"},
        Edited{"not a number", "5   A\r\nfive   B\r\n3   C\r\n2   D\r\n1   E\r\n",
               "5   A\r\n0   \r\n3   C\r\n2   D\r\n1   E\r\n"},
        Edited{"long name", "5   ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n",
               "5   ABCDEFGHIJ\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n"},
        Edited{"long line", "5   " + std::string(1000, 'X') + "\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n",
               "5   XXXXXXXXXX\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n"},
        Edited{"records past the read limit", "5   " + std::string(5000, 'X') + "\r\n4   B\r\n3   C\r\n",
               "5   XXXXXXXXXX\r\n" + kZeros},
        Edited{"nul byte", std::string("5   A\0B\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n", 37),
               "5   AB\r\n4   B\r\n3   C\r\n2   D\r\n1   E\r\n"}));

using ShortFile = rig::Stage;

// The four missing records read as 0, so 50 ranks second and one zero drops off. The keys are
// queued first because game_end returns only once the name has been entered.
TEST_F(ShortFile, QualifyingScoreTakesThePlaceOfAMissingRecord)
{
    rig::put(dir / "VMB.DAT", "100   A\r\n");
    type("Z");
    key(rig::kEnter);
    EXPECT_EQ(game_end(50), 0);
    EXPECT_EQ(table(), "100   A\r\n50   Z\r\n0   \r\n0   \r\n0   \r\n");
}

} // namespace
