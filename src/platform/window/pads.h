// Game controllers in the window: plugged in and pulled out at any time,
// read through SDL's mapping database, and joysticks it knows no mapping
// for as a d-pad and two buttons. What they press is PadKeys' (the keys,
// their repeat, the letter picker).
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "pad_keys.h"
#include "real_clock.h"
#include "window_log.h"

namespace vpc {

class Pads {
public:
    Pads(const RealClock& clock, WindowLog& log, PadKeys::Sink sink)
        : clock_(clock), log_(log), keys_(std::move(sink)) {}

    // The controller subsystem, once the display is there, with the
    // player's own mappings: a pad is welcome, not needed.
    void start();
    // Every pad closed, what they held let go.
    void stop();

    // A pad's event. `shown`: the window is there to play in; `paused`:
    // the machine's clock stands still. Whether it was a pad's (then the
    // picker may have changed).
    bool handle(const SDL_Event& ev, bool shown, bool paused);
    // The real time by which to look at the pads again (UINT64_MAX: never).
    std::uint64_t next_look() const;

    PadKeys& keys() { return keys_; }
    const PadKeys& keys() const { return keys_; }

private:
    struct Pad {
        SDL_GameController* controller;  // null for a bare joystick
        SDL_Joystick* joystick;          // a bare joystick, or null
        SDL_JoystickID id;
        std::uint8_t hat = 0;            // a bare joystick's hat as last told
    };
    Pad* pad(SDL_JoystickID id);
    void add(int device, bool controller);

    const RealClock& clock_;
    WindowLog& log_;
    bool up_ = false;                    // the game controller subsystem
    std::vector<Pad> pads_;
    PadKeys keys_;
};

} // namespace vpc
