// Arbitrary bytes as a received recording, taken as vomba-headless --script
// takes one: read, its header checked against the pictures, its table put
// in, then played for a minute of the machine's time with its shots. Any
// write the run makes outside its scratch folder ends the fuzzing, as does
// an input that costs more than a second of processor time.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "headless.h"
#include "record.h"
#include "vomba.h"

namespace {

std::string g_root;          // the scratch folder, as the kernel names it
bool g_watching = false;     // only while an input runs: libFuzzer writes its own files
std::string g_artifacts;     // where libFuzzer keeps an input that failed, even mid-run

// `path` (relative to `dir`, a descriptor or AT_FDCWD) as an absolute path
// with every link in its folders resolved, and the file's own link too
// unless `follow` is false.
std::string where(int dir, const char* path, bool follow)
{
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char base[PATH_MAX];
        if (dir == AT_FDCWD) {
            if (!::getcwd(base, sizeof base)) return "?";
        } else {
            std::string link = "/proc/self/fd/" + std::to_string(dir);
            ssize_t n = ::readlink(link.c_str(), base, sizeof base - 1);
            if (n <= 0) return "?";
            base[n] = '\0';
        }
        full = std::string(base) + "/" + full;
    }
    char real[PATH_MAX];
    if (follow && ::realpath(full.c_str(), real)) return real;
    auto slash = full.rfind('/');
    std::string folder = full.substr(0, slash + 1), name = full.substr(slash + 1);
    if (!::realpath(folder.c_str(), real)) return full;  // no folder: nothing can be written
    return std::string(real) + "/" + name;
}

void check(int dir, const char* path, bool follow, const char* what)
{
    if (!g_watching || !path) return;
    std::string at = where(dir, path, follow);
    if (at.rfind(g_root + "/", 0) == 0) return;
    if (!g_artifacts.empty() && std::string(path).rfind(g_artifacts, 0) == 0) return;
    std::fprintf(stderr, "fuzz_recording: %s outside the scratch folder: %s (%s)\n", what, at.c_str(), path);
    std::abort();
}

bool writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

double cpu_seconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

// Every call that makes, changes or takes away a file, looked at first.
extern "C" {

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
    if (writes(flags)) check(AT_FDCWD, path, !(flags & O_NOFOLLOW), "open");
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
    if (writes(flags)) check(AT_FDCWD, path, !(flags & O_NOFOLLOW), "open");
    return real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
    if (writes(flags)) check(dir, path, !(flags & O_NOFOLLOW), "openat");
    return real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
    if (writes(flags)) check(dir, path, !(flags & O_NOFOLLOW), "openat");
    return real<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode);
}

int creat(const char* path, mode_t mode)
{
    check(AT_FDCWD, path, true, "creat");
    return real<int (*)(const char*, mode_t)>("creat")(path, mode);
}

FILE* fopen(const char* path, const char* mode)
{
    if (mode && mode[0] != 'r') check(AT_FDCWD, path, true, "fopen");
    else if (mode && std::strchr(mode, '+')) check(AT_FDCWD, path, true, "fopen");
    return real<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    if (mode && (mode[0] != 'r' || std::strchr(mode, '+'))) check(AT_FDCWD, path, true, "fopen");
    return real<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}

int mkstemp(char* tmpl)
{
    check(AT_FDCWD, tmpl, false, "mkstemp");
    return real<int (*)(char*)>("mkstemp")(tmpl);
}

int mkstemp64(char* tmpl)
{
    check(AT_FDCWD, tmpl, false, "mkstemp");
    return real<int (*)(char*)>("mkstemp64")(tmpl);
}

int rename(const char* from, const char* to)
{
    check(AT_FDCWD, from, false, "rename");
    check(AT_FDCWD, to, false, "rename");
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fd1, const char* from, int fd2, const char* to)
{
    check(fd1, from, false, "rename");
    check(fd2, to, false, "rename");
    return real<int (*)(int, const char*, int, const char*)>("renameat")(fd1, from, fd2, to);
}

int unlink(const char* path)
{
    check(AT_FDCWD, path, false, "unlink");
    return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    check(dir, path, false, "unlink");
    return real<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}

int rmdir(const char* path)
{
    check(AT_FDCWD, path, false, "rmdir");
    return real<int (*)(const char*)>("rmdir")(path);
}

int mkdir(const char* path, mode_t mode)
{
    check(AT_FDCWD, path, false, "mkdir");
    return real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int symlink(const char* to, const char* path)
{
    check(AT_FDCWD, path, false, "symlink");
    return real<int (*)(const char*, const char*)>("symlink")(to, path);
}

int link(const char* from, const char* path)
{
    check(AT_FDCWD, path, false, "link");
    return real<int (*)(const char*, const char*)>("link")(from, path);
}

int truncate(const char* path, off_t size)
{
    check(AT_FDCWD, path, true, "truncate");
    return real<int (*)(const char*, off_t)>("truncate")(path, size);
}

} // extern "C"

// libFuzzer's own artifact folder, from its options.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (a.rfind("-artifact_prefix=", 0) == 0) g_artifacts = a.substr(17);
        if (a.rfind("-exact_artifact_path=", 0) == 0) g_artifacts = a.substr(21);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path game = fuzz::scratch();  // the pictures and the delivered table
    static const std::string table = [] {
        std::string t;
        if (std::FILE* f = std::fopen("VMB.DAT", "rb")) {
            char buf[4096];
            t.assign(buf, std::fread(buf, 1, sizeof buf, f));
            std::fclose(f);
        }
        return t;
    }();
    static const fs::path shots = [] {
        fs::create_directory(game / "shots");
        g_root = fs::canonical(game).string();
        return game / "shots";
    }();
    // Each input starts from the same folder.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(shots, ec)) fs::remove_all(e.path(), ec);
    fuzz::write_file("VMB.DAT", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());

    const double cpu0 = cpu_seconds();
    g_watching = true;
    std::string text(reinterpret_cast<const char*>(data), size), error;
    vpc::Script script;
    vpc::RecordingHeader header;
    if (vpc::parse_script(text, "fuzz.txt", script, error) && vpc::read_header(text, "fuzz.txt", header, error) &&
        vpc::picture_differences(header, "").empty()) {
        vpc::restore_table(header, error);
        // The machine keeps the last run's backend until the next reset
        // (a table write tells it), so each one lives until replaced.
        static std::unique_ptr<vpc::HeadlessBackend> last;
        auto backend = std::make_unique<vpc::HeadlessBackend>();
        backend->set_shots_dir(shots.string());
        backend->set_script(std::move(script));
        int line = 0;
        if (backend->check_shots(line, error)) {
            backend->set_limit_ns(60ull * 1000000000ull);
            vpc::Machine& machine = vpc::Machine::get();
            machine.reset(backend.get());
            last = std::move(backend);
            machine.run(vomba_main);
        }
    }
    g_watching = false;
    if (cpu_seconds() - cpu0 > 1.0) {
        std::fprintf(stderr, "fuzz_recording: an input of %zu bytes took %.2f s\n", size, cpu_seconds() - cpu0);
        std::abort();
    }
    return 0;
}
