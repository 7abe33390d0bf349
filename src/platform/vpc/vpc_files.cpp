// Files of the current directory, names matched without regard to case,
// with DOS text translation and a replace-on-close write. Reads may fall
// back on one read-only folder (the installed pictures); writes never do.
#include "dos.h"
#include "vpc_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::string g_fallback;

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

// Opens for reading only what is a file: a folder of that name is not one.
std::FILE* open_file_read(const std::string& path, const char* mode)
{
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return nullptr;
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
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

std::FILE* open_bytes_read(const std::string& path, const char* mode)
{
    std::FILE* f = open_file_read(path, mode);
    if (!f) return nullptr;
    cookie_io_functions_t io{};
    io.read = raw_read;
    return reader_stream(new RawReader{f}, io);
}

// --- "rt": CR LF reads as LF -------------------------------------------------

struct TextReader {
    std::FILE* file;
    std::string bytes;  // the whole file, read at open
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

// A text file is read whole when it is opened, so that a disk that fails
// to read it fails the open: a table that cannot be read must never look
// like an empty one.
std::FILE* open_text_read(const std::string& path)
{
    std::FILE* disk = open_file_read(path, "rb");
    if (!disk) return nullptr;
    std::string bytes;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, disk)) > 0) bytes.append(block, n);
    bool failed = std::ferror(disk);
    int read_errno = errno;
    std::fclose(disk);
    if (failed) {
        errno = read_errno ? read_errno : EIO;
        return nullptr;
    }
    auto* r = new TextReader{nullptr, std::move(bytes)};
    r->file = fmemopen(r->bytes.data(), r->bytes.size(), "rb");
    if (!r->file) {
        delete r;
        return nullptr;
    }
    cookie_io_functions_t io{};
    io.read = text_read;
    return reader_stream(r, io);
}

// --- "wt": LF written as CR LF into a temporary file beside the target,
// renamed over it only when everything reached the disk.

struct TextWriter {
    int fd;
    bool failed;  // also set to drop a table that a process end left half written
    std::string temp;
    std::string target;
    std::FILE* stream = nullptr;
};

bool write_all(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

ssize_t text_write(void* cookie, const char* buf, size_t size)
{
    auto* w = static_cast<TextWriter*>(cookie);
    if (w->failed) return 0;
    std::string out;
    out.reserve(size + size / 16 + 2);
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n') out += '\r';
        out += buf[i];
    }
    if (!write_all(w->fd, out.data(), out.size())) {
        w->failed = true;
        return 0;
    }
    return static_cast<ssize_t>(size);
}

int text_write_close(void* cookie)
{
    auto* w = static_cast<TextWriter*>(cookie);
    open_streams().erase(w->stream);
    bool ok = !w->failed;
    if (ok && ::fsync(w->fd) != 0) ok = false;
    if (::close(w->fd) != 0) ok = false;
    if (ok && ::rename(w->temp.c_str(), w->target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(w->temp.c_str());
    delete w;
    return ok ? 0 : -1;
}

std::FILE* open_text_write(const std::string& target, bool exists)
{
    std::string dir = ".";
    std::string base = target;
    if (auto slash = target.rfind('/'); slash != std::string::npos) {
        dir = slash == 0 ? "/" : target.substr(0, slash);
        base = target.substr(slash + 1);
    }
    std::string temp = dir + "/." + base + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return nullptr;

    // The new file gets the old one's permissions, or what a plain create would.
    mode_t perm;
    struct stat st;
    if (exists && ::stat(target.c_str(), &st) == 0) {
        perm = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        perm = 0666 & ~mask;
    }
    ::fchmod(fd, perm);

    auto* w = new TextWriter{fd, false, temp, target};
    cookie_io_functions_t io{};
    io.write = text_write;
    io.close = text_write_close;
    std::FILE* s = fopencookie(w, "w", io);
    if (!s) {
        ::close(fd);
        ::unlink(temp.c_str());
        delete w;
        return nullptr;
    }
    w->stream = s;
    open_streams()[s] = w;
    return s;
}

} // namespace

void vpc::close_files_left_open()
{
    auto& streams = open_streams();
    while (!streams.empty()) {
        auto [stream, writer] = *streams.begin();
        if (writer) writer->failed = true;  // the old file stays as it was
        std::fclose(stream);                 // its close takes it off the list
    }
}

void vpc::set_fallback_folder(const std::string& dir) { g_fallback = dir; }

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
    if (m == "rt") return open_text_read(path);
    if (m == "wt" || m == "w") return open_text_write(path, found);
    if (is_read_mode(m)) return open_bytes_read(path, mode);
    return std::fopen(path.c_str(), mode);
}
