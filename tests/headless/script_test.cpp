// The script reader: key names, typed text, comments, waits and bad lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless.h"
#include "record.h"

using vpc::Command;
using vpc::KeyByte;
using vpc::Script;

namespace {

// Checks both directions of the script format: vpc::parse_script turns text into commands, and
// vpc::ScriptRecorder turns live input into text that must parse back to the same commands. Good
// text goes through parse_ok, and single lines through keys_of, which hands back the key bytes of
// the one command. A command's periods are a running total of the waits before it, counted from
// the start or from the last idle, and not the gap since the previous command. Bad text must be
// refused with the file, the line number and a reason.
Script parse_ok(const std::string& text)
{
    Script s;
    std::string error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failure the caller
    // goes on with whatever the script holds.
    EXPECT_TRUE(vpc::parse_script(text, "s.txt", s, error)) << error;
    return s;
}

std::vector<KeyByte> keys_of(const std::string& line)
{
    Script s = parse_ok(line + "\n");
    // Guards the [0] below: a line that gives no command, or several, is recorded as a failure and
    // yields no bytes.
    if (s.commands.size() != 1) {
        ADD_FAILURE() << line;
        return {};
    }
    return s.commands[0].keys;
}

struct KeyCase {
    const char* line;
    // Each pair is a raw keyboard byte and the character it typed, with -1 where it typed none.
    std::vector<KeyByte> bytes;
};

// "key" is a press and a release, "down" and "repeat" send the press, "up" the release. A capital
// brings Shift with it for key, down and up, but repeat leaves it out, because Shift is already
// held by then.
TEST(Script, KeyNamesGiveSetOneBytes)
{
    // A release is the press byte plus 0x80: Esc is 0x01 and then 0x81. The grey keys carry a 0xE0
    // prefix before both bytes, and that prefix is all that tells "up" (E0 48) from keypad 8 (48).
    // For "key M" the order is Shift down 2A, M down 32, M up B2, Shift up AA. The character goes
    // with the press, so releases have -1.
    const KeyCase cases[] = {
        {"key esc", {{0x01, 27}, {0x81, -1}}},
        {"key enter", {{0x1C, 13}, {0x9C, -1}}},
        {"key backspace", {{0x0E, 8}, {0x8E, -1}}},
        {"key space", {{0x39, 32}, {0xB9, -1}}},
        {"key tab", {{0x0F, 9}, {0x8F, -1}}},
        {"key up", {{0xE0, -1}, {0x48, -1}, {0xE0, -1}, {0xC8, -1}}},
        {"key down", {{0xE0, -1}, {0x50, -1}, {0xE0, -1}, {0xD0, -1}}},
        {"key left", {{0xE0, -1}, {0x4B, -1}, {0xE0, -1}, {0xCB, -1}}},
        {"key right", {{0xE0, -1}, {0x4D, -1}, {0xE0, -1}, {0xCD, -1}}},
        {"key home", {{0xE0, -1}, {0x47, -1}, {0xE0, -1}, {0xC7, -1}}},
        {"key end", {{0xE0, -1}, {0x4F, -1}, {0xE0, -1}, {0xCF, -1}}},
        {"key pgup", {{0xE0, -1}, {0x49, -1}, {0xE0, -1}, {0xC9, -1}}},
        {"key pgdn", {{0xE0, -1}, {0x51, -1}, {0xE0, -1}, {0xD1, -1}}},
        {"key ins", {{0xE0, -1}, {0x52, -1}, {0xE0, -1}, {0xD2, -1}}},
        {"key del", {{0xE0, -1}, {0x53, -1}, {0xE0, -1}, {0xD3, -1}}},
        {"key f1", {{0x3B, -1}, {0xBB, -1}}},
        {"key f10", {{0x44, -1}, {0xC4, -1}}},
        {"key f11", {{0x57, -1}, {0xD7, -1}}},
        {"key f12", {{0x58, -1}, {0xD8, -1}}},
        {"key kp0", {{0x52, -1}, {0xD2, -1}}},
        {"key kp1", {{0x4F, -1}, {0xCF, -1}}},
        {"key kp5", {{0x4C, -1}, {0xCC, -1}}},
        {"key kp8", {{0x48, -1}, {0xC8, -1}}},
        {"key kp9", {{0x49, -1}, {0xC9, -1}}},
        {"key a", {{0x1E, 'a'}, {0x9E, -1}}},
        {"key q", {{0x10, 'q'}, {0x90, -1}}},
        {"key m", {{0x32, 'm'}, {0xB2, -1}}},
        {"key z", {{0x2C, 'z'}, {0xAC, -1}}},
        {"key 1", {{0x02, '1'}, {0x82, -1}}},
        {"key 9", {{0x0A, '9'}, {0x8A, -1}}},
        {"key 0", {{0x0B, '0'}, {0x8B, -1}}},
        {"key M", {{0x2A, -1}, {0x32, 'M'}, {0xB2, -1}, {0xAA, -1}}},
        {"down up", {{0xE0, -1}, {0x48, -1}}},
        {"up up", {{0xE0, -1}, {0xC8, -1}}},
        {"repeat left", {{0xE0, -1}, {0x4B, -1}}},
        {"down P", {{0x2A, -1}, {0x19, 'P'}}},
        {"repeat P", {{0x19, 'P'}}},
        {"up P", {{0x99, -1}, {0xAA, -1}}},
        {"down enter", {{0x1C, 13}}},
        {"up enter", {{0x9C, -1}}},
        // Bytes as the controller gives them, with what the layout typed.
        {"scan 2a", {{0x2A, -1}}},
        {"scan e0 4b", {{0xE0, -1}, {0x4B, -1}}},
        {"scan 28:e4 a8", {{0x28, 0xE4}, {0xA8, -1}}},
        {"scan 1E:41", {{0x1E, 'A'}}},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(keys_of(c.line), c.bytes) << c.line;
}

TEST(Script, TypePressesEachCharacterAndKeepsTheWholeLine)
{
    // Shift is pressed and released around each character that needs it, so b after A comes bare.
    // The # is typed as Shift and 3 and does not start a comment, unlike in "key enter#pressed"
    // below.
    EXPECT_EQ(keys_of("type Ab 1#"),
              (std::vector<KeyByte>{{0x2A, -1}, {0x1E, 'A'}, {0x9E, -1}, {0xAA, -1},
                                    {0x30, 'b'}, {0xB0, -1},
                                    {0x39, ' '}, {0xB9, -1},
                                    {0x02, '1'}, {0x82, -1},
                                    {0x2A, -1}, {0x04, '#'}, {0x84, -1}, {0xAA, -1}}));
    // Spaces inside and at the end count; one space separates the command.
    EXPECT_EQ(keys_of("type  x ").size(), 6u);
    // The first four marks need no Shift and give two bytes each; the question mark needs it and
    // gives four, 12 in all.
    EXPECT_EQ(keys_of("type -.,/?").size(), 2u * 4 + 4u);
}

TEST(Script, CommentsBlankLinesAndWaits)
{
    // Fourteen lines give seven commands, because comments, blank lines and waits add none of
    // their own. The text also mixes line ends: one line closes with CR LF and the last has no
    // line end.
    Script s = parse_ok("# a comment\n"
                        "\n"
                        "   \t\n"
                        "wait 7   # seven periods\r\n"
                        "  key enter#pressed\n"
                        "wait 3\n"
                        "wait 0\n"
                        "mouse -12\n"
                        "mouse 3 -4\n"
                        "idle\n"
                        "clock 1234567890\n"
                        "wait 2\n"
                        "shot dir/x.png\n"
                        "close");
    ASSERT_EQ(s.commands.size(), 7u);
    EXPECT_EQ(s.commands[2].kind, Command::Mouse);
    EXPECT_EQ(s.commands[2].value, 3);
    EXPECT_EQ(s.commands[2].value2, -4);
    // A mouse line with one number moves sideways and leaves the second value at 0.
    EXPECT_EQ(s.commands[1].value2, 0);
    // Takes out the two-number mouse line, already checked, so the indexes below are key, mouse,
    // idle, clock, shot, close.
    s.commands.erase(s.commands.begin() + 2);
    const Command& key = s.commands[0];
    EXPECT_EQ(key.kind, Command::Keys);
    EXPECT_EQ(key.line, 5);
    EXPECT_EQ(key.text, "key enter");
    EXPECT_EQ(key.periods, 7u);
    EXPECT_EQ(s.commands[1].kind, Command::Mouse);
    EXPECT_EQ(s.commands[1].value, -12);
    // The total so far: 7 before the key, then 3 and 0 more. The idle stands at 10 as well, since
    // no wait comes between.
    EXPECT_EQ(s.commands[1].periods, 10u);
    EXPECT_EQ(s.commands[2].kind, Command::Idle);
    EXPECT_EQ(s.commands[2].periods, 10u);
    // After an idle the script counts again from where the idle ended.
    EXPECT_EQ(s.commands[3].kind, Command::Clock);
    EXPECT_EQ(s.commands[3].value, 1234567890);
    EXPECT_EQ(s.commands[3].periods, 0u);
    EXPECT_EQ(s.commands[4].kind, Command::Shot);
    EXPECT_EQ(s.commands[4].file, "dir/x.png");
    // Counted from the idle, so 2 and not 12.
    EXPECT_EQ(s.commands[4].periods, 2u);
    EXPECT_EQ(s.commands[5].kind, Command::Close);
    EXPECT_EQ(s.commands[5].line, 14);
}

TEST(Script, BadLinesNameFileLineNumberAndLine)
{
    // The list covers missing, extra, malformed and out-of-range arguments, names in the wrong
    // case, bytes outside plain ASCII, a tab in typed text, and a resume with no pause before it.
    const char* bad[] = {
        "jump 3", "wait", "wait x", "wait -1", "wait 1 2", "wait 99999999999",
        "key", "key foo", "key Enter", "key ,", "key a b", "down", "up kp10", "repeat f13",
        "mouse", "mouse 1.5", "mouse 2000000", "mouse 1 2 3", "mouse 1 x",
        "scan", "scan 123", "scan g0", "scan 1e:", "scan 1e:100", "scan -1", "clock", "clock soon", "shot", "shot a b",
        "idle now", "hold 1", "close 1", "type", "type ", "type caf\xC3\xA9", "type a\tb", "Key a",
        "pause 3", "resume", "resume now",
    };
    for (const char* line : bad) {
        Script s;
        std::string error;
        // The comment line counts in the numbering, which puts the bad line third.
        EXPECT_FALSE(vpc::parse_script(std::string("wait 1\n# fine\n") + line + "\nkey a\n", "dir/s.txt", s, error))
            << line;
        EXPECT_EQ(error.rfind("dir/s.txt:3: ", 0), 0u) << error;
        std::string tail = std::string(": ") + line;
        // An ends-with test. The size is compared first because the unsigned subtraction would
        // wrap round on a shorter message.
        EXPECT_TRUE(error.size() >= tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0)
            << error;
    }
}

// Between a pause and its resume stand only waits, shots and a close.
TEST(Script, APauseHoldsOnlyWaitsAndShotsUntilItsResume)
{
    Script ok;
    std::string error;
    ASSERT_TRUE(vpc::parse_script("wait 2\npause\nwait 5\nshot a.png\nresume\nkey a\n", "s.txt", ok, error)) << error;
    ASSERT_EQ(ok.commands.size(), 4u);
    EXPECT_EQ(ok.commands[0].kind, Command::Pause);
    EXPECT_EQ(ok.commands[2].kind, Command::Resume);
    // A pause does not restart the count as an idle does: 2 before it and 5 inside it make 7.
    EXPECT_EQ(ok.commands[2].periods, 7u);

    struct Bad {
        const char* text;
        const char* where;
    };
    const Bad bad[] = {
        {"pause\nkey a\nresume\n", "s.txt:2: "},   {"pause\ntype ab\nresume\n", "s.txt:2: "},
        {"pause\nmouse 3\nresume\n", "s.txt:2: "}, {"pause\nidle\nresume\n", "s.txt:2: "},
        {"pause\nclock 5\nresume\n", "s.txt:2: "}, {"wait 1\npause\npause\n", "s.txt:3: "},
        {"key a\npause\nwait 3\nshot x.png\n", "s.txt:2: pause without a resume"},
    };
    for (const Bad& b : bad) {
        Script s;
        EXPECT_FALSE(vpc::parse_script(b.text, "s.txt", s, error)) << b.text;
        EXPECT_EQ(error.rfind(b.where, 0), 0u) << error;
    }
}

// What the recorder writes reads back as the same bytes at the same
// periods: named strokes where a name fits, bytes where none does.
TEST(Script, RecordedInputReadsBackAsTheSameBytes)
{
    struct In {
        std::uint64_t period;
        KeyByte key;  // byte 0 with ch 1000: mouse motion 5, -2
        const char* line;  // the line it gives, when it ends one
    };
    // A line takes the period of its last byte, so "up left" begins at 5 but stands at 6. A second
    // press of a held key becomes "repeat". Bytes are written as "scan" where a name would read
    // back differently: "down A" would add a Shift press of its own, and "down enter" would give
    // character 13 to a 1C that typed nothing.
    const In fed[] = {
        {3, {0xE0, -1}, nullptr},  {3, {0x4B, -1}, "down left"},  {5, {0xE0, -1}, nullptr},
        {5, {0x4B, -1}, "repeat left"}, {5, {0xE0, -1}, nullptr}, {6, {0xCB, -1}, "up left"},
        {6, {0x1E, 'a'}, "down a"}, {6, {0x9E, -1}, "up a"}, {9, {0x2A, -1}, "scan 2a"},
        {9, {0x1E, 'A'}, "scan 1e:41"}, {9, {0x28, 0xE4}, "scan 28:e4"}, {9, {0x1C, 13}, "down enter"},
        {9, {0x1C, -1}, "scan 1c"}, {9, {0xE0, -1}, nullptr}, {9, {0x1C, 13}, "scan e0 1c:0d"},
        {12, {0, 1000}, "mouse 5 -2"}, {20, {0x39, ' '}, "down space"}, {20, {0x3B, -1}, "down f1"},
    };
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time from sharing a file.
    fs::path file = fs::temp_directory_path() / ("vomba-record-" + std::to_string(::getpid()) + ".txt");
    {
        // The recorder lives in this block so that it is gone, and its file finished, before the
        // file is read.
        vpc::ScriptRecorder r;
        std::string error;
        ASSERT_TRUE(r.open(file.string(), "a test", 1700000000, "", error)) << error;
        for (const In& in : fed) {
            if (in.key.ch == 1000) r.mouse_motion(in.period, 5, -2);
            else r.key_byte(in.period, in.key.byte, in.key.ch);
        }
        r.close(25);
        r.exit(0);
    }
    std::ifstream f(file);
    std::stringstream text;
    text << f.rdbuf();
    fs::remove(file);
    Script s = parse_ok(text.str());

    // The clock at time 0, then every line in turn, at its period.
    ASSERT_FALSE(s.commands.empty());
    EXPECT_EQ(s.commands[0].kind, Command::Clock);
    EXPECT_EQ(s.commands[0].value, 1700000000);
    std::size_t next = 1;
    // Bytes fed since the last finished line; a 0xE0 waits here for the byte that completes it.
    std::vector<KeyByte> pending;
    for (const In& in : fed) {
        // Comes before the test of the line, because the byte that ends a line belongs to that
        // line. The mouse marker is no key byte and stays out.
        if (in.key.ch != 1000) pending.push_back(in.key);
        if (!in.line) continue;
        ASSERT_LT(next, s.commands.size());
        const Command& c = s.commands[next++];
        EXPECT_EQ(c.text, in.line);
        EXPECT_EQ(c.periods, in.period) << in.line;
        if (in.key.ch == 1000) {
            EXPECT_EQ(c.kind, Command::Mouse);
            EXPECT_EQ(c.value, 5);
            EXPECT_EQ(c.value2, -2);
        } else {
            EXPECT_EQ(c.keys, pending) << in.line;
        }
        pending.clear();
    }
    // Just the close may be left, so the recorder wrote no command beyond those expected.
    ASSERT_EQ(next + 1, s.commands.size());
    EXPECT_EQ(s.commands[next].kind, Command::Close);
    EXPECT_EQ(s.commands[next].periods, 25u);
    EXPECT_NE(text.str().find("# exit 0\n"), std::string::npos);
}

} // namespace
