// A recording played back in the window: the headless backend's script
// and virtual clock decide what the machine gets and when; the window only
// shows it and waits until real time has caught up.
#include "replay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <SDL.h>

namespace vpc {

ReplayBackend::ReplayBackend(WindowBackend& window, Script script, std::uint64_t frames)
    : window_(window), frames_(frames)
{
    script_.set_limit_ns(script_limit_ns(script));
    script_.set_script(std::move(script));
    // A watched recording writes nothing: it takes no shots at all.
    script_.set_shots_dir("");
    window_.set_watching(true);
    window_.set_watch_keys([this](int sym) { return key(sym); });
    // A pause of the recording stands under the sign for as long as it
    // lasted, up to a few seconds: a player away for an hour is not
    // waited for.
    script_.set_on_hold([this](std::uint64_t at, std::uint64_t length) {
        if (Machine::get().close_requested() || skipping()) return;
        window_.wait_until(at);
        window_.stand_still(std::min(length, kWatchLongestStill));
    });
}

void ReplayBackend::start_at(std::uint64_t frame, int speed)
{
    skip_to_ = frame;
    speed_ = watch_speed(speed);
    window_.set_clock(0, kWatchSpeeds[speed_]);
}

void ReplayBackend::set_mode(int mode)
{
    window_.set_mode(mode);
    script_.set_mode(mode);
}

void ReplayBackend::present(const Frame& frame)
{
    if (skipping()) return;
    if (!skipped_) {
        skipped_ = true;
        // From here on at the pace of the recording, from where it stands.
        window_.set_clock(script_.now_ns(), kWatchSpeeds[speed_]);
        if (skip_to_ > 0) window_.log("replay: at frame " + std::to_string(Machine::get().frames_shown()));
        // At the last frame the recording ends: it waits there for the
        // watcher to go on (or back).
        if (skip_to_ > 1 && skip_to_ >= frames_) window_.hold(true);
    }
    window_.present(frame);
    show_state();
    if (stepping_) {
        stepping_ = false;
        window_.hold(true);
        show_state();
    }
}

void ReplayBackend::present_text(const TextFrame& text)
{
    if (!skipping()) window_.present_text(text);
}

void ReplayBackend::show_state()
{
    window_.set_overlay(watch_line(speed_, Machine::get().frames_shown(), frames_, window_.held()));
}

bool ReplayBackend::key(int sym)
{
    switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
        return true;  // on their way to a + or a -
    case SDLK_SPACE:
        window_.hold(!window_.held());
        break;
    case SDLK_RIGHT:
        if (!window_.held()) return true;
        stepping_ = true;
        window_.hold(false);
        break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
    case SDLK_MINUS:
    case SDLK_KP_MINUS: {
        bool up = sym != SDLK_MINUS && sym != SDLK_KP_MINUS;
        int next = watch_speed(speed_ + (up ? 1 : -1));
        if (next != speed_) {
            speed_ = next;
            window_.set_clock(window_.now_ns(), kWatchSpeeds[speed_]);
        }
        break;
    }
    case SDLK_HOME:
        seek(1);
        break;
    case SDLK_END:
        seek(frames_);
        break;
    default:
        if (sym >= SDLK_0 && sym <= SDLK_9) {
            seek(std::max<std::uint64_t>(1, frames_ * static_cast<std::uint64_t>(sym - SDLK_0) / 10));
            break;
        }
        return false;
    }
    show_state();
    return true;
}

void ReplayBackend::seek(std::uint64_t frame)
{
    // The machine runs again from the start: the run ends, and starts anew.
    seek_ = std::max<std::uint64_t>(frame, 1);
    if (!Machine::get().close_requested()) Machine::get().request_close();
}

void ReplayBackend::keep_pace()
{
    if (!Machine::get().close_requested() && !skipping()) window_.wait_until(script_.now_ns());
}

void ReplayBackend::stand_while_held()
{
    while (window_.held() && !Machine::get().close_requested()) window_.wait_until(window_.now_ns() + 1);
}

void ReplayBackend::wait_until(std::uint64_t t_ns)
{
    stand_while_held();
    script_.wait_until(t_ns);
    keep_pace();
}

void ReplayBackend::wait_for_input()
{
    stand_while_held();
    script_.wait_for_input();
    keep_pace();
}

} // namespace vpc
