// Watching a recording in the window: the script's commands reach the
// machine as the headless runner gives them, at the pace of the real clock.
#pragma once

#include "headless.h"
#include "window.h"

namespace vpc {

class ReplayBackend : public Backend {
public:
    // The longest a recorded pause is shown.
    static constexpr std::uint64_t kLongestStill = 3'000'000'000ull;

    // `window` shows the frames and keeps the pace; any key in it, or its
    // close, ends the replay.
    ReplayBackend(WindowBackend& window, Script script);

    void set_mode(int mode) override;
    void present(const Frame& frame) override { window_.present(frame); }
    void present_text(const TextFrame& text) override { window_.present_text(text); }
    // The recording's keys answer text mode's waits too, as headless.
    bool text_keys() const override { return true; }
    std::uint64_t now_ns() override { return script_.now_ns(); }
    void wait_until(std::uint64_t t_ns) override;
    void wait_for_input() override;
    std::int64_t wall_clock_base() override { return script_.wall_clock_base(); }
    void log(const std::string& line) override { window_.log(line); }
    bool logging() const override { return window_.logging(); }

private:
    // Sleeps until the window's clock reaches the script's.
    void keep_pace();

    WindowBackend& window_;
    HeadlessBackend script_;
};

} // namespace vpc
