// The key table through the virtual PC: bytes arrive at the keyboard
// controller and run whatever vector 9 holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "fake_backend.h"
#include "pc.h"
#include "dos.h"
#include "nappis.h"
#include "vpc.h"

namespace {

using vpc::Machine;
using vpc::testing::FakeBackend;

_go32_dpmi_seginfo vector9() {
    _go32_dpmi_seginfo s;
    _go32_dpmi_get_protected_mode_interrupt_vector(9, &s);
    return s;
}

// Two handlers count as the same when both offset and selector agree; the other fields of the
// structure are not looked at.
bool same(const _go32_dpmi_seginfo& a, const _go32_dpmi_seginfo& b) {
    return a.pm_offset == b.pm_offset && a.pm_selector == b.pm_selector;
}

void fill_table(unsigned char v) {
    for (auto& e : nappispuskuri) e = v;
}

// Returns the indexes of the pressed keys, and fails the test when an entry holds anything but 0
// or 1.
std::set<int> set_entries() {
    std::set<int> s;
    for (int i = 0; i < 128; i++) {
        EXPECT_TRUE(nappispuskuri[i] == 0 || nappispuskuri[i] == 1) << "entry " << i;
        if (nappispuskuri[i]) s.insert(i);
    }
    return s;
}

class KeyTable : public ::testing::Test {
protected:
    FakeBackend backend;
    _go32_dpmi_seginfo bios;

    void SetUp() override {
        poistanappishandleri();  // left over from an earlier test
        Machine::get().reset(&backend);
        // Read after the removal and the reset, so this is the vector without the game's handler;
        // the tests compare with it to see whether the handler is in place.
        bios = vector9();
        fill_table(0);
    }
    // Runs after a failed assertion too, so a test that stops halfway does not leave its handler
    // to the next one.
    void TearDown() override { poistanappishandleri(); }

    static void bytes(std::initializer_list<std::uint8_t> bs) {
        for (auto b : bs) Machine::get().key_byte(b);
    }
};

TEST_F(KeyTable, HeldRightComesBackWithEachRepeat) {
    ASSERT_EQ(asetanappishandleri(), 1);
    bytes({0x4D});
    EXPECT_EQ(nappispuskuri[77], 1);
    nappispuskuri[77] = 0;  // the play loop takes the press
    // 0x9E is the break code of 0x1E: the same number with the top bit set.
    bytes({0x1E, 0x9E});    // another key meanwhile
    EXPECT_EQ(nappispuskuri[77], 0) << "only Right's own make code sets it again";
    bytes({0x4D});
    EXPECT_EQ(nappispuskuri[77], 1);
    nappispuskuri[77] = 0;
    bytes({0x4D});
    EXPECT_EQ(nappispuskuri[77], 1);
    // 0xCD is 0x80 + 0x4D, the break code of Right, and 0x4D is 77.
    bytes({0xCD});
    EXPECT_EQ(nappispuskuri[77], 0);
    EXPECT_EQ(set_entries(), std::set<int>{});
}

TEST_F(KeyTable, EachByteSetsOrClearsOneEntry) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> in;
        std::set<int> after;
    };
    // A byte below 0x80 sets the entry of that number; one from 0x80 up clears the entry 0x80
    // lower. Prefixes get no special treatment: 0x60 sets 96, 0xE0 clears 96 again, and 0x4B sets
    // 75, which leaves {75}.
    const Case cases[] = {
        {"make code", {0x4D}, {77}},
        {"break of a clear entry", {0xCD}, {}},
        {"cursor-block Left pressed", {0x60, 0xE0, 0x4B}, {75}},
        {"E1 prefix clears 97", {0x61, 0xE1}, {}},
        {"controller reply clears 122", {0x7A, 0xFA}, {}},
        {"lowest and highest entries", {0x00, 0x7F}, {0, 127}},
        {"their break codes", {0x00, 0x7F, 0x80, 0xFF}, {}},
    };
    ASSERT_EQ(asetanappishandleri(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler stays installed through all cases, so the table is emptied by hand between
        // them.
        fill_table(0);
        for (auto b : c.in) Machine::get().key_byte(b);
        EXPECT_EQ(set_entries(), c.after);
    }
}

TEST_F(KeyTable, PrefixClearsItsEntryBeforeTheKeyArrives) {
    ASSERT_EQ(asetanappishandleri(), 1);
    // Sets 96 and 75, so that the 0xE0 which follows has an entry to clear and one to leave alone.
    bytes({0x60, 0x4B});
    bytes({0xE0});
    EXPECT_EQ(set_entries(), std::set<int>{75});
    bytes({0xCB});
    EXPECT_EQ(set_entries(), std::set<int>{});
}

TEST_F(KeyTable, EveryHandlerCallEndsTheInterrupt) {
    ASSERT_EQ(asetanappishandleri(), 1);
    auto before = Machine::get().eoi_count();
    bytes({0x4D, 0xCD, 0xE0, 0x4B, 0xFA});
    // One end of interrupt for each of the five bytes, whether make, break, prefix or controller
    // reply. On a PC the interrupt controller holds back further keyboard interrupts until it gets
    // one.
    EXPECT_EQ(Machine::get().eoi_count() - before, 5u);
}

TEST_F(KeyTable, InstallAndRemoveFollowTheStateTable) {
    // A mark in the table: a removal with nothing installed must return 0 and leave both the
    // vector and this entry alone.
    nappispuskuri[5] = 1;
    EXPECT_EQ(poistanappishandleri(), 0);
    EXPECT_TRUE(same(vector9(), bios));
    EXPECT_EQ(nappispuskuri[5], 1);

    EXPECT_EQ(asetanappishandleri(), 1);
    EXPECT_EQ(set_entries(), std::set<int>{});
    auto hooked = vector9();
    EXPECT_FALSE(same(hooked, bios));

    // Installing again returns 0 and keeps the vector, yet still empties the table; filling it
    // with ones first makes that visible.
    fill_table(1);
    EXPECT_EQ(asetanappishandleri(), 0);
    EXPECT_EQ(set_entries(), std::set<int>{});
    EXPECT_TRUE(same(vector9(), hooked));
    bytes({0x1E});
    EXPECT_EQ(nappispuskuri[0x1E], 1);
    EXPECT_EQ(Machine::get().bios_keys_buffered(), 0);

    // The second install must not have saved our own handler as the old one.
    EXPECT_EQ(poistanappishandleri(), 1);
    EXPECT_TRUE(same(vector9(), bios));
    EXPECT_EQ(nappispuskuri[0x1E], 1);  // removal leaves the table alone
    EXPECT_EQ(poistanappishandleri(), 0);

    // After a removal the handler can be installed anew, and the result is 1 again as for the
    // first time.
    EXPECT_EQ(asetanappishandleri(), 1);
    EXPECT_FALSE(same(vector9(), bios));
    bytes({0x4D});
    EXPECT_EQ(nappispuskuri[77], 1);
    EXPECT_EQ(poistanappishandleri(), 1);
    EXPECT_TRUE(same(vector9(), bios));
}

TEST_F(KeyTable, HeldKeyReadsReleasedAtANewBallUntilItRepeats) {
    ASSERT_EQ(asetanappishandleri(), 1);
    bytes({0x4B});
    EXPECT_EQ(nappispuskuri[75], 1);
    EXPECT_EQ(asetanappishandleri(), 0);  // the next ball
    EXPECT_EQ(nappispuskuri[75], 0);
    bytes({0x4B});
    EXPECT_EQ(nappispuskuri[75], 1);
}

TEST_F(KeyTable, KeysOfPlayNeverReachTheBios) {
    ASSERT_EQ(asetanappishandleri(), 1);
    Machine::get().key_byte(0x1E, 'a');
    Machine::get().key_byte(0x9E);
    Machine::get().key_byte(0x1C, 13);
    Machine::get().key_byte(0x9C);
    ASSERT_EQ(poistanappishandleri(), 1);
    EXPECT_EQ(Machine::get().bios_keys_buffered(), 0);

    // The same key after the removal does reach the buffer, which shows that the zero above came
    // from the handler and not from a key the BIOS would ignore.
    Machine::get().key_byte(0x1E, 'a');
    Machine::get().key_byte(0x9E);
    EXPECT_GT(Machine::get().bios_keys_buffered(), 0);
}

TEST_F(KeyTable, KeyWaitRemovesTheHandlerFirst) {
    // Were the handler still in place, the key would go to the table and
    // the wait would end only by the window closing (status 0).
    backend.key_at(1000, 0x1E, 'a');
    // run hands back what the function returns, here the character from getch.
    int got = Machine::get().run([] {
        vomba::testing::set_video_mode(0x13);
        asetanappishandleri();
        return getch();
    });
    EXPECT_EQ(got, 'a');
    EXPECT_TRUE(same(vector9(), bios));
    // 0 means there was nothing left to remove: the wait had already done it.
    EXPECT_EQ(poistanappishandleri(), 0);
}

TEST_F(KeyTable, ProcessEndRemovesTheHandlerFirst) {
    // The return type is written out because the body has no return statement: dos_exit ends the
    // program, and its argument becomes run's result.
    int status = Machine::get().run([]() -> int {
        asetanappishandleri();
        dos_exit(1);
    });
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(same(vector9(), bios));
    EXPECT_EQ(poistanappishandleri(), 0);
}

}  // namespace
