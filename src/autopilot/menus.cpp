/*
 * Walks from a finished game to the next one step per key wait: game_over() arms the walk, and
 * step_ carries it between calls.
 */
#include "menus.h"

#include "script.h"

namespace autopilot {

namespace {

void type(vpc::Machine& m, const std::string& text)
{
    for (char ch : text) {
        std::optional<vpc::KeyDef> k = ch == '\r' ? vpc::key_by_name("enter") : vpc::key_for_char(ch);
        // A character without a key is skipped, so the name may come out shorter.
        if (!k) continue;
        for (const vpc::KeyByte& kb : vpc::key_bytes(*k, vpc::Stroke::Press)) m.key_byte(kb.byte, kb.ch);
    }
}

} // namespace

bool MenuPlayer::on_key_wait(vpc::Machine& m, const Picture& shown, bool another_game)
{
    switch (step_) {
    case Step::AfterGame:
        probe_ = shown;
        type(m, name_.substr(0, 1));
        step_ = Step::Probe;
        return true;
    case Step::Probe: {
        int diff = 0;
        for (int q = 0; q < kPixels; ++q) diff += shown.at(q) != probe_.at(q);
        // No difference, or 2000 pixels and more, means something other than one letter being
        // drawn.
        if (diff > 0 && diff < 2000) {
            // A letter appeared: this is the name entry.
            type(m, name_.substr(1, 8) + "\r");
            step_ = Step::NameDone;
            return true;
        }
        // No return here: this same wait goes on to the Enter below, if another game is wanted.
        step_ = Step::Menu;  // the letter left the high-score screen
        break;
    }
    case Step::NameDone:
        type(m, "\r");
        step_ = Step::Menu;
        return true;
    default: break;
    }
    if (!another_game) return false;
    type(m, "\r");
    step_ = Step::None;
    return true;
}

} // namespace autopilot
