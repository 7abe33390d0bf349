// Vector 9, the BIOS keyboard handler and its buffer, and getch.
#include "machine_fixture.h"

#include <algorithm>
#include <ostream>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vpc::testing {
namespace {

// Scan bytes are fed to the machine through key_byte, and the tests check where each one ends up:
// in a handler installed on vector 9, or in the BIOS buffer that getch drains. Handlers and hooks
// are plain function pointers without context, so they report through namespace-level variables. A
// test that uses one of these must reset it first, because the value outlives the test. The
// backend's log lines show which handler was set and how a run ended.
std::vector<int> seen;
// Writing 0x20 to port 0x20 ends the interrupt; eoi_count in the tests counts these writes.
void test_handler()
{
    seen.push_back(inportb(0x60));
    outportb(0x20, 0x20);
}

bool logged(const CountingBackend& fb, const std::string& line)
{
    return std::find(fb.lines.begin(), fb.lines.end(), line) != fb.lines.end();
}

// The allocation replaces pm_offset with the wrapper's own, so the result no longer holds the
// handler's address. A failure is only an EXPECT, since ASSERT cannot be used in a function that
// returns a value.
_go32_dpmi_seginfo wrap(void (*handler)())
{
    _go32_dpmi_seginfo info;
    info.pm_offset = reinterpret_cast<unsigned long>(handler);
    info.pm_selector = _my_cs();
    EXPECT_EQ(_go32_dpmi_allocate_iret_wrapper(&info), 0);
    return info;
}

TEST_F(MachineTest, HandlerOnVectorNineSeesThePortAndBiosComesBack)
{
    seen.clear();
    _go32_dpmi_seginfo saved;
    // Kept so that the BIOS handler can be put back on the vector further down.
    ASSERT_EQ(_go32_dpmi_get_protected_mode_interrupt_vector(9, &saved), 0);
    EXPECT_EQ(saved.pm_selector, _my_cs());
    EXPECT_NE(saved.pm_offset, 0u);

    _go32_dpmi_seginfo info = wrap(test_handler);
    EXPECT_NE(info.pm_offset, reinterpret_cast<unsigned long>(test_handler));
    _go32_dpmi_set_protected_mode_interrupt_vector(9, &info);
    _go32_dpmi_seginfo now;
    _go32_dpmi_get_protected_mode_interrupt_vector(9, &now);
    EXPECT_EQ(now.pm_offset, info.pm_offset);

    m.key_byte(0x1E, 'a');
    m.key_byte(0x9E);
    // 0x9E is 0x1E with the top bit set, the release of the same key; the handler gets both bytes.
    EXPECT_EQ(seen, (std::vector<int>{0x1E, 0x9E}));
    EXPECT_EQ(m.bios_keys_buffered(), 0);  // nothing reaches the BIOS
    EXPECT_EQ(m.eoi_count(), 2u);

    _go32_dpmi_set_protected_mode_interrupt_vector(9, &saved);
    m.key_byte(0x1E);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(m.bios_keys_buffered(), 1);
    EXPECT_EQ(m.eoi_count(), 3u);  // the BIOS handler ends its interrupt too
    EXPECT_TRUE(logged(fb, "vector 9 set wrapper 1"));
    EXPECT_TRUE(logged(fb, "vector 9 set bios"));
}

TEST_F(MachineTest, WrappersAreNeverReused)
{
    seen.clear();
    _go32_dpmi_seginfo first = wrap(test_handler);
    _go32_dpmi_seginfo second = wrap(test_handler);
    EXPECT_NE(first.pm_offset, second.pm_offset);
    _go32_dpmi_set_protected_mode_interrupt_vector(9, &first);  // an old one still works
    m.key_byte(0x4B);
    EXPECT_EQ(seen, (std::vector<int>{0x4B}));
    EXPECT_TRUE(logged(fb, "vector 9 set wrapper 1"));
}

TEST_F(MachineTest, UnknownDescriptorIgnoresTheByte)
{
    _go32_dpmi_seginfo bogus;
    // This offset belongs to neither a wrapper nor the BIOS handler, so no code runs for the byte
    // and no interrupt is ended.
    bogus.pm_offset = 0x1234;
    _go32_dpmi_set_protected_mode_interrupt_vector(9, &bogus);
    m.key_byte(0x1E);
    EXPECT_EQ(m.bios_keys_buffered(), 0);
    EXPECT_EQ(m.eoi_count(), 0u);
    EXPECT_TRUE(logged(fb, "vector 9 holds offset=1234, byte 1e ignored"));
}

// --- BIOS codes ------------------------------------------------------------------

struct Keys {
    const char* what;
    // A character of -1 means the backend supplies none, so the code must come from the scan byte
    // and the modifiers.
    std::vector<std::pair<int, int>> bytes;  // scan byte, character from the backend
    // Extended keys take two entries, 0 and then the scan code: 0x48 gives 0, 72.
    std::vector<int> codes;                  // what getch gives
};

// State carries over within a row. After 0x45 turns num lock on, a bare 0x48 gives '8', while 0x48
// behind the 0xE0 prefix is still the arrow. With caps lock on, shift gives the small letter
// again.
const Keys kCases[] = {
    {"letter", {{0x1E, -1}, {0x9E, -1}}, {'a'}},
    {"shifted letter", {{0x2A, -1}, {0x1E, -1}, {0xAA, -1}, {0x1E, -1}}, {'A', 'a'}},
    {"right shift", {{0x36, -1}, {0x32, -1}, {0xB6, -1}}, {'M'}},
    {"digits", {{0x02, -1}, {0x0B, -1}, {0x2A, -1}, {0x03, -1}}, {'1', '0', '@'}},
    {"enter, keypad enter", {{0x1C, -1}, {0xE0, -1}, {0x1C, -1}}, {13, 13}},
    {"esc, backspace, tab, space", {{0x01, -1}, {0x0E, -1}, {0x0F, -1}, {0x39, -1}}, {27, 8, 9, 32}},
    {"arrows", {{0x48, -1}, {0xE0, -1}, {0x50, -1}, {0xE0, -1}, {0x4B, -1}, {0x4D, -1}},
     {0, 72, 0, 80, 0, 75, 0, 77}},
    {"function keys", {{0x3B, -1}, {0x58, -1}}, {0, 59, 0, 88}},
    {"cursor block", {{0xE0, -1}, {0x47, -1}, {0xE0, -1}, {0x53, -1}}, {0, 0x47, 0, 0x53}},
    {"keypad with num lock", {{0x45, -1}, {0xC5, -1}, {0x48, -1}, {0xE0, -1}, {0x48, -1}}, {'8', 0, 72}},
    {"backend character wins", {{0x1E, 0xE4}, {0x10, 'a'}, {0x2A, -1}, {0x27, 0xD6}}, {0xE4, 'a', 0xD6}},
    {"ctrl letter", {{0x1D, -1}, {0x2E, -1}, {0x9D, -1}}, {3}},
    {"caps lock", {{0x3A, -1}, {0xBA, -1}, {0x1E, -1}, {0x2A, -1}, {0x1E, -1}}, {'A', 'a'}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Keys.
void PrintTo(const Keys& k, std::ostream* os) { *os << k.what; }

class BiosCodes : public MachineTest, public ::testing::WithParamInterface<Keys> {};

TEST_P(BiosCodes, GetchGivesTheCodes)
{
    const Keys& k = GetParam();
    set_mode(0x13);
    for (auto [byte, ch] : k.bytes) m.key_byte(static_cast<std::uint8_t>(byte), ch);
    std::vector<int> got;
    while (m.bios_keys_buffered() > 0) {
        got.push_back(getch());
        // The second half is fetched without checking the count again, so the loop works whether
        // or not the count drops after the 0.
        if (got.back() == 0) got.push_back(getch());
    }
    EXPECT_EQ(got, k.codes) << k.what;
}

INSTANTIATE_TEST_SUITE_P(Keys, BiosCodes, ::testing::ValuesIn(kCases));

TEST_F(MachineTest, ModifiersAndBreakCodesPutNothing)
{
    // Presses of shift, ctrl, alt and the locks come first, then releases, including those of a
    // letter and of a prefixed arrow.
    for (int b : {0x2A, 0x1D, 0x38, 0xE0, 0x38, 0x3A, 0x45, 0xAA, 0x9D, 0xB8, 0x9E, 0xE0, 0xC8})
        m.key_byte(static_cast<std::uint8_t>(b));
    EXPECT_EQ(m.bios_keys_buffered(), 0);
}

TEST_F(MachineTest, SixteenthKeyIsDropped)
{
    set_mode(0x13);
    const std::uint8_t keys[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                 0x18, 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23};
    for (auto k : keys) {
        m.key_byte(k);
        m.key_byte(k | 0x80);
    }
    EXPECT_EQ(m.bios_keys_buffered(), 15);
    std::string got;
    for (int i = 0; i < 15; ++i) got += static_cast<char>(getch());
    // The newest key is the one lost: 0x23, 'h', is missing while the first fifteen stay in order.
    EXPECT_EQ(got, "qwertyuiopasdfg");
    EXPECT_EQ(m.bios_keys_buffered(), 0);
    m.key_byte(0x24);  // room again
    EXPECT_EQ(getch(), 'j');
}

int hooks;
void count_hook() { ++hooks; }

TEST_F(MachineTest, GetchWaitsForInputAndRunsTheTeardownFirst)
{
    hooks = 0;
    dos_set_teardown_hook(count_hook);
    set_mode(0x13);
    fb.key_at(5000000, 0x48, -1, true);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(fb.now, 5000000u);
    EXPECT_EQ(getch(), 72);
    // One run for each getch, even the second, which already has its code waiting.
    EXPECT_EQ(hooks, 2);
}

TEST_F(MachineTest, GetchWithNothingLeftEndsThroughClose)
{
    set_mode(0x13);
    // No key is scheduled, so the 0 is the exit status handed back by run, not a key code.
    EXPECT_EQ(m.run([] { return getch(); }), 0);
    EXPECT_EQ(fb.lines.back(), "exit 0");
}

TEST_F(MachineTest, TextModeGetchWithoutTerminalReturnsAtOnce)
{
    // Standard input is swapped for /dev/null, which gives end of file at once, and is restored
    // before the checks.
    int saved = ::dup(0);
    int null = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    ::dup2(null, 0);
    int c = getch();
    ::dup2(saved, 0);
    ::close(saved);
    ::close(null);
    // End of input is read as Enter, and the backend is not asked to wait.
    EXPECT_EQ(c, 13);
    EXPECT_TRUE(fb.waits.empty());
}

} // namespace
} // namespace vpc::testing
