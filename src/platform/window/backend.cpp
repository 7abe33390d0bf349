// The SDL2 window: shows the frames of mode 13h at 4:3, turns desktop
// input into what the PC's keyboard controller and mouse driver give, and
// sleeps the real time that the machine asks for. The display, the pads,
// the events and the waits each have a file of their own; here is what
// ties them to the machine.
#include "window.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "number.h"

namespace vpc {

WindowLog::WindowLog() {
    if (const char* path = std::getenv("VOMBA_LOG"); path && *path) {
        file_ = std::fopen(path, "w");
        if (!file_) std::fprintf(stderr, "vomba: VOMBA_LOG=%s: cannot write it: %s\n", path, std::strerror(errno));
    }
}

WindowLog::~WindowLog() {
    if (file_) std::fclose(file_);
}

void WindowLog::operator()(const std::string& line) {
    if (!file_) return;
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_);
}

WindowBackend::WindowBackend() {
    // Set but empty is a mistake too: said, as any other bad value.
    if (const char* v = std::getenv("VOMBA_SCALE")) {
        Scale scale;
        if (parse_scale(v, scale)) {
            display_.set_scale(scale);
            scale_from_env_ = true;
        } else {
            std::fprintf(stderr, "vomba: VOMBA_SCALE=%s ignored: give fit, integer or a whole multiple of 320 x 240 from 1 to %d\n", v, kMaxScale);
        }
    }
    if (const char* v = std::getenv("VOMBA_MOUSE_SPEED")) {
        if (parse_number(v, std::nextafter(0.0, 1.0), 100.0, mouse_speed_))
            speed_from_env_ = true;
        else
            std::fprintf(stderr, "vomba: VOMBA_MOUSE_SPEED=%s ignored: give a factor above 0 and up to 100, such as 0.5 or 2\n", v);
    }
}

void WindowBackend::use_settings(const Settings& settings) {
    keys_.use(settings);
    if (settings.scale && !scale_from_env_) display_.set_scale(*settings.scale);
    if (settings.mouse_speed && !speed_from_env_) mouse_speed_ = *settings.mouse_speed;
    display_.ask_fullscreen(settings.fullscreen.value_or(false));
    // The pads repeat as the keyboard does.
    pads_.keys().set_timing(settings.repeat.value_or(RepeatTiming{}));
    pads_.keys().set_map(settings.pad);
}

WindowBackend::~WindowBackend() { shutdown(); }

void WindowBackend::shutdown() {
    if (grabbed_) SDL_SetRelativeMouseMode(SDL_FALSE);
    grabbed_ = false;
    mouse_wanted_ = false;
    display_.close_window();
    focused_ = focus_told_ = held_ = false;
    update_pause();
    pads_.stop();
    keys_.clear();
    display_.disconnect();
}

bool WindowBackend::connect(std::string& problem) {
    if (display_.connected()) return true;
    if (!display_.connect(problem)) return false;
    pads_.start();
    return true;
}

bool WindowBackend::show() {
    if (!display_.window() && !display_.connected()) {
        std::string problem;
        if (!connect(problem)) {
            log("window: " + problem);
            return false;
        }
    }
    bool was_shown = display_.shown();
    if (!display_.show()) return false;
    // Focused until told otherwise: a bare X server never says.
    if (!was_shown) focus_told_ = false;
    return true;
}

int WindowBackend::picker_wanted() const {
    const PadKeys& keys = pads_.keys();
    return keys.picker_shown() && !clock_.stopped() ? keys.picker_cell() : -1;
}

bool WindowBackend::redraw(bool all) { return display_.redraw(all, clock_.stopped(), picker_wanted()); }

void WindowBackend::set_mode(int mode) {
    Picture& picture = display_.picture();
    picture.show_text(mode != 0x13);
    if (!picture.text() && show()) {
        // A mode set clears the screen.
        picture.clear_frame();
        redraw(true);
    } else {
        // Text mode holds no game to pause.
        held_ = false;
    }
    // The text screen comes with present_text().
    update_grab();
    update_pause();
}

void WindowBackend::present(const Frame& frame) {
    if (!display_.window() || !display_.shown()) return;
    display_.picture().set_frame(frame);
    std::uint64_t t0 = clock_.real_ns();
    bool drawn = redraw(false);
    if (log_.on())
        log("present " + std::to_string(t0) + (drawn ? " drawn" : " same") + " scale_us " +
            std::to_string(display_.scale_ns() / 1000) + " upload_us " + std::to_string(display_.upload_ns() / 1000));
}

void WindowBackend::present_text(const TextFrame& text) {
    // Nothing to read yet: no window opens for an empty screen.
    if (!display_.window()) {
        bool blank = true;
        for (int r = 0; r < kTextRows && blank; ++r)
            for (int c = 0; c < kTextCols && blank; ++c) blank = text.screen.at(r, c).ch == ' ';
        if (blank) return;
    }
    bool fresh = display_.picture().set_text(text);
    bool was_shown = display_.shown();
    if (!show()) return;
    redraw(fresh || !was_shown);
    update_grab();
    update_pause();
}

} // namespace vpc
