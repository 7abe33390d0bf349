// A player for the headless runner that watches the screen and steers the
// paddle with the mouse. It sees only the frames shown (pixels through the
// palette they were shown with) and acts only through the virtual mouse and,
// between games it was asked to play, the keyboard.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "player.h"
#include "script.h"

namespace autopilot {

class Autopilot : public vpc::Player {
public:
    struct Options {
        // Virtual time a level may take before the autopilot gives up.
        std::uint64_t level_cap_ns = 600ull * 1000000000ull;
        // Games to play in all. The script starts the first; when it is used
        // up the autopilot finishes the name entry and the high-score screen
        // and starts the next game from the main menu until this many ran.
        int games = 1;
        // Print this process's resident memory after each game.
        bool report_memory = false;
        // What the autopilot types in the name entry of its own games.
        std::string name = "Autopilot";
        // When set, the first frame of every level is written there as
        // game<G>-level<K>.png.
        std::string level_shots;
        // Where the reports and the give-up message go.
        std::FILE* out = stderr;
    };

    explicit Autopilot(Options options);
    ~Autopilot() override;

    void on_frame(const vpc::Frame& frame, vpc::Machine& machine) override;
    bool on_key_wait(vpc::Machine& machine) override;

    // A level was not cleared within the cap; the run was ended.
    bool gave_up() const;
    int games_started() const;
    int games_finished() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// VmRSS of this process in kB; -1 when it cannot be read.
long resident_kb();

} // namespace autopilot
