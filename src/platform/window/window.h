// The backend a player runs: an SDL2 window for mode 13h, the real clock,
// the keyboard and the mouse of the desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <SDL.h>

#include "display.h"
#include "pads.h"
#include "pointer.h"
#include "real_clock.h"
#include "host_keys.h"
#include "settings.h"
#include "vpc.h"
#include "window_log.h"

namespace vpc {

// The set-1 scan code of a physical key: make code and whether an 0xE0
// byte goes before it. False for keys the PC keyboard did not have, and
// for numbers that are no scan code of SDL's (an int, so those can be asked).
bool set1_code(int key, std::uint8_t& make, bool& extended);

class WindowBackend : public Backend {
public:
    WindowBackend();
    ~WindowBackend() override;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    void set_mode(int mode) override;
    void present(const Frame& frame) override;
    void present_text(const TextFrame& text) override;
    bool text_keys() const override { return true; }
    std::uint64_t now_ns() override { return clock_.now_ns(); }
    void wait_until(std::uint64_t t_ns) override;
    void wait_for_input() override;
    std::int64_t wall_clock_base() override { return clock_.wall_base(); }
    void set_mouse_wanted(bool wanted) override;
    void log(const std::string& line) override { log_(line); }
    bool logging() const override { return log_.on(); }
    bool real_time() const override { return true; }

    // While watching a replay the game gets no keys from the window: a key
    // pressed ends the run, as a close does.
    void set_watching(bool watching) { watching_ = watching; }
    // The clock stands still under the pause sign for `ns` of real time, as
    // the pause key holds it; a click goes on at once, and while watching
    // a key ends the run as ever.
    void stand_still(std::uint64_t ns);
    // The watcher's pause: on or off, with the sign.
    void hold(bool on) { set_held(on); }
    bool held() const { return held_; }
    // From now on the machine's clock reads `machine_ns` and runs `rate`
    // times as fast as real time (a replay watched faster or slower).
    void set_clock(std::uint64_t machine_ns, double rate) { clock_.set(machine_ns, rate); }
    // While watching: called with each key pressed (an SDL key code); true
    // when it was the watcher's, which then does not end the replay.
    void set_watch_keys(std::function<bool(int)> keys) { watch_keys_ = std::move(keys); }
    // A line over the window's picture (never into video memory), empty
    // for none.
    void set_overlay(const std::string& text)
    {
        if (text == display_.picture().overlay()) return;
        display_.picture().set_overlay(text);
        if (display_.shown()) redraw(true);
    }

    // The player's settings, where the environment has not chosen
    // (VOMBA_SCALE and VOMBA_MOUSE_SPEED win). Before the window opens.
    void use_settings(const Settings& settings);

    // Connects to the desktop's display before anything is shown. False,
    // with `problem` saying what is missing, when there is none to show a
    // window on: an off-screen stand-in would play on unseen for ever.
    bool connect(std::string& problem);

    // Closes the window and frees the pointer; safe to call twice.
    void shutdown();

    // SIGINT, SIGTERM and SIGHUP from now on only note the signal; the next
    // wait asks the machine to close, as a closed window does. SIGPIPE is
    // ignored.
    static void catch_signals();

private:
    // Connects if need be, opens the window and shows it; false when it cannot.
    bool show();
    // Draws what changed of the picture; false when nothing did.
    bool redraw(bool all);
    // The picker's lit cell when it is to be on the window, else -1.
    int picker_wanted() const;

    // Events (events.cpp): the window's, the keys', the pads', the mouse's.
    void handle(const SDL_Event& ev);
    void handle_key(const SDL_Event& ev);
    void send_key(std::uint8_t make, bool extended, bool release, int ch);
    // The key a pad sends (the pause key stops or starts the clock).
    void pad_key(PcKey key, bool release, int ch);
    // The picker on or off the window as the pads say it is.
    void update_picker();
    void update_grab();
    // Whether the machine's clock runs: the window is shown, not minimised,
    // and holds the focus (or has not been told of any focus yet).
    bool active() const;
    void update_pause();
    // The pause key's stop, on or off.
    void set_held(bool held);

    // Waits (wait.cpp).
    // Key repeats of the pads and (when the settings make them) of the
    // keyboard that are due; when the next is (real time).
    std::uint64_t repeats();
    // Handles the events that are there, without waiting (until one
    // reaches the machine, if asked).
    void pump(bool until_delivered);
    // The real time by which a wait must look again: key repeats, pads
    // plugged in, the title. UINT64_MAX when nothing is due.
    std::uint64_t next_chore();
    // Sleeps until an event may be there, a signal came, or real time
    // `until`, whichever is first.
    void block(std::uint64_t until);
    bool check_signal();
    // Leaves `ns` of real time out of the machine's clock (see kStandStillNs).
    void stood_still(std::uint64_t ns);

    WindowLog log_;
    RealClock clock_;
    WindowDisplay display_{clock_, log_};
    Pads pads_{clock_, log_, [this](PcKey key, bool release, int ch) { pad_key(key, release, ch); }};

    // The keyboard and the mouse.
    HostKeys keys_;                      // the keyboard as the settings have it
    bool scale_from_env_ = false;        // VOMBA_SCALE chose, not the settings
    bool speed_from_env_ = false;
    double mouse_speed_ = 1.0;           // VOMBA_MOUSE_SPEED, or the settings
    PointerMickeys pointer_;
    bool focus_told_ = false;            // any focus event since shown
    bool focused_ = false;
    bool held_ = false;                  // by the pause key
    bool mouse_wanted_ = false;
    bool grabbed_ = false;
    bool enter_eaten_ = false;           // Alt+Enter's own release
    bool delivered_ = false;             // input reached the machine
    bool watching_ = false;
    std::function<bool(int)> watch_keys_;
};

} // namespace vpc
