// The backend a player runs: an SDL2 window for mode 13h, the real clock,
// the keyboard and the mouse of the desktop.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <SDL.h>

#include "vpc.h"
#include "pad_keys.h"
#include "pointer.h"
#include "scaler.h"
#include "settings.h"
#include "typematic.h"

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
    std::uint64_t now_ns() override;
    void wait_until(std::uint64_t t_ns) override;
    void wait_for_input() override;
    std::int64_t wall_clock_base() override;
    void set_mouse_wanted(bool wanted) override;
    void log(const std::string& line) override;
    bool logging() const override { return log_ != nullptr; }
    bool real_time() const override { return true; }

    // While watching a replay the game gets no keys from the window: a key
    // pressed ends the run, as a close does.
    void set_watching(bool watching) { watching_ = watching; }
    // The clock stands still under the pause sign for `ns` of real time, as
    // the pause key holds it; a click goes on at once, and while watching
    // a key ends the run as ever.
    void stand_still(std::uint64_t ns);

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
    bool open_window();
    // Opens the window if need be and shows it; false when it cannot.
    bool show();
    void handle(const SDL_Event& ev);
    void handle_key(const SDL_Event& ev);
    // Game controllers: plugged in, pulled out, buttons and the left stick;
    // joysticks SDL knows no mapping for as a d-pad and two buttons.
    void handle_pad(const SDL_Event& ev);
    // Key repeats of the pads and (when the settings make them) of the
    // keyboard that are due; when the next is (real time).
    std::uint64_t repeats();
    // The picker on or off the window as the pads say it is.
    void update_picker();
    // The key a pad sends (the pause key stops or starts the clock).
    void pad_key(PcKey key, bool release, int ch);
    void update_grab();
    // Alt+Enter: full screen, or back to the window as it was.
    void toggle_fullscreen();
    // Whether a window manager looks after the window (true where the
    // desktop cannot tell).
    bool managed() const;
    // Whether the machine's clock runs: the window is shown, not minimised,
    // and holds the focus (or has not been told of any focus yet).
    bool active() const;
    void update_pause();
    // The pause key's stop, on or off.
    void set_held(bool held);
    // The plain title again once a saved picture's note has had its time.
    void restore_title();
    // Handles the events that are there, without waiting (until one
    // reaches the machine, if asked).
    void pump(bool until_delivered);
    // The real time by which a wait must look again: pad repeats, pads
    // plugged in, the title. UINT64_MAX when nothing is due.
    std::uint64_t next_chore();
    // Sleeps until an event may be there, a signal came, or real time
    // `until`, whichever is first.
    void block(std::uint64_t until);
    // Draws what changed of the last frame; false when nothing did.
    bool redraw(bool all);
    bool check_signal();
    void send_key(std::uint8_t make, bool extended, bool release, int ch);
    void save_shot();
    std::uint64_t real_ns() const;
    // Leaves `ns` of real time out of the machine's clock (see kStandStillNs).
    void stood_still(std::uint64_t ns);

    struct Pad {
        SDL_GameController* controller;  // null for a bare joystick
        SDL_Joystick* joystick;          // a bare joystick, or null
        SDL_JoystickID id;
        std::uint8_t hat = 0;            // a bare joystick's hat as last told
    };
    Pad* pad(SDL_JoystickID id);
    void add_pad(int device, bool controller);

    std::chrono::steady_clock::time_point start_;
    std::int64_t wall_base_;
    bool sdl_ = false;
    void* x_display_ = nullptr;          // the X connection, when on X
    int x_fd_ = -1;
    unsigned long x_window_ = 0;         // the window there
    bool pads_up_ = false;               // the game controller subsystem
    std::vector<Pad> pads_;
    PadKeys pad_keys_;
    bool picker_drawn_ = false;          // the picker is on the window
    int picker_cell_ = -1;               // with this cell lit
    Settings settings_;
    bool own_repeat_ = false;            // the keyboard's repeats made here
    Typematic typematic_;
    bool fullscreen_asked_ = false;      // full screen at start, still to do
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;     // the window's, as last laid out
    int surface_w_ = 0, surface_h_ = 0;
    bool direct_ = false;                // 32-bit surface, 8 bits a channel
    std::vector<std::uint32_t> shadow_;  // otherwise drawn here, then converted
    Scaler scaler_;
    std::uint32_t lut_[256] = {};
    std::uint8_t lut_rgb_[768] = {};
    bool lut_valid_ = false;
    std::uint32_t black_ = 0;
    Scale scale_;                        // VOMBA_SCALE, or the settings
    bool scale_from_env_ = false;
    double mouse_speed_ = 1.0;           // VOMBA_MOUSE_SPEED, or the settings
    bool speed_from_env_ = false;
    PointerMickeys pointer_;
    bool shown_ = false;
    bool focus_told_ = false;            // any focus event since shown
    bool focused_ = false;
    bool paused_ = false;                // the clock stands still
    bool held_ = false;                  // by the pause key
    bool sign_shown_ = false;            // the pause sign is on the window
    int red_ = 0, green_ = 0, blue_ = 0; // byte offsets in a drawn pixel
    std::uint64_t title_until_ = 0;      // real time the title is plain again
    std::uint64_t pause_at_ = 0;         // real time the clock stopped
    std::uint64_t paused_total_ = 0;
    bool mouse_wanted_ = false;
    bool grabbed_ = false;
    bool have_frame_ = false;
    bool enter_eaten_ = false;           // Alt+Enter's own release
    bool covering_ = false;              // full screen done by hand, no window manager
    SDL_Rect windowed_{};                // the window before that
    bool delivered_ = false;             // input reached the machine
    bool watching_ = false;
    Frame last_{};
    // Text mode: the screen shown in place of the frame, as indices into
    // its 16 colours (the rest of text_rgb_ black).
    bool text_ = false;
    bool drawn_text_ = false;            // which screen the window holds
    bool have_text_ = false;
    TextFrame text_frame_{};
    std::vector<std::uint8_t> text_px_;
    std::uint8_t text_rgb_[768] = {};
    Scaler text_scaler_;
    std::FILE* log_ = nullptr;
    std::uint64_t scale_ns_ = 0, upload_ns_ = 0;  // of the last present, for the log
};

} // namespace vpc
