// The headless backend: a virtual clock that moves only while the game
// waits, input from a script, and frames written out as PNG files.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame_png.h"
#include "player.h"
#include "script.h"
#include "vpc.h"

namespace vpc {

class HeadlessBackend : public Backend {
public:
    // 2000-01-01 00:00:00 UTC, so that runs are reproducible.
    static constexpr std::int64_t kDefaultWallClock = 946684800;
    static constexpr std::uint64_t kDefaultLimitNs = 3600ull * 1000000000ull;

    HeadlessBackend();
    ~HeadlessBackend() override;

    void set_script(Script script);
    const Script& script() const { return script_; }
    // The folder shots go into; every shot stays inside it, through no
    // link. A shot into a folder that is not there is an error: no folder
    // is made. Empty: shots are not taken at all (a watched replay).
    void set_shots_dir(std::string dir);
    // The first shot of the script that could not stay inside the shots
    // folder as it is now (a link or no folder on its way, a name that is
    // no plain file): false with its line and why.
    bool check_shots(int& line, std::string& why) const;
    // Event log destination; null for none. Not owned.
    void set_log(std::FILE* file) { log_ = file; }
    void set_mouse(bool present) { mouse_ = present; }
    // Virtual time after which the run ends as a window close.
    void set_limit_ns(std::uint64_t ns) { limit_ns_ = ns; }
    // Not owned; null for none.
    void set_player(Player* player) { player_ = player; }
    // Not owned; null for none.
    void set_viewer(Viewer* viewer) { viewer_ = viewer; }
    // Called at each `resume` (or a close inside a pause) with the machine
    // time the clock stopped at and how long the script held it.
    void set_on_hold(std::function<void(std::uint64_t at_ns, std::uint64_t length_ns)> f) { on_hold_ = std::move(f); }
    // The wall clock at machine time 0, in Unix seconds.
    void set_wall_clock(std::int64_t t) { wall_base_ = t; }
    void flush_log();
    // SIGINT/SIGTERM/SIGHUP handler: the run ends at the next wait, as a close.
    static void on_signal(int);

    // Backend
    void set_mode(int mode) override;
    void present(const Frame& frame) override;
    void present_text(const TextFrame& text) override
    {
        *text_ = text;
        if (viewer_) viewer_->shown_text(text, now_);
    }
    bool text_keys() const override { return true; }
    std::uint64_t now_ns() override { return now_; }
    // The script's own time, which goes on while the machine's stands still.
    std::uint64_t script_ns() const { return now_ + held_; }
    void wait_until(std::uint64_t t_ns) override;
    void wait_for_input() override;
    std::int64_t wall_clock_base() override { return wall_base_; }
    bool has_mouse() override { return mouse_; }
    void log(const std::string& line) override;
    bool logging() const override { return log_ != nullptr; }

    // State, for tests.
    int mode() const { return mode_; }
    const TextFrame& last_text() const { return *text_; }
    bool script_done() const { return next_ >= script_.commands.size(); }
    // How much of the script has run, 0 to 1 (1 for none).
    double script_progress() const
    {
        return script_.commands.empty() ? 1.0 : static_cast<double>(next_) / script_.commands.size();
    }
    // A shot that could not be written.
    int shot_failures() const { return shot_failures_; }

private:
    std::uint64_t time_of(const Command& c) const;
    // Runs the next command at max(its time, now). True when it gave input.
    bool run_next();
    // Ends the run at the limit when `t` reaches it; true when it did.
    bool at_limit(std::uint64_t t);
    // Passes a signal on as a close request; true when it did.
    bool signalled();
    void shot(const Command& c);
    // From a pause to its resume: the script's time goes on, the machine's
    // does not, and the game does not run.
    void hold();

    Script script_;
    std::size_t next_ = 0;
    std::uint64_t base_ = 0;  // the script's time origin: 0, or where the last idle ended
    std::uint64_t held_ = 0;  // of the script's time since then, how much the clock stood still
    bool holding_ = false;    // an idle or hold waits for the game's next key wait
    bool idling_ = false;     // and it is an idle: the time origin moves there
    std::uint64_t now_ = 0;
    std::int64_t wall_base_ = kDefaultWallClock;
    std::uint64_t limit_ns_ = kDefaultLimitNs;
    bool mouse_ = true;
    int mode_ = 3;
    std::unique_ptr<TextFrame> text_;
    std::string shots_dir_ = ".";
    int shots_fd_ = -1;  // the shots folder, opened once; -1 for none yet
    std::FILE* log_ = nullptr;
    Player* player_ = nullptr;
    Viewer* viewer_ = nullptr;
    std::function<void(std::uint64_t, std::uint64_t)> on_hold_;
    int shot_failures_ = 0;
};

} // namespace vpc
