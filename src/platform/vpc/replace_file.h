// A file replaced whole or not at all: the new bytes go to a temporary
// file beside it, renamed over it only once they are all on the disk, so
// that a crash, a full disk or a killed game leaves the old file as it was.
#pragma once

#include <string>

namespace vpc {

// A path's folder and last name: "." for a bare name, "/" for one in the
// root.
struct PathParts {
    std::string dir, base;
};
PathParts split_path(const std::string& path);

// Makes the temporary file for `target`: DIR/.NAME.XXXXXX, in the same
// folder so that the rename never crosses file systems. Its descriptor, or
// -1 with errno set; `temp` gets its name.
int open_temp_beside(const std::string& target, std::string& temp);

// Ends the write. When `ok`, syncs and closes `fd` and renames `temp` over
// `target`; when not, or when any of that fails, closes and removes `temp`.
// Whether `target` was replaced; errno says why not (the first failure, or
// as it was on entry when `ok` was false), and `rename_failed` whether it
// was the rename.
bool finish_temp(int fd, const std::string& temp, const std::string& target, bool ok,
                 bool* rename_failed = nullptr);

} // namespace vpc
