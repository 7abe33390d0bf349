// The headless backend: the clock moves only as the game waits, and the
// script's commands run when the clock reaches them.
#include "headless.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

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

HeadlessBackend::~HeadlessBackend()
{
    flush_log();
    if (shots_fd_ >= 0) ::close(shots_fd_);
}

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
        m.wall_clock_set(c.value);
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
    Machine::get().clock_stopped(true);  // a recording keeps the pause
    std::uint64_t from = now_ + held_;  // in the script's time
    while (next_ < script_.commands.size()) {
        const Command& c = script_.commands[next_++];
        log("script " + std::to_string(c.line) + ": " + c.text);
        if (c.kind == Command::Shot) shot(c);
        if (c.kind == Command::Close || c.kind == Command::Resume) {
            std::uint64_t to = base_ + period_start(c.periods);
            if (to > from) held_ += to - from;
            if (on_hold_) on_hold_(now_, to > from ? to - from : 0);
        }
        if (c.kind == Command::Close) {
            Machine::get().request_close();
            return;
        }
        if (c.kind == Command::Resume) break;
    }
    log("clock runs");
    Machine::get().clock_stopped(false);
}

namespace {

// The folder of shot `name` inside the folder `top`, reached through no
// link: its descriptor (-1 when it cannot be), and the file's own name.
// `why` says what stood in the way; `missing` is set when a folder on the
// way is not there.
int shot_folder(int top, const std::string& name, std::string& base, std::string& why, bool& missing)
{
    missing = false;
    int dir = ::fcntl(top, F_DUPFD_CLOEXEC, 0);
    std::size_t start = 0;
    for (std::size_t slash; dir >= 0 && (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
        std::string part = name.substr(start, slash - start);
        if (part.empty() || part == ".") continue;
        int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int e = errno;
        ::close(dir);
        dir = next;
        if (dir < 0) {
            std::string way = name.substr(0, slash);
            struct stat st;
            bool link = ::fstatat(top, way.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            missing = e == ENOENT;
            why = link ? way + " is a link" : e == ENOTDIR ? way + " is not a folder" : std::strerror(e);
        }
    }
    base = name.substr(start);
    return dir;
}

// Why the file `base` of folder `dir`, as it is, may not be written; empty
// when it may (or is not there).
std::string shot_file_problem(int dir, const std::string& base, const std::string& name)
{
    struct stat st;
    if (::fstatat(dir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "";
    if (S_ISLNK(st.st_mode)) return name + " is a link";
    if (!S_ISREG(st.st_mode)) return name + " is not a plain file";
    if (st.st_nlink > 1) return name + " has other names (a hard link)";
    return "";
}

} // namespace

void HeadlessBackend::set_shots_dir(std::string dir)
{
    if (shots_fd_ >= 0) ::close(shots_fd_);
    shots_fd_ = -1;
    shots_dir_ = std::move(dir);
    if (!shots_dir_.empty()) shots_fd_ = ::open(shots_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool HeadlessBackend::check_shots(int& line, std::string& why) const
{
    if (shots_dir_.empty()) return true;
    int top = shots_fd_ >= 0 ? shots_fd_ : ::open(shots_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = true;
    std::unordered_set<std::string_view> looked;  // a name shot again is the same file
    // The names already in the shots folder, read once: most shots are new
    // files, and a script at the size limit may name half a million. A file
    // that comes later is judged again when its shot is written.
    std::unordered_set<std::string> present;
    bool listed = false;
    if (int d = top >= 0 ? ::fcntl(top, F_DUPFD_CLOEXEC, 0) : -1; d >= 0) {
        if (DIR* folder = ::fdopendir(d)) {
            listed = true;
            while (const dirent* e = ::readdir(folder)) present.insert(e->d_name);
            ::closedir(folder);
        } else {
            ::close(d);
        }
    }
    for (const Command& c : script_.commands) {
        if (c.kind != Command::Shot || top < 0) continue;
        if (listed && c.file.find('/') == std::string::npos) {
            // A name not in the folder is a new file: nothing to look at.
            if (!present.count(c.file) || !looked.insert(c.file).second) continue;
            why = shot_file_problem(top, c.file, c.file);
            if (why.empty()) continue;
            line = c.line;
            why += ": " + c.text;
            ok = false;
            break;
        }
        if (!looked.insert(c.file).second) continue;
        std::string base;
        bool missing = false;
        int dir = shot_folder(top, c.file, base, why, missing);
        if (dir >= 0) {
            why = shot_file_problem(dir, base, c.file);
            ::close(dir);
        } else if (missing) {
            why.clear();  // said when the shot comes, as any shot that fails
        }
        if (!why.empty()) {
            line = c.line;
            why += ": " + c.text;
            ok = false;
            break;
        }
    }
    if (top >= 0 && top != shots_fd_) ::close(top);
    return ok;
}

void HeadlessBackend::shot(const Command& c)
{
    if (shots_dir_.empty()) return;  // a watched replay takes none
    std::string path = shots_dir_ + "/" + c.file;
    auto failed = [&](const std::string& why) {
        ++shot_failures_;
        std::fprintf(stderr, "vomba-headless: cannot write %s: %s\n", path.c_str(), why.c_str());
        log("headless: cannot write " + path + ": " + why);
    };
    if (shots_fd_ < 0) shots_fd_ = ::open(shots_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (shots_fd_ < 0) return failed(std::string("no folder ") + shots_dir_);
    // Inside the shots folder through no link, and no folder is made: a
    // mistyped name must not scatter folders about.
    std::string base, why;
    bool missing = false;
    int dir = shot_folder(shots_fd_, c.file, base, why, missing);
    if (dir < 0) return failed(missing ? "no folder " + path.substr(0, path.rfind('/')) : why);
    if (std::string no = shot_file_problem(dir, base, c.file); !no.empty()) {
        ::close(dir);
        return failed(no);
    }
    int fd = ::openat(dir, base.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    int e = errno;
    ::close(dir);
    if (fd < 0) return failed(e == ELOOP ? c.file + " is a link" : e == ENXIO ? c.file + " is not a plain file" : std::strerror(e));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return failed(c.file + " is not a plain file of its own");
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return failed(std::strerror(errno));
    }
    // The screen of the mode the display is in; a graphics shot takes the
    // machine's own last frame, so that none is copied here.
    bool written = mode_ == 3 ? write_png(*text_, f) : write_png(Machine::get().shown(), f);
    errno = 0;
    if (std::fclose(f) != 0) written = false;
    if (!written) failed(std::strerror(errno ? errno : EIO));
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
