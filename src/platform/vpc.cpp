// The virtual PC: colour registers, retrace clock, video memory, keyboard
// controller and vector 9, BIOS key buffer, mouse driver, memory, clock
// and process end, all answering to one backend.
#include "platform/vpc.h"
#include "platform/dos.h"
#include "platform/notice.h"
#include "platform/vpc_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace vpc {
namespace {

// Stands in when no backend is connected: time jumps to every wait's end,
// and a key wait finds nothing and closes.
class NullBackend : public Backend {
public:
    // Only moves forward: wait_until keeps the larger of the two times, so a wait for a moment
    // already past changes nothing. Machine::reset sets it back to 0.
    std::uint64_t now = 0;
    void set_mode(int) override {}
    void present(const Frame&) override {}
    std::uint64_t now_ns() override { return now; }
    void wait_until(std::uint64_t t) override { now = std::max(now, t); }
    // getch calls check_close right after this wait, so its key loop ends instead of spinning on
    // an empty buffer.
    void wait_for_input() override { Machine::get().request_close(); }
    std::int64_t wall_clock_base() override { return 0; }
    bool has_mouse() override { return false; }
};

// Callers get this through _my_cs and reset stores it in vector 9, but key_byte dispatches on the
// offset alone.
constexpr unsigned short kCodeSelector = 0x00A7;
constexpr int kBiosSlots = 15;

// The address of a Wrapper doubles as the pm_offset of its descriptor; key_byte finds the handler
// by looking that address up in State::wrappers.
struct Wrapper {
    void (*handler)();
    unsigned long number;  // counted from the last reset, for the log
};

// A ch of 0 marks a key without a character; getch then returns 0 first and the scan code on the
// next call.
struct BiosKey {
    std::uint8_t ch;
    std::uint8_t scan;
};

// A block from dos_malloc. The live blocks form a list so that they stay
// reachable (the game keeps its buffers for the whole run).
struct alignas(16) BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    std::size_t size;
    std::uint64_t generation;  // which reset it was counted under
};

void bios_keyboard_handler();

// The whole machine in one object. Machine::reset has to run before anything that uses the
// backend, and it brings back the power-on values, except that wrappers and memory blocks of
// earlier runs survive it.
struct State {
    // What the caller passed to reset, possibly null. Code in here uses backend instead, which is
    // non-null after a reset.
    Backend* given = nullptr;
    Backend* backend = nullptr;
    NullBackend null_backend;

    int mode = 3;
    std::uint8_t dac[768] = {};
    // Stays within 0-255, and dac_component within 0-2, so index * 3 + component ends at 767, the
    // last byte of dac.
    int dac_index = 0;
    int dac_component = 0;
    std::uint8_t vram[kPixels] = {};
    Frame shown = {};
    std::uint64_t frames = 0;

    // Palette writes are logged as one line per run of writes.
    bool palette_pending = false;
    int palette_start = 0;
    unsigned palette_writes = 0;

    // Retrace: the phase (2 * period + in-retrace ? 0 : 1) of the last read.
    bool retrace_read = false;
    std::uint64_t retrace_phase = 0;
    // The latest time handed out by machine_now; the machine's clock never falls below it.
    std::uint64_t clock_floor = 0;

    std::uint8_t port60 = 0;
    // The character that came with the current key byte, or -1 when the tables have to decide.
    int key_ch = -1;
    std::uint64_t eoi = 0;

    _go32_dpmi_seginfo vectors[256] = {};
    std::map<unsigned long, Wrapper*> wrappers;  // by address, never freed
    unsigned long wrapper_count = 0;

    BiosKey bios[kBiosSlots] = {};
    int bios_head = 0;
    int bios_count = 0;
    // Second half of a key without a character, owed to the next getch call; -1 when nothing is
    // owed.
    int pending_scan = -1;
    bool lshift = false, rshift = false, ctrl = false, alt = false;
    bool caps = false, num = false;
    bool e0 = false;
    // How many bytes of a Pause sequence are still to be swallowed.
    int e1_skip = 0;

    bool mouse_up = false;
    bool mouse_wanted_told = false;
    int mx = 320, my = 100;
    int xmin = 0, xmax = 639, ymin = 0, ymax = 199;
    int ratio_x = 8, ratio_y = 16;
    // Motion left over in eighths of the ratio: less than one virtual pixel, kept with its sign
    // for the next mouse_motion.
    long rem_x = 0, rem_y = 0;

    std::uint64_t memory_limit = UINT64_MAX;
    // Bytes held by blocks of the current generation, without their headers; this is what counts
    // against memory_limit.
    std::uint64_t reserved = 0;
    std::uint64_t generation = 0;
    BlockHeader* blocks = nullptr;

    void (*teardown)() = nullptr;
    void (*close_handler)() = nullptr;
    bool teardown_done = false;
    bool in_close = false;
    // Atomic, so that request_close may be called from another thread. Setting it stops nothing by
    // itself; check_close and getch act on it.
    std::atomic<bool> close{false};
};

// Never destroyed: wrappers and blocks stay reachable to the very end.
State& st()
{
    static State& s = *new State;
    return s;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char buf[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Ends the current run of palette writes. The pending flag is cleared even with logging off, so
// the next data write starts a fresh run.
void flush_palette_log()
{
    State& s = st();
    if (!s.palette_pending) return;
    s.palette_pending = false;
    if (!s.backend->logging()) return;
    s.backend->log(format("palette index=%d writes=%u", s.palette_start, s.palette_writes));
}

// The palette run goes out first, so the log keeps the order in which things happened.
void log_line(const std::string& line)
{
    flush_palette_log();
    st().backend->log(line);
}

// Serves as the identity of the built-in handler: a vector holding this offset is run directly by
// key_byte, without a wrapper lookup.
unsigned long bios_address()
{
    return reinterpret_cast<unsigned long>(&bios_keyboard_handler);
}

// The driver's state after its reset: the pointer in the middle of the
// 640 x 200 space, the full ranges, 8 and 16 mickeys per 8 pixels.
void reset_mouse_driver(State& s)
{
    s.mx = 320;
    s.my = 100;
    s.xmin = 0;
    s.xmax = 639;
    s.ymin = 0;
    s.ymax = 199;
    s.ratio_x = 8;
    s.ratio_y = 16;
    s.rem_x = s.rem_y = 0;
}

void tell_mouse_wanted()
{
    State& s = st();
    // The pointer is wanted only in graphics mode and after a driver call. The backend hears of
    // changes only, so this may be called after each interrupt.
    bool want = s.mouse_up && s.mode == 0x13;
    if (want != s.mouse_wanted_told) {
        s.mouse_wanted_told = want;
        s.backend->set_mouse_wanted(want);
    }
}

// After every backend wait: a close request ends the program through the
// close handler, once; waits inside the handler itself just go on.
void check_close()
{
    State& s = st();
    if (!s.close.load() || s.in_close) return;
    // Set before the handler runs, because the handler may wait too and would otherwise enter
    // itself again through check_close.
    s.in_close = true;
    if (s.close_handler) s.close_handler();
    else dos_exit(0);
    // A handler that came back has not ended the program: do it for it.
    dos_exit(0);
}

// May not return: when a close was requested, check_close leaves by throwing ProcessExit.
void backend_wait_until(std::uint64_t t)
{
    st().backend->wait_until(t);
    check_close();
}

// Takes the larger of the backend's time and the last one given out, so a backend clock that steps
// back cannot produce a negative, and thus huge, unsigned difference.
std::uint64_t machine_now()
{
    State& s = st();
    s.clock_floor = std::max(s.clock_floor, s.backend->now_ns());
    return s.clock_floor;
}

// period_start rounds down, so period_of can land one period short at an
// exact period start.
std::uint64_t period_at(std::uint64_t t)
{
    std::uint64_t p = period_of(t);
    while (period_start(p + 1) <= t) ++p;
    return p;
}

// Answers a status poll. The first read in a phase returns at once; a second read in the same
// phase means the program is polling, so the call waits for the next edge instead of burning time.
unsigned char read_retrace()
{
    State& s = st();
    std::uint64_t t = machine_now();
    std::uint64_t p = period_at(t);
    bool in = t - period_start(p) < kRetraceNs;
    // Numbers the two halves of each period in sequence: period 5 gives 10 during retrace and 11
    // after it. Equal numbers therefore mean the same half of the same period.
    std::uint64_t phase = 2 * p + (in ? 0 : 1);
    if (s.retrace_read && phase == s.retrace_phase) {
        // Nothing would change before the next edge: let time pass to it.
        std::uint64_t edge = in ? period_start(p) + kRetraceNs : period_start(p + 1);
        backend_wait_until(edge);
        // A backend that returned early (closing) still moves this clock on,
        // so no wait loop can spin.
        s.clock_floor = std::max(s.clock_floor, edge);
        // Everything is worked out again from the clock, since the wait may have ended well past
        // the edge, even in a later period.
        t = machine_now();
        p = period_at(t);
        in = t - period_start(p) < kRetraceNs;
        phase = 2 * p + (in ? 0 : 1);
    }
    s.retrace_read = true;
    s.retrace_phase = phase;
    // Bit 3 is the vertical retrace bit of the status port.
    return in ? 0x08 : 0x00;
}

// --- BIOS keyboard ---------------------------------------------------------

// US layout, scan codes 0x00-0x39: without and with Shift.
const char kPlain[] =
    "\0\x1b" "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
const char kShifted[] =
    "\0\x1b" "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
// One entry for each scan code 0x00-0x39 plus the closing zero, so table_char may index both with
// the same code: 0x02 gives '1' or '!'. The escape character has a literal of its own because \x1b
// followed directly by digits would read as one longer escape.
static_assert(sizeof kPlain == 0x3A + 1 && sizeof kShifted == 0x3A + 1);

// The three letter rows. Only these keys react to Caps Lock and Ctrl in table_char.
bool is_letter_key(std::uint8_t scan)
{
    return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
           (scan >= 0x2C && scan <= 0x32);
}

void bios_put(std::uint8_t ch, std::uint8_t scan)
{
    State& s = st();
    // When all slots are taken the new key is lost and the older ones stay.
    if (s.bios_count == kBiosSlots) {
        log_line(format("bios buffer full, key %02x dropped", scan));
        return;
    }
    // The first free slot follows the last used one around the ring: head 13 with 4 keys held
    // gives (13 + 4) % 15 = 2.
    s.bios[(s.bios_head + s.bios_count) % kBiosSlots] = {ch, scan};
    ++s.bios_count;
}

// The character a make code types by the machine's own table, or -1 for
// a key that puts nothing into the buffer.
int table_char(std::uint8_t scan, bool extended)
{
    State& s = st();
    bool shift = s.lshift || s.rshift;
    if (extended) {
        if (scan == 0x1C) return 13;    // keypad Enter
        if (scan == 0x35) return '/';   // keypad slash
        if (scan >= 0x5B && scan <= 0x5D) return -1;  // system keys
        // Arrows and the other extended keys have no character, whatever the state of Num Lock.
        return 0;
    }
    if (scan >= 0x47 && scan <= 0x53) {
        static const char pad[] = "789-456+1230.";
        // Indexed from scan code 0x47, so 0x4B gives pad[4], which is '4'.
        char c = pad[scan - 0x47];
        if (c == '-' || c == '+') return c;
        // Num Lock and Shift cancel each other: exactly one of them must be on for a digit or the
        // point; otherwise the key acts as a cursor key.
        return s.num != shift ? c : 0;
    }
    if (scan > 0x39) return 0;  // function keys and the rest
    char c = shift ? kShifted[scan] : kPlain[scan];
    if (is_letter_key(scan)) {
        // Caps Lock swaps the two tables for letters, so Shift with Caps Lock types a small letter
        // again.
        if (s.caps) c = shift ? kPlain[scan] : kShifted[scan];
        // Keeps the low five bits: 'c' is 0x63 and becomes 3. This comes before the Alt test, so
        // Ctrl wins when both are held.
        if (s.ctrl) return kPlain[scan] & 0x1F;
    }
    if (c == 0) return 0;
    // With Alt held the program sees only the scan code, as for a function key.
    if (s.alt) return 0;
    return static_cast<unsigned char>(c);
}

// Vector 9 after a reset. It handles one byte per call, so prefixes and modifiers have to be
// remembered in State between calls.
void bios_keyboard_handler()
{
    State& s = st();
    std::uint8_t byte = inportb(0x60);
    int given = s.key_ch;
    // Taken once: the character belongs to this byte and must not stick to a later one.
    s.key_ch = -1;
    // Sent before any of the early returns below, so prefixes, releases and skipped bytes are
    // acknowledged too.
    outportb(0x20, 0x20);

    if (s.e1_skip > 0) {  // the rest of the Pause sequence
        --s.e1_skip;
        return;
    }
    if (byte == 0xE0) {
        // Applies to the next byte only, which clears it again whatever key it is.
        s.e0 = true;
        return;
    }
    if (byte == 0xE1) {
        // Pause sends E1 1D 45 E1 9D C5. Skipping the five bytes after the first keeps them from
        // being taken for Ctrl and Num Lock.
        s.e1_skip = 5;
        return;
    }
    bool extended = s.e0;
    s.e0 = false;
    // Bit 7 marks a release: 0x9E is key 0x1E let go.
    bool make = (byte & 0x80) == 0;
    std::uint8_t scan = byte & 0x7F;

    switch (scan) {
    case 0x2A:
    case 0x36:
        if (extended) return;  // the keyboard's own fake shifts
        (scan == 0x2A ? s.lshift : s.rshift) = make;
        return;
    case 0x1D: s.ctrl = make; return;
    case 0x38: s.alt = make && !extended; return;  // AltGr types through the OS text
    case 0x3A: if (make) s.caps = !s.caps; return;
    case 0x45: if (make && !extended) s.num = !s.num; return;
    case 0x46: return;
    default: break;
    }
    // Past the modifiers a release has no effect, so only presses reach the buffer.
    if (!make) return;

    // A character supplied with the byte goes before the built-in US table, so the player's own
    // layout can decide what is typed.
    int ch = given >= 0 && given <= 255 ? given : table_char(scan, extended);
    if (ch < 0) return;
    bios_put(static_cast<std::uint8_t>(ch), scan);
}

// --- Memory ----------------------------------------------------------------

void unlink_block(BlockHeader* b)
{
    State& s = st();
    // A block without a predecessor is the head of the list, so the list itself has to move on.
    if (b->prev) b->prev->next = b->next;
    else s.blocks = b->next;
    if (b->next) b->next->prev = b->prev;
}

} // namespace

// --- Machine -----------------------------------------------------------------

Machine& Machine::get()
{
    static Machine m;
    return m;
}

// Puts the machine into its power-on state. The hooks and the close handler are cleared as well,
// so a program has to install them after this call.
void Machine::reset(Backend* backend, std::uint64_t memory_limit)
{
    State& s = st();
    s.given = backend;
    s.null_backend.now = 0;
    s.backend = backend ? backend : &s.null_backend;

    s.mode = 3;
    std::memset(s.dac, 0, sizeof s.dac);
    s.dac_index = 0;
    s.dac_component = 0;
    std::memset(s.vram, 0, sizeof s.vram);
    std::memset(&s.shown, 0, sizeof s.shown);
    s.frames = 0;
    s.palette_pending = false;
    s.palette_writes = 0;

    s.retrace_read = false;
    s.retrace_phase = 0;
    s.clock_floor = 0;

    s.port60 = 0;
    s.key_ch = -1;
    s.eoi = 0;

    for (auto& v : s.vectors) v = _go32_dpmi_seginfo{};
    s.vectors[9].pm_offset = bios_address();
    s.vectors[9].pm_selector = _my_cs();
    // Numbering starts again for the log, although older wrappers stay in the map and can still be
    // called.
    s.wrapper_count = 0;

    s.bios_head = 0;
    s.bios_count = 0;
    s.pending_scan = -1;
    s.lshift = s.rshift = s.ctrl = s.alt = s.caps = s.num = s.e0 = false;
    s.e1_skip = 0;

    s.mouse_up = false;
    s.mouse_wanted_told = false;
    reset_mouse_driver(s);

    // Blocks of earlier runs stay where they are but no longer count.
    s.memory_limit = memory_limit;
    s.reserved = 0;
    // Freeing a block from an earlier run must not lower the new count; dos_free tells them apart
    // by this number.
    ++s.generation;

    s.teardown = nullptr;
    s.close_handler = nullptr;
    s.teardown_done = false;
    s.in_close = false;
    s.close.store(false);
    notice_reset();
}

Backend* Machine::backend() const { return st().given; }

// Runs the program to its end and returns its status, whether entry returned normally or dos_exit
// threw from deep inside it. The clean-up below the try block serves both ways out.
int Machine::run(const std::function<int()>& entry)
{
    State& s = st();
    s.teardown_done = false;
    int status;
    try {
        status = entry();
        // Falling off the end is a process end too.
        if (!s.teardown_done) {
            // Set before the hook runs, so a dos_exit called from inside the hook does not start
            // it a second time.
            s.teardown_done = true;
            if (s.teardown) s.teardown();
        }
    } catch (const ProcessExit& e) {
        // dos_exit has already run the teardown hook before throwing, so only the status is left
        // to fetch.
        status = e.status;
    }
    vpc::close_files_left_open();
    // A program that ended in graphics mode is put back into text mode; one already there causes
    // no extra mode change.
    if (s.mode != 3) {
        s.mode = 3;
        s.backend->set_mode(3);
        log_line("mode 3");
    }
    s.mouse_wanted_told = false;
    s.backend->set_mouse_wanted(false);
    log_line(format("exit %d", status));
    return status;
}

// Delivers one raw keyboard byte as the hardware would: the port is loaded first, then whatever
// vector 9 points to is called and reads it back through inportb.
void Machine::key_byte(std::uint8_t byte, int ch)
{
    State& s = st();
    s.port60 = byte;
    s.key_ch = ch;
    unsigned long at = s.vectors[9].pm_offset;
    if (at == bios_address()) {
        bios_keyboard_handler();
    } else if (auto w = s.wrappers.find(at); w != s.wrappers.end()) {
        w->second->handler();
    } else {
        log_line(format("vector 9 holds offset=%lx, byte %02x ignored", at, byte));
    }
    // A handler of the game's own may never look at the character; dropping it here keeps it away
    // from the next byte.
    s.key_ch = -1;
}

void Machine::mouse_motion(int dx, int dy)
{
    State& s = st();
    // Whole virtual pixels move the pointer; the rest waits for more motion.
    s.rem_x += static_cast<long>(dx) * 8;
    // With the vertical ratio of 16, 3 mickeys give 24 / 16 = 1 pixel and leave 8; one more makes
    // 16 and moves another pixel. Division rounds toward zero, so motion the other way behaves
    // alike.
    long step_x = s.rem_x / s.ratio_x;
    s.rem_x -= step_x * s.ratio_x;
    s.rem_y += static_cast<long>(dy) * 8;
    long step_y = s.rem_y / s.ratio_y;
    s.rem_y -= step_y * s.ratio_y;
    // Steps beyond the range are dropped, so the pointer leaves the border as soon as the motion
    // turns back.
    s.mx = static_cast<int>(std::clamp<long>(s.mx + step_x, s.xmin, s.xmax));
    s.my = static_cast<int>(std::clamp<long>(s.my + step_y, s.ymin, s.ymax));
}

// Only raises the flag; the program ends at its next backend wait, when check_close sees it.
void Machine::request_close() { st().close.store(true); }
bool Machine::close_requested() const { return st().close.load(); }
int Machine::mode() const { return st().mode; }
const Frame& Machine::shown() const { return st().shown; }
std::uint64_t Machine::frames_shown() const { return st().frames; }
const std::uint8_t* Machine::dac() const { return st().dac; }
int Machine::bios_keys_buffered() const { return st().bios_count; }
bool Machine::mouse_set_up() const { return st().mouse_up; }
// 8 / ratio virtual pixels a mickey; 640 virtual columns and 200 rows.
double Machine::mickeys_per_pixel_x() const { return st().ratio_x / 4.0; }
// After a driver reset both come to 2: 16 / 8 here and 8 / 4 across, because a screen pixel covers
// two virtual columns but one row.
double Machine::mickeys_per_pixel_y() const { return st().ratio_y / 8.0; }
std::uint64_t Machine::memory_reserved() const { return st().reserved; }
std::uint64_t Machine::eoi_count() const { return st().eoi; }

// 64-bit FNV-1a over the pixels and then the palette, so the same picture in other colours gives
// another value.
unsigned long long frame_hash(const unsigned char* pixels, const unsigned char* rgb)
{
    unsigned long long h = 0xcbf29ce484222325ull;
    for (int i = 0; i < kPixels; ++i) h = (h ^ pixels[i]) * 0x100000001b3ull;
    for (int i = 0; i < 768; ++i) h = (h ^ rgb[i]) * 0x100000001b3ull;
    return h;
}

} // namespace vpc

using vpc::st;

// --- Ports -------------------------------------------------------------------

unsigned char inportb(unsigned short port)
{
    auto& s = st();
    switch (port) {
    // Not a plain read: it may wait for the next edge and, on a close request, leave by throwing.
    case 0x3DA: return vpc::read_retrace();
    case 0x60: return s.port60;
    default: return 0xFF;
    }
}

void outportb(unsigned short port, unsigned char value)
{
    auto& s = st();
    switch (port) {
    case 0x3C8:
        vpc::flush_palette_log();
        s.dac_index = value;
        // The next data byte is the red of the chosen colour, even if the previous colour was left
        // incomplete.
        s.dac_component = 0;
        s.palette_pending = true;
        s.palette_start = value;
        s.palette_writes = 0;
        break;
    case 0x3C9:
        // A log line in the middle of a run has closed it; the writes that follow count as a new
        // run from the current index.
        if (!s.palette_pending) {
            s.palette_pending = true;
            s.palette_start = s.dac_index;
            s.palette_writes = 0;
        }
        ++s.palette_writes;
        // The registers hold six bits for each component, so the top two bits are dropped.
        s.dac[s.dac_index * 3 + s.dac_component] = value & 63;
        if (++s.dac_component == 3) {
            s.dac_component = 0;
            // After the third component the next colour follows by itself, and 255 wraps round to
            // 0. A whole palette needs one index write and 768 data writes.
            s.dac_index = (s.dac_index + 1) & 255;
        }
        break;
    case 0x20:
        if (value == 0x20) {
            ++s.eoi;
            vpc::log_line("eoi");
        }
        break;
    default: break;
    }
}

// --- Software interrupts -------------------------------------------------------

namespace {

int video_bios(REGS& r)
{
    auto& s = st();
    int ah = r.ax >> 8, al = r.ax & 0xFF;
    // Only function 0 with mode 13h or 3 does anything; other calls are logged and leave the
    // registers as they came.
    if (ah != 0 || (al != 0x13 && al != 3)) {
        vpc::log_line(vpc::format("int10 ax=%04x ignored", r.ax));
        return r.ax;
    }
    s.mode = al;
    if (al == 0x13) {
        // Clears video memory but neither the colour registers nor the frame last shown; that one
        // stays until the next _dosmemputl.
        std::memset(s.vram, 0, sizeof s.vram);
        vpc::notice_graphics();
    }
    s.backend->set_mode(al);
    vpc::log_line(vpc::format("mode %d", al));
    vpc::tell_mouse_wanted();
    return r.ax;
}

// Coordinates and ranges are signed 16-bit to the driver.
int sword(unsigned short v) { return static_cast<short>(v); }

void mouse_driver(REGS& r)
{
    auto& s = st();
    if (!s.backend->has_mouse()) {
        if (r.ax == 0x00) vpc::notice_no_mouse();
        // Without a mouse each function answers 0, and mouse_up stays false, so the backend is
        // never asked for one.
        r.ax = 0;
        return;
    }
    switch (r.ax) {
    case 0x00:
        reset_mouse_driver(s);
        // The driver's answer for "installed", with the number of buttons in bx.
        r.ax = 0xFFFF;
        r.bx = 2;
        break;
    case 0x03:
        // The button state is reported as none pressed; only the position is live.
        r.bx = 0;
        r.cx = static_cast<unsigned short>(s.mx);
        r.dx = static_cast<unsigned short>(s.my);
        break;
    case 0x04:
        s.mx = std::clamp(sword(r.cx), s.xmin, s.xmax);
        s.my = std::clamp(sword(r.dx), s.ymin, s.ymax);
        break;
    case 0x07:
    case 0x08: {
        int lo = sword(r.cx), hi = sword(r.dx);
        // std::clamp needs its lower bound first, so limits given in the wrong order are swapped.
        if (lo > hi) std::swap(lo, hi);
        if (r.ax == 0x07) {
            s.xmin = lo;
            s.xmax = hi;
            // A pointer outside the new range is moved to its border at once, not at the next
            // motion.
            s.mx = std::clamp(s.mx, lo, hi);
        } else {
            s.ymin = lo;
            s.ymax = hi;
            s.my = std::clamp(s.my, lo, hi);
        }
        break;
    }
    case 0x0F:
        // A ratio of 0 would divide by zero: such a call is ignored.
        if (r.cx) s.ratio_x = r.cx;
        if (r.dx) s.ratio_y = r.dx;
        break;
    default: break;
    }
    // Reached by each call while a mouse is there, even one with an unknown function number; int86
    // then passes the news to the backend.
    s.mouse_up = true;
}

} // namespace

int int86(int intno, REGS* in, REGS* out)
{
    // Works on a copy, so in and out may be the same object; a null in means all registers 0, and
    // a null out drops the result.
    REGS r = in ? *in : REGS{};
    if (intno == 0x10) {
        video_bios(r);
    } else if (intno == 0x33) {
        REGS before = r;
        mouse_driver(r);
        vpc::log_line(vpc::format("int33 ax=%04x bx=%04x cx=%04x dx=%04x -> ax=%04x bx=%04x cx=%04x dx=%04x",
                             before.ax, before.bx, before.cx, before.dx, r.ax, r.bx, r.cx, r.dx));
        vpc::tell_mouse_wanted();
    } else {
        vpc::log_line(vpc::format("int%02x ax=%04x ignored", intno, r.ax));
    }
    if (out) *out = r;
    return r.ax;
}

// --- Video memory ----------------------------------------------------------------

void _dosmemputl(const void* src, int longs, unsigned long addr)
{
    auto& s = st();
    if (src && longs > 0) {
        // Only the part that lands inside the 64000 bytes is copied.
        unsigned long long begin = addr, end = addr + 4ull * static_cast<unsigned>(longs);
        // A copy that starts early loses its head: address 0x9FFFC with 2 longs leaves bytes 4-7
        // of the source, which go to the start of video memory.
        unsigned long long lo = std::max<unsigned long long>(begin, 0xA0000ull);
        unsigned long long hi = std::min<unsigned long long>(end, 0xA0000ull + vpc::kPixels);
        if (lo < hi) {
            std::memcpy(s.vram + (lo - 0xA0000ull), static_cast<const unsigned char*>(src) + (lo - begin),
                        static_cast<std::size_t>(hi - lo));
        }
    }
    // Outside the test above on purpose to the program's timing: each call shows a frame, even one
    // that copied nothing. Palette changes become visible here too.
    std::memcpy(s.shown.pixels, s.vram, sizeof s.vram);
    for (int i = 0; i < 768; ++i) {
        std::uint8_t v = s.dac[i];
        // Spreads six bits over eight by repeating the top two at the bottom: 63 becomes 252 + 3 =
        // 255 and 0 stays 0, so full white is reached.
        s.shown.rgb[i] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
    }
    ++s.frames;
    s.backend->present(s.shown);
    // Asked first, so that the hash over the whole frame is not computed for nothing.
    if (s.backend->logging())
        vpc::log_line(vpc::format("frame %llu hash=%016llx", static_cast<unsigned long long>(s.frames),
                         vpc::frame_hash(s.shown.pixels, s.shown.rgb)));
}

// --- Interrupt vectors -------------------------------------------------------------

namespace {

std::string describe(const _go32_dpmi_seginfo& d)
{
    auto& s = st();
    if (d.pm_offset == vpc::bios_address()) return "bios";
    if (auto w = s.wrappers.find(d.pm_offset); w != s.wrappers.end())
        return vpc::format("wrapper %lu", w->second->number);
    return vpc::format("offset=%lx", d.pm_offset);
}

} // namespace

int _go32_dpmi_get_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info)
{
    if (vector < 0 || vector > 255 || !info) return -1;
    *info = st().vectors[vector];
    return 0;
}

int _go32_dpmi_set_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info)
{
    if (vector < 0 || vector > 255 || !info) return -1;
    // Stored unchecked against the known handlers; an unknown offset shows up only when key_byte
    // finds nothing to call. Of the 256 vectors only number 9 is ever run.
    st().vectors[vector] = *info;
    vpc::log_line(vpc::format("vector %d set %s", vector, describe(*info).c_str()));
    return 0;
}

int _go32_dpmi_allocate_iret_wrapper(_go32_dpmi_seginfo* info)
{
    auto& s = st();
    if (!info || info->pm_offset == 0) return -1;
    void (*handler)();
    // Wrapping a descriptor that is already a wrapper takes over its real handler, so key_byte
    // never has to follow a chain.
    if (auto w = s.wrappers.find(info->pm_offset); w != s.wrappers.end()) handler = w->second->handler;
    else handler = reinterpret_cast<void (*)()>(info->pm_offset);
    // Wrappers live as long as the process, so an old descriptor never
    // names something else.
    auto* w = new vpc::Wrapper{handler, ++s.wrapper_count};
    unsigned long at = reinterpret_cast<unsigned long>(w);
    s.wrappers[at] = w;
    // The caller's descriptor now names the wrapper and can be passed on to the vector call as it
    // is.
    info->pm_offset = at;
    return 0;
}

unsigned short _my_cs() { return vpc::kCodeSelector; }

// --- BIOS key read -----------------------------------------------------------------

namespace {

// Leaves teardown_done alone. The hook can thus run at each getch and once more at the end, and
// has to bear repeated calls.
void run_teardown_hook()
{
    if (auto hook = st().teardown) hook();
}

int terminal_key()
{
    // With no terminal to ask, the answer is Enter, so an unattended run does not hang here.
    if (!::isatty(STDIN_FILENO)) return 13;
    termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 13;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Together with VTIME 0 this makes read block until one byte is there, without waiting for a
    // whole line.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char c = 13;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // End of input and read errors count as Enter as well.
    return n == 1 ? c : 13;
}

} // namespace

int getch()
{
    auto& s = st();
    run_teardown_hook();
    // Comes before the mode test, so a scan code still owed is delivered even if the display has
    // changed to text mode meanwhile.
    if (s.pending_scan >= 0) {
        int scan = s.pending_scan;
        s.pending_scan = -1;
        return scan;
    }
    // Outside graphics mode keys come from the terminal; the BIOS buffer is neither read nor
    // emptied.
    if (s.mode != 0x13) return terminal_key();
    while (s.bios_count == 0) {
        // Inside the close handler nothing more will come: end here
        // rather than wait for ever.
        if (s.in_close && s.close.load()) dos_exit(0);
        s.backend->wait_for_input();
        vpc::check_close();
    }
    vpc::BiosKey k = s.bios[s.bios_head];
    s.bios_head = (s.bios_head + 1) % vpc::kBiosSlots;
    --s.bios_count;
    // An arrow key takes two calls: this one returns 0, the next returns its scan code.
    if (k.ch == 0) s.pending_scan = k.scan;
    return k.ch;
}

// --- Memory ----------------------------------------------------------------------------

void* dos_malloc(std::size_t bytes)
{
    auto& s = st();
    // Written as a subtraction so the sum cannot overflow: with a limit of 100 and 60 reserved, a
    // request for 50 fails because 60 > 100 - 50.
    if (bytes > s.memory_limit || s.reserved > s.memory_limit - bytes) return nullptr;
    if (bytes > SIZE_MAX - sizeof(vpc::BlockHeader)) return nullptr;
    auto* b = static_cast<vpc::BlockHeader*>(std::malloc(sizeof(vpc::BlockHeader) + bytes));
    if (!b) return nullptr;
    b->prev = nullptr;
    b->next = s.blocks;
    if (s.blocks) s.blocks->prev = b;
    s.blocks = b;
    b->size = bytes;
    b->generation = s.generation;
    s.reserved += bytes;
    // The caller's memory starts right behind the header, whose alignment of 16 keeps it aligned;
    // dos_free steps back by the same amount.
    return b + 1;
}

void dos_free(void* block)
{
    if (!block) return;
    auto& s = st();
    auto* b = static_cast<vpc::BlockHeader*>(block) - 1;
    vpc::unlink_block(b);
    // A block from before the last reset was never part of the present count, so it is freed
    // without being subtracted.
    if (b->generation == s.generation) s.reserved -= b->size;
    std::free(b);
}

// --- Clock and process end -------------------------------------------------------------

std::time_t dos_time()
{
    auto& s = st();
    // The backend's base plus the whole seconds of the machine clock, so the date follows machine
    // time, including the jumps of the null backend.
    return static_cast<std::time_t>(s.backend->wall_clock_base() +
                                    static_cast<std::int64_t>(vpc::machine_now() / 1000000000ull));
}

void dos_exit(int status)
{
    auto& s = st();
    if (!s.teardown_done) {
        // Marked before the hook runs: a hook that calls dos_exit itself goes straight to the
        // throw.
        s.teardown_done = true;
        run_teardown_hook();
    }
    // Does not return. The exception unwinds the program's stack up to Machine::run, so this has
    // to be called from inside it.
    throw vpc::ProcessExit{status};
}

void dos_set_teardown_hook(void (*hook)()) { st().teardown = hook; }
void dos_set_close_handler(void (*handler)()) { st().close_handler = handler; }
