#include "table_games.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vpc {

namespace {

const std::string kFolder = kTableGames;

std::vector<std::string> lines_of(const std::string& table)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < table.size() && out.size() < 5) {
        std::size_t end = table.find('\n', pos);
        if (end == std::string::npos) end = table.size();
        std::string l = table.substr(pos, end - pos);
        pos = end + 1;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::string line_file(int n) { return kFolder + "/" + std::to_string(n) + ".txt"; }

// A plain file, opened without blocking (the folder is anyone's to put a
// FIFO in): up to `limit` bytes, false when there is none or it is longer.
bool read_plain(const std::string& path, std::size_t limit, std::string& out, std::string* why = nullptr)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok && why) *why = "it is not a plain file";
    out.clear();
    char buf[65536];
    for (ssize_t n; ok && (n = ::read(fd, buf, std::min(sizeof buf, limit + 1 - out.size()))) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        else out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) ok = false;
    }
    ::close(fd);
    return ok;
}

// A kept game's table is one the game wrote: no more than it reads.
constexpr std::size_t kTableBytes = 4096;

// Written whole to a new file, then renamed over `path`.
bool write_whole(const std::string& path, const std::string& bytes)
{
    std::string temp = path + ".new";
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += static_cast<std::size_t>(w);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

} // namespace

std::string keep_table_games(const std::string& before, const std::string& after, const std::string& recording)
{
    std::vector<std::string> old = lines_of(before), now = lines_of(after);

    // Each line of the new table: the old line it was (its recording
    // moves with it), or -1 for a line this write made.
    std::vector<int> from(now.size(), -1);
    std::vector<bool> used(old.size(), false);
    for (std::size_t j = 0; j < now.size(); ++j)
        for (std::size_t i = 0; i < old.size(); ++i)
            if (!used[i] && old[i] == now[j]) {
                used[i] = true;
                from[j] = static_cast<int>(i);
                break;
            }
    bool entered = std::find(from.begin(), from.end(), -1) != from.end();

    struct stat st;
    if (::lstat(kFolder.c_str(), &st) != 0) {
        if (errno != ENOENT) return kFolder + ": " + std::strerror(errno);
        // No folder for a game that made no line.
        if (recording.empty() || !entered) return "";
        if (::mkdir(kFolder.c_str(), 0755) != 0) return "cannot make " + kFolder + ": " + std::strerror(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        return kFolder + " is not a folder";
    }
    std::string kept_for;
    bool belongs = read_plain(kFolder + "/table.txt", kTableBytes, kept_for) && kept_for == before;

    // First aside, so that no move overwrites a file still to move.
    std::string error;
    for (std::size_t j = 0; j < now.size(); ++j) {
        std::string aside = kFolder + "/" + std::to_string(j + 1) + ".moving";
        ::unlink(aside.c_str());
        if (from[j] >= 0 && belongs) {
            if (::rename(line_file(from[j] + 1).c_str(), aside.c_str()) != 0 && errno != ENOENT)
                error = std::strerror(errno);
        } else if (from[j] < 0 && !recording.empty()) {
            if (!write_whole(aside, recording)) error = std::strerror(errno);
        }
    }
    // What is left belonged to lines that fell off, or to no line.
    for (int n = 1; n <= 5; ++n) ::unlink(line_file(n).c_str());
    for (std::size_t j = 0; j < now.size(); ++j) {
        std::string aside = kFolder + "/" + std::to_string(j + 1) + ".moving";
        if (::rename(aside.c_str(), line_file(static_cast<int>(j) + 1).c_str()) != 0 && errno != ENOENT)
            error = std::strerror(errno);
    }
    if (!write_whole(kFolder + "/table.txt", after) && error.empty()) error = std::strerror(errno);
    return error.empty() ? "" : "cannot keep the game in " + kFolder + ": " + error;
}

bool read_table_here(std::string& table, std::string& why)
{
    table.clear();
    // A link is the player's own way of keeping the table elsewhere.
    int fd = ::open("VMB.DAT", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) why = "it is not a plain file";
    char buf[kTableBytes];
    for (ssize_t n; ok && table.size() < kTableBytes && (n = ::read(fd, buf, kTableBytes - table.size())) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ok = false;
        } else {
            table.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

bool table_game(const std::string& table, int line, std::string& path, std::string& why)
{
    std::string kept_for;
    if (!read_plain(kFolder + "/table.txt", kTableBytes, kept_for)) {
        why = "no game of this table was recorded here";
        return false;
    }
    if (kept_for != table) {
        why = "the table was changed since its games were kept: they belong to another table";
        return false;
    }
    std::vector<std::string> lines = lines_of(table);
    struct stat st;
    path = line_file(line);
    if (line < 1 || line > static_cast<int>(lines.size()) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "line " + std::to_string(line) + " was not made by a game played here";
        return false;
    }
    return true;
}

} // namespace vpc
