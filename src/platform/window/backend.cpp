// The SDL2 window: shows the frames of mode 13h at 4:3, turns desktop
// input into what the PC's keyboard controller and mouse driver give, and
// sleeps the real time that the machine asks for.
#include "platform/window/window.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace vpc {

namespace {

volatile std::sig_atomic_t g_signalled = 0;

// The longest a wait sleeps before it looks at the signal flag again.
constexpr std::uint32_t kWakeMs = 50;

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

// Whether the current GL context draws with one of Mesa's CPU rasterisers.
bool gl_is_software() {
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!SDL_GL_GetCurrentContext() || !get) return false;
    const unsigned char* name = get(0x1F01);  // GL_RENDERER
    if (!name) return false;
    std::string r(reinterpret_cast<const char*>(name));
    return r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
           r.find("Software Rasterizer") != std::string::npos;
}

void sleep_ns(std::uint64_t ns) {
    timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
    nanosleep(&ts, nullptr);
}

} // namespace

void WindowBackend::on_signal(int) { g_signalled = 1; }

WindowBackend::WindowBackend()
    : start_(std::chrono::steady_clock::now()),
      wall_base_(static_cast<std::int64_t>(std::time(nullptr))) {
    if (const char* path = std::getenv("VOMBA_LOG"); path && *path)
        log_ = std::fopen(path, "w");
}

WindowBackend::~WindowBackend() {
    shutdown();
    if (log_) std::fclose(log_);
}

void WindowBackend::shutdown() {
    if (grabbed_) SDL_SetRelativeMouseMode(SDL_FALSE);
    grabbed_ = false;
    mouse_wanted_ = false;
    if (scaled_tex_) SDL_DestroyTexture(scaled_tex_);
    if (frame_tex_) SDL_DestroyTexture(frame_tex_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    scaled_tex_ = frame_tex_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    shown_ = focused_ = false;
    if (sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl_ = false;
}

void WindowBackend::log(const std::string& line) {
    if (!log_) return;
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
}

std::uint64_t WindowBackend::now_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
}

std::int64_t WindowBackend::wall_clock_base() { return wall_base_; }

bool WindowBackend::open_window() {
    if (window_) return true;
    if (!sdl_) {
        // The signals are ours (main's handlers); no vsync, the machine's
        // retrace clock paces the frames.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            log(std::string("window: no video: ") + SDL_GetError());
            return false;
        }
        sdl_ = true;
    }
    // The largest multiple of 320 x 240 up to 3x that fits the desktop.
    int scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        while (scale > 1 && (320 * scale > usable.w || 240 * scale > usable.h - 40)) --scale;
    }
    auto create = [&](Uint32 flags) {
        window_ = SDL_CreateWindow("Vomba", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
        if (!window_) return false;
        SDL_SetWindowMinimumSize(window_, 320, 240);
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
        return renderer_ != nullptr;
    };
    bool ok = create(SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (ok && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && gl_is_software()) {
        // A GL that rasterises on the CPU (no GPU, a virtual display) costs
        // several times what SDL's own software path does.
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ok = false;
    }
    if (!ok) {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        ok = create(SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!ok) {
        log(std::string("window: ") + SDL_GetError());
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    frame_tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    SDL_SetTextureScaleMode(frame_tex_, SDL_ScaleModeNearest);
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer_, &info);
    log("window " + std::to_string(320 * scale) + "x" + std::to_string(240 * scale) + " renderer " + info.name);
    return true;
}

void WindowBackend::set_mode(int mode) {
    if (mode == 0x13) {
        if (!open_window()) return;
        // A mode set clears the screen.
        std::memset(&last_, 0, sizeof last_);
        have_frame_ = true;
        if (!shown_) {
            SDL_ShowWindow(window_);
            SDL_RaiseWindow(window_);
            shown_ = true;
        }
        redraw();
    } else {
        if (window_ && shown_) SDL_HideWindow(window_);
        shown_ = false;
        focused_ = false;
        have_frame_ = false;
    }
    update_grab();
}

void WindowBackend::present(const Frame& frame) {
    if (!window_ || !shown_) return;
    last_ = frame;
    have_frame_ = true;
    redraw();
}

void WindowBackend::redraw() {
    if (!renderer_ || !have_frame_) return;

    // Indices to pixels through the palette, straight into the texture.
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = (std::uint32_t{last_.rgb[3 * i]} << 16) | (std::uint32_t{last_.rgb[3 * i + 1]} << 8) |
                 last_.rgb[3 * i + 2];
    void* texels;
    int pitch;
    if (SDL_LockTexture(frame_tex_, nullptr, &texels, &pitch) != 0) return;
    const std::uint8_t* src = last_.pixels;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch);
        for (int x = 0; x < kWidth; ++x) row[x] = lut[src[x]];
        src += kWidth;
    }
    SDL_UnlockTexture(frame_tex_);

    // The largest 4:3 rectangle that fits the window, centred.
    int ow, oh;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    int w = ow, h = ow * 3 / 4;
    if (h > oh) {
        h = oh;
        w = oh * 4 / 3;
    }
    SDL_Rect dst{(ow - w) / 2, (oh - h) / 2, w, h};

    // Whole pixels first (crisp), then a linear step for what is left.
    int n = std::max(1, std::min(w / kWidth, h / kHeight));
    if (n != scale_ || !scaled_tex_) {
        if (scaled_tex_) SDL_DestroyTexture(scaled_tex_);
        scaled_tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, kWidth * n,
                                        kHeight * n);
        if (scaled_tex_) SDL_SetTextureScaleMode(scaled_tex_, SDL_ScaleModeLinear);
        scale_ = n;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (scaled_tex_ && SDL_SetRenderTarget(renderer_, scaled_tex_) == 0) {
        SDL_RenderCopy(renderer_, frame_tex_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, scaled_tex_, nullptr, &dst);
    } else {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, frame_tex_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
}

void WindowBackend::set_mouse_wanted(bool wanted) {
    mouse_wanted_ = wanted;
    update_grab();
}

void WindowBackend::update_grab() {
    bool want = mouse_wanted_ && window_ && shown_ && focused_;
    if (want == grabbed_) return;
    if (SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) == 0 || !want) grabbed_ = want;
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

    // Alt+Enter belongs to the window, not to the game.
    bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
    if (enter && down && (k.mod & KMOD_ALT)) {
        if (!ev.key.repeat) {
            bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        enter_eaten_ = true;
        return;
    }
    if (enter && !down && enter_eaten_) {
        enter_eaten_ = false;
        return;
    }

    std::uint8_t make;
    bool extended;
    if (!set1_code(k.scancode, make, extended)) return;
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
    send_key(make, extended, !down, ch);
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
            focused_ = true;
            update_grab();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_HIDDEN:
            focused_ = false;
            update_grab();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (shown_) redraw();
            break;
        default: break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        if (shown_) redraw();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (shown_) handle_key(ev);
        break;
    case SDL_MOUSEMOTION:
        if (grabbed_ && (ev.motion.xrel || ev.motion.yrel)) {
            m.mouse_motion(ev.motion.xrel, ev.motion.yrel);
            delivered_ = true;
        }
        break;
    default: break;
    }
}

void WindowBackend::wait_until(std::uint64_t t_ns) {
    for (;;) {
        if (check_signal()) return;
        std::uint64_t now = now_ns();
        if (now >= t_ns) return;
        std::uint64_t left = t_ns - now;
        if (left < 1000000) {
            // SDL counts in milliseconds; the rest is a plain sleep.
            sleep_ns(left);
            continue;
        }
        if (!sdl_) {
            sleep_ns(std::min<std::uint64_t>(left, kWakeMs * 1000000ull));
            continue;
        }
        auto ms = static_cast<int>(std::min<std::uint64_t>(left / 1000000, kWakeMs));
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, ms)) {
            handle(ev);
            while (!Machine::get().close_requested() && SDL_PollEvent(&ev)) handle(ev);
        }
    }
}

void WindowBackend::wait_for_input() {
    if (!sdl_ || !shown_) {
        // Nothing types into a hidden window; the machine does not wait
        // here in text mode, so only let a little time pass.
        sleep_ns(kWakeMs * 1000000ull);
        check_signal();
        return;
    }
    delivered_ = false;
    while (!check_signal() && !delivered_) {
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, static_cast<int>(kWakeMs))) {
            handle(ev);
            while (!delivered_ && !Machine::get().close_requested() && SDL_PollEvent(&ev)) handle(ev);
        }
    }
}

} // namespace vpc
