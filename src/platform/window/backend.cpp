// The SDL2 window: shows the frames of mode 13h at 4:3, turns desktop
// input into what the PC's keyboard controller and mouse driver give, and
// sleeps the real time that the machine asks for.
#include "window.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

#include "number.h"
#include "pad_picker.h"
#include "pause_sign.h"
#include "frame_png.h"

namespace vpc {

namespace {

volatile std::sig_atomic_t g_signalled = 0;
// Written to by the signal handler, so that a wait on the display wakes.
int g_wake[2] = {-1, -1};

// Pads are read when SDL looks at them, not waited on: a wait looks this
// often while one is plugged in, and for a new one this often otherwise.
constexpr std::uint64_t kPadLookNs = 50000000ull;
constexpr std::uint64_t kPlugLookNs = 2000000000ull;
// Text mode shows no window: a key wait there lets this much time pass.
constexpr std::uint64_t kHiddenWaitNs = 50000000ull;

// How long the title tells where a picture went.
constexpr std::uint64_t kTitleNs = 2000000000ull;

// The picker goes once the game has run this long without a key wait
// (play has begun, say); between the name entry's letters it stays.
constexpr std::uint64_t kPickerQuietNs = 250000000ull;

// The byte of a pixel that a channel mask of 8 bits selects.
int byte_of(Uint32 mask) {
    int i = 0;
    while (mask > 0xFF) mask >>= 8, ++i;
    return SDL_BYTEORDER == SDL_BIG_ENDIAN ? 3 - i : i;
}

// One UTF-8 sequence to its code point, or -1 if it is not well formed.
int first_code_point(const char* s) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    if (u[0] < 0x80) return u[0] ? u[0] : -1;
    int len = (u[0] & 0xE0) == 0xC0 ? 2 : (u[0] & 0xF0) == 0xE0 ? 3 : (u[0] & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0) return -1;
    int cp = u[0] & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((u[i] & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (u[i] & 0x3F);
    }
    return cp;
}

#if defined(SDL_VIDEO_DRIVER_X11)
XErrorHandler g_x_errors = nullptr;

// SDL wakes its own event wait with a message to the window, from a second
// connection; one sent just as the window goes finds it gone, and Xlib's
// default would end the program for that.
int x_error(Display* d, XErrorEvent* e) {
    if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
    return g_x_errors ? g_x_errors(d, e) : 0;
}
#endif

} // namespace

void WindowBackend::catch_signals() {
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
    catch_end_signals([](int) {
        int saved = errno;
        g_signalled = 1;
        if (g_wake[1] >= 0) (void)!::write(g_wake[1], "", 1);
        errno = saved;
    });
}

WindowBackend::WindowBackend()
    : start_(std::chrono::steady_clock::now()),
      wall_base_(static_cast<std::int64_t>(std::time(nullptr))),
      pad_keys_([this](PcKey key, bool release, int ch) { pad_key(key, release, ch); }) {
    if (const char* path = std::getenv("VOMBA_LOG"); path && *path) {
        log_ = std::fopen(path, "w");
        if (!log_) std::fprintf(stderr, "vomba: VOMBA_LOG=%s: cannot write it: %s\n", path, std::strerror(errno));
    }
    // Set but empty is a mistake too: said, as any other bad value.
    if (const char* v = std::getenv("VOMBA_SCALE")) {
        if (parse_scale(v, scale_))
            scale_from_env_ = true;
        else
            std::fprintf(stderr, "vomba: VOMBA_SCALE=%s ignored: give fit, integer or a whole multiple of 320 x 240 from 1 to %d\n", v, kMaxScale);
    }
    if (const char* v = std::getenv("VOMBA_MOUSE_SPEED")) {
        if (parse_number(v, std::nextafter(0.0, 1.0), 100.0, mouse_speed_))
            speed_from_env_ = true;
        else
            std::fprintf(stderr, "vomba: VOMBA_MOUSE_SPEED=%s ignored: give a factor above 0 and up to 100, such as 0.5 or 2\n", v);
    }
}

void WindowBackend::use_settings(const Settings& settings) {
    settings_ = settings;
    if (settings.scale && !scale_from_env_) scale_ = *settings.scale;
    if (settings.mouse_speed && !speed_from_env_) mouse_speed_ = *settings.mouse_speed;
    fullscreen_asked_ = settings.fullscreen.value_or(false);
    own_repeat_ = settings.repeat.has_value();
    if (own_repeat_) typematic_.set_timing(*settings.repeat);
    // The pads repeat as the keyboard does.
    pad_keys_.set_timing(settings.repeat.value_or(RepeatTiming{}));
    pad_keys_.set_map(settings.pad);
}

WindowBackend::~WindowBackend() {
    shutdown();
    if (log_) std::fclose(log_);
}

void WindowBackend::shutdown() {
    if (grabbed_) SDL_SetRelativeMouseMode(SDL_FALSE);
    grabbed_ = false;
    mouse_wanted_ = false;
    if (window_) SDL_DestroyWindow(window_);
#if defined(SDL_VIDEO_DRIVER_X11)
    // Gone from the screen before anything after it (a message box) shows.
    if (x_display_) XSync(static_cast<Display*>(x_display_), False);
#endif
    window_ = nullptr;
    surface_ = nullptr;
    x_display_ = nullptr;
    x_window_ = 0;
    x_fd_ = -1;
    shown_ = focused_ = focus_told_ = held_ = false;
    update_pause();
    for (Pad& p : pads_) {
        if (p.controller) SDL_GameControllerClose(p.controller);
        if (p.joystick) SDL_JoystickClose(p.joystick);
    }
    pads_.clear();
    pad_keys_.release_all();
    typematic_.clear();
    if (pads_up_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads_up_ = false;
    if (sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl_ = false;
}

void WindowBackend::log(const std::string& line) {
    if (!log_) return;
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
}

std::uint64_t WindowBackend::real_ns() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
}

// The machine's time leaves out the time the window was in the background.
std::uint64_t WindowBackend::now_ns() { return (paused_ ? pause_at_ : real_ns()) - paused_total_; }

std::int64_t WindowBackend::wall_clock_base() { return wall_base_; }

bool WindowBackend::connect(std::string& problem) {
    if (sdl_) return true;
    // The signals are ours (main's handlers). Frames are drawn on the
    // CPU straight into the window's own pixels: a GL texture in
    // between only adds an upload (and llvmpipe where there is no GPU).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Xlib's input method reads the locale's whole Compose table at start
    // (a third of the time to the window). What it composes through dead
    // keys (accented letters) the name entry does not take anyway; the
    // letters a layout types directly (a Finnish keyboard's ä and ö) need
    // no table, and a dead key then just leaves the next letter as it is.
    // A table the player names is still read.
    setenv("XCOMPOSEFILE", "/dev/null", 0);

    // The libraries tried on the way (Xlib, Wayland) print their own
    // complaints: held back, so that a failure says one thing once, and
    // passed on when a display was found after all.
    std::fflush(stderr);
    int saved = ::dup(STDERR_FILENO);
    std::FILE* held = std::tmpfile();
    if (saved >= 0 && held) ::dup2(::fileno(held), STDERR_FILENO);
#if defined(SDL_VIDEO_DRIVER_X11)
    // Before SDL's own, which passes errors on to it and puts it back when
    // it closes its connections (where such an error shows).
    static bool chained = false;
    if (!chained) g_x_errors = XSetErrorHandler(x_error);
    chained = true;
#endif
    bool up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::string error = up ? "" : SDL_GetError();
    const char* driver = up ? SDL_GetCurrentVideoDriver() : nullptr;
    bool unseen = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (saved >= 0 && held) {
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        if (up && !unseen) {
            std::rewind(held);
            char buf[512];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, held)) > 0;) std::fwrite(buf, 1, n, stderr);
        }
    }
    if (saved >= 0) ::close(saved);
    if (held) std::fclose(held);

    if (up && !unseen) {
        sdl_ = true;
        log(std::string("video ") + driver);

        // A pad is welcome, not needed. The player's own mappings (SDL's
        // database format) come before SDL looks at the pads; the
        // environment's SDL_GAMECONTROLLERCONFIG still wins.
        if (std::string folder = settings_folder(); !folder.empty()) {
            std::string db, error, path = folder + "/gamecontrollerdb.txt";
            if (read_small_file(path, kPadDatabaseMaxBytes, db, error)) {
                SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG, db.c_str());
                log("pad mappings from " + path);
            } else if (!error.empty()) {
                std::fprintf(stderr, "vomba: %s: %s; not read\n", path.c_str(), error.c_str());
            }
        }
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
            pads_up_ = true;
        else
            log(std::string("window: no game controllers: ") + SDL_GetError());
        return true;
    }
    if (up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if (x && *x)
        problem = std::string("cannot open a window on the display \"") + x + "\"";
    else if (wl && *wl)
        problem = std::string("cannot open a window on the Wayland display \"") + wl + "\"";
    else
        problem = "no display to open a window on (DISPLAY is not set)";
    if (!error.empty() && !unseen) problem += " (" + error + ")";
    return false;
}

bool WindowBackend::open_window() {
    if (window_) return true;
    if (!sdl_) {
        std::string problem;
        if (!connect(problem)) {
            log("window: " + problem);
            return false;
        }
    }
    // The largest multiple of 320 x 240 up to 3x that fits the desktop, or
    // the multiple the player chose (as far as the desktop has room).
    int scale = scale_.kind == Scale::kMultiple ? scale_.multiple : 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        int chosen = scale;
        while (scale > 1 && (320 * scale > usable.w || 240 * scale > usable.h - 40)) --scale;
        if (scale_.kind == Scale::kMultiple && scale < chosen)
            std::fprintf(stderr, "vomba: scale %d is larger than the desktop (%dx%d): the window opens at scale %d\n",
                         chosen, usable.w, usable.h, scale);
    }
    window_ = SDL_CreateWindow("Vomba", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        log(std::string("window: ") + SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    surface_ = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    // Waits sleep on the display connection itself, to the nanosecond.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        x_display_ = info.info.x11.display;
        x_fd_ = ConnectionNumber(info.info.x11.display);
        x_window_ = info.info.x11.window;
    }
#endif
    log("window " + std::to_string(320 * scale) + "x" + std::to_string(240 * scale));
    return true;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// SDL shows a window by asking for it to be mapped and then waiting, with
// no end, until it is; a window manager that is just starting can lose that
// request, and the game would hang there. So ask here, again every 100 ms,
// until the window is mapped or two seconds have gone; SDL then finds it
// mapped and does not wait.
bool map_window(Display* d, Window w) {
    XMapRaised(d, w);
    XFlush(d);
    for (int tries = 0; tries < 200; ++tries) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.map_state != IsUnmapped) return true;
        SDL_Delay(10);
        if (tries % 10 == 9) {
            XMapRaised(d, w);
            XFlush(d);
        }
    }
    return false;
}

} // namespace
#endif

bool WindowBackend::show() {
    if (!open_window()) return false;
    if (!shown_) {
        bool mapped = true;
#if defined(SDL_VIDEO_DRIVER_X11)
        if (x_display_) mapped = map_window(static_cast<Display*>(x_display_), x_window_);
#endif
        if (mapped) {
            SDL_ShowWindow(window_);
            SDL_RaiseWindow(window_);
        } else {
            // SDL would wait for it for ever. The window manager may still
            // map it; the game goes on meanwhile.
            log("window: not mapped after 2 s");
        }
        shown_ = true;
        // Focused until told otherwise: a bare X server never says.
        focus_told_ = false;
        if (fullscreen_asked_) {
            fullscreen_asked_ = false;
            toggle_fullscreen();
        }
    }
    return true;
}

void WindowBackend::set_mode(int mode) {
    text_ = mode != 0x13;
    if (!text_ && show()) {
        // A mode set clears the screen.
        std::memset(&last_, 0, sizeof last_);
        have_frame_ = true;
        redraw(true);
    } else {
        // Text mode holds no game to pause.
        held_ = false;
    }
    // The text screen comes with present_text().
    update_grab();
    update_pause();
}

void WindowBackend::present(const Frame& frame) {
    if (!window_ || !shown_) return;
    last_ = frame;
    have_frame_ = true;
    std::uint64_t t0 = real_ns();
    bool drawn = redraw(false);
    if (log_)
        log("present " + std::to_string(t0) + (drawn ? " drawn" : " same") + " scale_us " +
            std::to_string(scale_ns_ / 1000) + " upload_us " + std::to_string(upload_ns_ / 1000));
}

void WindowBackend::present_text(const TextFrame& text) {
    // Nothing to read yet: no window opens for an empty screen.
    if (!window_) {
        bool blank = true;
        for (int r = 0; r < kTextRows && blank; ++r)
            for (int c = 0; c < kTextCols && blank; ++c) blank = text.screen.at(r, c).ch == ' ';
        if (blank) return;
    }
    bool fresh = !have_text_;
    text_px_.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight);
    render_text(text.screen, kTextCellW, text_px_.data());
    std::memset(text_rgb_, 0, sizeof text_rgb_);
    std::memcpy(text_rgb_, text.rgb, sizeof text.rgb);
    text_frame_ = text;
    have_text_ = true;
    bool was_shown = shown_;
    if (!show()) return;
    redraw(fresh || !was_shown);
    update_grab();
    update_pause();
}

bool WindowBackend::redraw(bool all) {
    const bool text = text_;
    if (!window_ || !(text ? have_text_ : have_frame_)) return false;
    Scaler& scaler = text ? text_scaler_ : scaler_;
    const std::uint8_t* pixels = text ? text_px_.data() : last_.pixels;
    const std::uint8_t* rgb = text ? text_rgb_ : last_.rgb;
    if (text != drawn_text_) {
        // The other screen: all of it.
        drawn_text_ = text;
        all = true;
    }
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) {
        if (surface_ || surface_w_ >= 0) log(std::string("window: no surface: ") + SDL_GetError());
        surface_ = nullptr;
        surface_w_ = -1;
        return false;
    }
    if (s != surface_ || s->w != surface_w_ || s->h != surface_h_) {
        // A new size (or a new surface after one): new tables, all of it.
        surface_ = s;
        surface_w_ = s->w;
        surface_h_ = s->h;
        bool whole = scale_.kind != Scale::kFit;
        scaler_.layout(s->w, s->h, whole);
        text_scaler_.layout(s->w, s->h, whole, kTextWidth, kTextHeight);
        const SDL_PixelFormat* f = s->format;
        auto byte_mask = [](Uint32 m) { return m == 0xFFu || m == 0xFF00u || m == 0xFF0000u || m == 0xFF000000u; };
        direct_ = f->BytesPerPixel == 4 && byte_mask(f->Rmask) && byte_mask(f->Gmask) && byte_mask(f->Bmask);
        if (direct_) {
            red_ = byte_of(f->Rmask), green_ = byte_of(f->Gmask), blue_ = byte_of(f->Bmask);
        } else {  // ARGB8888 words
            red_ = byte_of(0xFF0000u), green_ = byte_of(0xFF00u), blue_ = byte_of(0xFFu);
        }
        if (!direct_) shadow_.assign(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h), 0);
        lut_valid_ = false;
        log("surface " + std::to_string(s->w) + "x" + std::to_string(s->h) + " " +
            SDL_GetPixelFormatName(f->format) + " picture " + std::to_string(scaler_.picture().w) + "x" +
            std::to_string(scaler_.picture().h) + " multiple " + std::to_string(scaler_.multiple()));
        all = true;
    }
    if (!lut_valid_ || std::memcmp(lut_rgb_, rgb, sizeof lut_rgb_) != 0) {
        // Indices to the surface's pixels, once per palette.
        std::memcpy(lut_rgb_, rgb, sizeof lut_rgb_);
        for (int i = 0; i < 256; ++i) {
            Uint8 r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
            lut_[i] = direct_ ? SDL_MapRGB(s->format, r, g, b)
                              : 0xFF000000u | (Uint32{r} << 16) | (Uint32{g} << 8) | b;
        }
        black_ = direct_ ? SDL_MapRGB(s->format, 0, 0, 0) : 0xFF000000u;
        lut_valid_ = true;
        all = true;
    }

    // The sign and the picker stand over all of a picture drawn afresh;
    // without them, all of the picture comes back.
    bool picker = pad_keys_.picker_shown() && !paused_ && !text;
    if (paused_ || sign_shown_ || picker || picker_drawn_) all = true;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    void* target = direct_ ? s->pixels : static_cast<void*>(shadow_.data());
    int pitch = direct_ ? s->pitch : s->w * 4;
    std::uint64_t t0 = log_ ? real_ns() : 0;
    const std::vector<Rect>& rects = scaler.draw(pixels, lut_, all, black_, target, pitch);
    sign_shown_ = paused_ && !text;
    picker_drawn_ = picker;
    picker_cell_ = pad_keys_.picker_cell();
    if (picker) {
        Rect p = scaler_.picture();
        draw_pad_picker(static_cast<std::uint8_t*>(target) + p.y * pitch + p.x * 4, p.w, p.h, pitch, 4, red_,
                        green_, blue_, picker_cell_);
    }
    if (sign_shown_) {
        Rect p = scaler_.picture();
        draw_pause_sign(static_cast<std::uint8_t*>(target) + p.y * pitch + p.x * 4, p.w, p.h, pitch, 4, red_,
                        green_, blue_);
    }
    if (!direct_) {
        for (const Rect& r : rects)
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, shadow_.data() + r.y * s->w + r.x, pitch,
                              s->format->format,
                              static_cast<Uint8*>(s->pixels) + r.y * s->pitch + r.x * s->format->BytesPerPixel,
                              s->pitch);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    std::uint64_t t1 = log_ ? real_ns() : 0;
    scale_ns_ = t1 - t0;
    upload_ns_ = 0;
    if (rects.empty()) return false;
    SDL_Rect sdl_rects[16];
    int n = 0;
    for (const Rect& r : rects) {
        if (n == 16) break;
        sdl_rects[n++] = SDL_Rect{r.x, r.y, r.w, r.h};
    }
    SDL_UpdateWindowSurfaceRects(window_, sdl_rects, n);
    if (log_) upload_ns_ = real_ns() - t1;
    return true;
}

bool WindowBackend::managed() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    // A window manager names its own window on the root.
    Display* d = info.info.x11.display;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                    &after, &data) == Success &&
                 type == XA_WINDOW && n == 1;
    if (data) XFree(data);
    return found;
#else
    return true;
#endif
}

void WindowBackend::toggle_fullscreen() {
    if (!window_) return;
    if (covering_ || !managed()) {
        // Nobody would carry out a full-screen request (a bare X server):
        // the window itself covers its display, and comes back.
        if (!covering_) {
            SDL_Rect b;
            if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &b) != 0) return;
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            SDL_SetWindowPosition(window_, b.x, b.y);
            SDL_SetWindowSize(window_, b.w, b.h);
        } else {
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
        covering_ = !covering_;
        log(covering_ ? "full screen: the window covers the display" : "full screen off: the window as it was");
        return;
    }
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    log(full ? "full screen off" : "full screen");
}

void WindowBackend::set_mouse_wanted(bool wanted) {
    mouse_wanted_ = wanted;
    update_grab();
}

void WindowBackend::update_grab() {
    // Paused, the pointer is the desktop's, and a click goes on.
    bool want = mouse_wanted_ && window_ && shown_ && active() && !held_;
    if (want == grabbed_) return;
    if (SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) == 0 || !want) grabbed_ = want;
}

bool WindowBackend::active() const {
    if (!window_ || !shown_) return true;
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return false;
    return !focus_told_ || focused_;
}

void WindowBackend::update_pause() {
    bool pause = !active() || held_;
    if (pause == paused_) return;
    std::uint64_t t = real_ns();
    if (pause) {
        pause_at_ = t;
    } else {
        paused_total_ += t - pause_at_;
        pointer_.reset();
    }
    paused_ = pause;
    Machine::get().clock_stopped(pause);
    log(pause ? std::string("clock stopped: ") + (held_ ? "pause key" : "away") : "clock runs");
    // The sign goes on or off.
    if (shown_) redraw(true);
}

void WindowBackend::stand_still(std::uint64_t ns) {
    if (!sdl_ || !shown_ || ns == 0 || check_signal()) return;
    set_held(true);
    const std::uint64_t until = real_ns() + ns;
    while (held_ && !check_signal()) {
        pump(false);
        if (!held_ || check_signal() || real_ns() >= until) break;
        block(std::min(next_chore(), until));
    }
    set_held(false);
}

void WindowBackend::set_held(bool held) {
    if (held == held_) return;
    held_ = held;
    update_grab();
    update_pause();
}

bool WindowBackend::check_signal() {
    Machine& m = Machine::get();
    if (g_signalled && !m.close_requested()) {
        g_signalled = 0;
        m.request_close();
    }
    return m.close_requested();
}

void WindowBackend::send_key(std::uint8_t make, bool extended, bool release, int ch) {
    Machine& m = Machine::get();
    if (log_) {
        char line[64];
        std::snprintf(line, sizeof line, "key %s%02x %d at %llu", extended ? "e0 " : "", release ? make | 0x80 : make, ch,
                      static_cast<unsigned long long>(real_ns()));
        log(line);
    }
    if (extended) m.key_byte(0xE0);
    if (release)
        m.key_byte(static_cast<std::uint8_t>(make | 0x80));
    else
        m.key_byte(make, ch);
    delivered_ = true;
}

void WindowBackend::handle_key(const SDL_Event& ev) {
    const SDL_Keysym& k = ev.key.keysym;
    bool down = ev.type == SDL_KEYDOWN;

    // The text this key typed, queued by SDL right behind the key-down.
    int ch = -1;
    if (down) {
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
            next.type == SDL_TEXTINPUT) {
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
            ch = first_code_point(next.text.text);
            if (ch > 255) ch = -1;
        }
    }

    // Any key of the keyboard takes the pads' picker away.
    if (down && pad_keys_.pad_last()) {
        pad_keys_.keyboard_used();
        update_picker();
    }

    // F12 is the window's: a picture of the screen, nothing to the game.
    if (k.scancode == SDL_SCANCODE_F12) {
        if (down && !ev.key.repeat) save_shot();
        return;
    }
    std::uint8_t make = 0;
    bool extended = false;
    bool known = set1_code(k.scancode, make, extended);
    const PcKey host{make, extended, false};
    // So are Pause and the settings' pause key: the clock stops, and the
    // same key goes on.
    if (k.scancode == SDL_SCANCODE_PAUSE || (known && host == settings_.pause_key)) {
        if (down && !ev.key.repeat && !text_) set_held(!held_);
        return;
    }

    // Alt+Enter belongs to the window, not to the game.
    bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
    if (enter && down && (k.mod & KMOD_ALT)) {
        if (!ev.key.repeat) toggle_fullscreen();
        enter_eaten_ = true;
        return;
    }
    if (enter && !down && enter_eaten_) {
        enter_eaten_ = false;
        return;
    }

    // With a repeat of its own the desktop's is not wanted.
    if (own_repeat_ && ev.key.repeat) return;
    // Nothing reaches a stopped game but the release of a key held when it
    // stopped, so that no key stays down.
    if (paused_ && down) return;
    if (!known) return;
    if (down) {
        switch (k.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: ch = 13; break;
        case SDL_SCANCODE_BACKSPACE: ch = 8; break;
        case SDL_SCANCODE_TAB: ch = 9; break;
        case SDL_SCANCODE_ESCAPE: ch = 27; break;
        default: break;
        }
    }
    // A key given to another types what that one does, not its own letter.
    PcKey pc = settings_.map(host);
    if (!(pc == host)) ch = down ? pc_key_char(pc) : -1;
    if (own_repeat_) {
        if (down)
            typematic_.press(pc, ch, real_ns());
        else
            typematic_.release(pc);
    }
    send_key(pc.make, pc.extended, !down, ch);
}

void WindowBackend::handle(const SDL_Event& ev) {
    Machine& m = Machine::get();
    switch (ev.type) {
    case SDL_QUIT:
        if (!m.close_requested()) m.request_close();
        break;
    case SDL_WINDOWEVENT:
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (!m.close_requested()) m.request_close();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focus_told_ = true;
            focused_ = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (shown_) redraw(true);
            break;
        default: break;
        }
        // Focus, minimising and hiding all start or stop the clock.
        if (log_) log("window event " + std::to_string(ev.window.event) + " flags " + std::to_string(SDL_GetWindowFlags(window_)));
        update_grab();
        update_pause();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (watching_) {
            if (ev.type == SDL_KEYDOWN && !m.close_requested()) m.request_close();
        } else if (shown_) {
            handle_key(ev);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
    case SDL_JOYAXISMOTION:
        handle_pad(ev);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (held_ && shown_) set_held(false);
        break;
    case SDL_MOUSEMOTION:
        if (grabbed_ && (ev.motion.xrel || ev.motion.yrel)) {
            // The pointer moves on the picture as far as the hand moved it
            // on the desktop, whatever the window's size: desktop pixels
            // over the picture's pixels per game pixel, in mickeys. What
            // is left over waits for the next motion.
            double sx = 1, sy = 1;
            if (surface_w_ > 0 && scaler_.picture().w > 0) {
                int ww = 0, wh = 0;
                SDL_GetWindowSize(window_, &ww, &wh);
                double dpi = ww > 0 ? double(surface_w_) / ww : 1.0;
                sx = scaler_.picture().w / (kWidth * dpi);
                sy = scaler_.picture().h / (kHeight * dpi);
            }
            auto [dx, dy] = pointer_.add(ev.motion.xrel * mouse_speed_, ev.motion.yrel * mouse_speed_, sx, sy, m);
            if (dx || dy) {
                m.mouse_motion(dx, dy);
                delivered_ = true;
            }
        }
        break;
    default: break;
    }
}

void WindowBackend::restore_title() {
    if (title_until_ && real_ns() >= title_until_) {
        title_until_ = 0;
        if (window_) SDL_SetWindowTitle(window_, "Vomba");
    }
}

WindowBackend::Pad* WindowBackend::pad(SDL_JoystickID id) {
    for (Pad& p : pads_)
        if (p.id == id) return &p;
    return nullptr;
}

void WindowBackend::add_pad(int device, bool controller) {
    SDL_GameController* c = controller ? SDL_GameControllerOpen(device) : nullptr;
    SDL_Joystick* j = controller ? nullptr : SDL_JoystickOpen(device);
    if (!c && !j) {
        log(std::string("pad: ") + SDL_GetError());
        return;
    }
    SDL_JoystickID id = SDL_JoystickInstanceID(c ? SDL_GameControllerGetJoystick(c) : j);
    if (pad(id)) {
        // Opened twice: one reference less.
        if (c) SDL_GameControllerClose(c);
        if (j) SDL_JoystickClose(j);
        return;
    }
    pads_.push_back(Pad{c, j, id, 0});
    const char* name = c ? SDL_GameControllerName(c) : SDL_JoystickName(j);
    // With its GUID, the key of SDL's mapping database.
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(c ? SDL_GameControllerGetJoystick(c) : j), guid, sizeof guid);
    log(std::string(c ? "pad added: " : "pad added (no mapping: d-pad and two buttons): ") + (name ? name : "?") +
        " guid " + guid);
}

void WindowBackend::handle_pad(const SDL_Event& ev) {
    std::uint64_t now = real_ns();
    if (watching_ && ev.type != SDL_CONTROLLERDEVICEADDED && ev.type != SDL_JOYDEVICEADDED &&
        ev.type != SDL_CONTROLLERDEVICEREMOVED && ev.type != SDL_JOYDEVICEREMOVED) {
        // A watched replay takes nothing from a pad: a button ends it, as a key does.
        Machine& m = Machine::get();
        if ((ev.type == SDL_CONTROLLERBUTTONDOWN || ev.type == SDL_JOYBUTTONDOWN) && !m.close_requested()) {
            log("replay ended by a pad's button");
            m.request_close();
        }
        return;
    }
    switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // Also told of the pads already there when the window opened.
        add_pad(ev.cdevice.which, true);
        break;
    case SDL_JOYDEVICEADDED:
        // A pad SDL has a mapping for comes as a controller as well.
        if (!SDL_IsGameController(ev.jdevice.which)) add_pad(ev.jdevice.which, false);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
        for (std::size_t i = 0, gone = ev.type == SDL_JOYDEVICEREMOVED ? ev.jdevice.which : ev.cdevice.which;
             i < pads_.size(); ++i)
            if (pads_[i].id == static_cast<SDL_JoystickID>(gone)) {
                if (pads_[i].controller) SDL_GameControllerClose(pads_[i].controller);
                if (pads_[i].joystick) SDL_JoystickClose(pads_[i].joystick);
                pads_.erase(pads_.begin() + static_cast<std::ptrdiff_t>(i));
                pad_keys_.removed(static_cast<int>(gone), now);
                log("pad removed");
                break;
            }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (pad(ev.cbutton.which) && shown_)
            pad_keys_.button(ev.cbutton.which, ev.cbutton.button, ev.type == SDL_CONTROLLERBUTTONDOWN, now, paused_);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (pad(ev.caxis.which) && shown_) {
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad_keys_.axis(ev.caxis.which, 0, ev.caxis.value, now, paused_);
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad_keys_.axis(ev.caxis.which, 1, ev.caxis.value, now, paused_);
        }
        break;
    // A joystick without a mapping: its first two buttons are A and B, its
    // hat the d-pad, its first two axes the stick.
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (Pad* p = pad(ev.jbutton.which); p && p->joystick && shown_ && ev.jbutton.button < 2)
            pad_keys_.button(p->id, ev.jbutton.button == 0 ? kPadA : kPadB, ev.type == SDL_JOYBUTTONDOWN, now, paused_);
        break;
    case SDL_JOYHATMOTION:
        if (Pad* p = pad(ev.jhat.which); p && p->joystick && shown_ && ev.jhat.hat == 0) {
            constexpr std::pair<std::uint8_t, int> kHat[] = {
                {SDL_HAT_UP, kPadUp}, {SDL_HAT_DOWN, kPadDown}, {SDL_HAT_LEFT, kPadLeft}, {SDL_HAT_RIGHT, kPadRight}};
            for (auto [bit, button] : kHat)
                if ((p->hat ^ ev.jhat.value) & bit) pad_keys_.button(p->id, button, ev.jhat.value & bit, now, paused_);
            p->hat = ev.jhat.value;
        }
        break;
    case SDL_JOYAXISMOTION:
        if (Pad* p = pad(ev.jaxis.which); p && p->joystick && shown_ && ev.jaxis.axis < 2)
            pad_keys_.axis(p->id, ev.jaxis.axis, ev.jaxis.value, now, paused_);
        break;
    default: return;
    }
    update_picker();
}

void WindowBackend::pad_key(PcKey key, bool release, int ch) {
    if (key.pause) {
        if (!release && !text_) set_held(!held_);
        return;
    }
    send_key(key.make, key.extended, release, ch);
}

void WindowBackend::update_picker() {
    bool want = pad_keys_.picker_shown() && !paused_ && !text_ && shown_;
    if (want != picker_drawn_ || (want && pad_keys_.picker_cell() != picker_cell_)) redraw(true);
}

std::uint64_t WindowBackend::repeats() {
    std::uint64_t now = real_ns();
    std::uint64_t next = pad_keys_.tick(now, paused_);
    PcKey key;
    int ch;
    while (typematic_.due(now, key, ch))
        if (!paused_) send_key(key.make, key.extended, false, ch);
    update_picker();
    return std::min(next, typematic_.next());
}

void WindowBackend::pump(bool until_delivered) {
    restore_title();
    repeats();
    SDL_Event ev;
    while (!(until_delivered && delivered_) && !Machine::get().close_requested() && SDL_PollEvent(&ev)) handle(ev);
}

std::uint64_t WindowBackend::next_chore() {
    std::uint64_t at = repeats();
    if (title_until_) at = std::min(at, title_until_);
    if (pads_up_) at = std::min(at, real_ns() + (pads_.empty() ? kPlugLookNs : kPadLookNs));
    return at;
}

void WindowBackend::block(std::uint64_t until) {
    std::uint64_t now = real_ns();
    if (until <= now) return;
    std::uint64_t left = until - now;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x_display_) {
        // Events Xlib has read already would not wake the poll.
        if (XEventsQueued(static_cast<Display*>(x_display_), QueuedAfterFlush) > 0) return;
        pollfd fds[2] = {{x_fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        timespec ts{static_cast<time_t>(left / 1000000000ull), static_cast<long>(left % 1000000000ull)};
        ::ppoll(fds, 2, until == UINT64_MAX ? nullptr : &ts, nullptr);
        char drop[16];
        if (fds[1].revents & POLLIN)
            while (::read(g_wake[0], drop, sizeof drop) > 0) {}
        return;
    }
#endif
    // Elsewhere SDL waits in whole milliseconds; the rest is a plain sleep.
    if (left >= 1000000) {
        SDL_Event ev;
        int ms = static_cast<int>(std::min<std::uint64_t>(left / 1000000, 1000));
        if (SDL_WaitEventTimeout(&ev, ms)) handle(ev);
        return;
    }
    timespec ts{0, static_cast<long>(left)};
    ::nanosleep(&ts, nullptr);
}

void WindowBackend::stood_still(std::uint64_t ns) {
    // The program did not run: the machine's clock leaves the gap out, as
    // it does the time away, so the game goes on where it stood.
    paused_total_ += ns;
    log("clock stood still " + std::to_string(ns / 1000000) + " ms");
    Machine::get().clock_stood_still(ns);
}

void WindowBackend::wait_until(std::uint64_t t_ns) {
    for (;;) {
        if (check_signal()) return;
        if (!sdl_) {
            std::uint64_t now = now_ns();
            if (now >= t_ns) return;
            timespec ts{0, static_cast<long>(std::min<std::uint64_t>(t_ns - now, kHiddenWaitNs))};
            ::nanosleep(&ts, nullptr);
            continue;
        }
        pump(false);
        if (check_signal()) return;
        if (pad_keys_.picker_shown()) {
            pad_keys_.game_running(real_ns(), kPickerQuietNs);
            update_picker();
        }
        std::uint64_t chore = next_chore();
        // The clock stands still until the window is back.
        if (paused_) {
            block(chore);
            continue;
        }
        std::uint64_t now = now_ns();
        // Far past the edge it waits for, the game would play the missed
        // time at once: the clock stood still instead.
        if (now > t_ns + kStandStillNs) {
            stood_still(now - t_ns);
            return;
        }
        if (now >= t_ns) return;
        block(std::min(chore, real_ns() + (t_ns - now)));
    }
}

void WindowBackend::wait_for_input() {
    if (!sdl_ || !shown_) {
        // Nothing types into a window not shown: only let a little time pass.
        timespec ts{0, static_cast<long>(kHiddenWaitNs)};
        ::nanosleep(&ts, nullptr);
        check_signal();
        return;
    }
    // Nothing to do until the player does something: asleep on the
    // display, waking only for the chores that are due. A player of a pad
    // gets the picker meanwhile.
    delivered_ = false;
    pad_keys_.key_wait(true, real_ns());
    update_picker();
    struct WaitEnd {
        WindowBackend* w;
        ~WaitEnd() { w->pad_keys_.key_wait(false, w->real_ns()); }
    } wait_end{this};
    for (;;) {
        if (check_signal()) return;
        pump(true);
        if (delivered_ || check_signal()) return;
        // In text mode the machine looks at the terminal between slices.
        if (text_) {
            block(std::min(next_chore(), real_ns() + kHiddenWaitNs));
            pump(true);
            return;
        }
        block(next_chore());
    }
}

void WindowBackend::save_shot() {
    // The next free number in the folder the game plays in.
    for (unsigned n = 1; n < 1000000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "vomba-%04u.png", n);
        int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        std::error_code ec;
        std::filesystem::path where = std::filesystem::current_path(ec) / name;
        if (fd < 0) {
            std::fprintf(stderr, "vomba: cannot write %s: %s\n", where.c_str(), std::strerror(errno));
            return;
        }
        ::close(fd);
        if (!(text_ ? write_png(text_frame_, name) : write_png(last_, name))) {
            std::fprintf(stderr, "vomba: cannot write %s: %s\n", where.c_str(), std::strerror(errno));
            ::unlink(name);
            return;
        }
        std::printf("vomba: picture saved as %s\n", where.c_str());
        std::fflush(stdout);
        log(std::string("shot ") + name);
        // A player without a terminal learns it from the title.
        if (window_) {
            SDL_SetWindowTitle(window_, (std::string("Vomba - ") + name + " tallennettu").c_str());
            title_until_ = real_ns() + kTitleNs;
        }
        return;
    }
}

} // namespace vpc
