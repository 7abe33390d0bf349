// The machine's state, one record per device, and what the devices share:
// the backend, the event log, the clock and the close request. Only the
// virtual PC's own files include this.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "vpc.h"
#include "vpc_interrupts.h"
#include "vpc_keyboard.h"
#include "vpc_memory.h"
#include "vpc_mouse.h"
#include "vpc_video.h"

namespace vpc {

// Machine time never runs backwards, whatever the backend's clock does.
struct Clock {
    std::uint64_t floor = 0;

    // The backend wait under way, for the stamps of the input it brings.
    enum Wait { kNoWait, kRetraceWait, kKeyWait } wait = kNoWait;
    std::uint64_t wait_from = 0;  // the machine's time as it began
    bool stamped = false;         // input came: `stamp` is its period
    std::uint64_t stamp = 0;
    std::uint64_t last_stamp = 0;
};

// The hooks the game set and where a process end has got to.
struct Process {
    void (*teardown)() = nullptr;
    void (*close_handler)() = nullptr;
    bool teardown_done = false;
    bool in_close = false;
};

struct State {
    Backend* given = nullptr;    // as connected; null for none
    Backend* backend = nullptr;  // what answers: the given one or a stand-in

    // Put back to their power-on state by a reset, each a fresh record.
    Video video;
    Keyboard keyboard;
    Interrupts interrupts;
    Mouse mouse;
    Memory memory;
    Clock clock;
    Process process;

    // What outlives a reset: wrappers by address (an old descriptor never
    // names something else) and the blocks of earlier runs.
    std::map<unsigned long, Wrapper*> wrappers;
    Heap heap;
    InputTap* tap = nullptr;
    // Set from signal handlers too, so not part of a record that is assigned.
    std::atomic<bool> close{false};
};

// Never destroyed: wrappers and blocks stay reachable to the very end.
inline State& st()
{
    static State& s = *new State;
    return s;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One line of the event log, after any palette run still pending.
void log_line(const std::string& line);

// After every backend wait: a close request ends the program through the
// close handler, once; waits inside the handler itself just go on.
void check_close();

// The backend's waits: until a time, and for input at a key read.
void backend_wait_until(std::uint64_t t);
void backend_wait_for_input();

// Machine time in nanoseconds.
std::uint64_t machine_now();

// period_start rounds down, so period_of can land one period short at an
// exact period start.
inline std::uint64_t period_at(std::uint64_t t)
{
    std::uint64_t p = period_of(t);
    while (period_start(p + 1) <= t) ++p;
    return p;
}

// The period input arriving now is stamped with (see InputTap); with
// `peek`, only where it would stand, nothing fixed.
std::uint64_t input_stamp(bool peek = false);

void run_teardown_hook();

} // namespace vpc
