// A small program on the window backend for the window tests: shows a known
// picture and reports on standard output what the machine receives.
//   window_probe picture   the test picture; each getch code on a line; q ends
//   window_probe vector    own handler on vector 9; each byte it sees; q ends
//   window_probe mouse     as vector, with the mouse driver set up: each new x
//   window_probe frames    a moving picture at 35 frames a second until closed
//   window_probe pad       the game itself, with a virtual game controller that
//                          lines read from the FIFO named by WINDOW_PROBE_PAD
//                          work: attach, detach, button N 0|1, axis N VALUE;
//                          attach-joystick for one with no mapping (2 axes,
//                          2 buttons, a hat), hat N VALUE
//   window_probe replay    as pad, but watching the recording named by
//                          WINDOW_PROBE_REPLAY (in its own folder, as the
//                          table it restores is the folder's)
// Every mode takes the player's settings as vomba does, and records to
// VOMBA_RECORD when it is set.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <SDL.h>

#include "vomba.h"
#include "pc.h"
#include "headless.h"
#include "record.h"
#include "replay.h"
#include "settings.h"
#include "dos.h"
#include "vpc.h"
#include "window.h"

namespace {

using vomba::testing::set_video_mode;
using vomba::testing::wait_retrace;

void say(const char* fmt, unsigned value) {
    std::printf(fmt, value);
    std::fflush(stdout);
}

// Index: 0 black, 1 red, 2 green, 3 blue, 4 yellow, 5 white.
void palette() {
    static const unsigned char pal[][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 0}, {63, 63, 63}};
    outportb(0x3C8, 0);
    for (auto& c : pal)
        for (unsigned char v : c) outportb(0x3C9, v);
}

// Four quadrants (red, green / blue, yellow) and, in the middle of the
// top half, a band of one-pixel white and black columns.
unsigned char picture[64000];
void draw_picture() {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            unsigned char c = y < 100 ? (x < 160 ? 1 : 2) : (x < 160 ? 3 : 4);
            if (y >= 40 && y < 60 && x >= 140 && x < 180) c = (x & 1) ? 0 : 5;
            picture[y * 320 + x] = c;
        }
    _dosmemputl(picture, 16000, 0xA0000);
}

volatile unsigned char seen[256];
volatile unsigned char seen_count;
void handler() {
    seen[seen_count] = inportb(0x60);
    seen_count = static_cast<unsigned char>(seen_count + 1);
    outportb(0x20, 0x20);
}

int run_picture() {
    set_video_mode(0x13);
    palette();
    draw_picture();
    say("ready\n", 0);
    for (;;) {
        int c = getch();
        say("%u\n", static_cast<unsigned>(c));
        if (c == 'q') break;
    }
    set_video_mode(3);
    return 0;
}

int mouse_x() {
    REGS r;
    r.ax = 3;
    int86(0x33, &r, &r);
    return r.cx;
}

int run_vector(bool mouse) {
    set_video_mode(0x13);
    palette();
    draw_picture();
    _go32_dpmi_seginfo old, info;
    _go32_dpmi_get_protected_mode_interrupt_vector(9, &old);
    info.pm_offset = reinterpret_cast<unsigned long>(&handler);
    info.pm_selector = _my_cs();
    _go32_dpmi_allocate_iret_wrapper(&info);
    _go32_dpmi_set_protected_mode_interrupt_vector(9, &info);
    int x = -1;
    if (mouse) {
        REGS r;
        r.ax = 0;
        int86(0x33, &r, &r);
        x = mouse_x();
    }
    say("ready\n", 0);
    unsigned char done = 0;
    bool quit = false;
    while (!quit) {
        wait_retrace();
        if (mouse && mouse_x() != x) {
            x = mouse_x();
            say("x %u\n", static_cast<unsigned>(x));
        }
        while (done != seen_count) {
            unsigned char b = seen[done];
            done = static_cast<unsigned char>(done + 1);
            say("%02x\n", b);
            if (b == 0x90) quit = true;  // q released
        }
    }
    _go32_dpmi_set_protected_mode_interrupt_vector(9, &old);
    set_video_mode(3);
    return 0;
}

int run_frames() {
    set_video_mode(0x13);
    static unsigned char pal[768];
    for (int i = 0; i < 256; ++i) {
        pal[3 * i] = static_cast<unsigned char>(i >> 2);
        pal[3 * i + 1] = static_cast<unsigned char>((i * 3) & 63);
        pal[3 * i + 2] = static_cast<unsigned char>(63 - (i >> 2));
    }
    outportb(0x3C8, 0);
    for (unsigned char v : pal) outportb(0x3C9, v);
    say("ready\n", 0);
    for (unsigned t = 0;; ++t) {
        for (int i = 0; i < 64000; ++i) picture[i] = static_cast<unsigned char>(i % 320 + i / 320 + t);
        wait_retrace();
        wait_retrace();
        _dosmemputl(picture, 16000, 0xA0000);
    }
}

std::string which;

// The controller's hand: SDL's virtual joysticks take their state from any
// thread.
void pad_hand(std::string fifo) {
    std::ifstream in(fifo);
    SDL_Joystick* joy = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string cmd;
        int n = 0, v = 0;
        w >> cmd >> n >> v;
        if ((cmd == "attach" || cmd == "attach-joystick") && !joy) {
            bool bare = cmd == "attach-joystick";
            int index = bare ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 1)
                             : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                         SDL_CONTROLLER_BUTTON_MAX, 0);
            joy = index < 0 ? nullptr : SDL_JoystickOpen(index);
            if (!joy) std::fprintf(stderr, "pad: %s\n", SDL_GetError());
        } else if (cmd == "detach" && joy) {
            SDL_JoystickID id = SDL_JoystickInstanceID(joy);
            SDL_JoystickClose(joy);
            joy = nullptr;
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        } else if (cmd == "button" && joy) {
            SDL_JoystickSetVirtualButton(joy, n, static_cast<Uint8>(v));
        } else if (cmd == "axis" && joy) {
            SDL_JoystickSetVirtualAxis(joy, n, static_cast<Sint16>(v));
        } else if (cmd == "hat" && joy) {
            SDL_JoystickSetVirtualHat(joy, n, static_cast<Uint8>(v));
        }
    }
}

int entry() {
    dos_set_close_handler([] {
        say("close handler\n", 0);
        set_video_mode(3);
        dos_exit(0);
    });
    if (which == "picture") return run_picture();
    if (which == "vector") return run_vector(false);
    if (which == "mouse") return run_vector(true);
    if (which == "frames") return run_frames();
    if (which == "pad" || which == "replay") {
        const char* fifo = std::getenv("WINDOW_PROBE_PAD");
        if (!fifo) return 2;
        std::thread(pad_hand, std::string(fifo)).detach();
        return vomba_main();
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    which = argc > 1 ? argv[1] : "";
    vpc::WindowBackend backend;
    backend.use_settings(vpc::load_settings([](const std::string& line) { std::fprintf(stderr, "vomba: %s\n", line.c_str()); }));
    vpc::WindowBackend::catch_signals();
    vpc::ScriptRecorder recorder;
    const char* record = std::getenv("VOMBA_RECORD");
    if (record && *record) {
        std::string error;
        if (!recorder.open(record, "window_probe", backend.wall_clock_base(), "", error)) {
            std::fprintf(stderr, "window_probe: %s\n", error.c_str());
            return 2;
        }
        vpc::Machine::get().set_tap(&recorder);
    }
    std::optional<vpc::ReplayBackend> replay;
    if (which == "replay") {
        const char* file = std::getenv("WINDOW_PROBE_REPLAY");
        std::string text, error;
        vpc::Script script;
        if (!file || !vpc::read_script_file(file, text, error) || !vpc::parse_script(text, file, script, error)) {
            std::fprintf(stderr, "window_probe: %s\n", error.c_str());
            return 2;
        }
        replay.emplace(backend, std::move(script));
    }
    vpc::Machine::get().reset(replay ? static_cast<vpc::Backend*>(&*replay) : &backend);
    int status = vpc::Machine::get().run(entry);
    vpc::Machine::get().set_tap(nullptr);
    backend.shutdown();
    SDL_Quit();
    return status;
}
