// Files of the current directory, names matched without regard to case,
// with DOS text translation and a replace-on-close write under a lock.
// Reads may fall back on one read-only folder (the installed pictures);
// writes never do. Only plain files open: a FIFO or a device would hang
// the game or feed it without end.
#include "dos.h"
#include "replace_file.h"
#include "vpc_files.h"
#include "vpc_machine.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::string g_fallback;
std::function<void(const std::string&, const std::string&)> g_table_written;

// The first 4 KB of a file, as the game reads its table; empty when none.
std::string head_of(const std::string& path);
std::string g_writes_refused;  // why no file may be written, or empty

// How long a write waits for another game to let go of the file.
constexpr auto kLockWait = std::chrono::seconds(5);

// Says that a file could not be written: on standard error, where a player
// sees it, and in the event log. The game writes only its table.
void not_saved(const std::string& name, const std::string& why)
{
    std::fprintf(stderr, "%s: score not saved: cannot write %s: %s\n", program_invocation_short_name, name.c_str(),
                 why.c_str());
    if (vpc::st().backend) vpc::log_line("file " + name + " not saved: " + why);  // none before the first reset
}

// Streams handed out and not yet closed, with the writer behind each one
// that writes (null for readers). A process end closes them, as DOS does.
std::map<std::FILE*, struct TextWriter*>& open_streams()
{
    static auto* streams = new std::map<std::FILE*, TextWriter*>;  // outlives every exit
    return *streams;
}

// The name on disk for `name`: an exact match first, then the first entry
// of the current directory that differs only in case. `found` tells
// whether anything matched; if not, the name is returned as given.
std::string resolve(const char* name, bool& found)
{
    found = false;
    std::string given(name);
    struct stat st;
    if (given.find('/') != std::string::npos || ::lstat(name, &st) == 0) {
        found = ::lstat(name, &st) == 0;
        return given;
    }
    DIR* dir = ::opendir(".");
    if (!dir) return given;
    std::string match;
    while (dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, name) == 0) {
            match = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    if (match.empty()) return given;
    found = true;
    return match;
}

bool is_read_mode(const std::string& mode)
{
    return !mode.empty() && mode[0] == 'r' && mode.find('+') == std::string::npos;
}

// Opens for reading only what is a plain file. The open does not block
// (a FIFO without a writer would wait for ever), and anything else (a
// folder, a FIFO, a device) is a file that cannot be opened.
std::FILE* open_file_read(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return nullptr;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Looked at again through the open file: the name may have changed hands.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENODEV;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

// --- "rb": the file as it is, through a stream that knows when it closes ---

struct RawReader {
    std::FILE* file;
    std::FILE* stream = nullptr;
};

ssize_t raw_read(void* cookie, char* buf, size_t size)
{
    auto* r = static_cast<RawReader*>(cookie);
    size_t n = std::fread(buf, 1, size, r->file);
    if (n == 0 && std::ferror(r->file)) return -1;
    return static_cast<ssize_t>(n);
}

template <class Reader>
int seek_reader(void* cookie, off64_t* pos, int whence)
{
    auto* r = static_cast<Reader*>(cookie);
    if (fseeko(r->file, static_cast<off_t>(*pos), whence) != 0) return -1;
    *pos = static_cast<off64_t>(ftello(r->file));
    return 0;
}

template <class Reader>
int close_reader(void* cookie)
{
    auto* r = static_cast<Reader*>(cookie);
    open_streams().erase(r->stream);
    int rc = std::fclose(r->file);
    delete r;
    return rc == 0 ? 0 : -1;
}

// Hands out a reading stream over the cookie, or releases it on failure.
template <class Reader>
std::FILE* reader_stream(Reader* r, cookie_io_functions_t io)
{
    io.seek = seek_reader<Reader>;
    io.close = close_reader<Reader>;
    std::FILE* s = fopencookie(r, "r", io);
    if (!s) {
        std::fclose(r->file);
        delete r;
        return nullptr;
    }
    r->stream = s;
    open_streams()[s] = nullptr;
    return s;
}

std::FILE* open_bytes_read(const std::string& path)
{
    std::FILE* f = open_file_read(path);
    if (!f) return nullptr;
    cookie_io_functions_t io{};
    io.read = raw_read;
    return reader_stream(new RawReader{f}, io);
}

// --- "rt": CR LF reads as LF -------------------------------------------------

struct TextReader {
    std::FILE* file;
    std::FILE* stream = nullptr;
};

ssize_t text_read(void* cookie, char* buf, size_t size)
{
    auto* r = static_cast<TextReader*>(cookie);
    if (size == 0) return 0;
    size_t n = std::fread(buf, 1, size, r->file);
    if (n == 0) return std::ferror(r->file) ? -1 : 0;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = buf[i];
        if (c == '\r') {
            if (i + 1 < n) {
                if (buf[i + 1] == '\n') continue;
            } else {
                // The CR ends this block: its partner may start the next.
                int next = std::getc(r->file);
                if (next == '\n') c = '\n';
                else if (next != EOF) std::ungetc(next, r->file);
            }
        }
        buf[out++] = c;
    }
    return static_cast<ssize_t>(out);
}

// The first block of a text file is read when it is opened, so that a
// disk that fails to read it fails the open: a table that cannot be read
// must never look like an empty one. The rest is read only as the reader
// asks for it, so that no size of file costs time or memory.
std::FILE* open_text_read(const std::string& path)
{
    std::FILE* disk = open_file_read(path);
    if (!disk) return nullptr;
    char block[4096];
    if (::pread(::fileno(disk), block, sizeof block, 0) < 0) {
        int e = errno;
        std::fclose(disk);
        errno = e;
        return nullptr;
    }
    cookie_io_functions_t io{};
    io.read = text_read;
    return reader_stream(new TextReader{disk}, io);
}

// --- "wt": LF written as CR LF into a temporary file beside the target,
// renamed over it only when everything reached the disk. The write holds a
// lock from its open to its close, so that a game that reads the file again
// in between sees every record another game wrote before it.

// A link is written through: the file it names is replaced, in its own
// folder, and the link stays a link.
std::string follow_links(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return path;
        std::string to(buf, static_cast<std::size_t>(n));
        auto slash = path.rfind('/');
        if (to[0] != '/' && slash != std::string::npos) to = path.substr(0, slash + 1) + to;
        path = to;
    }
    return path;
}

// An advisory lock on `path`, a lock file made for it. Whoever lets go
// removes the file first, so a game that was waiting on the old file
// takes the lock again on the one that is there now. The lock file is
// anyone's to replace in a shared folder: it is opened without blocking
// and only as a plain file. -1 with errno set when it cannot be had:
// ETIMEDOUT when another game kept it, ENODEV when the name is no plain
// file, anything else when the file system gives no locks (a lock file
// made for nothing is removed again).
int take_lock(const std::string& path)
{
    auto give_up = std::chrono::steady_clock::now() + kLockWait;
    long nap_ns = 1000000;
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (;;) {
        bool made = true;
        int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(path.c_str(), kFlags);
            if (fd < 0 && errno == ENOENT) continue;  // its holder let go just now
        }
        if (fd < 0) {
            if (errno == ELOOP) errno = ENODEV;  // a link
            return -1;
        }
        struct stat held;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            errno = ENODEV;
            return -1;
        }
        bool locked = false;
        while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0)) {
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= give_up) {
                errno = ETIMEDOUT;
                break;
            }
            // A write takes milliseconds; sleep rather than spin.
            timespec nap{0, nap_ns};
            ::nanosleep(&nap, nullptr);
            nap_ns = std::min(nap_ns * 2, 20000000L);
        }
        if (!locked) {
            int e = errno;
            // No locks here (ENOLCK): the file made for one goes again.
            if (made && e != ETIMEDOUT) ::unlink(path.c_str());
            ::close(fd);
            errno = e;
            return -1;
        }
        struct stat now;
        if (::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino) return fd;
        ::close(fd);  // the holder before us removed it as it let go
    }
}

// Temporary files of `base` in `dir` that a killed game left. Only the
// holder of the lock writes one, so under the lock every one is stale.
void remove_stale_temps(const std::string& dir, const std::string& base)
{
    std::string prefix = "." + base + ".";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        ::unlinkat(::dirfd(d), name.c_str(), 0);
    }
    ::closedir(d);
}

struct TextWriter {
    int fd = -1;
    bool failed = false;  // also set to drop a table that a process end left half written
    std::string temp;    // empty when the file is written in place
    std::string target;
    std::string opened;  // the path the backend was told of at the open
    std::string name;    // as the game gave it, for the message
    int lock_fd = -1;
    std::string lock_path;  // empty when the lock is on the file itself
    std::string held;       // in place: the whole text, written at the close
    bool dropped = false;   // a process end let it go: no message
    bool raw = false;       // the bytes as they are, no CR added
    std::string* report = nullptr;  // where a failure is told, in place of the message
    std::string why;        // what failed
    std::FILE* stream = nullptr;
    bool table = false;     // the game's table, for the hook
    std::string before;     // the table under the lock, before this write
};

bool write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void let_go(TextWriter* w)
{
    if (!w->lock_path.empty()) ::unlink(w->lock_path.c_str());
    if (w->lock_fd >= 0) ::close(w->lock_fd);
    w->lock_fd = -1;
}

// A writer until its stream takes it: one that fails on the way lets go
// of its lock and is freed, errno as the failure left it.
struct DropWriter {
    void operator()(TextWriter* w) const
    {
        int e = errno;
        let_go(w);
        delete w;
        errno = e;
    }
};

ssize_t text_write(void* cookie, const char* buf, size_t size)
{
    auto* w = static_cast<TextWriter*>(cookie);
    if (w->failed) return 0;
    std::string out;
    out.reserve(size + size / 16 + 2);
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n' && !w->raw) out += '\r';
        out += buf[i];
    }
    if (w->temp.empty()) {
        // In place nothing is touched before the close: a write that fails
        // on the way leaves the file as it was.
        w->held += out;
    } else if (!write_all(w->fd, out.data(), out.size())) {
        w->failed = true;
        w->why = std::strerror(errno);
        return 0;
    }
    return static_cast<ssize_t>(size);
}

int text_write_close(void* cookie)
{
    auto* w = static_cast<TextWriter*>(cookie);
    open_streams().erase(w->stream);
    bool ok = !w->failed;
    auto fail = [&](const char* what) {
        if (ok) w->why = std::string(what) + std::strerror(errno);
        ok = false;
    };
    if (w->temp.empty()) {
        if (ok && (::lseek(w->fd, 0, SEEK_SET) != 0 || !write_all(w->fd, w->held.data(), w->held.size()) ||
                   ::ftruncate(w->fd, static_cast<off_t>(w->held.size())) != 0))
            fail("");
        if (ok && ::fsync(w->fd) != 0) fail("");
        if (::close(w->fd) != 0) fail("");
    } else {
        bool renaming = false;
        if (!vpc::finish_temp(w->fd, w->temp, w->target, ok, &renaming)) fail(renaming ? "cannot replace it: " : "");
    }
    if (ok && w->table) g_table_written(w->before, w->temp.empty() ? w->held.substr(0, 4096) : head_of(w->target));
    let_go(w);
    if (!ok && !w->dropped) {
        std::string why = w->why.empty() ? "write failed" : w->why;
        if (w->report) *w->report = why;
        else not_saved(w->name, why);
    }
    if (vpc::Backend* b = vpc::st().backend) b->after_close(w->opened, ok);
    delete w;
    return ok ? 0 : -1;
}

// Why `st`, the file as it is, may not be written over; empty when it may.
std::string refuses_writes(const std::string& path, const struct stat& st)
{
    if (!S_ISREG(st.st_mode)) return "it is not a plain file";
    // Read-only as DOS knows it: even the superuser leaves it as it is.
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return "it is read-only";
    return {};
}

// The write of `name` (at `path`, there when `exists`) as the game does it:
// lock, temporary file, rename. `raw` writes the bytes as they come; with
// `report`, a failure is told there instead of said.
std::FILE* open_text_write(const std::string& name, const std::string& path, bool exists, bool raw = false,
                           std::string* report = nullptr)
{
    auto refuse = [&](const std::string& why) {
        if (report) *report = why;
        else not_saved(name, why);
    };
    if (!g_writes_refused.empty()) {
        refuse(g_writes_refused);
        return nullptr;
    }
    std::string target = exists ? follow_links(path) : path;
    struct stat old;
    bool there = ::lstat(target.c_str(), &old) == 0;
    if (there) {
        if (std::string why = refuses_writes(target, old); !why.empty()) {
            refuse(why);
            return nullptr;
        }
    }
    auto [dir, base] = vpc::split_path(target);

    std::unique_ptr<TextWriter, DropWriter> w(new TextWriter);
    w->target = target;
    w->name = name;
    w->raw = raw;
    w->report = report;
    std::string lock = dir + "/." + base + ".lock";
    w->lock_fd = take_lock(lock);
    if (w->lock_fd >= 0) w->lock_path = lock;
    w->table = !raw && g_table_written && ::strcasecmp(name.c_str(), "VMB.DAT") == 0;
    if (w->table && there) w->before = head_of(target);
    if (w->lock_fd < 0 && (errno == ETIMEDOUT || errno == ENODEV)) {
        refuse(errno == ETIMEDOUT ? "another game kept it locked" : "its lock file ." + base + ".lock is not a plain file");
        return nullptr;
    }
    if (w->lock_fd >= 0) remove_stale_temps(dir, base);

    // Without a lock (a file system that has none) the write still goes
    // through a temporary file where the folder takes one.
    std::string temp;
    int fd = vpc::open_temp_beside(target, temp);
    int temp_errno = errno;
    if (fd >= 0) {
        w->temp = temp;
        // The new file gets the old one's owner and permissions, or what a
        // plain create would.
        mode_t perm;
        if (there) {
            perm = old.st_mode & 07777;
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {}  // only the superuser may; others own it already
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            perm = 0666 & ~mask;
        }
        ::fchmod(fd, perm);
    } else if (there) {
        // A folder the player may not write to, with a table they may:
        // written in place, under a lock on the table itself.
        fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
            errno = ENODEV;
        }
        if (fd >= 0 && w->lock_fd < 0) {
            auto give_up = std::chrono::steady_clock::now() + kLockWait;
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
                   std::chrono::steady_clock::now() < give_up) {
                timespec nap{0, 5000000};
                ::nanosleep(&nap, nullptr);
            }
        }
        if (fd < 0) temp_errno = errno;
    }
    if (fd < 0) {
        refuse(std::strerror(temp_errno));
        errno = temp_errno;
        return nullptr;
    }
    w->fd = fd;
    cookie_io_functions_t io{};
    io.write = text_write;
    io.close = text_write_close;
    std::FILE* s = fopencookie(w.get(), "w", io);
    if (!s) {
        if (report) *report = std::strerror(errno);
        ::close(fd);
        if (!w->temp.empty()) ::unlink(w->temp.c_str());
        return nullptr;
    }
    w->stream = s;
    open_streams()[s] = w.release();
    return s;
}

std::string head_of(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = open_file_read(path)) {
        char buf[4096];
        bytes.assign(buf, std::fread(buf, 1, sizeof buf, f));
        std::fclose(f);
    }
    return bytes;
}

} // namespace

void vpc::set_table_written(std::function<void(const std::string&, const std::string&)> hook)
{
    g_table_written = std::move(hook);
}

void vpc::close_files_left_open()
{
    auto& streams = open_streams();
    while (!streams.empty()) {
        auto [stream, writer] = *streams.begin();
        if (writer) writer->failed = writer->dropped = true;  // the old file stays as it was
        std::fclose(stream);                 // its close takes it off the list
    }
}

bool vpc::put_file(const std::string& name, const std::string* bytes, std::string& why)
{
    why.clear();
    bool found = false;
    std::string path = resolve(name.c_str(), found);
    // What is there now, read again under the lock below: unchanged bytes
    // are not written.
    auto same = [&](const std::string& target) {
        std::FILE* f = open_file_read(target);
        if (!f) return false;
        std::string now;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0 && now.size() <= bytes->size();)
            now.append(buf, n);
        std::fclose(f);
        return now == *bytes;
    };
    if (!bytes) {
        // Taken away, under the same lock and rules as a write.
        if (!found) return false;
        std::string target = follow_links(path);
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) return false;
        if (std::string no = refuses_writes(target, st); !no.empty()) {
            why = no;
            return false;
        }
        auto [dir, base] = vpc::split_path(target);
        TextWriter w;
        w.lock_path = dir + "/." + base + ".lock";
        w.lock_fd = take_lock(w.lock_path);
        if (w.lock_fd < 0) {
            if (errno == ETIMEDOUT || errno == ENODEV) {
                why = errno == ETIMEDOUT ? "another game kept it locked" : "its lock file ." + base + ".lock is not a plain file";
                return false;
            }
            w.lock_path.clear();
        }
        bool gone = ::unlink(target.c_str()) == 0 || errno == ENOENT;
        if (!gone) why = std::strerror(errno);
        let_go(&w);
        return gone && why.empty();
    }
    std::FILE* f = open_text_write(name, path, found, true, &why);
    if (!f) return false;
    auto* w = open_streams()[f];
    if (found && same(w->target)) {
        w->failed = w->dropped = true;  // nothing to write: the file stays as it is
        std::fclose(f);
        return false;
    }
    bool wrote = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
    bool closed = std::fclose(f) == 0;
    if ((!wrote || !closed) && why.empty()) why = "write failed";
    return wrote && closed;
}

void vpc::set_fallback_folder(const std::string& dir) { g_fallback = dir; }

void vpc::refuse_writes(const std::string& why) { g_writes_refused = why; }

bool vpc::find_in_folder(const std::string& dir, const std::string& name, std::string& path)
{
    path.clear();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::string match;
    while (dirent* e = ::readdir(d)) {
        if (name == e->d_name) {
            match = name;
            break;
        }
        if (match.empty() && ::strcasecmp(e->d_name, name.c_str()) == 0) match = e->d_name;
    }
    ::closedir(d);
    if (match.empty()) return false;
    path = dir + "/" + match;
    return true;
}

std::FILE* dos_fopen(const char* name, const char* mode)
{
    if (!name || !mode || !*name) return nullptr;
    bool found = false;
    std::string path = resolve(name, found);
    std::string m(mode);
    // Only a name the current folder lacks is looked for in the fallback.
    if (!found && is_read_mode(m) && !g_fallback.empty() && !std::strchr(name, '/')) {
        std::string there;
        if (vpc::find_in_folder(g_fallback, name, there)) path = there;
    }
    vpc::Backend* backend = vpc::st().backend;
    bool write = !is_read_mode(m);
    if (backend) backend->before_open(path, write);
    if (m == "rt") return open_text_read(path);
    if (m == "wt" || m == "w") {
        std::FILE* f = open_text_write(name, path, found);
        if (f) open_streams()[f]->opened = path;
        else if (backend) backend->after_close(path, false);
        return f;
    }
    if (is_read_mode(m)) return open_bytes_read(path);
    // Other writes (none of the game's own) hold no lock.
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (backend) backend->after_close(path, false);
    return f;
}
