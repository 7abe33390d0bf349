// Watching a recording in the window: the script's commands reach the
// machine as the headless runner gives them, at the pace of the real clock,
// or faster or slower as the watcher chooses.
#pragma once

#include <cstdint>
#include <string>

#include "headless.h"
#include "watch_overlay.h"
#include "window.h"

namespace vpc {

class ReplayBackend : public Backend {
public:
    // `window` shows the frames and keeps the pace; `frames`, the frames
    // the recording shows (its last check), for seeking by a share. The
    // watcher's keys: Space pauses and goes on, Right steps a frame while
    // paused, + and - choose the speed, Home starts again, End seeks the
    // last frame, 0 to 9 seek to 0 % ... 90 %; any other key, or the
    // window's close, ends the replay.
    ReplayBackend(WindowBackend& window, Script script, std::uint64_t frames = 0);

    // Shows nothing and keeps no pace before frame `frame` (a seek: the
    // machine runs the recording from its start as fast as it can), then
    // plays on at speed `speed` (an index of kWatchSpeeds).
    void start_at(std::uint64_t frame, int speed);
    // The frame a seek asked for (the run then ended for it), or 0.
    std::uint64_t seek_asked() const { return seek_; }
    int speed() const { return speed_; }

    void set_mode(int mode) override;
    void present(const Frame& frame) override;
    void present_text(const TextFrame& text) override;
    // The recording's keys answer text mode's waits too, as headless.
    bool text_keys() const override { return true; }
    std::uint64_t now_ns() override { return script_.now_ns(); }
    void wait_until(std::uint64_t t_ns) override;
    void wait_for_input() override;
    std::int64_t wall_clock_base() override { return script_.wall_clock_base(); }
    void log(const std::string& line) override { window_.log(line); }
    // Frames run through for a seek are not shown, and not logged.
    bool logging() const override { return window_.logging() && !skipping(); }

private:
    // Sleeps until the window's clock reaches the script's.
    void keep_pace();
    // While the watcher holds the replay, nothing of the recording runs on.
    void stand_while_held();
    // A watcher's key; false when it is none of the controls.
    bool key(int sym);
    void seek(std::uint64_t frame);
    void show_state();
    // Frames before this one are not shown: a seek runs up to it.
    bool skipping() const { return Machine::get().frames_shown() < skip_to_; }

    WindowBackend& window_;
    HeadlessBackend script_;
    std::uint64_t frames_;
    std::uint64_t skip_to_ = 0;
    bool skipped_ = false;   // the seek's target has been reached
    int speed_ = kWatchNormalSpeed;
    bool stepping_ = false;  // one frame, then stand still again
    std::uint64_t seek_ = 0;
};

} // namespace vpc
