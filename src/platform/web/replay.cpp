// A kept game played back in the page: the headless backend's script and
// virtual clock decide what the machine gets and when; the page only shows
// it and waits until its clock has caught up.
#include "replay.h"

#include <algorithm>
#include <cstdio>

namespace vpc {

namespace {

// Make codes of the page's keys (0x100: after 0xE0).
constexpr int kSpace = 0x39, kRight = 0x4D, kHome = 0x47, kEnd = 0x4F, kPadPlus = 0x4E, kPadMinus = 0x4A;
// The digit row: 1 to 9, then 0.
constexpr int kDigit1 = 0x02, kDigit0 = 0x0B;

bool modifier(int code) {
    switch (code & 0xFF) {
    case 0x2A: case 0x36: case 0x1D: case 0x38: case 0x3A: case 0x5B: case 0x5C: case 0x5D: return true;
    default: return false;
    }
}

} // namespace

WebReplay::WebReplay(WebBackend& web, Script script, std::uint64_t frames) : web_(web), frames_(frames) {
    script_.set_limit_ns(script_limit_ns(script));
    script_.set_script(std::move(script));
    script_.set_shots_dir("");
    web_.set_watch_keys([this](int code, int ch) { return key(code, ch); });
    // A pause of the recording stands under the sign for as long as it
    // lasted, up to a few seconds; a key goes on at once.
    script_.set_on_hold([this](std::uint64_t at, std::uint64_t length) {
        Machine& m = Machine::get();
        if (m.close_requested() || skipping()) return;
        if (based_) web_.wait_page(page_at(at));
        bool held = web_.held();
        web_.hold(true);
        still_ = true;
        std::uint64_t end = web_.now_ns() + std::min(length, kWatchLongestStill);
        while (still_ && !m.close_requested() && web_.now_ns() < end) web_.wait_page(std::min(end, web_.now_ns() + 50000000));
        still_ = false;
        web_.hold(held && web_.held());
        based_ = false;
    });
}

void WebReplay::start_at(std::uint64_t frame, int speed) {
    skip_to_ = frame;
    speed_ = watch_speed(speed);
}

void WebReplay::seek(std::uint64_t frame) {
    // The machine runs again from the program's start: the page starts the
    // replay anew.
    again_ = std::max<std::uint64_t>(frame, 1);
    if (!Machine::get().close_requested()) Machine::get().request_close();
}

void WebReplay::set_mode(int mode) {
    web_.set_mode(mode);
    script_.set_mode(mode);
}

void WebReplay::present(const Frame& frame) {
    if (skipping()) return;
    if (!skipped_) {
        skipped_ = true;
        based_ = false;
        if (skip_to_ > 0) web_.log("replay: at frame " + std::to_string(Machine::get().frames_shown()));
        // At the last frame the recording ends: it waits there for the
        // watcher to go on (or back).
        if (skip_to_ > 1 && skip_to_ >= frames_) web_.hold(true);
    }
    web_.present(frame);
    show_state();
    if (stepping_) {
        stepping_ = false;
        web_.hold(true);
        show_state();
    }
}

void WebReplay::show_state() {
    web_.set_overlay(watch_line(speed_, Machine::get().frames_shown(), frames_, web_.held()));
}

bool WebReplay::key(int code, int ch) {
    if (modifier(code)) return true;
    if (still_) {
        // A recorded pause: the key only goes on.
        still_ = false;
        if (code == kSpace) return true;
    }
    int plain = code & 0xFF;
    if (code == kSpace) {
        web_.hold(!web_.held());
        based_ = false;
    } else if (plain == kRight) {
        if (!web_.held()) return true;
        stepping_ = true;
        web_.hold(false);
        based_ = false;
    } else if (ch == '+' || ch == '=' || ch == '-' || code == kPadPlus || code == kPadMinus) {
        bool up = ch == '+' || ch == '=' || code == kPadPlus;
        speed_ = watch_speed(speed_ + (up ? 1 : -1));
        based_ = false;
    } else if (plain == kHome) {
        seek(1);
    } else if (plain == kEnd) {
        seek(frames_);
    } else if (code >= kDigit1 && code <= kDigit0) {
        int tenth = code == kDigit0 ? 0 : code - kDigit1 + 1;
        seek(frames_ * static_cast<std::uint64_t>(tenth) / 10);
    } else {
        return false;
    }
    show_state();
    return true;
}

std::uint64_t WebReplay::page_at(std::uint64_t script_ns) const {
    std::uint64_t d = script_ns > base_script_ ? script_ns - base_script_ : 0;
    return base_page_ + static_cast<std::uint64_t>(static_cast<double>(d) / kWatchSpeeds[speed_]);
}

void WebReplay::rebase() {
    base_page_ = web_.now_ns();
    base_script_ = script_.now_ns();
    based_ = true;
}

void WebReplay::keep_pace() {
    if (Machine::get().close_requested() || skipping()) return;
    if (!based_) rebase();
    std::uint64_t at = page_at(script_.now_ns());
    // Too far behind (the page could not keep up, or was away): the pace
    // goes on from here rather than rushing.
    if (web_.now_ns() > at + kStandStillNs) {
        rebase();
        return;
    }
    web_.wait_page(at);
}

void WebReplay::stand_while_held() {
    Machine& m = Machine::get();
    while (web_.held() && !m.close_requested()) web_.wait_page(web_.now_ns() + 50000000);
}

void WebReplay::wait_until(std::uint64_t t_ns) {
    stand_while_held();
    script_.wait_until(t_ns);
    keep_pace();
}

void WebReplay::wait_for_input() {
    stand_while_held();
    script_.wait_for_input();
    keep_pace();
}

} // namespace vpc
