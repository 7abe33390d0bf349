// The backend of the browser: a canvas in a web page for mode 13h, the
// page's clock, and the keys and mouse moves the page hands over. Every
// wait yields to the browser (the program is built with Asyncify), so the
// page stays alive while the game waits.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "pad_keys.h"
#include "picture.h"
#include "pointer.h"
#include "vpc.h"
#include "host_keys.h"
#include "settings.h"

namespace vpc {

class WebBackend : public Backend {
public:
    WebBackend();

    // The player's settings (the page keeps their text); before the run.
    void use_settings(const Settings& settings);

    void set_mode(int mode) override;
    void present(const Frame& frame) override;
    void present_text(const TextFrame& text) override;
    // The player types to the page in text mode too.
    bool text_keys() const override { return true; }
    std::uint64_t now_ns() override;
    void wait_until(std::uint64_t t_ns) override;
    void wait_for_input() override;
    std::int64_t wall_clock_base() override { return wall_base_; }
    void set_mouse_wanted(bool wanted) override;
    void log(const std::string& line) override;
    // The page's clock runs on while the game computes; the machine shows
    // the game the edges its waits waited for.
    bool real_time() const override { return true; }
    bool logging() const override { return logging_; }
    void before_open(const std::string& path, bool write) override;
    void after_close(const std::string& path, bool written) override;

    // A watched replay: the watcher's keys go to `keys` (a key's make code,
    // 0x100 for 0xE0, and its character or -1) rather than to the game, and
    // one it answers false to ends the replay. The page's stored table is
    // neither read nor written, and no other input reaches the game.
    void set_watch_keys(std::function<bool(int code, int ch)> keys);
    // The replay's line over the picture (empty: none).
    void set_overlay(const std::string& text);
    // The watcher holds the replay: the pause sign stands over the picture.
    void hold(bool on);
    bool held() const { return held_; }
    // Waits, the page's input handled, until now_ns() reaches `t_ns` (or the
    // run is to end). A clock that stood still is no business of the
    // replay's: its own pace starts again from where it is.
    void wait_page(std::uint64_t t_ns);

private:
    // Hands what the page queued to the machine; true when anything came.
    bool drain();
    // Yields to the browser for up to `ms` (or until the page has input
    // when `ms` is negative).
    void yield(int ms);
    void redraw(bool all);
    static bool is_table(const std::string& path);
    std::uint64_t page_ns() const;
    // A key of the page's keyboard, as the settings have it.
    void host_key(int code, int ch);
    void send_key(PcKey key, bool release, int ch);
    // Repeats that are due; the page's time of the next (UINT64_MAX: none).
    std::uint64_t repeats();
    // Redraws when the picker is to come, go or move.
    void update_picker();

    std::int64_t wall_base_;
    bool logging_ = false;
    int mode_ = 3;
    bool paused_ = false;
    PointerMickeys pointer_;
    std::uint64_t pause_at_ = 0;
    std::uint64_t paused_total_ = 0;

    Picture picture_;
    int canvas_w_ = 0, canvas_h_ = 0;
    std::vector<std::uint32_t> pixels_;

    HostKeys keys_;               // the page's keyboard as the settings have it
    PadKeys pad_keys_;
    PadKeys touch_keys_;          // the page's own buttons, held by a finger
    bool whole_ = false;          // whole multiples only
    double mouse_speed_ = 1.0;

    bool table_locked_ = false;
    std::function<bool(int, int)> watch_keys_;
    bool held_ = false;  // a write of the table holds the tabs' lock
};

} // namespace vpc
