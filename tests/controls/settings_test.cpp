// The settings file: what each line gives, and every line that cannot be
// used named with its number while the rest still holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "settings.h"

namespace {

using namespace vpc;

// Runs settings text, scale words and small files through the parser and reader, and checks both
// the values and the warnings that come out. Most tests go through parse(), which gives the text
// the fixed name vomba.conf and gathers the warnings in order, so settings and complaints can be
// compared from the same run. key() turns key names into values for those comparisons. The file
// tests work in a scratch folder instead, and the last one changes XDG_CONFIG_HOME and HOME for
// the whole process, restoring them in its final lines.
struct Parsed {
    Settings settings;
    std::vector<std::string> warnings;
};

Parsed parse(const std::string& text) {
    Parsed p;
    // The callback holds the local p by reference, so it is good only while this call runs.
    p.settings = parse_settings(text, "vomba.conf", [&](const std::string& w) { p.warnings.push_back(w); });
    return p;
}

PcKey key(const char* name) {
    PcKey k;
    // An ASSERT cannot be used in a function that returns a value, so an unknown name fails the
    // test here but the test goes on with k as it stands.
    EXPECT_TRUE(pc_key_by_name(name, k)) << name;
    return k;
}

TEST(Settings, AFileOfEveryKindOfLine) {
    Parsed p = parse(
        "# keys of my own\n"
        "left = a\n"
        "  Right=D   # the other hand\n"
        "up = w\r\n"
        "down = s\n"
        "enter = space\n"
        "esc = q\n"
        "pause = f1\n"
        "scale = 2\n"
        "fullscreen = yes\n"
        "mouse_speed = 1.5\n"
        "repeat = 250,30\n"
        "pad_x = enter\n"
        "pad_a = none\n"
        "pad_y = pause\n"
        "\n");
    // The message is evaluated only when the check fails, which is when the list has a front().
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    const Settings& s = p.settings;
    // The file names the game's key first and the typed key second, while map() goes from typed to
    // game: "left = a" makes map(a) give left.
    EXPECT_EQ(s.map(key("a")), key("left"));
    EXPECT_EQ(s.map(key("d")), key("right"));
    EXPECT_EQ(s.map(key("w")), key("up"));
    EXPECT_EQ(s.map(key("s")), key("down"));
    EXPECT_EQ(s.map(key("space")), key("enter"));
    EXPECT_EQ(s.map(key("q")), key("esc"));
    // Giving a to left adds a second key and does not take the arrow away. A key the file never
    // mentions, such as b below, maps to itself.
    EXPECT_EQ(s.map(key("left")), key("left")) << "the arrows still are arrows";
    EXPECT_EQ(s.map(key("b")), key("b"));
    EXPECT_EQ(s.pause_key, key("f1"));
    // ASSERT ends the test here if no scale was set, before the next line dereferences it.
    ASSERT_TRUE(s.scale);
    EXPECT_EQ(*s.scale, (Scale{Scale::kMultiple, 2}));
    EXPECT_EQ(s.fullscreen, true);
    EXPECT_EQ(s.mouse_speed, 1.5);
    ASSERT_TRUE(s.repeat);
    // The first number of "250,30" is a delay in milliseconds: 250 x 1,000,000 ns.
    EXPECT_EQ(s.repeat->delay_ns, 250000000ull);
    // The second number is a rate per second, kept as a period: 1,000,000,000 / 30 is
    // 33,333,333.3, with the fraction dropped.
    EXPECT_EQ(s.repeat->period_ns, 33333333ull);
    EXPECT_EQ(s.pad[kPadX], key("enter"));
    EXPECT_TRUE(s.pad[kPadA].none());
    // "pause" on a pad button sets a flag of its own and is not looked up as a key.
    EXPECT_TRUE(s.pad[kPadY].pause);
    EXPECT_EQ(s.pad[kPadB], key("esc")) << "what is not given stays as it was";
}

TEST(Settings, NothingGivenIsTheWindowAsItWas) {
    Parsed p = parse("");
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_FALSE(p.settings.scale);
    EXPECT_FALSE(p.settings.fullscreen);
    EXPECT_FALSE(p.settings.mouse_speed);
    EXPECT_FALSE(p.settings.repeat) << "the desktop's repeat by default";
    EXPECT_TRUE(p.settings.pause_key.none());
    EXPECT_EQ(p.settings.pad, default_pad_map());
}

// Each bad line alone in a file between two good ones: named with its
// number and why, and the good ones still hold.
TEST(Settings, ABadLineIsNamedAndTheRestHolds) {
    struct Case {
        std::string line, says;
    };
    // Several cases sit just past a limit: scale 17 fails where 16 passes, and "250,31" fails
    // where "250,30" passes. "0x2" is refused for its spelling, since a plain 2 is accepted.
    const Case cases[] = {
        {"left", "is not \"key = value\""},
        {"speed = 2", "unknown setting \"speed\""},
        {"left = nokey", "\"nokey\" is no key's name"},
        {"left = ", "is no key's name"},
        {"pause = space", "the game itself reads space"},
        {"pause = a", "the game itself reads a"},
        {"pause = kp4", "the game itself reads kp4"},
        {"pause = enter", "the game itself reads enter"},
        {"pause = lshift", "the game itself reads lshift"},
        {"pause = f12", "the game itself reads f12"},
        {"pause = x", "the game itself reads x"},
        {"up = pause", "the Pause key pauses"},
        {"right = q", "stands for another already"},  // q is given to esc on the first line
        {"scale = 0", "scale is fit, or a whole multiple"},
        {"scale = 2.5", "scale is fit, or a whole multiple"},
        {"scale = 17", "scale is fit, or a whole multiple"},
        {"scale = 0x2", "scale is fit, or a whole multiple"},
        {"fullscreen = maybe", "fullscreen is yes or no"},
        {"mouse_speed = 0", "mouse_speed is a factor above 0"},
        {"mouse_speed = 1e1", "mouse_speed is a factor above 0"},
        {"mouse_speed = 101", "mouse_speed is a factor above 0"},
        {"repeat = 200,30", "the delay 250 to 1000 ms"},
        {"repeat = 250,31", "the delay 250 to 1000 ms"},
        {"repeat = 1001,2", "the delay 250 to 1000 ms"},
        {"repeat = 250", "the delay 250 to 1000 ms"},
        {"repeat = 250,1", "the delay 250 to 1000 ms"},
        {"repeat = ,30", "the delay 250 to 1000 ms"},
        {"pad_a = jump", "\"jump\" is no key's name"},
        {"pad_z = enter", "unknown setting \"pad_z\""},
        {"esc = w", "\"esc\" is set already"},  // set on the first line
    };
    for (const Case& c : cases) {
        // The bad line is the third, so the expected number also shows that comment lines are
        // counted. The pad_x line after it shows that parsing goes on.
        Parsed p = parse("esc = q\n# between\n" + c.line + "\npad_x = esc\n");
        // Exactly one warning is required, and the checks below index warnings[0], so the test
        // must stop if there is none.
        ASSERT_EQ(p.warnings.size(), 1u) << c.line;
        // rfind with position 0 can match only at the start, which makes this a test of the
        // prefix.
        EXPECT_EQ(p.warnings[0].rfind("vomba.conf:3: ", 0), 0u) << p.warnings[0];
        EXPECT_NE(p.warnings[0].find(c.says), std::string::npos) << c.line << ": " << p.warnings[0];
        EXPECT_NE(p.warnings[0].find("ignored"), std::string::npos) << p.warnings[0];
        EXPECT_EQ(p.settings.map(key("q")), key("esc")) << c.line;
        EXPECT_EQ(p.settings.pad[kPadX], key("esc")) << c.line;
        // Only q for esc may be in keys; a refused line must not leave a mapping behind.
        EXPECT_EQ(p.settings.keys.size(), 1u) << c.line;
        EXPECT_TRUE(p.settings.pause_key.none()) << c.line;
    }
}

TEST(Settings, KeysThatTheGameDoesNotReadCanPause) {
    for (const char* name : {"f1", "f11", "tab", "scrolllock", "insert", "home", "pageup", "kp_plus", "minus"}) {
        Parsed p = parse(std::string("pause = ") + name + "\n");
        EXPECT_TRUE(p.warnings.empty()) << name << ": " << p.warnings.front();
        EXPECT_EQ(p.settings.pause_key, key(name));
    }
    // A key given to an arrow is one the game reads.
    Parsed p = parse("left = tab\npause = tab\n");
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0].rfind("vomba.conf:2: ", 0), 0u) << p.warnings[0];
}

TEST(Settings, ScaleTakesFitIntegerAndWholeMultiples) {
    Scale s;
    ASSERT_TRUE(parse_scale("fit", s));
    EXPECT_EQ(s.kind, Scale::kFit);
    ASSERT_TRUE(parse_scale("integer", s));
    EXPECT_EQ(s.kind, Scale::kInteger);
    ASSERT_TRUE(parse_scale("1", s));
    EXPECT_EQ(s, (Scale{Scale::kMultiple, 1}));
    ASSERT_TRUE(parse_scale("16", s));
    // The whole text must match, so a sign, a space, a tail or a capital is refused, as are
    // numbers outside 1 to 16.
    for (const char* bad : {"", "0", "17", "-1", "+2", " 2", "2x", "Fit", "1.0"}) EXPECT_FALSE(parse_scale(bad, s)) << bad;
}

// What is written to the terminal of a line is plain and short, whatever
// bytes the file holds.
TEST(Settings, ALineOfAnyBytesIsShownPlainAndShort) {
    // The value is an escape byte with a colour code and 500 letters. It names no key, so it must
    // be quoted in a warning without the raw byte and cut to fit.
    Parsed p = parse("left = \x1b[31m" + std::string(500, 'x') + "\n");
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0].find('\x1b'), std::string::npos);
    EXPECT_LT(p.warnings[0].size(), 200u);
}

class SettingsFileTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so dir_ is constructed anew each time.
    vomba::testing::Scratch dir_{"settings"};
};

// The file is received like any other: a FIFO or a device is not waited
// on, a folder or a huge file is not read, a missing one is no error.
TEST_F(SettingsFileTest, OnlyAPlainFileOfBoundedSizeIsRead) {
    namespace fs = std::filesystem;
    std::string text, error;
    const fs::path dir = dir_.path();
    EXPECT_FALSE(read_small_file((dir / "none").string(), 100, text, error));
    // A missing file returns false with no error text, which sets it apart from a file that is
    // there but refused.
    EXPECT_EQ(error, "");
    // Nothing ever opens the other end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(read_small_file((dir / "fifo").string(), 100, text, error));
    EXPECT_EQ(error, "not a plain file");
    EXPECT_FALSE(read_small_file(dir.string(), 100, text, error));
    EXPECT_EQ(error, "not a plain file");
    EXPECT_FALSE(read_small_file("/dev/zero", 100, text, error));
    EXPECT_EQ(error, "not a plain file");
    // One byte over the limit of 100 passed below.
    vomba::testing::put(dir / "big", std::string(101, '#'));
    EXPECT_FALSE(read_small_file((dir / "big").string(), 100, text, error));
    EXPECT_NE(error.find("larger than 100 bytes"), std::string::npos);
    vomba::testing::put(dir / "ok", "left = a\n");
    ASSERT_TRUE(read_small_file((dir / "ok").string(), 100, text, error));
    // The same string went through the refused reads above, and must now hold this file's bytes
    // and nothing else.
    EXPECT_EQ(text, "left = a\n");
}

TEST_F(SettingsFileTest, TheFolderFollowsXdgConfigHome) {
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copies are taken because setenv may invalidate what getenv returned. After this the two
    // pointers only tell whether each variable was set.
    std::string xdg = saved_xdg ? saved_xdg : "", home = saved_home ? saved_home : "";
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(settings_folder(), "/x/config/vomba");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: as if unset
    ::setenv("HOME", "/home/p", 1);
    EXPECT_EQ(settings_folder(), "/home/p/.config/vomba");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    // With neither variable there is no folder, and the result is empty, not a relative path.
    EXPECT_EQ(settings_folder(), "");

    // A whole file through the folder, its bad line named by the path.
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    std::filesystem::create_directories(dir_.path() / "vomba");
    vomba::testing::put(dir_.path() / "vomba" / "vomba.conf", "scale = 1\nscale = 3\n");
    std::vector<std::string> warnings;
    Settings s = load_settings([&](const std::string& w) { warnings.push_back(w); });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind((dir_.path() / "vomba" / "vomba.conf:2: ").string(), 0), 0u) << warnings[0];
    EXPECT_EQ(s.scale, (Scale{Scale::kMultiple, 1}));

    if (saved_xdg) ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
    // No else is needed: HOME was unset above and stays so if it was not set at the start.
    if (saved_home) ::setenv("HOME", home.c_str(), 1);
}

} // namespace
