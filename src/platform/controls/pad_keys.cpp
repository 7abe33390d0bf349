/*
 * Turns pad buttons and stick leans into key makes and breaks by way of two lists: what is held
 * now, and the keys whose make has gone out. press and let_go change the first and update_keys
 * sends the difference, so two sources on the same key give one make, and one break when the last
 * lets go. tick repeats the sent keys and the picker's movement on the caller's clock. A picker
 * choice goes straight to the sink, make and break together, and never enters the sent list.
 */
#include "pad_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vpc {

namespace {

// Indexed by PadButton, so the order must follow that enum.
constexpr const char* kButtonNames[kPadButtons] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
    "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright",
};

// How far the stick leans before it counts as an arrow, and how far back
// before it lets go (a little less, so that it does not chatter).
constexpr int kStickOn = 16000, kStickOff = 10000;

// The extended flag tells the arrows from the keypad keys with the same make codes: 0x48 without
// it is keypad 8.
constexpr PcKey kUp{0x48, true}, kDown{0x50, true}, kLeft{0x4B, true}, kRight{0x4D, true};
constexpr PcKey kEnter{0x1C, false}, kEsc{0x01, false}, kShift{0x2A, false};

} // namespace

const char* pad_button_name(int button) {
    return button >= 0 && button < kPadButtons ? kButtonNames[button] : "?";
}

int pad_button_by_name(const char* name) {
    for (int i = 0; i < kPadButtons; ++i)
        if (std::strcmp(name, kButtonNames[i]) == 0) return i;
    return -1;
}

PadMap default_pad_map() {
    PadMap m{};
    m[kPadUp] = kUp;
    m[kPadDown] = kDown;
    m[kPadLeft] = kLeft;
    m[kPadRight] = kRight;
    m[kPadA] = m[kPadStart] = kEnter;
    m[kPadB] = m[kPadBack] = kEsc;
    return m;
}

int picker_char(int cell) {
    if (cell >= 0 && cell < 26) return 'A' + cell;
    if (cell >= 26 && cell < 36) return '0' + (cell - 26);
    if (cell == kPickerSpace) return ' ';
    if (cell == kPickerErase) return 8;
    return 13;
}

int PadKeys::direction(int source) {
    if (source == kPadLeft || source == kStickLeft) return -1;
    if (source == kPadRight || source == kStickRight) return 1;
    return 0;
}

void PadKeys::button(int pad, int b, bool down, std::uint64_t now_ns, bool paused) {
    if (b < 0 || b >= kPadButtons) return;
    if (down)
        press(pad, b, now_ns, paused);
    else
        let_go(pad, b, now_ns);
}

void PadKeys::axis(int pad, int ax, int value, std::uint64_t now_ns, bool paused) {
    if (ax != 0 && ax != 1) return;
    auto it = std::find_if(sticks_.begin(), sticks_.end(), [&](const Stick& s) { return s.pad == pad && s.axis == ax; });
    if (it == sticks_.end()) it = sticks_.insert(sticks_.end(), Stick{pad, ax, 0});
    int was = it->leaning, now = was;
    // At a lean of +1 a value of 12000 keeps it and 9000 ends it, while from rest 12000 does not
    // start one. A jump from 20000 to -20000 passes both tests in one call, so the old direction
    // is let go before the new one is pressed.
    if (was != 0 && (value * was <= 0 || std::abs(value) < kStickOff)) now = 0;
    if (now == 0 && std::abs(value) > kStickOn) now = value < 0 ? -1 : 1;
    if (now == was) return;
    it->leaning = now;
    auto source = [ax](int lean) { return ax == 0 ? (lean < 0 ? kStickLeft : kStickRight) : (lean < 0 ? kStickUp : kStickDown); };
    if (was != 0) let_go(pad, source(was), now_ns);
    if (now != 0) press(pad, source(now), now_ns, paused);
}

void PadKeys::press(int pad, int source, std::uint64_t now_ns, bool paused) {
    pad_last_ = true;
    // When paused the record gets no key but is still listed: the source then sends nothing until
    // it is let go and pressed again, even if the clock starts meanwhile.
    Held h{pad, source, false, PcKey{}};
    if (!paused) {
        if (picker_shown() && source == kPadA) {
            type_cell();
        } else if (picker_shown() && direction(source) != 0) {
            h.moves = true;
            move(source);
            // The latest direction takes over the repeat; let_go stops it only for this same pad
            // and source.
            move_source_ = source;
            move_pad_ = pad;
            move_at_ = now_ns + timing_.delay_ns;
        } else {
            switch (source) {
            case kStickLeft: h.key = kLeft; break;
            case kStickRight: h.key = kRight; break;
            case kStickUp: h.key = kUp; break;
            case kStickDown: h.key = kDown; break;
            // Stick sources are 100 and up, outside the map, so the cases above must catch them
            // before this index.
            default: h.key = map_[static_cast<std::size_t>(source)]; break;
            }
            if (h.key.pause) {
                // Pressed, not held: it stops or starts the clock.
                sink_(h.key, false, -1);
                // Emptied so that update_keys neither sends a second make nor lists the key for
                // repeats and a break.
                h.key = PcKey{};
            }
        }
    }
    // The record keeps its own copy of the key, so a map set while the button is down does not
    // change which key gets the break.
    held_.push_back(h);
    update_keys(now_ns);
}

void PadKeys::let_go(int pad, int source, std::uint64_t now_ns) {
    auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.pad == pad && h.source == source; });
    if (it == held_.end()) return;
    held_.erase(it);
    if (move_source_ == source && move_pad_ == pad) {
        move_source_ = move_pad_ = -1;
        move_at_ = UINT64_MAX;
    }
    update_keys(now_ns);
}

void PadKeys::removed(int pad, std::uint64_t now_ns) {
    std::erase_if(held_, [&](const Held& h) { return h.pad == pad; });
    std::erase_if(sticks_, [&](const Stick& s) { return s.pad == pad; });
    if (move_pad_ == pad) {
        move_source_ = move_pad_ = -1;
        move_at_ = UINT64_MAX;
    }
    update_keys(now_ns);
}

void PadKeys::release_all() {
    held_.clear();
    sticks_.clear();
    move_source_ = move_pad_ = -1;
    move_at_ = UINT64_MAX;
    update_keys(0);
}

void PadKeys::update_keys(std::uint64_t now_ns) {
    auto wanted = [this](PcKey k) {
        return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return !h.moves && h.key == k; });
    };
    for (std::size_t i = 0; i < sent_.size();) {
        if (wanted(sent_[i].key)) {
            ++i;
            continue;
        }
        PcKey k = sent_[i].key;
        sent_.erase(sent_.begin() + static_cast<std::ptrdiff_t>(i));
        sink_(k, true, -1);
    }
    for (const Held& h : held_) {
        if (h.moves || h.key.none()) continue;
        bool sent = std::any_of(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.key == h.key; });
        if (sent) continue;
        sent_.push_back(Sent{h.key, now_ns + timing_.delay_ns});
        sink_(h.key, false, pc_key_char(h.key));
    }
}

std::uint64_t PadKeys::tick(std::uint64_t now_ns, bool paused) {
    std::uint64_t next = UINT64_MAX;
    for (Sent& s : sent_) {
        while (now_ns >= s.repeat_at) {
            if (!paused) sink_(s.key, false, pc_key_char(s.key));
            // Moved on while paused too, so repeats that fall due then are dropped, not saved up
            // for when the clock starts.
            s.repeat_at = next_repeat(s.repeat_at, now_ns, timing_.period_ns);
        }
        next = std::min(next, s.repeat_at);
    }
    if (move_source_ >= 0) {
        while (now_ns >= move_at_) {
            if (!paused && picker_shown()) move(move_source_);
            move_at_ = next_repeat(move_at_, now_ns, timing_.period_ns);
        }
        next = std::min(next, move_at_);
    }
    return next;
}

void PadKeys::move(int source) {
    // Adding kPickerCells keeps the sum from going negative: left from cell 0 is (0 - 1 + 39) % 39
    // = 38, Enter, and right from 38 is 0.
    cell_ = (cell_ + direction(source) + kPickerCells) % kPickerCells;
}

void PadKeys::type_cell() {
    int c = picker_char(cell_);
    PcKey key;
    if (c >= 'A' && c <= 'Z') {
        // A capital, as the keyboard types one: Shift held around the letter.
        char name[2] = {static_cast<char>(c - 'A' + 'a'), 0};
        pc_key_by_name(name, key);
        sink_(kShift, false, -1);
        sink_(key, false, c);
        sink_(key, true, -1);
        sink_(kShift, true, -1);
        return;
    }
    if (c >= '0' && c <= '9') {
        char name[2] = {static_cast<char>(c), 0};
        pc_key_by_name(name, key);
    } else if (c == ' ') {
        pc_key_by_name("space", key);
    } else if (c == 8) {
        pc_key_by_name("backspace", key);
    } else {
        key = kEnter;
    }
    sink_(key, false, c);
    sink_(key, true, -1);
}

void PadKeys::key_wait(bool waiting, std::uint64_t now_ns) {
    // Only the start of a wait brings the picker up, and only if a pad was used last; further
    // calls during the same wait change nothing.
    if (waiting && !waiting_ && pad_last_) picker_ = true;
    if (!waiting && waiting_) wait_ended_ = now_ns;
    waiting_ = waiting;
}

void PadKeys::keyboard_used() {
    pad_last_ = false;
    picker_ = false;
    cell_ = kPickerEnter;
    if (move_source_ >= 0) {
        move_source_ = move_pad_ = -1;
        move_at_ = UINT64_MAX;
    }
}

void PadKeys::game_running(std::uint64_t now_ns, std::uint64_t quiet_ns) {
    // Short gaps between waits keep the picker and its cell, so several characters can be typed in
    // a row. With a wait ended at 5000 and quiet_ns 1000, it goes from 6000 on.
    if (!picker_ || waiting_ || now_ns < wait_ended_ + quiet_ns) return;
    // A new screen: the choice starts on Enter again, so that A there is
    // Enter as it is without the picker.
    picker_ = false;
    cell_ = kPickerEnter;
}

} // namespace vpc
