// The headless backend: the clock moves only as the game waits, and the
// script's commands run when the clock reaches them.
#include "headless.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

namespace vpc {

namespace {
volatile std::sig_atomic_t g_signalled = 0;
}

void HeadlessBackend::on_signal(int) { g_signalled = 1; }

bool HeadlessBackend::signalled()
{
    if (!g_signalled) return false;
    g_signalled = 0;
    log("headless: signal");
    Machine::get().request_close();
    return true;
}

HeadlessBackend::HeadlessBackend() : text_(std::make_unique<TextFrame>()) {}

HeadlessBackend::~HeadlessBackend() { flush_log(); }

void HeadlessBackend::set_script(Script script)
{
    script_ = std::move(script);
    next_ = 0;
    base_ = 0;
    held_ = 0;
    holding_ = false;
}

void HeadlessBackend::flush_log()
{
    if (log_) std::fflush(log_);
}

void HeadlessBackend::set_mode(int mode) { mode_ = mode; }

// Frames go to the player only: a shot takes the machine's own last frame.
void HeadlessBackend::present(const Frame& frame)
{
    if (viewer_) viewer_->shown(frame, now_);
    if (player_) player_->on_frame(frame, Machine::get());
}

void HeadlessBackend::log(const std::string& line)
{
    if (!log_) return;
    std::fputs(line.c_str(), log_);
    std::fputc('\n', log_);
}

std::uint64_t HeadlessBackend::time_of(const Command& c) const { return base_ + period_start(c.periods) - held_; }

bool HeadlessBackend::at_limit(std::uint64_t t)
{
    if (t < limit_ns_) return false;
    if (now_ < limit_ns_) now_ = limit_ns_;
    log("headless: time limit reached");
    Machine::get().request_close();
    return true;
}

bool HeadlessBackend::run_next()
{
    const Command& c = script_.commands[next_++];
    std::uint64_t t = time_of(c);
    if (t > now_) now_ = t;
    log("script " + std::to_string(c.line) + ": " + c.text);
    Machine& m = Machine::get();
    switch (c.kind) {
    case Command::Idle:
    case Command::Hold:
        holding_ = true;
        idling_ = c.kind == Command::Idle;
        return false;
    case Command::Keys:
        for (const KeyByte& k : c.keys) m.key_byte(k.byte, k.ch);
        return true;
    case Command::Mouse:
        m.mouse_motion(static_cast<int>(c.value), static_cast<int>(c.value2));
        return true;
    case Command::Clock:
        // dos_time() reads T from this moment on. A base below the 64-bit
        // range stands at its end, as dos_time() does at the top.
        if (__builtin_sub_overflow(c.value, static_cast<std::int64_t>(now_ / 1000000000ull), &wall_base_))
            wall_base_ = std::numeric_limits<std::int64_t>::min();
        return false;
    case Command::Shot:
        shot(c);
        return false;
    case Command::Close:
        m.request_close();
        return false;
    case Command::Pause:
        hold();
        return false;
    case Command::Resume:
        return false;
    }
    return false;
}

void HeadlessBackend::hold()
{
    // As the window's pause key and focus loss do.
    log("clock stopped: pause key");
    std::uint64_t from = now_ + held_;  // in the script's time
    while (next_ < script_.commands.size()) {
        const Command& c = script_.commands[next_++];
        log("script " + std::to_string(c.line) + ": " + c.text);
        if (c.kind == Command::Shot) shot(c);
        if (c.kind == Command::Close) {
            Machine::get().request_close();
            return;
        }
        if (c.kind == Command::Resume) {
            std::uint64_t to = base_ + period_start(c.periods);
            if (to > from) held_ += to - from;
            break;
        }
    }
    log("clock runs");
}

void HeadlessBackend::shot(const Command& c)
{
    namespace fs = std::filesystem;
    fs::path path(c.file);
    if (path.is_relative()) path = fs::path(shots_dir_) / path;
    // No folder is made: a mistyped name must not scatter folders about.
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        ++shot_failures_;
        std::fprintf(stderr, "vomba-headless: cannot write %s: no folder %s\n", path.c_str(), folder.c_str());
        log("headless: cannot write " + path.string() + ": no folder " + folder.string());
        return;
    }
    // The screen of the mode the display is in; a graphics shot takes the
    // machine's own last frame, so that none is copied here.
    bool written = mode_ == 3 ? write_png(*text_, path.string()) : write_png(Machine::get().shown(), path.string());
    if (!written) {
        ++shot_failures_;
        std::fprintf(stderr, "vomba-headless: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        log("headless: cannot write " + path.string());
    }
}

void HeadlessBackend::wait_until(std::uint64_t t)
{
    Machine& m = Machine::get();
    if (m.close_requested()) {
        if (t > now_) now_ = t;
        return;
    }
    if (signalled()) return;
    while (!holding_ && next_ < script_.commands.size()) {
        std::uint64_t ct = time_of(script_.commands[next_]);
        if (ct > t) break;
        if (at_limit(ct)) return;
        run_next();
        if (m.close_requested()) return;
    }
    if (at_limit(t)) return;
    if (t > now_) now_ = t;
}

void HeadlessBackend::wait_for_input()
{
    Machine& m = Machine::get();
    if (m.close_requested() || signalled()) return;
    // The game waits for a key with none in the buffer: an idle ends here.
    if (holding_) {
        holding_ = false;
        if (idling_) {
            base_ = now_;
            held_ = 0;
        }
    }
    while (next_ < script_.commands.size()) {
        if (at_limit(time_of(script_.commands[next_]))) return;
        bool input = run_next();
        if (m.close_requested()) return;
        if (holding_) {
            holding_ = false;
            if (idling_) {
                base_ = now_;
                held_ = 0;
            }
        }
        if (input) return;
    }
    if (player_ && player_->on_key_wait(m)) return;
    log("headless: script used up");
    m.request_close();
}

} // namespace vpc
