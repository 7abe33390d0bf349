// Numbers given to vomba-headless, on its command line and in its scripts,
// all read the one strict way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "run.h"

namespace {

using vomba::testing::run_program;

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char* const kNumberOptions[] = {"--limit", "--level-cap", "--games", "--memory", "--clock"};

// Forms a person might type that are no plain number, each refused by every
// option, in both spellings of the option, said once with the usage.
TEST(NumberOptions, OddFormsAreRefusedByEveryOption)
{
    vomba::testing::Scratch scratch{"numbers"};
    const char* const bad[] = {"", " 2", "2 ", "+2", "0x2", "1e1", "2.", ".5", "inf", "nan", "2,5", "--"};
    for (const char* option : kNumberOptions) {
        for (const char* value : bad) {
            for (bool inline_value : {false, true}) {
                std::vector<std::string> args{"--autopilot"};
                if (inline_value) {
                    args.push_back(std::string(option) + "=" + value);
                } else {
                    args.push_back(option);
                    args.push_back(value);
                }
                auto r = run_program(VOMBA_HEADLESS, args, scratch.string(), "", 10);
                std::string said = "vomba-headless: bad " + std::string(option) + ": " + value + "\n";
                EXPECT_EQ(r.status, 2) << option << " '" << value << "'";
                EXPECT_EQ(r.err.rfind(said + "usage: vomba-headless", 0), 0u) << r.err;
                EXPECT_EQ(count(r.err, "vomba-headless:"), 1u) << r.err;
                EXPECT_EQ(r.out, "");
            }
        }
    }
}

// Plain numbers are taken (--help then ends the run with status 0).
TEST(NumberOptions, PlainNumbersAreTaken)
{
    vomba::testing::Scratch scratch{"numbers"};
    const std::vector<std::string> fine[] = {
        {"--limit", "0.5"},       {"--limit", "3600"},      {"--limit", "002.50"},
        {"--level-cap", "1000000000"}, {"--level-cap", "0.001"},
        {"--games", "1"},         {"--games", "007"},       {"--games", "1000000"},
        {"--memory", "0"},        {"--memory", "18446744073709551615"},
        {"--clock", "0"},         {"--clock", "-1"},
    };
    for (std::vector<std::string> args : fine) {
        args.insert(args.begin(), "--autopilot");
        args.push_back("--help");
        auto r = run_program(VOMBA_HEADLESS, args, scratch.string(), "", 10);
        EXPECT_EQ(r.status, 0) << args[1] << " " << args[2] << ": " << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// A script's numbers follow the same rule; the line is named.
TEST(NumberOptions, ScriptNumbersAreReadTheSameWay)
{
    vomba::testing::Scratch scratch{"numbers"};
    const char* const bad[] = {"wait 0x2", "wait 1e1", "wait +2", "wait 2.", "wait -0", "clock 1e9",
                               "clock +5", "clock 0x10", "mouse 1e1", "mouse 5 +1", "mouse 2.5"};
    for (const char* line : bad) {
        std::string file = scratch.string() + "/s.txt";
        vomba::testing::put(file, std::string("wait 1\n") + line + "\nclose\n");
        auto r = run_program(VOMBA_HEADLESS, {"--script", file}, scratch.string(), "", 10);
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_NE(r.err.find(file + ":2: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string(": ") + line + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(count(r.err, "vomba-headless:"), 1u) << r.err;
    }
}

} // namespace
