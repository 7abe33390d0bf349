// Playing the menus between games: the name entry (if the score made the
// table), the high-score screen and the main menu. Which screen waits is
// told by typing the name's first letter and looking whether it appeared.
#pragma once

#include <string>
#include <vector>

#include "scene.h"
#include "vpc.h"

namespace autopilot {

class MenuPlayer {
public:
    explicit MenuPlayer(std::string name) : name_(std::move(name)) {}

    void game_over() { step_ = Step::AfterGame; }
    void game_started() { step_ = Step::None; }
    // The game waits for a key with `shown` on the screen. True when keys
    // were typed; false when another game is not wanted.
    bool on_key_wait(vpc::Machine& machine, const Picture& shown, bool another_game);

private:
    enum class Step { None, AfterGame, Probe, NameDone, Menu };
    Step step_ = Step::None;
    std::string name_;
    // The screen before the first key after a game (made now, so that
    // memory is the same after every game).
    Picture probe_;
};

} // namespace autopilot
