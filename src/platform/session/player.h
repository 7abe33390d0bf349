// What plays along with a run of the game and what watches it: the
// autopilot is a Player, a video a Viewer. A backend that has them calls
// them (the headless one does).
#pragma once

#include <cstdint>

#include "vpc.h"

namespace vpc {

// Something that plays along: sees every frame shown and may give input.
struct Player {
    virtual ~Player() = default;
    virtual void on_frame(const Frame& frame, Machine& machine) = 0;
    // The game waits for a key and the script has none to give. True when
    // input was delivered; false lets the run end.
    virtual bool on_key_wait(Machine&) { return false; }
};

// Sees every picture shown, graphics or text, with the machine's time.
struct Viewer {
    virtual ~Viewer() = default;
    virtual void shown(const Frame& frame, std::uint64_t t_ns) = 0;
    virtual void shown_text(const TextFrame& text, std::uint64_t t_ns) = 0;
};

} // namespace vpc
