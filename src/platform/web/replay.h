// Watching a kept game in the page: the recording's commands reach the
// machine as the headless runner gives them, at the pace of the page's
// clock, or faster or slower as the watcher chooses.
#pragma once

#include <cstdint>
#include <string>

#include "headless.h"
#include "watch_overlay.h"
#include "web.h"

namespace vpc {

class WebReplay : public Backend {
public:
    // `web` shows the frames and keeps the pace; `frames`, the frames the
    // recording shows. The watcher's keys: Space pauses and goes on, Right
    // steps a frame while paused, + and - choose the speed, Home starts
    // again, End seeks the last frame and 0 to 9 seek 0 % ... 90 %; any
    // other key ends the replay.
    WebReplay(WebBackend& web, Script script, std::uint64_t frames);

    // Shows nothing and keeps no pace before frame `frame` (a seek: the
    // machine runs the recording from its start as fast as it can), then
    // plays on at speed `speed` (an index of kWatchSpeeds).
    void start_at(std::uint64_t frame, int speed);
    // A seek (Home among them) ended the run to start anew from this
    // frame; 0: none.
    std::uint64_t again() const { return again_; }
    int speed() const { return speed_; }

    void set_mode(int mode) override;
    void present(const Frame& frame) override;
    void present_text(const TextFrame& text) override {
        if (!skipping()) web_.present_text(text);
    }
    bool text_keys() const override { return true; }
    std::uint64_t now_ns() override { return script_.now_ns(); }
    void wait_until(std::uint64_t t_ns) override;
    void wait_for_input() override;
    std::int64_t wall_clock_base() override { return script_.wall_clock_base(); }
    void log(const std::string& line) override { web_.log(line); }
    // Frames run through for a seek are not shown, and not logged.
    bool logging() const override { return web_.logging() && !skipping(); }

private:
    bool key(int code, int ch);
    // The page's time at which the recording reaches `script_ns`.
    std::uint64_t page_at(std::uint64_t script_ns) const;
    // From here on at the chosen speed, from where both clocks stand.
    void rebase();
    void keep_pace();
    void stand_while_held();
    void show_state();
    void seek(std::uint64_t frame);
    bool skipping() const { return Machine::get().frames_shown() < skip_to_; }

    WebBackend& web_;
    HeadlessBackend script_;
    std::uint64_t frames_;
    bool based_ = false;
    std::uint64_t base_page_ = 0, base_script_ = 0;
    int speed_ = kWatchNormalSpeed;
    bool stepping_ = false;
    bool still_ = false;  // a pause of the recording stands
    std::uint64_t again_ = 0;
    std::uint64_t skip_to_ = 0;
    bool skipped_ = false;
};

} // namespace vpc
