// The machine as the player's program runs it: nothing logged (so no
// frame hash, no event lines), frames taken and dropped.
#pragma once

#include <benchmark/benchmark.h>

#include "fake_backend.h"

namespace vomba::bench {

struct QuietBackend : vpc::testing::FakeBackend {
    void present(const vpc::Frame& f) override { benchmark::DoNotOptimize(f.pixels[0]); }
    void log(const std::string&) override {}
    bool logging() const override { return false; }
};

} // namespace vomba::bench
