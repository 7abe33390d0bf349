// The virtual PC behind dos.h: one machine (DAC, retrace clock, keyboard
// controller and vector 9, BIOS key buffer, mouse driver, files, console,
// memory, clock) and a backend that shows its frames and feeds it input.
// The game never includes this file; backends, programs and tests do.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "textscreen.h"

namespace vpc {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kPixels = kWidth * kHeight;

// One frame as shown: palette indices and the 8-bit RGB palette that the
// colour registers held when it was shown.
struct Frame {
    std::uint8_t pixels[kPixels];
    std::uint8_t rgb[768];
};

// The text screen as shown: its cells, and the 16 text colours as the
// colour registers held them, widened to 8 bits.
struct TextFrame {
    TextScreen screen;
    std::uint8_t rgb[48];
};

// 70 Hz, the mode 13h refresh. Period n starts at period_start(n).
constexpr std::uint64_t kRetraceHz = 70;
constexpr std::uint64_t period_start(std::uint64_t n) { return n * 1000000000ull / kRetraceHz; }
constexpr std::uint64_t period_of(std::uint64_t t_ns) { return t_ns * kRetraceHz / 1000000000ull; }
// The retrace bit is set for this long at the start of each period.
constexpr std::uint64_t kRetraceNs = 1000000;

// A backend on a real clock takes a gap longer than this, between two of
// the machine's waits or past the moment a wait meant to wake, as the clock
// standing still: the program was not running (stopped and continued, a
// suspended machine or tab, a debugger), and the game must not play the
// missed time at once. The longest frame is two retraces (29 ms) and what
// the machine does between waits takes a few ms; a busy desktop wakes a
// wait tens of ms late. A quarter of a second is far beyond all of these,
// and a hitch any player sees.
constexpr std::uint64_t kStandStillNs = 250000000;

// What stands in for the screen, the clock and the input devices.
class Backend {
public:
    virtual ~Backend() = default;

    // 0x13: graphics, cleared; 3: text, whose cleared screen follows in
    // present_text().
    virtual void set_mode(int mode) = 0;
    // Show this frame now.
    virtual void present(const Frame& frame) = 0;
    // Show this text screen now (text mode: after the mode set and after
    // console output).
    virtual void present_text(const TextFrame&) {}
    // Whether the player types to this backend in text mode too: a key
    // wait there then takes its key through the BIOS buffer (and from the
    // terminal as well where there is one). Otherwise text mode asks the
    // terminal alone.
    virtual bool text_keys() const { return false; }

    // Monotonic time in nanoseconds since the machine started.
    virtual std::uint64_t now_ns() = 0;
    // Let time pass until t_ns (sleeping, or moving a virtual clock),
    // delivering input through Machine as it arrives. May return early
    // after Machine::request_close().
    virtual void wait_until(std::uint64_t t_ns) = 0;
    // A key read found the BIOS buffer empty: wait until input has been
    // delivered (or Machine::request_close() was called).
    virtual void wait_for_input() = 0;

    // Wall clock at machine time 0, in Unix seconds.
    virtual std::int64_t wall_clock_base() = 0;
    // Whether a mouse driver is present.
    virtual bool has_mouse() { return true; }
    // The game wants relative mouse motion (mouse set up, graphics mode).
    virtual void set_mouse_wanted(bool) {}
    // One line of the platform event log (no newline).
    virtual void log(const std::string&) {}
    // Whether log() keeps anything; when not, the machine skips building
    // the lines (a frame's hash costs as much as showing it).
    virtual bool logging() const { return true; }
    // Whether now_ns() is a real clock that runs on while the game computes.
    // The game then sees time only as its waits leave it: at the edge a
    // retrace wait waited for, at the period start a key wait's input is
    // stamped with. So it sees what a virtual clock shows it (a recording
    // replays to the same frames), and a late wake is caught up by the next
    // wait rather than a retrace lost.
    virtual bool real_time() const { return false; }
    // A file of the game's folder may be kept elsewhere as well, where other
    // copies of the game write it too (in a browser, the database every tab
    // of the page shares). Before an open the backend may bring the folder's
    // copy up to date; an open for writing holds the backend's lock from
    // before_open() to after_close(), which says whether a whole new file
    // took the old one's place.
    virtual void before_open(const std::string&, bool /*write*/) {}
    virtual void after_close(const std::string&, bool /*written*/) {}
};

// Sees input as the machine takes it, each stamped with the retrace period
// at which a replay must give it: inside a retrace wait, the first period
// start after the wait began (a replay gives it as that wait or the next
// one begins, with no game code in between); inside a key wait, the period
// the wait ended in; elsewhere, the period of the machine's time.
class InputTap {
public:
    virtual ~InputTap() = default;
    virtual void key_byte(std::uint64_t period, std::uint8_t byte, int ch) = 0;
    virtual void mouse_motion(std::uint64_t period, int dx, int dy) = 0;
    virtual void close(std::uint64_t period) = 0;
    // The input that follows came at once at a key wait of a virtual
    // clock: a replay must hold it for that key wait.
    virtual void hold() {}
    // The backend's clock stopped (the window away, the pause key), or runs
    // again.
    virtual void clock_stopped(std::uint64_t, bool) {}
    // The backend's clock stood still for `ns` of real time, found only
    // afterwards (see kStandStillNs): a stop and a start at once.
    virtual void clock_stood_still(std::uint64_t period, std::uint64_t ns)
    {
        (void)ns;
        clock_stopped(period, true);
        clock_stopped(period, false);
    }
    // The game read the wall clock and was given `unix_time`.
    virtual void clock_read(std::uint64_t period, std::int64_t unix_time) = 0;
    // The wall clock was set to read `unix_time` from here on (a script's
    // clock line), so that a recording sets it at the same moment.
    virtual void wall_clock_set(std::uint64_t /*period*/, std::int64_t /*unix_time*/) {}
    // Frame `number` (counting from 1, as the log does) was shown.
    virtual void frame_shown(std::uint64_t /*number*/, const Frame&) {}
    virtual void exit(int status) = 0;
};

// How the programs take the signals that end a run: SIGINT, SIGTERM and
// SIGHUP call `handler`, which only notes the signal for the backend to
// pass on as a close at its next wait (so the run ends as a window close
// does); SIGPIPE is ignored, so that a closed standard output does not end
// the game.
void catch_end_signals(void (*handler)(int));

// Thrown by dos_exit, caught by Machine::run.
struct ProcessExit {
    int status;
};

class Machine {
public:
    // The one machine of the process.
    static Machine& get();

    // Connects a backend and puts the machine into its power-on state
    // (text mode, DAC black, empty key buffer, BIOS handler on vector 9,
    // mouse reset, no memory reserved, hooks cleared).
    void reset(Backend* backend, std::uint64_t memory_limit = UINT64_MAX);
    Backend* backend() const;

    // Runs the game's entry and returns its exit status. dos_exit from any
    // depth ends here; afterwards the display is in text mode, the pointer
    // is free, and "exit N" is logged.
    int run(const std::function<int()>& entry);

    // --- Input, called by backends (from inside wait_until/wait_for_input).
    // One scan-code byte from the keyboard controller: latched in port 0x60,
    // then vector 9 runs. `ch` is the character the player's layout typed
    // with this make code (OS text input), or -1 when the backend does not
    // know it; the BIOS handler then uses its own table.
    void key_byte(std::uint8_t byte, int ch = -1);
    // Mouse motion in mickeys.
    void mouse_motion(int dx, int dy);
    // Window closed, signal, or the end of a headless run: the close
    // handler runs when the current wait returns.
    void request_close();
    bool close_requested() const;
    // Not owned; null for none. Kept across reset().
    void set_tap(InputTap* tap);
    // The backend's clock stopped or runs again, for the tap.
    void clock_stopped(bool stopped);
    // The backend's clock stood still for `ns`, told once it is over.
    void clock_stood_still(std::uint64_t ns);
    // The backend set the wall clock to `unix_time`, for the tap.
    void wall_clock_set(std::int64_t unix_time);

    // --- State, for backends and tests.
    int mode() const;                       // 3 or 0x13
    const Frame& shown() const;             // last frame shown
    const TextFrame& text_shown() const;    // the text screen as last shown
    std::uint64_t frames_shown() const;
    // Rows of the last frame shown that may differ from the frame shown
    // before it; a row that differs is always among them.
    const std::bitset<kHeight>& rows_changed() const;
    const std::uint8_t* dac() const;        // 768 six-bit values
    int bios_keys_buffered() const;         // entries in the BIOS buffer
    bool mouse_set_up() const;              // any driver call since reset
    // Mickeys that move the pointer one pixel of the 320 x 200 screen at
    // the driver's present mickey ratio (function 0Fh), across and down.
    double mickeys_per_pixel_x() const;
    double mickeys_per_pixel_y() const;
    std::uint64_t memory_reserved() const;
    std::uint64_t eoi_count() const;        // 0x20 written to port 0x20
};

} // namespace vpc
