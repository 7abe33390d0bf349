// The choice of the game's folder (see home.h).
#include "home.h"
#include "replace_file.h"
#include "vpc_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Where the install put the game's files, seen from the programs' folder:
// ../share/vomba by default, ../share/games/vomba from Debian's
// /usr/games. The build sets it from its install folders.
#ifndef VOMBA_DATA_FROM_BIN
#define VOMBA_DATA_FROM_BIN "../share/vomba"
#endif

namespace vpc {
namespace {

constexpr const char* kFontSheet = "VOMBAKIRJA.PCX";
constexpr const char* kTable = "VMB.DAT";

bool holds_font_sheet(const std::string& dir)
{
    std::string path;
    return find_in_folder(dir, kFontSheet, path);
}

std::string current_folder()
{
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// mkdir -p, new folders private to the player.
bool make_folders(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
    auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash))) return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool write_all(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Copies through a temporary file and a rename, so that a table is either
// whole or not there at all.
bool copy_file(const std::string& from, const std::string& dir, const std::string& name)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string target = dir + "/" + name;
    std::string temp;
    int out = open_temp_beside(target, temp);
    if (out < 0) {
        int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    bool ok = true;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!write_all(out, buf, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    int e = errno;
    ::close(in);
    errno = e;
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (ok) ok = ::fchmod(out, 0666 & ~mask) == 0;
    return finish_temp(out, temp, target, ok);
}

} // namespace

// `rel` beside the program's own folder, when it holds the font sheet.
std::string beside_program(const std::string& rel)
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    std::string dir = exe.substr(0, slash) + "/" + rel;
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return {};
    return holds_font_sheet(real) ? std::string(real) : std::string();
}

bool holds_game(const std::string& dir) { return holds_font_sheet(dir); }

std::string installed_folder() { return beside_program(VOMBA_DATA_FROM_BIN); }

std::string build_run_folder() { return beside_program("run"); }

std::string player_folder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vomba";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty()) {
        if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') h = pw->pw_dir;
    }
    if (h.empty()) return {};
    return h + "/.local/share/vomba";
}

std::string prepare_player_folder(const std::string& player, const std::string& installed)
{
    if (player.empty()) return "no home folder";
    if (!make_folders(player)) return "cannot make " + player + ": " + std::strerror(errno);
    std::string table;
    // A table that is there, readable or not, is the player's and stays.
    if (find_in_folder(player, kTable, table)) return {};
    std::string delivered;
    if (!find_in_folder(installed, kTable, delivered)) return {};  // the game will say so
    if (!copy_file(delivered, player, kTable))
        return "cannot copy " + delivered + " to " + player + ": " + std::strerror(errno);
    return {};
}

GameFolder enter_game_folder()
{
    GameFolder g;
    g.folder = current_folder();
    if (holds_font_sheet(".")) return g;
    std::string installed = installed_folder();
    if (installed.empty()) return g;

    g.fallback = installed;
    std::string player = player_folder();
    g.problem = prepare_player_folder(player, installed);
    // Without a folder of its own the game still plays, on the installed
    // files alone; nothing is written there, so its table cannot be kept.
    g.folder = g.problem.empty() ? player : installed;
    if (::chdir(g.folder.c_str()) != 0) {
        g.problem = "cannot enter " + g.folder + ": " + std::strerror(errno);
        g.folder = current_folder();
    }
    if (!g.problem.empty()) {
        refuse_writes("no folder of the player's own (" + g.problem + ")");
        g.problem += "; playing on without it, no score is kept";
    }
    set_fallback_folder(g.fallback);
    return g;
}

namespace {

// Copies the plain file `from` (opened without blocking: the folder is
// the player's, its names anyone's) to the new file `to`.
bool copy_plain(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    int out = -1;
    if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode))
        out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buf[65536];
    for (ssize_t n; ok && (n = ::read(in, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        for (ssize_t done = 0, w; ok && n > 0 && done < n; done += w)
            ok = (w = ::write(out, buf + done, static_cast<std::size_t>(n - done))) > 0;
        ok = ok && n > 0;
    }
    int e = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0) ok = false;
    errno = e;
    return ok;
}

} // namespace

// What the game opens: its table and its pictures, in any case.
static bool game_file_name(std::string name)
{
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name == "VMB.DAT" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".PCX") == 0);
}

bool scratch_copy(const std::string& fallback, std::string& dir, std::string& error)
{
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vomba-replay-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        error = "cannot make a folder for the replay: " + std::string(std::strerror(errno));
        return false;
    }
    dir = tmpl;
    std::error_code ec;
    for (const std::string& from : {std::string("."), fallback}) {
        if (from.empty()) continue;
        for (const auto& e : fs::directory_iterator(from, ec)) {
            fs::path to = fs::path(dir) / e.path().filename();
            // The rest of the folder is the player's: nothing the replay reads.
            if (!game_file_name(e.path().filename().string()) || !e.is_regular_file(ec) || fs::exists(to, ec))
                continue;
            if (!copy_plain(e.path().string(), to.string())) {
                error = "cannot copy " + e.path().string() + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    return true;
}

} // namespace vpc
