// The file lookup behind dos_fopen: names matched without regard to case,
// one read-only fallback folder, and the streams a process end closes.
#pragma once

#include <functional>
#include <string>

namespace vpc {

// A folder that reads fall back on for names the current folder lacks;
// empty for none. Writes always go to the current folder.
void set_fallback_folder(const std::string& dir);

// From now on every write fails, for this reason (empty: writes work).
// Said on standard error at each write the game tries.
void refuse_writes(const std::string& why);

// `dir`/`name` with the name matched without regard to case (an exact
// match first). False when nothing matches.
bool find_in_folder(const std::string& dir, const std::string& name, std::string& path);

// Puts exactly `bytes` into the file `name` of the current folder (matched
// without regard to case), or takes it away when `bytes` is null, by the
// rules of the game's own table writes: under the lock, read again first
// (the same bytes are not written), through a temporary file and a rename,
// a link written through, a read-only or not plain file left alone. True
// when the file changed; when it could not, false with `why`.
bool put_file(const std::string& name, const std::string* bytes, std::string& why);

// Called after each write of the game's table (VMB.DAT) that succeeded,
// with the bytes it held under the lock before and the bytes now in it
// (the first 4 KB of each), while the lock is still held: what belongs to
// the table's lines is kept in step under the same lock.
void set_table_written(std::function<void(const std::string& before, const std::string& after)> hook);

// Closes every stream dos_fopen handed out that is still open, as a DOS
// process end does; a file still being written is dropped, so the old one
// stays whole.
void close_files_left_open();

} // namespace vpc
