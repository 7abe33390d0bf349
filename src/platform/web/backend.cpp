// The canvas backend: frames scaled on the CPU into a picture of the
// canvas's own size (crisp at 4:3, as the window draws), the machine clock
// from the page's, and the page's input handed to the machine in its waits.
#include "web.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "page.h"

namespace vpc {

namespace {

// A browser timer's step.
constexpr std::uint64_t kTimerNs = 1000000;
// The picker goes once the game has run this long without a key wait.
constexpr std::uint64_t kPickerQuietNs = 250000000ull;

} // namespace

WebBackend::WebBackend()
    : wall_base_(static_cast<std::int64_t>(vomba_page_wall())), logging_(vomba_page_logging() != 0),
      pad_keys_([this](PcKey key, bool release, int ch) { send_key(key, release, ch); }),
      touch_keys_([this](PcKey key, bool release, int ch) { send_key(key, release, ch); }) {
    picture_.show_text(true);
}

void WebBackend::use_settings(const Settings& settings) {
    keys_.use(settings);
    pad_keys_.set_timing(settings.repeat.value_or(RepeatTiming{}));
    pad_keys_.set_map(settings.pad);
    touch_keys_.set_timing(settings.repeat.value_or(RepeatTiming{}));
    mouse_speed_ = settings.mouse_speed.value_or(1.0);
    Scale scale = settings.scale.value_or(Scale{});
    whole_ = scale.kind != Scale::kFit;
    canvas_w_ = canvas_h_ = 0;  // laid out again
    int kind = scale.kind == Scale::kFit ? 0 : scale.kind == Scale::kMultiple ? 1 : 2;
    vomba_page_choices(kind, scale.multiple, settings.fullscreen.value_or(false) ? 1 : 0, settings.pause_key.id());
}

void WebBackend::send_key(PcKey key, bool release, int ch) {
    // The pause key of a pad: the page holds the clock as for its Pause.
    if (key.pause) {
        if (!release) vomba_page_hold();
        return;
    }
    Machine& m = Machine::get();
    if (key.extended) m.key_byte(0xE0);
    m.key_byte(release ? static_cast<std::uint8_t>(key.make | 0x80) : key.make, release ? -1 : ch);
}

void WebBackend::host_key(int code, int ch) {
    if (watch_keys_) {
        if ((code & 0x200) && !(code & 0x400) && !watch_keys_(code & 0x1FF, ch) && !Machine::get().close_requested())
            Machine::get().request_close();
        return;
    }
    PcKey host{static_cast<std::uint8_t>(code & 0xFF), (code & 0x100) != 0, false};
    bool down = code & 0x200, repeat = code & 0x400;
    if (down && pad_keys_.pad_last()) {
        pad_keys_.keyboard_used();
        update_picker();
    }
    PcKey pc;
    if (!keys_.key(host, down, repeat, ch, page_ns(), pc)) return;
    send_key(pc, !down, ch);
}

std::uint64_t WebBackend::repeats() {
    std::uint64_t now = page_ns();
    std::uint64_t next = std::min(pad_keys_.tick(now, paused_), touch_keys_.tick(now, paused_));
    PcKey key;
    int ch;
    while (keys_.due(now, key, ch))
        if (!paused_) send_key(key, false, ch);
    update_picker();
    return std::min(next, keys_.next());
}

void WebBackend::update_picker() {
    pad_keys_.set_graphics(mode_ == 0x13);
    bool want = pad_keys_.picker_shown() && !paused_;
    int drawn = picture_.picker_drawn();
    if (want != (drawn >= 0) || (want && pad_keys_.picker_cell() != drawn)) redraw(true);
}

std::uint64_t WebBackend::page_ns() const {
    return static_cast<std::uint64_t>(std::max(0.0, vomba_page_now()) * 1e6);
}

std::uint64_t WebBackend::now_ns() { return (paused_ ? pause_at_ : page_ns()) - paused_total_; }

void WebBackend::log(const std::string& line) {
    if (logging_) vomba_page_log(line.c_str());
}

void WebBackend::set_mode(int mode) {
    mode_ = mode;
    vomba_page_mode(mode);
    picture_.show_text(mode != 0x13);
    if (mode == 0x13) {
        // A mode set clears the screen.
        picture_.clear_frame();
        redraw(true);
    }
    // The text screen follows in present_text().
}

void WebBackend::present_text(const TextFrame& text) { redraw(picture_.set_text(text)); }

void WebBackend::present(const Frame& frame) {
    if (mode_ != 0x13) return;
    picture_.set_frame(frame);
    redraw(false);
}

void WebBackend::redraw(bool all) {
    if (!picture_.ready()) return;
    int w = 0, h = 0;
    vomba_page_canvas_size(&w, &h);
    if (w <= 0 || h <= 0) return;
    if (w != canvas_w_ || h != canvas_h_) {
        canvas_w_ = w;
        canvas_h_ = h;
        pixels_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        // Canvas pixels are R, G, B, A in memory order.
        picture_.layout(w, h, whole_, PixelFormat{0, 8, 16, 0xFF000000u});
        all = true;
    }
    int picker = pad_keys_.picker_shown() && !paused_ ? pad_keys_.picker_cell() : -1;
    const std::vector<Rect>& rects = picture_.draw(all, paused_ || held_, picker, pixels_.data(), w * 4);
    int flat[4 * Picture::kMaxRects];
    int n = 0;
    for (const Rect& r : rects) {
        if (n == Picture::kMaxRects) break;
        flat[4 * n] = r.x;
        flat[4 * n + 1] = r.y;
        flat[4 * n + 2] = r.w;
        flat[4 * n + 3] = r.h;
        ++n;
    }
    // Even an unchanged frame is told to the page: it counts frames shown.
    vomba_page_blit(pixels_.data(), w, h, flat, n);
}

void WebBackend::set_mouse_wanted(bool wanted) { vomba_page_mouse_wanted(wanted ? 1 : 0); }

bool WebBackend::drain() {
    Machine& m = Machine::get();
    bool any = false;
    int v[2];
    for (;;) {
        int kind = vomba_page_event(v);
        if (kind == page::kNone) break;
        switch (kind) {
        case page::kKey:
            if (watch_keys_) break;
            m.key_byte(static_cast<std::uint8_t>(v[0]), v[1]);
            any = true;
            break;
        case page::kMouse: {
            if (watch_keys_) break;
            // The paddle moves on the screen as far as the hand moved the
            // pointer, at any size of the picture, as in the window.
            double css = std::max(0.25, vomba_page_pixel_ratio());
            auto [dx, dy] = pointer_.add_over(picture_.frame_scaler().picture(), css, v[0] / 256.0 * mouse_speed_,
                                              v[1] / 256.0 * mouse_speed_, m);
            if (dx || dy) {
                m.mouse_motion(dx, dy);
                any = true;
            }
            break;
        }
        case page::kPause: {
            bool pause = v[0] != 0;
            if (pause != paused_) {
                std::uint64_t t = page_ns();
                if (pause) pause_at_ = t;
                else paused_total_ += t - pause_at_;
                paused_ = pause;
                // A key let go meanwhile is never told: no repeat goes on after.
                keys_.clear();
                log(pause ? "clock stopped" : "clock runs");
                redraw(true);
            }
            break;
        }
        case page::kResize:
            redraw(true);
            break;
        case page::kHostKey:
            host_key(v[0], v[1]);
            any = true;
            break;
        case page::kPadButton:
            if (watch_keys_) break;
            pad_keys_.button(v[0] / 32, v[0] % 32, v[1] != 0, page_ns(), paused_);
            update_picker();
            any = true;
            break;
        case page::kPadAxis:
            if (watch_keys_) break;
            pad_keys_.axis(v[0] / 32, v[0] % 32, v[1], page_ns(), paused_);
            update_picker();
            any = true;
            break;
        case page::kTouchButton:
            if (watch_keys_) break;
            // The page's buttons: the default keys, and no picker.
            if (v[0] >= 0 && v[0] < kPadButtons) touch_keys_.button(0, v[0], v[1] != 0, page_ns(), paused_);
            any = true;
            break;
        case page::kPadGone:
            pad_keys_.removed(v[0], page_ns());
            update_picker();
            break;
        case page::kClose:
            if (!m.close_requested()) m.request_close();
            any = true;
            break;
        default: break;
        }
    }
    return any;
}

void WebBackend::yield(int ms) { vomba_page_wait(ms); }

// The table is kept in the browser's database, which the page's other tabs
// write too: each open of it reads the stored one again, and a write holds
// the tabs' shared lock until the new table is stored.
bool WebBackend::is_table(const std::string& path) {
    auto slash = path.rfind('/');
    return ::strcasecmp(path.c_str() + (slash == std::string::npos ? 0 : slash + 1), "VMB.DAT") == 0;
}

void WebBackend::before_open(const std::string& path, bool write) {
    if (!is_table(path) || watch_keys_) return;
    if (write) {
        vomba_page_table(1);
        table_locked_ = true;
    } else if (!table_locked_) {
        vomba_page_table(0);
    }
}

void WebBackend::after_close(const std::string& path, bool written) {
    if (!is_table(path) || !table_locked_) return;
    table_locked_ = false;
    vomba_page_table_done(written ? 1 : 0);
}

void WebBackend::wait_until(std::uint64_t t_ns) {
    Machine& m = Machine::get();
    if (pad_keys_.picker_shown()) {
        pad_keys_.game_running(page_ns(), kPickerQuietNs);
        update_picker();
    }
    for (;;) {
        drain();
        if (m.close_requested()) return;
        std::uint64_t chore = repeats();
        if (paused_) {
            yield(chore == UINT64_MAX ? -1 : static_cast<int>(std::max<std::uint64_t>((chore - std::min(chore, page_ns())) / 1000000, 1)));
            continue;
        }
        std::uint64_t now = now_ns();
        // Far past the edge it waits for, the page did not run (a tab the
        // browser froze, a machine asleep, a long script): the clock stood
        // still, rather than the game playing the missed time at once.
        if (now > t_ns + kStandStillNs) {
            paused_total_ += now - t_ns;
            log("clock stood still " + std::to_string((now - t_ns) / 1000000) + " ms");
            m.clock_stood_still(now - t_ns);
            return;
        }
        // Browser timers count whole milliseconds: what is left below one
        // is taken as passed (the machine's time is the edge it waited for
        // in any case), so the end of a retrace costs no wake of its own.
        if (now + kTimerNs > t_ns) return;
        std::uint64_t left = t_ns - now;
        if (chore != UINT64_MAX) left = std::min(left, chore - std::min(chore, page_ns()) + kTimerNs);
        yield(static_cast<int>(left / 1000000));
    }
}

void WebBackend::wait_for_input() {
    Machine& m = Machine::get();
    // A player of a pad gets the picker meanwhile.
    pad_keys_.key_wait(true, page_ns());
    update_picker();
    struct WaitEnd {
        WebBackend* w;
        ~WaitEnd() { w->pad_keys_.key_wait(false, w->page_ns()); }
    } wait_end{this};
    if (drain() || m.close_requested()) return;
    // Only the page's input (and a held key's repeats) wakes this wait:
    // no timer runs otherwise.
    for (;;) {
        std::uint64_t chore = repeats();
        if (m.close_requested()) return;
        yield(chore == UINT64_MAX ? -1 : static_cast<int>((chore - std::min(chore, page_ns())) / 1000000 + 1));
        if (drain() || m.close_requested()) return;
        // A repeat typed delivers too.
        if (m.bios_keys_buffered() > 0) return;
    }
}

void WebBackend::set_watch_keys(std::function<bool(int, int)> keys) { watch_keys_ = std::move(keys); }

void WebBackend::set_overlay(const std::string& text) {
    if (text == picture_.overlay()) return;
    picture_.set_overlay(text);
    redraw(true);
}

void WebBackend::hold(bool on) {
    if (on == held_) return;
    held_ = on;
    redraw(true);
}

void WebBackend::wait_page(std::uint64_t t_ns) {
    Machine& m = Machine::get();
    for (;;) {
        drain();
        if (m.close_requested()) return;
        if (paused_) {
            yield(-1);
            continue;
        }
        std::uint64_t now = now_ns();
        if (now + kTimerNs > t_ns) return;
        yield(static_cast<int>((t_ns - now) / 1000000));
    }
}

} // namespace vpc
