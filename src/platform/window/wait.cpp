// The window's waits: the machine's clock, sleeping on the display
// connection until an event, a signal or the time asked for, and the chores
// a wait does meanwhile (pad repeats, the title).
#include "window.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace vpc {

namespace {

volatile std::sig_atomic_t g_signalled = 0;
// Written to by the signal handler, so that a wait on the display wakes.
int g_wake[2] = {-1, -1};

// The picker goes once the game has run this long without a key wait
// (play has begun, say); between the name entry's letters it stays.
constexpr std::uint64_t kPickerQuietNs = 250000000ull;

// Text mode shows no window: a key wait there lets this much time pass.
constexpr std::uint64_t kHiddenWaitNs = 50000000ull;

} // namespace

RealClock::RealClock()
    : start_(std::chrono::steady_clock::now()), wall_base_(static_cast<std::int64_t>(std::time(nullptr))) {}

std::uint64_t RealClock::real_ns() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
}

bool RealClock::stop(bool stop) {
    if (stop == stopped_) return false;
    std::uint64_t t = real_ns();
    if (stop)
        stopped_at_ = t;
    else
        stood_ += t - stopped_at_;
    stopped_ = stop;
    return true;
}

void WindowBackend::catch_signals() {
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
    catch_end_signals([](int) {
        int saved = errno;
        g_signalled = 1;
        if (g_wake[1] >= 0) (void)!::write(g_wake[1], "", 1);
        errno = saved;
    });
}

bool WindowBackend::check_signal() {
    Machine& m = Machine::get();
    if (g_signalled && !m.close_requested()) {
        g_signalled = 0;
        m.request_close();
    }
    return m.close_requested();
}

void WindowBackend::stand_still(std::uint64_t ns) {
    if (!display_.connected() || !display_.shown() || ns == 0 || check_signal()) return;
    set_held(true);
    const std::uint64_t until = clock_.real_ns() + ns;
    while (held_ && !check_signal()) {
        pump(false);
        if (!held_ || check_signal() || clock_.real_ns() >= until) break;
        block(std::min(next_chore(), until));
    }
    set_held(false);
}

std::uint64_t WindowBackend::repeats() {
    std::uint64_t now = clock_.real_ns();
    std::uint64_t next = pads_.keys().tick(now, clock_.stopped());
    PcKey key;
    int ch;
    while (keys_.due(now, key, ch))
        if (!clock_.stopped()) send_key(key.make, key.extended, false, ch);
    update_picker();
    return std::min(next, keys_.next());
}

void WindowBackend::pump(bool until_delivered) {
    display_.restore_title();
    repeats();
    SDL_Event ev;
    while (!(until_delivered && delivered_) && !Machine::get().close_requested() && SDL_PollEvent(&ev)) handle(ev);
}

std::uint64_t WindowBackend::next_chore() {
    std::uint64_t at = repeats();
    if (display_.title_until()) at = std::min(at, display_.title_until());
    return std::min(at, pads_.next_look());
}

void WindowBackend::block(std::uint64_t until) {
    std::uint64_t now = clock_.real_ns();
    if (until <= now) return;
    std::uint64_t left = until - now;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (display_.x_display()) {
        // Events Xlib has read already would not wake the poll.
        if (XEventsQueued(static_cast<Display*>(display_.x_display()), QueuedAfterFlush) > 0) return;
        pollfd fds[2] = {{display_.x_fd(), POLLIN, 0}, {g_wake[0], POLLIN, 0}};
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
    clock_.leave_out(ns);
    log("clock stood still " + std::to_string(ns / 1000000) + " ms");
    Machine::get().clock_stood_still(ns);
}

void WindowBackend::wait_until(std::uint64_t t_ns) {
    for (;;) {
        if (check_signal()) return;
        if (!display_.connected()) {
            std::uint64_t now = now_ns();
            if (now >= t_ns) return;
            timespec ts{0, static_cast<long>(std::min<std::uint64_t>(t_ns - now, kHiddenWaitNs))};
            ::nanosleep(&ts, nullptr);
            continue;
        }
        pump(false);
        if (check_signal()) return;
        if (pads_.keys().picker_shown()) {
            pads_.keys().game_running(clock_.real_ns(), kPickerQuietNs);
            update_picker();
        }
        std::uint64_t chore = next_chore();
        // The clock stands still until the window is back.
        if (clock_.stopped()) {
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
        block(std::min(chore, clock_.real_ns() + clock_.real_for(t_ns - now) + 1));
    }
}

void WindowBackend::wait_for_input() {
    if (!display_.connected() || !display_.shown()) {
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
    pads_.keys().key_wait(true, clock_.real_ns());
    update_picker();
    struct WaitEnd {
        WindowBackend* w;
        ~WaitEnd() { w->pads_.keys().key_wait(false, w->clock_.real_ns()); }
    } wait_end{this};
    for (;;) {
        if (check_signal()) return;
        pump(true);
        if (delivered_ || check_signal()) return;
        // In text mode the machine looks at the terminal between slices.
        if (display_.picture().text()) {
            block(std::min(next_chore(), clock_.real_ns() + kHiddenWaitNs));
            pump(true);
            return;
        }
        block(next_chore());
    }
}

} // namespace vpc
