// The window's events: keys to set-1 scan codes (remapped and repeated as
// the settings say), the pads' keys, the mouse to mickeys, focus,
// minimising and the pause key to the machine's clock, and the pointer
// grabbed while the game wants the mouse.
#include "window.h"

#include <cstdio>
#include <string>

namespace vpc {

namespace {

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

} // namespace

void WindowBackend::set_mouse_wanted(bool wanted) {
    mouse_wanted_ = wanted;
    update_grab();
}

void WindowBackend::update_grab() {
    // Paused, the pointer is the desktop's, and a click goes on.
    bool want = mouse_wanted_ && display_.window() && display_.shown() && active() && !held_;
    if (want == grabbed_) return;
    if (SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) == 0 || !want) grabbed_ = want;
}

bool WindowBackend::active() const {
    if (!display_.window() || !display_.shown()) return true;
    if (SDL_GetWindowFlags(display_.window()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return false;
    return !focus_told_ || focused_;
}

void WindowBackend::update_pause() {
    bool pause = !active() || held_;
    if (!clock_.stop(pause)) return;
    if (!pause) pointer_.reset();
    Machine::get().clock_stopped(pause);
    log(pause ? std::string("clock stopped: ") + (held_ ? "pause key" : "away") : "clock runs");
    // The sign goes on or off.
    if (display_.shown()) redraw(true);
}

void WindowBackend::set_held(bool held) {
    if (held == held_) return;
    held_ = held;
    update_grab();
    update_pause();
}

void WindowBackend::send_key(std::uint8_t make, bool extended, bool release, int ch) {
    Machine& m = Machine::get();
    if (log_.on()) {
        char line[64];
        std::snprintf(line, sizeof line, "key %s%02x %d at %llu", extended ? "e0 " : "", release ? make | 0x80 : make, ch,
                      static_cast<unsigned long long>(clock_.real_ns()));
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
    if (down && pads_.keys().pad_last()) {
        pads_.keys().keyboard_used();
        update_picker();
    }

    // F12 is the window's: a picture of the screen, nothing to the game.
    if (k.scancode == SDL_SCANCODE_F12) {
        if (down && !ev.key.repeat) display_.save_shot();
        return;
    }
    std::uint8_t make = 0;
    bool extended = false;
    bool known = set1_code(k.scancode, make, extended);
    const PcKey host{make, extended, false};
    // So are Pause and the settings' pause key: the clock stops, and the
    // same key goes on.
    if (k.scancode == SDL_SCANCODE_PAUSE || (known && keys_.is_pause(host))) {
        if (down && !ev.key.repeat && !display_.picture().text()) set_held(!held_);
        return;
    }

    // Alt+Enter belongs to the window, not to the game.
    bool enter = k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER;
    if (enter && down && (k.mod & KMOD_ALT)) {
        if (!ev.key.repeat) display_.toggle_fullscreen();
        enter_eaten_ = true;
        return;
    }
    if (enter && !down && enter_eaten_) {
        enter_eaten_ = false;
        return;
    }

    // Nothing reaches a stopped game but the release of a key held when it
    // stopped, so that no key stays down.
    if (clock_.stopped() && down) return;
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
    PcKey pc;
    if (!keys_.key(host, down, ev.key.repeat, ch, clock_.real_ns(), pc)) return;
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
            if (display_.shown()) redraw(true);
            break;
        default: break;
        }
        // Focus, minimising and hiding all start or stop the clock.
        if (log_.on())
            log("window event " + std::to_string(ev.window.event) + " flags " +
                std::to_string(SDL_GetWindowFlags(display_.window())));
        update_grab();
        update_pause();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (watching_) {
            // The watcher's own keys steer the replay; any other ends it.
            if (ev.type == SDL_KEYDOWN && !(watch_keys_ && watch_keys_(ev.key.keysym.sym)) && !m.close_requested())
                m.request_close();
        } else if (display_.shown()) {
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
        if (watching_ && ev.type != SDL_CONTROLLERDEVICEADDED && ev.type != SDL_JOYDEVICEADDED &&
            ev.type != SDL_CONTROLLERDEVICEREMOVED && ev.type != SDL_JOYDEVICEREMOVED) {
            // A watched replay takes nothing from a pad: a button ends it, as a key does.
            if ((ev.type == SDL_CONTROLLERBUTTONDOWN || ev.type == SDL_JOYBUTTONDOWN) && !m.close_requested()) {
                log("replay ended by a pad's button");
                m.request_close();
            }
            break;
        }
        if (pads_.handle(ev, display_.shown(), clock_.stopped())) update_picker();
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (held_ && display_.shown()) set_held(false);
        break;
    case SDL_MOUSEMOTION:
        if (grabbed_ && (ev.motion.xrel || ev.motion.yrel)) {
            // The pointer moves on the picture as far as the hand moved it
            // on the desktop, whatever the window's size: desktop pixels
            // over the picture's pixels per game pixel, in mickeys. What
            // is left over waits for the next motion.
            auto [dx, dy] = pointer_.add_over(display_.picture().frame_scaler().picture(), display_.pixels_per_point(),
                                              ev.motion.xrel * mouse_speed_, ev.motion.yrel * mouse_speed_, m);
            if (dx || dy) {
                m.mouse_motion(dx, dy);
                delivered_ = true;
            }
        }
        break;
    default: break;
    }
}

void WindowBackend::pad_key(PcKey key, bool release, int ch) {
    if (key.pause) {
        if (!release && !display_.picture().text()) set_held(!held_);
        return;
    }
    send_key(key.make, key.extended, release, ch);
}

void WindowBackend::update_picker() {
    bool want = picker_wanted() >= 0 && !display_.picture().text() && display_.shown();
    int drawn = display_.picture().picker_drawn();
    if (want != (drawn >= 0) || (want && picker_wanted() != drawn)) redraw(true);
}

} // namespace vpc
