// The window on the desktop's display: the connection, the window and its
// surface, the picture drawn into it, full screen, the title and the
// pictures F12 saves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "picture.h"
#include "real_clock.h"
#include "settings.h"
#include "window_log.h"

namespace vpc {

class WindowDisplay {
public:
    WindowDisplay(const RealClock& clock, WindowLog& log) : clock_(clock), log_(log) {}

    // Connects to the desktop's display (see WindowBackend::connect).
    bool connect(std::string& problem);
    bool connected() const { return sdl_; }
    // Opens the window if need be and shows it; false when it cannot.
    // Needs the connection.
    bool show();
    bool shown() const { return shown_; }
    SDL_Window* window() const { return window_; }
    // The window closed; the connection stays.
    void close_window();
    // The connection closed.
    void disconnect();

    // How the picture is scaled (VOMBA_SCALE, or the settings), and
    // whether the window goes full screen when it is first shown.
    void set_scale(const Scale& scale) { scale_ = scale; }
    void ask_fullscreen(bool full) { fullscreen_asked_ = full; }

    Picture& picture() { return picture_; }
    // Draws what changed of the picture (all of it with `all`), the pause
    // sign over it while `paused` and the pads' picker with cell `picker`
    // lit (none: -1); false when nothing changed.
    bool redraw(bool all, bool paused, int picker);
    // What the last draw took, for the log.
    std::uint64_t scale_ns() const { return scale_ns_; }
    std::uint64_t upload_ns() const { return upload_ns_; }
    // Surface pixels to a desktop pixel (0 before the first draw).
    double pixels_per_point() const;

    // Alt+Enter: full screen, or back to the window as it was.
    void toggle_fullscreen();
    // F12: the screen as a PNG in the folder the game plays in.
    void save_shot();
    // The real time the title is to be plain again (0: it is), and its doing.
    std::uint64_t title_until() const { return title_until_; }
    void restore_title();

    // The X connection beneath, when on X: waits sleep on it.
    void* x_display() const { return x_display_; }
    int x_fd() const { return x_fd_; }

private:
    bool open_window();
    // Whether a window manager looks after the window (true where the
    // desktop cannot tell).
    bool managed() const;
    void log(const std::string& line) { log_(line); }

    const RealClock& clock_;
    WindowLog& log_;
    bool sdl_ = false;
    void* x_display_ = nullptr;          // the X connection, when on X
    int x_fd_ = -1;
    unsigned long x_window_ = 0;         // the window there
    SDL_Window* window_ = nullptr;
    bool shown_ = false;
    SDL_Surface* surface_ = nullptr;     // the window's, as last laid out
    int surface_w_ = 0, surface_h_ = 0;
    bool direct_ = false;                // 32-bit surface, 8 bits a channel
    std::vector<std::uint32_t> shadow_;  // otherwise drawn here, then converted
    Scale scale_;
    bool fullscreen_asked_ = false;      // full screen at start, still to do
    Picture picture_;
    bool covering_ = false;              // full screen done by hand, no window manager
    SDL_Rect windowed_{};                // the window before that
    std::uint64_t title_until_ = 0;      // real time the title is plain again
    std::uint64_t scale_ns_ = 0, upload_ns_ = 0;  // of the last draw, for the log
};

} // namespace vpc
