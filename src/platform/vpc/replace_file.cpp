// A file replaced whole or not at all (see replace_file.h).
#include "replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vpc {

PathParts split_path(const std::string& path)
{
    // "a/b" gives "a" and "b"; "/b" has its slash at 0, where substr would leave an empty folder,
    // so "/" is given.
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

int open_temp_beside(const std::string& target, std::string& temp)
{
    auto [dir, base] = split_path(target);
    temp = dir + "/." + base + ".XXXXXX";
    // mkstemp overwrites the six X's in place, so `temp` then holds the real name.
    return ::mkstemp(temp.data());
}

bool finish_temp(int fd, const std::string& temp, const std::string& target, bool ok, bool* rename_failed)
{
    int e = errno;
    auto fail = [&] {
        // Once `ok` is false, later failures leave `e` alone, so the first error is kept.
        if (ok) e = errno;
        ok = false;
    };
    if (rename_failed) *rename_failed = false;
    // Synced before the rename, or a crash could leave the target's name on incomplete data.
    if (ok && ::fsync(fd) != 0) fail();
    if (::close(fd) != 0) fail();
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        fail();
        if (rename_failed) *rename_failed = true;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = e;
    }
    return ok;
}

} // namespace vpc
