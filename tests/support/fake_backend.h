// A backend for in-process tests: a virtual clock that moves only while the
// machine waits, a queue of timed input, and every frame kept.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vpc.h"

namespace vpc::testing {

class FakeBackend : public Backend {
public:
    std::uint64_t now = 0;
    std::int64_t wall = 946684800;  // 2000-01-01
    bool mouse = true;
    int mode_now = 3;
    std::vector<int> modes;          // every set_mode
    std::vector<Frame> frames;       // every present
    std::vector<std::string> lines;  // the event log
    // Input that arrives at a time: run from inside a wait when the clock
    // reaches it. wait_for_input() jumps to the next one; with none left it
    // asks the machine to close.
    std::multimap<std::uint64_t, std::function<void(Machine&)>> inputs;

    void at(std::uint64_t t, std::function<void(Machine&)> f) { inputs.emplace(t, std::move(f)); }
    // Press and release a key (set-1 make code) at time t.
    void key_at(std::uint64_t t, std::uint8_t make, int ch = -1, bool extended = false) {
        at(t, [=](Machine& m) {
            if (extended) m.key_byte(0xE0);
            m.key_byte(make, ch);
            if (extended) m.key_byte(0xE0);
            m.key_byte(make | 0x80);
        });
    }

    void set_mode(int mode) override { mode_now = mode; modes.push_back(mode); }
    void present(const Frame& f) override { frames.push_back(f); }
    std::uint64_t now_ns() override { return now; }
    void wait_until(std::uint64_t t) override {
        while (!inputs.empty() && inputs.begin()->first <= t) {
            auto it = inputs.begin();
            if (it->first > now) now = it->first;
            auto f = std::move(it->second);
            inputs.erase(it);
            f(Machine::get());
            if (Machine::get().close_requested()) return;
        }
        if (t > now) now = t;
    }
    void wait_for_input() override {
        if (inputs.empty()) {
            Machine::get().request_close();
            return;
        }
        wait_until(inputs.begin()->first);
    }
    std::int64_t wall_clock_base() override { return wall; }
    bool has_mouse() override { return mouse; }
    void log(const std::string& line) override { lines.push_back(line); }
};

} // namespace vpc::testing
