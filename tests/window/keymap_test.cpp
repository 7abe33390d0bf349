// The window's key table against the headless script's own key names and
// US typing table, written apart from it: a key means the same to the game
// whichever backend delivers it.
#include <gtest/gtest.h>

#include <string>

#include "headless.h"
#include "window.h"

namespace {

// Asks the window's set-1 lookup and the headless script's tables about the same keys and requires
// one answer. Each lookup on the window's side goes through window_code(), which packs the result
// into a Code. The first two tests compare that with a vpc::KeyDef, mostly through expect_same();
// the last two stay within the window's table, checking pairs of keys against each other and then
// codes that must be refused. The tests share no state and can run in any order.
struct Code {
    bool known;
    std::uint8_t make;
    bool extended;
};

// Takes an int, not an SDL_Scancode, so that sums such as SDL_SCANCODE_A + i and codes outside the
// enum can be passed.
Code window_code(int key)
{
    Code c{false, 0, false};
    c.known = vpc::set1_code(key, c.make, c.extended);
    return c;
}

void expect_same(int key, const std::optional<vpc::KeyDef>& def, const std::string& what)
{
    // The fatal check guards the dereferences below. It returns from this function only, so a
    // caller's loop still goes on to its next key.
    ASSERT_TRUE(def) << what;
    Code c = window_code(key);
    EXPECT_TRUE(c.known) << what;
    EXPECT_EQ(c.make, def->make) << what;
    EXPECT_EQ(c.extended, def->extended) << what;
}

TEST(KeyTable, AgreesWithTheScriptsKeyNames)
{
    // SDL numbers its letter scancodes in alphabetical order, so one offset serves both sides: i =
    // 2 is SDL_SCANCODE_C and "c".
    for (int i = 0; i < 26; ++i) {
        std::string name(1, static_cast<char>('a' + i));
        expect_same(SDL_SCANCODE_A + i, vpc::key_by_name(name), name);
    }
    for (int i = 0; i < 10; ++i) {
        // i = 0 gives '1' and i = 8 gives '9'; i = 9 gives (9 + 1) % 10 = 0, so '0'.
        std::string digit(1, static_cast<char>('0' + (i + 1) % 10));  // SDL orders them 1..9, 0
        expect_same(SDL_SCANCODE_1 + i, vpc::key_by_name(digit), digit);
        expect_same(SDL_SCANCODE_F1 + i, vpc::key_by_name("f" + std::to_string(i + 1)), "f" + std::to_string(i + 1));
    }
    // The cursor block and the keypad digits are both listed because pairs such as home and kp7
    // share a make code and differ only in the extended flag.
    const std::pair<SDL_Scancode, const char*> named[] = {
        {SDL_SCANCODE_F11, "f11"},     {SDL_SCANCODE_F12, "f12"},      {SDL_SCANCODE_ESCAPE, "esc"},
        {SDL_SCANCODE_RETURN, "enter"}, {SDL_SCANCODE_BACKSPACE, "backspace"}, {SDL_SCANCODE_SPACE, "space"},
        {SDL_SCANCODE_TAB, "tab"},     {SDL_SCANCODE_UP, "up"},        {SDL_SCANCODE_DOWN, "down"},
        {SDL_SCANCODE_LEFT, "left"},   {SDL_SCANCODE_RIGHT, "right"},  {SDL_SCANCODE_HOME, "home"},
        {SDL_SCANCODE_END, "end"},     {SDL_SCANCODE_PAGEUP, "pgup"},  {SDL_SCANCODE_PAGEDOWN, "pgdn"},
        {SDL_SCANCODE_INSERT, "ins"},  {SDL_SCANCODE_DELETE, "del"},   {SDL_SCANCODE_KP_0, "kp0"},
        {SDL_SCANCODE_KP_1, "kp1"},    {SDL_SCANCODE_KP_2, "kp2"},     {SDL_SCANCODE_KP_3, "kp3"},
        {SDL_SCANCODE_KP_4, "kp4"},    {SDL_SCANCODE_KP_5, "kp5"},     {SDL_SCANCODE_KP_6, "kp6"},
        {SDL_SCANCODE_KP_7, "kp7"},    {SDL_SCANCODE_KP_8, "kp8"},     {SDL_SCANCODE_KP_9, "kp9"},
    };
    for (auto [key, name] : named) expect_same(key, vpc::key_by_name(name), name);
}

TEST(KeyTable, AgreesWithTheScriptsTyping)
{
    // Characters that a US layout types without Shift, since expect_same() compares only the make
    // code and the flag.
    const std::pair<SDL_Scancode, char> typed[] = {
        {SDL_SCANCODE_GRAVE, '`'},        {SDL_SCANCODE_MINUS, '-'},        {SDL_SCANCODE_EQUALS, '='},
        {SDL_SCANCODE_LEFTBRACKET, '['},  {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_BACKSLASH, '\\'},
        {SDL_SCANCODE_SEMICOLON, ';'},    {SDL_SCANCODE_APOSTROPHE, '\''},  {SDL_SCANCODE_COMMA, ','},
        {SDL_SCANCODE_PERIOD, '.'},       {SDL_SCANCODE_SLASH, '/'},
    };
    for (auto [key, ch] : typed) expect_same(key, vpc::key_for_char(ch), std::string(1, ch));
    // A capital is typed with the left Shift around its key.
    std::vector<vpc::KeyByte> bytes = vpc::key_bytes(*vpc::key_for_char('A'), vpc::Stroke::Press);
    // front() on an empty vector is undefined, so the test has to stop here.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(window_code(SDL_SCANCODE_LSHIFT).make, bytes.front().byte);
}

// The grey keys of the 101-key keyboard are their keypad or main-block
// twins with 0xE0 before them.
TEST(KeyTable, GreyKeysAreTheirTwinsExtended)
{
    // The order within a pair matters: the first key must be extended, the second must not.
    const std::pair<SDL_Scancode, SDL_Scancode> twins[] = {
        {SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN}, {SDL_SCANCODE_RCTRL, SDL_SCANCODE_LCTRL},
        {SDL_SCANCODE_RALT, SDL_SCANCODE_LALT},       {SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_SLASH},
        {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7},       {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8},
        {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9},     {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4},
        {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6},      {SDL_SCANCODE_END, SDL_SCANCODE_KP_1},
        {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2},       {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3},
        {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0},     {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD},
    };
    for (auto [grey, twin] : twins) {
        Code g = window_code(grey), t = window_code(twin);
        // Checked as well as the make codes, because two unknown keys could agree on theirs.
        EXPECT_TRUE(g.known && t.known) << SDL_GetScancodeName(grey);
        EXPECT_EQ(g.make, t.make) << SDL_GetScancodeName(grey);
        EXPECT_TRUE(g.extended) << SDL_GetScancodeName(grey);
        EXPECT_FALSE(t.extended) << SDL_GetScancodeName(twin);
    }
}

// Keys the PC keyboard did not have, and codes outside SDL's range, are
// no key at all.
TEST(KeyTable, UnknownKeysAndCodesOutOfRangeAreNone)
{
    // The bounds are tried from both sides: the last index in range, the first past it, one far
    // beyond and a negative one.
    const int none[] = {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIONEXT,
                        SDL_NUM_SCANCODES - 1, SDL_NUM_SCANCODES, SDL_NUM_SCANCODES + 1000, -1};
    for (int key : none) {
        Code c = window_code(key);
        EXPECT_FALSE(c.known) << key;
        // window_code() passes the flag in as false, so this fails if the lookup sets it for a key
        // it refuses.
        EXPECT_FALSE(c.extended) << key;
    }
}

} // namespace
