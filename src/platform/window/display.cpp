// The window on the desktop's display (see display.h).
#include "display.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

#include "frame_png.h"

namespace vpc {

namespace {

// How long the title tells where a picture went.
constexpr std::uint64_t kTitleNs = 2000000000ull;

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

bool WindowDisplay::connect(std::string& problem) {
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

bool WindowDisplay::open_window() {
    if (window_) return true;
    if (!sdl_) return false;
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

bool WindowDisplay::show() {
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
        if (fullscreen_asked_) {
            fullscreen_asked_ = false;
            toggle_fullscreen();
        }
    }
    return true;
}

bool WindowDisplay::redraw(bool all, bool paused, int picker) {
    if (!window_ || !picture_.ready()) return false;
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
        const SDL_PixelFormat* f = s->format;
        auto byte_mask = [](Uint32 m) { return m == 0xFFu || m == 0xFF00u || m == 0xFF0000u || m == 0xFF000000u; };
        direct_ = f->BytesPerPixel == 4 && byte_mask(f->Rmask) && byte_mask(f->Gmask) && byte_mask(f->Bmask);
        // Otherwise drawn as ARGB8888 words, then converted.
        PixelFormat format;
        if (direct_) format = PixelFormat{f->Rshift, f->Gshift, f->Bshift, f->Amask};
        if (!direct_) shadow_.assign(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h), 0);
        picture_.layout(s->w, s->h, scale_.kind != Scale::kFit, format);
        const Scaler& scaler = picture_.frame_scaler();
        log("surface " + std::to_string(s->w) + "x" + std::to_string(s->h) + " " +
            SDL_GetPixelFormatName(f->format) + " picture " + std::to_string(scaler.picture().w) + "x" +
            std::to_string(scaler.picture().h) + " multiple " + std::to_string(scaler.multiple()));
        all = true;
    }

    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    void* target = direct_ ? s->pixels : static_cast<void*>(shadow_.data());
    int pitch = direct_ ? s->pitch : s->w * 4;
    std::uint64_t t0 = log_.on() ? clock_.real_ns() : 0;
    // Paused, all of it again, text too (the sign goes over the frame only).
    const std::vector<Rect>& rects = picture_.draw(all || paused, paused, picker, target, pitch);
    if (!direct_) {
        for (const Rect& r : rects)
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, shadow_.data() + r.y * s->w + r.x, pitch,
                              s->format->format,
                              static_cast<Uint8*>(s->pixels) + r.y * s->pitch + r.x * s->format->BytesPerPixel,
                              s->pitch);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    std::uint64_t t1 = log_.on() ? clock_.real_ns() : 0;
    scale_ns_ = t1 - t0;
    upload_ns_ = 0;
    if (rects.empty()) return false;
    SDL_Rect sdl_rects[Picture::kMaxRects];
    int n = 0;
    for (const Rect& r : rects) {
        if (n == Picture::kMaxRects) break;
        sdl_rects[n++] = SDL_Rect{r.x, r.y, r.w, r.h};
    }
    SDL_UpdateWindowSurfaceRects(window_, sdl_rects, n);
    if (log_.on()) upload_ns_ = clock_.real_ns() - t1;
    return true;
}

bool WindowDisplay::managed() const {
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

void WindowDisplay::toggle_fullscreen() {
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

void WindowDisplay::restore_title() {
    if (title_until_ && clock_.real_ns() >= title_until_) {
        title_until_ = 0;
        if (window_) SDL_SetWindowTitle(window_, "Vomba");
    }
}

void WindowDisplay::save_shot() {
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
        if (!(picture_.text() ? write_png(picture_.text_frame(), name) : write_png(picture_.frame(), name))) {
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
            title_until_ = clock_.real_ns() + kTitleNs;
        }
        return;
    }
}

void WindowDisplay::close_window() {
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
    shown_ = false;
}

void WindowDisplay::disconnect() {
    if (sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl_ = false;
}

double WindowDisplay::pixels_per_point() const {
    if (surface_w_ <= 0) return 0;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    return ww > 0 ? double(surface_w_) / ww : 1.0;
}

} // namespace vpc
