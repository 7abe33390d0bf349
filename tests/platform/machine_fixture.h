// A fake backend that also counts its waits and remembers the pointer
// grab, and a fixture that puts the machine on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_backend.h"
#include "pc.h"
#include "dos.h"
#include "vpc.h"

namespace vpc::testing {

class CountingBackend : public FakeBackend {
public:
    struct Wait {
        std::uint64_t from, to;
    };
    std::vector<Wait> waits;
    std::vector<bool> mouse_wanted;

    void wait_until(std::uint64_t t) override
    {
        waits.push_back({now, t});
        FakeBackend::wait_until(t);
    }
    void set_mouse_wanted(bool w) override { mouse_wanted.push_back(w); }
};

class MachineTest : public ::testing::Test {
protected:
    CountingBackend fb;
    Machine& m = Machine::get();

    void SetUp() override { m.reset(&fb); }

    static void set_mode(int mode) { vomba::testing::set_video_mode(mode); }
};

} // namespace vpc::testing
