// The machine as a whole: connecting a backend, the power-on reset, running
// the game, the event log, the clock, closing and the process end.
#include "vpc_machine.h"

#include <csignal>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "dos.h"
#include "console_notes.h"
#include "vpc_console.h"
#include "vpc_files.h"

namespace vpc {
namespace {

// Stands in when no backend is connected: time jumps to every wait's end,
// and a key wait finds nothing and closes.
class NullBackend : public Backend {
public:
    std::uint64_t now = 0;
    void set_mode(int) override {}
    void present(const Frame&) override {}
    std::uint64_t now_ns() override { return now; }
    void wait_until(std::uint64_t t) override { now = std::max(now, t); }
    void wait_for_input() override { Machine::get().request_close(); }
    std::int64_t wall_clock_base() override { return 0; }
    bool has_mouse() override { return false; }
};

NullBackend null_backend;

} // namespace

std::string format(const char* fmt, ...)
{
    char buf[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

void log_line(const std::string& line)
{
    flush_palette_log();
    st().backend->log(line);
}

void check_close()
{
    State& s = st();
    if (!s.close.load() || s.process.in_close) return;
    s.process.in_close = true;
    if (s.process.close_handler) s.process.close_handler();
    else dos_exit(0);
    // A handler that came back has not ended the program: do it for it.
    dos_exit(0);
}

void catch_end_signals(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a key read from the terminal must see the signal.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
}

std::uint64_t machine_now()
{
    State& s = st();
    if (!s.backend->real_time()) s.clock.floor = std::max(s.clock.floor, s.backend->now_ns());
    return s.clock.floor;
}

namespace {

void begin_wait(Clock::Wait kind)
{
    State& s = st();
    s.clock.wait = kind;
    s.clock.wait_from = machine_now();
    s.clock.stamped = false;
}

} // namespace

std::uint64_t input_stamp(bool peek)
{
    State& s = st();
    Clock& c = s.clock;
    std::uint64_t p;
    if (c.wait == Clock::kNoWait) {
        p = period_at(machine_now());
    } else if (c.stamped) {
        p = c.stamp;
    } else {
        std::uint64_t next = period_at(c.wait_from) + 1;
        std::uint64_t now = s.backend->now_ns();
        if (c.wait == Clock::kRetraceWait) {
            p = next;
        } else if (s.backend->real_time()) {
            p = std::max(next, period_at(now));
        } else {
            // A virtual clock: where it stands, held for this key wait when
            // it did not move.
            if (now <= c.wait_from && s.tap && !peek) s.tap->hold();
            p = period_at(std::max(c.wait_from, now));
        }
    }
    p = std::max(p, c.last_stamp);
    if (peek) return p;
    c.last_stamp = p;
    if (c.wait != Clock::kNoWait) {
        c.stamped = true;
        c.stamp = p;
    }
    return p;
}

void backend_wait_until(std::uint64_t t)
{
    State& s = st();
    begin_wait(Clock::kRetraceWait);
    s.backend->wait_until(t);
    s.clock.wait = Clock::kNoWait;
    if (s.backend->real_time()) s.clock.floor = std::max(s.clock.floor, t);
    check_close();
}

void backend_wait_for_input()
{
    State& s = st();
    begin_wait(Clock::kKeyWait);
    s.backend->wait_for_input();
    s.clock.wait = Clock::kNoWait;
    // The key is taken at the period start it was stamped with.
    if (s.backend->real_time() && s.clock.stamped)
        s.clock.floor = std::max(s.clock.floor, period_start(s.clock.stamp));
    check_close();
}

void run_teardown_hook()
{
    if (auto hook = st().process.teardown) hook();
}

// --- Machine -----------------------------------------------------------------

Machine& Machine::get()
{
    static Machine m;
    return m;
}

void Machine::reset(Backend* backend, std::uint64_t memory_limit)
{
    State& s = st();
    s.given = backend;
    null_backend = NullBackend{};
    s.backend = backend ? backend : &null_backend;

    s.video = Video{};
    s.keyboard = Keyboard{};
    s.interrupts = Interrupts{};
    s.mouse = Mouse{};
    // Blocks of earlier runs stay where they are but no longer count.
    s.memory = Memory{memory_limit};
    ++s.heap.generation;
    s.clock = Clock{};
    s.process = Process{};
    s.close.store(false);
    notice_reset();
}

Backend* Machine::backend() const { return st().given; }

int Machine::run(const std::function<int()>& entry)
{
    State& s = st();
    s.process.teardown_done = false;
    int status;
    try {
        status = entry();
        // Falling off the end is a process end too.
        if (!s.process.teardown_done) {
            s.process.teardown_done = true;
            if (s.process.teardown) s.process.teardown();
        }
    } catch (const ProcessExit& e) {
        status = e.status;
    }
    close_files_left_open();
    if (s.video.mode != 3) {
        s.video.mode = 3;
        s.backend->set_mode(3);
        log_line("mode 3");
    }
    s.mouse.wanted_told = false;
    s.backend->set_mouse_wanted(false);
    log_line(format("exit %d", status));
    if (s.tap) s.tap->exit(status);
    end_console_line();
    return status;
}

void Machine::request_close()
{
    State& s = st();
    if (s.close.exchange(true)) return;
    // Stamped even untapped: a key wait that a close ends moves the clock.
    std::uint64_t p = input_stamp();
    if (s.tap) s.tap->close(p);
}

void Machine::set_tap(InputTap* tap) { st().tap = tap; }

void Machine::clock_stopped(bool stopped)
{
    State& s = st();
    if (!s.tap) return;
    std::uint64_t p = input_stamp();
    s.tap->clock_stopped(p, stopped);
}

void Machine::clock_stood_still(std::uint64_t ns)
{
    State& s = st();
    if (!s.tap) return;
    std::uint64_t p = input_stamp();
    s.tap->clock_stood_still(p, ns);
}
void Machine::wall_clock_set(std::int64_t unix_time)
{
    State& s = st();
    if (!s.tap) return;
    // Where the next input would stand, without fixing a key wait's stamp
    // as input does: a clock line is no input to the game.
    std::uint64_t p = input_stamp(true);
    s.tap->wall_clock_set(p, unix_time);
}

bool Machine::close_requested() const { return st().close.load(); }
int Machine::mode() const { return st().video.mode; }
const Frame& Machine::shown() const { return st().video.shown; }
const TextFrame& Machine::text_shown() const { return st().video.text; }
std::uint64_t Machine::frames_shown() const { return st().video.frames; }
const std::bitset<kHeight>& Machine::rows_changed() const { return st().video.rows_changed; }
const std::uint8_t* Machine::dac() const { return st().video.dac; }
int Machine::bios_keys_buffered() const { return st().keyboard.bios_count; }
bool Machine::mouse_set_up() const { return st().mouse.up; }
// 8 / ratio virtual pixels a mickey; 640 virtual columns and 200 rows.
double Machine::mickeys_per_pixel_x() const { return st().mouse.driver.ratio_x / 4.0; }
double Machine::mickeys_per_pixel_y() const { return st().mouse.driver.ratio_y / 8.0; }
std::uint64_t Machine::memory_reserved() const { return st().memory.reserved; }
std::uint64_t Machine::eoi_count() const { return st().interrupts.eoi; }

} // namespace vpc

using vpc::st;

// --- Clock and process end -------------------------------------------------------------

std::time_t dos_time()
{
    auto& s = st();
    std::uint64_t now = vpc::machine_now();
    // Past the end of the 64-bit range the clock stands at that end.
    std::int64_t t = 0;
    if (__builtin_add_overflow(s.backend->wall_clock_base(), static_cast<std::int64_t>(now / 1000000000ull), &t))
        t = std::numeric_limits<std::int64_t>::max();
    if (s.tap) s.tap->clock_read(vpc::period_at(now), t);
    return static_cast<std::time_t>(t);
}

void dos_exit(int status)
{
    auto& s = st();
    if (!s.process.teardown_done) {
        s.process.teardown_done = true;
        vpc::run_teardown_hook();
    }
    throw vpc::ProcessExit{status};
}

void dos_set_teardown_hook(void (*hook)()) { st().process.teardown = hook; }
void dos_set_close_handler(void (*handler)()) { st().process.close_handler = handler; }
