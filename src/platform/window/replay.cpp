// A recording played back in the window: the headless backend's script
// and virtual clock decide what the machine gets and when; the window only
// shows it and waits until real time has caught up.
#include "replay.h"

#include <algorithm>

namespace vpc {

ReplayBackend::ReplayBackend(WindowBackend& window, Script script) : window_(window)
{
    script_.set_limit_ns(script_limit_ns(script));
    script_.set_script(std::move(script));
    // A watched recording writes nothing: it takes no shots at all.
    script_.set_shots_dir("");
    window_.set_watching(true);
    // A pause of the recording stands under the sign for as long as it
    // lasted, up to a few seconds: a player away for an hour is not
    // waited for.
    script_.set_on_hold([this](std::uint64_t at, std::uint64_t length) {
        if (Machine::get().close_requested()) return;
        window_.wait_until(at);
        window_.stand_still(std::min(length, kLongestStill));
    });
}

void ReplayBackend::set_mode(int mode)
{
    window_.set_mode(mode);
    script_.set_mode(mode);
}

void ReplayBackend::keep_pace()
{
    if (!Machine::get().close_requested()) window_.wait_until(script_.now_ns());
}

void ReplayBackend::wait_until(std::uint64_t t_ns)
{
    script_.wait_until(t_ns);
    keep_pace();
}

void ReplayBackend::wait_for_input()
{
    script_.wait_for_input();
    keep_pace();
}

} // namespace vpc
