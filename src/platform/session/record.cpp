// The recorder: the machine's input as script lines, stamped with the
// retrace period a replay must give it at; and the header a replay checks.
#include "record.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "script.h"
#include "table_games.h"
#include "home.h"
#include "vpc_files.h"
#include "replace_file.h"
#include "vpc_video.h"

#include <zlib.h>

namespace vpc {

namespace {

const char kTableName[] = "VMB.DAT";

// Folds a to z alone, whatever the locale, so the other bytes of a name compare as they are.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// More than four characters are asked for, so a bare ".PCX" is no picture.
bool is_picture_name(const std::string& name)
{
    return name.size() > 4 && upper(name.substr(name.size() - 4)) == ".PCX";
}

// Reads `path` when it is a plain file, opened without blocking, up to
// `limit` bytes (with `error`: more is an error, else the rest is left).
bool read_plain(const std::string& path, std::size_t limit, std::string& out, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    out.clear();
    struct stat st;
    // Looked at before the open, which a device or a FIFO could answer.
    if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail("it is a folder");
    if (!S_ISREG(st.st_mode)) return fail("it is not a file");
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    // And again through the open file: the name may have changed hands.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("it is not a file");
    }
    const std::string too_long = "longer than " + std::to_string(limit >> 20) + " MB";
    // With `error` set, a file already too long is refused before a byte is read. Without it the
    // caller wants just the first `limit` bytes, and length is no fault.
    if (error && static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return fail(too_long);
    }
    // The size reported is a hint for the reservation; the loop below goes by what read returns,
    // as the file can change meanwhile.
    out.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), limit));
    char buf[65536];
    std::string why;
    while (out.size() <= limit) {
        // Asks for one byte past the limit, which tells a file of exactly `limit` bytes from a
        // longer one: with a limit of 10 and 10 bytes read, one more is tried. `limit` must
        // therefore be below SIZE_MAX, or the sum wraps to 0.
        std::size_t want = std::min(sizeof buf, limit + 1 - out.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!why.empty()) return fail(why);
    if (out.size() > limit) {
        if (error) return fail(too_long);  // it grew while read
        out.resize(limit);
    }
    return true;
}

// The file of the current folder with this name, whatever its case.
std::string find_file(const std::string& name)
{
    std::string path;
    // The search is in ".", so the two characters cut off are the "./" in front of the name.
    return find_in_folder(".", name, path) ? path.substr(2) : "";
}

std::string hex_bytes(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Taken as unsigned char, so that a byte above 7F does not become a negative index: A5 gives
    // "a5".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Masks to the low four bits, so key_byte can pass a whole byte for its low digit and the byte
// shifted by 4 for its high one.
char hex_digit(unsigned v) { return "0123456789abcdef"[v & 15]; }

// A list of names for a message: the first few, and how many more.
std::string name_list(const std::vector<std::string>& names)
{
    constexpr std::size_t kShown = 12;
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
    return out;
}

// A line of a hostile file, as a message may quote it: printable, and short.
std::string quoted(std::string_view line)
{
    std::string out;
    for (char c : line.substr(0, 80)) {
        unsigned char u = static_cast<unsigned char>(c);
        out += u >= 0x20 && u < 0x7F ? c : '?';
    }
    if (line.size() > 80) out += "...";
    return out;
}

} // namespace

std::uint32_t crc32_of(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        ::crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

bool read_script_file(const std::string& path, std::string& text, std::string& error)
{
    return read_plain(path, kLongestScript, text, &error);
}

// Lists the pictures as the game would find them: the current folder first, then what the fallback
// adds under names not yet known in any case. A name counts as known once its file was read, so an
// unreadable picture here leaves room for the fallback's. A folder that cannot be opened adds
// nothing.
std::vector<RecordingHeader::Picture> pictures_here(const std::string& fallback)
{
    std::vector<RecordingHeader::Picture> out;
    std::set<std::string> known;
    for (const std::string& dir : {std::string("."), fallback}) {
        if (dir.empty()) continue;
        DIR* d = ::opendir(dir.c_str());
        if (!d) continue;
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (is_picture_name(name)) names.push_back(name);
        }
        ::closedir(d);
        // readdir gives no fixed order. Sorted, "A.PCX" comes before "a.pcx" and is the one kept
        // when a folder holds both.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string bytes;
            // The largest limit read_plain can take, as it adds 1 to it; in effect the whole file
            // is read.
            if (known.count(upper(name)) || !read_plain(dir + "/" + name, SIZE_MAX - 1, bytes, nullptr)) continue;
            known.insert(upper(name));
            out.push_back({name, crc32_of(bytes)});
        }
    }
    // Sorted again over both folders, so that the header does not depend on which folder a picture
    // came from.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

// Closes a recording that ended without exit(); stop() and exit() leave fd_ at -1, so nothing is
// closed twice.
ScriptRecorder::~ScriptRecorder()
{
    if (fd_ >= 0) ::close(fd_);
}

bool ScriptRecorder::open(const std::string& file, const std::string& program, std::int64_t wall_clock,
                          const std::string& fallback, std::string& error)
{
    file_ = file;
    // Kept so that wall_clock_set can tell a replayed script's first clock line from a real
    // change.
    start_clock_ = wall_clock;
    // A FIFO would block the open, a device swallow or refuse the lines:
    // only a plain file (or a new one) takes a recording.
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        stop(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a plain file");
    } else {
        // No O_TRUNC: the file is emptied further down, once fstat has shown that the open file is
        // a plain one, so that nothing else loses its contents. O_NONBLOCK is for the open alone
        // and is taken off again before the first write.
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            stop(std::strerror(errno));
        } else if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            stop("it is not a plain file");
        } else if (::ftruncate(fd_, 0) != 0) {
            stop(std::strerror(errno));
        } else {
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        }
    }
    // A failed step above has called stop(), which sets stopped_write_. Writing the header can
    // fail too, so the flag is looked at again for the result.
    if (!stopped_write_) put(header(program, wall_clock, fallback));
    if (stopped_write_) error = "cannot write " + file;
    return !stopped_write_;
}

// From here put() appends to memory_ and no file is needed; kept_text() hands out the recording so
// far.
void ScriptRecorder::open_memory(const std::string& program, std::int64_t wall_clock, const std::string& fallback)
{
    in_memory_ = true;
    start_clock_ = wall_clock;
    memory_ = header(program, wall_clock, fallback);
}

std::string ScriptRecorder::header(const std::string& program, std::int64_t wall_clock, const std::string& fallback)
{
    std::string head;
    {
        // The date in the first comment is the host's present time. The time a replay starts from
        // is `wall_clock`, in the clock line at the end of the header.
        std::time_t now = std::time(nullptr);
        char when[64];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
        head = "# Vomba recording, made by " + program + " on " + when + ".\n";
        head += "# Replay it with vomba-headless --script FILE, or watch it with vomba --replay FILE,\n";
        head += "# in a folder with these pictures (CRC-32 of each file):\n";
        char crc[16];
        for (const auto& p : pictures_here(fallback)) {
            // Padded to eight digits, as in "0000beef", because read_header takes a picture line
            // with any other number of digits for a plain comment.
            std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(p.crc));
            head += "# picture " + p.name + " " + crc + "\n";
        }
        // The game reads no more of its table than this, so no more is kept.
        std::string table_file = find_file(kTableName), table;
        if (!table_file.empty() && read_plain(table_file, kLongestTable, table, nullptr))
            head += "# The high-score table it started from (VMB.DAT, in hex):\n# table " + hex_bytes(table) + "\n";
        else
            head += "# It started without a high-score table.\n# table none\n";
        // The machine's wall clock at its time 0: every reading the game
        // makes follows from it and the machine's time.
        head += "clock " + std::to_string(wall_clock) + "\n";
    }
    return head;
}

// Ends the recording but not the game. The first call does the work and reports; later ones return
// at once, so a failure is told one time. From then on fd_ is -1 and put() drops what it is given.
void ScriptRecorder::stop(const std::string& why)
{
    if (stopped_write_) return;
    stopped_write_ = true;
    if (fd_ >= 0) {
        // What is there replays the game up to here: no line is left cut.
        if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {}
        ::close(fd_);
        fd_ = -1;
    }
    // written_ counts the bytes of completed puts, so 0 means that not even the header was written
    // whole.
    std::string where = written_ ? "in retrace period " + std::to_string(period_) + ", after " +
                                       std::to_string(written_) + " bytes"
                                 : "at its start";
    if (report_)
        report_("the recording into " + file_ + " stopped " + where + ": " + why + "; the game goes on without it");
}

// Writes all of `bytes` or stops the recording. A short write goes on with the rest and an
// interrupted one is tried again.
void ScriptRecorder::put(const std::string& bytes)
{
    if (in_memory_) {
        memory_ += bytes;
        return;
    }
    if (fd_ < 0) return;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write that returns 0 sets no errno, so a full disk is given as the reason.
            stop(std::strerror(w == 0 ? ENOSPC : errno));
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    // Added after the last byte is out, not piece by piece: when a write fails half way through a
    // line, stop() cuts the file back to this length, the end of the last whole put.
    written_ += bytes.size();
}

// Real time for measuring stops, which the machine's time does not see. Without a clock_ of its
// own the recorder reads the steady clock, which setting the host's time does not move.
std::uint64_t ScriptRecorder::clock_ns() const
{
    if (clock_) return clock_();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Does nothing once the file is closed, so the methods that record input need no check of their
// own.
void ScriptRecorder::line(const std::string& text)
{
    if (fd_ >= 0 || in_memory_) put(text + "\n");
}

// Moves the script on to `period`. Waits are relative, and period_ is the period the lines so far
// have reached: at 100, a call for 130 writes "wait 30". The same or an earlier period writes
// nothing, and the next line belongs to the period already reached.
void ScriptRecorder::at(std::uint64_t period)
{
    if (period > period_) {
        line("wait " + std::to_string(period - period_));
        period_ = period;
    }
}

// Writes a kept E0 by itself when another event comes before its second byte, so that the lines
// keep the order of the input. It needs no at(), as key_byte had stamped the E0 when it came.
void ScriptRecorder::flush_prefix()
{
    if (!prefix_) return;
    prefix_ = false;
    line("scan e0");
}

// Turns one byte from the keyboard into a script line. stroke_line is asked first; where it gives
// no text, the byte is written raw in hex. `ch` is the character that came with it, or negative
// for none.
void ScriptRecorder::key_byte(std::uint64_t period, std::uint8_t byte, int ch)
{
    // A second E0 in a row is not kept as a prefix: it is taken as the byte the first one was
    // waiting for.
    if (byte == 0xE0 && !prefix_) {
        // Kept until its byte comes, so that the two make one line.
        at(period);
        prefix_ = true;
        return;
    }
    bool extended = prefix_;
    prefix_ = false;
    at(period);
    // Bit 7 marks a release: 1E is a press and 9E the release of the same key, and both use the
    // slot 1E of held_. Keys with the E0 prefix have slots of their own.
    bool make = (byte & 0x80) == 0;
    bool& held = held_[extended][byte & 0x7F];
    std::string text = stroke_line(byte, extended, ch, held);
    // Set after stroke_line has had the key's former state, by which a repeated press can be told
    // from a first one.
    held = make;
    // The raw form: byte 1E with character 61 gives "scan 1e:61", and byte 48 after an E0 without
    // a character gives "scan e0 48".
    if (text.empty()) {
        text = extended ? "scan e0 " : "scan ";
        text += hex_digit(byte >> 4);
        text += hex_digit(byte);
        if (ch >= 0) {
            text += ':';
            text += hex_digit(static_cast<unsigned>(ch) >> 4);
            text += hex_digit(static_cast<unsigned>(ch));
        }
    }
    line(text);
}

void ScriptRecorder::mouse_motion(std::uint64_t period, int dx, int dy)
{
    // Before at(), so that a kept E0 is written in the period it came in and not after the wait
    // for this motion.
    flush_prefix();
    at(period);
    // A dy of 0 is left out: 5 and 0 give "mouse 5", 0 and 3 give "mouse 0 3".
    line("mouse " + std::to_string(dx) + (dy ? " " + std::to_string(dy) : ""));
}

// Notes where and when a stop begins and writes nothing yet, as its length is known at its end.
// Being told the same state twice changes nothing, so the first beginning counts.
void ScriptRecorder::clock_stopped(std::uint64_t period, bool stopped)
{
    if (stopped && !stopped_) {
        stopped_ = true;
        stop_period_ = period;
        stop_at_ = clock_ns();
    } else if (!stopped && stopped_) {
        write_stop();
    }
}

void ScriptRecorder::clock_stood_still(std::uint64_t period, std::uint64_t ns)
{
    // Inside a stop already, it is part of that stop.
    if (stopped_) return;
    write_pause(period, ns);
}

// Writes the open stop, if there is one, at the period it began in. close() and exit() call it
// too, so a run that ends while stopped still has its pause in the script.
void ScriptRecorder::write_stop()
{
    if (!stopped_) return;
    stopped_ = false;
    write_pause(stop_period_, clock_ns() - stop_at_);
}

void ScriptRecorder::write_pause(std::uint64_t period, std::uint64_t ns)
{
    flush_prefix();
    at(period);
    // Its length in the script's time only, which the machine's time does
    // not see. Whole tenths of a second (7 periods) keep every later
    // period start exact to the nanosecond.
    std::uint64_t tenths = (ns + 99999999) / 100000000;
    line("pause");
    // Written directly and not through at(): period_ must stay where it is, or the waits after the
    // pause would come out too short.
    if (tenths) line("wait " + std::to_string(7 * tenths));
    line("resume");
}

// The open stop comes first, since it belongs to an earlier period; after at() has moved on, it
// would be stamped too late.
void ScriptRecorder::close(std::uint64_t period)
{
    write_stop();
    flush_prefix();
    at(period);
    line("close");
}

// Has no period of its own: the line falls in the period the script has reached.
void ScriptRecorder::hold()
{
    flush_prefix();
    line("hold");
}

// A comment line, so the period stands in its text. It writes no wait and leaves a kept E0
// pending.
void ScriptRecorder::clock_read(std::uint64_t period, std::int64_t unix_time)
{
    line("# clock read " + std::to_string(unix_time) + " in period " + std::to_string(period));
}

void ScriptRecorder::wall_clock_set(std::uint64_t period, std::int64_t unix_time)
{
    // A replayed recording's own first line sets the clock the header
    // already gives.
    if (!start_clock_seen_ && period_ == 0 && unix_time == start_clock_) {
        start_clock_seen_ = true;
        return;
    }
    start_clock_seen_ = true;
    flush_prefix();
    at(period);
    line("clock " + std::to_string(unix_time));
}

void ScriptRecorder::frame_shown(std::uint64_t number, const Frame& frame)
{
    // A check at intervals lets a replay find roughly where it went astray, not just that its end
    // differs.
    if (number % kCheckEvery == 0) write_check(number, frame);
}

void ScriptRecorder::write_check(std::uint64_t number, const Frame& frame)
{
    // Remembered so that exit() and kept_text() do not write a second check for the same frame.
    checked_ = number;
    // Room for the longest line: 14 characters of text, 20 digits, a space and 16 hex digits make
    // 51, and the closing zero 52.
    char text[64];
    std::snprintf(text, sizeof text, "# check frame %llu %016llx", static_cast<unsigned long long>(number),
                  static_cast<unsigned long long>(frame_check(frame)));
    line(text);
}

// Takes in the palette as well as the pixels, so a fade that changes colours alone counts as a
// different picture.
std::uint64_t frame_check(const Frame& frame) { return frame_hash(frame.pixels, frame.rgb); }

// A copy of the recording in memory with its end marked at the frame now shown. memory_ itself is
// left as it is, so the recording goes on and can be asked for again.
std::string ScriptRecorder::kept_text() const
{
    std::string text = memory_;
    std::uint64_t n = Machine::get().frames_shown();
    char check[96];
    std::snprintf(check, sizeof check, "# check frame %llu %016llx\n# kept at frame %llu\n",
                  static_cast<unsigned long long>(n), static_cast<unsigned long long>(frame_check(Machine::get().shown())),
                  static_cast<unsigned long long>(n));
    // When the last check is already of this frame, the first line of `check` is skipped and just
    // the "kept" line is added: read_checks wants rising frame numbers and would drop a repeated
    // one.
    if (n > checked_) text += check;
    else text += check + std::string(check).find('\n') + 1;
    return text;
}

// Finishes the recording. What is still pending is written first, so that the exit line comes
// after all the input; a recording in a file takes no more lines afterwards.
void ScriptRecorder::exit(int status)
{
    write_stop();
    flush_prefix();
    // The last frame too: a replay must end on the same one.
    if (std::uint64_t n = Machine::get().frames_shown(); n > checked_) write_check(n, Machine::get().shown());
    line("# exit " + std::to_string(status));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Says why `file` must not be recorded into, or returns an empty string. Opening a recording
// empties its target, so this has to be asked before ScriptRecorder::open. It looks at the
// target's name in the game's folders, at its folder, and at the file it really is.
std::string record_target_problem(const std::string& file, const GameFolder& folder)
{
    // A link to a file that is not there yet (such as the table's lock):
    // through it, to the name the recording would be made as. One that is
    // there is found by what it is, below.
    std::string made = file;
    struct stat now;
    // stat follows links, so the loop runs just while `file` leads to nothing that exists. The
    // limit of 40 ends a ring of links.
    for (int hops = 0; hops < 40 && ::stat(file.c_str(), &now) != 0; ++hops) {
        struct stat l;
        if (::lstat(made.c_str(), &l) != 0 || !S_ISLNK(l.st_mode)) break;
        std::string to(static_cast<std::size_t>(PATH_MAX), '\0');
        ssize_t n = ::readlink(made.c_str(), to.data(), to.size());
        if (n <= 0) break;
        to.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder the link is in: a link "a/b" that holds "c" leads
        // to "a/c".
        made = to[0] == '/' ? to : split_path(made).dir + "/" + to;
    }
    auto [dir, base] = split_path(made);
    struct stat target, there;
    bool exists = ::stat(file.c_str(), &target) == 0;
    for (const std::string& game : {folder.folder, folder.fallback}) {
        if (game.empty()) continue;
        struct stat d, g;
        // Its own folder is the game's: none of the names the game uses, in any case.
        if (::stat(dir.c_str(), &d) == 0 && ::stat(game.c_str(), &g) == 0 && d.st_dev == g.st_dev &&
            d.st_ino == g.st_ino) {
            std::string u = upper(base);
            // With the dot at its end this matches names that begin with ".VMB.DAT.", in any case,
            // and not the table's own name, which is compared apart.
            std::string table = std::string(".") + kTableName + ".";
            if (u == kTableName || u.rfind(table, 0) == 0 || is_picture_name(base))
                return "that is the game's own " + base + "; record into a file of another name";
        }
        // Nor among the games kept beside the table, which a stray file there would cost.
        if (::stat(dir.c_str(), &d) == 0 && ::stat((game + "/" + kTableGames).c_str(), &g) == 0 &&
            d.st_dev == g.st_dev && d.st_ino == g.st_ino)
            return "that is the folder the table's games are kept in; record into another folder";
        // Nor, by any name, a file that is one of the game's.
        if (!exists) continue;
        DIR* dd = ::opendir(game.c_str());
        if (!dd) continue;
        std::string hit;
        while (dirent* e = ::readdir(dd)) {
            std::string name = e->d_name;
            if (upper(name) != kTableName && !is_picture_name(name)) continue;
            // Device and inode together identify a file, so a hard link or a symbolic link with a
            // harmless name is still found to be the table or a picture.
            if (::stat((game + "/" + name).c_str(), &there) == 0 && there.st_dev == target.st_dev &&
                there.st_ino == target.st_ino)
                hit = name;
        }
        ::closedir(dd);
        if (!hit.empty()) return "that is the game's own " + hit + "; record into another file";
    }
    return "";
}

// The same question for a screenshot, answered from its name and folder. `seen` keeps the answer
// for a folder, so a run with many shots looks at the disk once for each folder.
std::string shot_target_problem(const std::string& file, const GameFolder& folder, std::map<std::string, int>& seen)
{
    auto [dir, base] = split_path(file);
    auto it = seen.find(dir);
    if (it == seen.end()) {
        // 0 is a folder of no concern, 1 one of the game's own folders, 2 the folder of the
        // table's kept games. The first match stands.
        int kind = 0;
        struct stat d;
        auto same = [&](const std::string& path) {
            struct stat g;
            return ::stat(path.c_str(), &g) == 0 && g.st_dev == d.st_dev && g.st_ino == d.st_ino;
        };
        if (::stat(dir.c_str(), &d) == 0)
            for (const std::string& game : {folder.folder, folder.fallback})
                if (!game.empty() && !kind) kind = same(game) ? 1 : same(game + "/" + kTableGames) ? 2 : 0;
        it = seen.emplace(dir, kind).first;
    }
    if (it->second == 2) return "that is the folder the table's games are kept in";
    std::string u = upper(base);
    if (it->second == 1 &&
        (u == kTableName || u.rfind(std::string(".") + kTableName + ".", 0) == 0 || is_picture_name(base)))
        return "that is the game's own " + base + "; shoot into a file of another name";
    return "";
}

// Reads the comment lines at the head of a script, up to its first command. A script without such
// lines gives an empty header and true, so plain scripts pass. On false, `out` may hold what was
// read before the bad line.
bool read_header(std::string_view script, const std::string& file_name, RecordingHeader& out, std::string& error)
{
    out = RecordingHeader{};
    std::set<std::string> named;
    std::size_t pos = 0;
    int line_no = 0;
    while (pos < script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        std::string_view l = script.substr(pos, end - pos);
        // Past the end after a last line without a newline, which ends the loop.
        pos = end + 1;
        ++line_no;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        auto fail = [&](const std::string& what) {
            error = file_name + ":" + std::to_string(line_no) + ": " + what + ": " + quoted(l);
            return false;
        };
        if (l.rfind("# picture ", 0) == 0) {
            std::string_view rest = l.substr(10);
            // The last space, as a name may hold spaces itself: "MY PIC.PCX 0000beef" gives the
            // name "MY PIC.PCX".
            std::size_t space = rest.rfind(' ');
            if (space == std::string_view::npos) continue;
            std::uint32_t crc = 0;
            std::string_view digits = rest.substr(space + 1);
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), crc, 16);
            // Anything else is a comment that happens to start so.
            if (digits.size() != 8 || ec != std::errc() || p != digits.data() + digits.size()) continue;
            std::string name(rest.substr(0, space));
            // No slash and no control characters, so what is kept is a single file name that a
            // message can show as it is.
            bool plain = std::all_of(name.begin(), name.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F && c != '/';
            });
            if (!plain || !is_picture_name(name) || name.size() > 255) return fail("not the name of a picture");
            // Compared in upper case, as picture_differences looks pictures up that way and could
            // not keep "A.PCX" and "a.pcx" apart.
            if (!named.insert(upper(name)).second) return fail("picture " + name + " named twice");
            out.pictures.push_back({name, crc});
        } else if (l.rfind("# table ", 0) == 0) {
            std::string_view rest = l.substr(8);
            if (out.has_table) return fail("a second table");
            // Two hex digits stand for a byte, and the length is checked before any are decoded.
            if (rest.size() > 2 * kLongestTable)
                return fail("the table is over " + std::to_string(kLongestTable) + " bytes, more than the game reads");
            out.has_table = true;
            // "none" means there was no table file. An empty file is recorded with no digits at
            // all, which leaves `table` empty and no_table false.
            if (rest == "none") {
                out.no_table = true;
                continue;
            }
            if (rest.size() % 2) return fail("the table is not in hex");
            for (std::size_t i = 0; i < rest.size(); i += 2) {
                unsigned v = 0;
                auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + i + 2, v, 16);
                // The end pointer is checked too: for "4g" from_chars stops after the 4 without an
                // error.
                if (ec != std::errc() || p != rest.data() + i + 2) return fail("the table is not in hex");
                out.table += static_cast<char>(v);
            }
        } else {
            std::size_t lead = l.find_first_not_of(" \t");
            if (lead != std::string_view::npos && l[lead] != '#') break;  // the header is over
        }
    }
    return true;
}

// Collects the recorded results from the whole script, as they stand among the input lines and not
// in the header. A line that does not parse is passed over as a comment, so there is no error to
// return. Of several valid exit or kept lines the last one counts.
RecordedChecks read_checks(std::string_view script)
{
    RecordedChecks c;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        std::string_view l = script.substr(pos, end - pos);
        pos = end + 1;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.rfind("# check frame ", 0) == 0) {
            std::string_view rest = l.substr(14);
            std::size_t space = rest.find(' ');
            if (space == std::string_view::npos) continue;
            std::string_view n = rest.substr(0, space), h = rest.substr(space + 1);
            RecordedChecks::Check k{};
            auto [p1, e1] = std::from_chars(n.data(), n.data() + n.size(), k.frame);
            auto [p2, e2] = std::from_chars(h.data(), h.data() + h.size(), k.hash, 16);
            // Only whole, rising checks count; a line of another shape is a comment.
            if (e1 != std::errc() || p1 != n.data() + n.size() || e2 != std::errc() || p2 != h.data() + h.size() ||
                h.size() != 16 || k.frame == 0 || (!c.frames.empty() && k.frame <= c.frames.back().frame))
                continue;
            c.frames.push_back(k);
        } else if (l.rfind("# kept at frame ", 0) == 0) {
            std::string_view n = l.substr(16);
            std::uint64_t frame = 0;
            auto [p, e] = std::from_chars(n.data(), n.data() + n.size(), frame);
            // Frame 0 is not taken, so a kept_frame above 0 comes from a valid line.
            if (e == std::errc() && p == n.data() + n.size() && frame > 0) c.kept_frame = frame;
        } else if (l.rfind("# exit ", 0) == 0) {
            std::string_view n = l.substr(7);
            int status = 0;
            auto [p, e] = std::from_chars(n.data(), n.data() + n.size(), status);
            if (e == std::errc() && p == n.data() + n.size()) {
                c.has_end = true;
                c.exit_status = status;
            }
        }
    }
    return c;
}

// Compares by upper-case name and CRC, so a picture whose name differs in case alone still
// matches. Returns an empty string when nothing differs, else one message with the changed,
// missing and extra names.
std::string picture_differences(const RecordingHeader& header, const std::string& fallback)
{
    // A plain script says nothing of pictures: none is read for it.
    if (!header.has_table && header.pictures.empty()) return "";
    std::map<std::string, RecordingHeader::Picture> here;
    for (const auto& p : pictures_here(fallback)) here[upper(p.name)] = p;
    std::vector<std::string> changed, missing, extra;
    std::set<std::string> named;
    for (const auto& p : header.pictures) {
        named.insert(upper(p.name));
        auto it = here.find(upper(p.name));
        if (it == here.end()) missing.push_back(p.name);
        else if (it->second.crc != p.crc) changed.push_back(p.name);
    }
    // A recording lists every picture of its folder: one it lacks was not there.
    if (header.has_table)
        for (const auto& [key, p] : here)
            if (!named.count(key)) extra.push_back(p.name);
    if (changed.empty() && missing.empty() && extra.empty()) return "";
    std::string out = "the pictures here are not the ones the recording was made with:";
    if (!changed.empty()) out += " changed " + name_list(changed) + ";";
    if (!missing.empty()) out += " missing " + name_list(missing) + ";";
    if (!extra.empty()) out += " not in the recording " + name_list(extra) + ";";
    return out + " replay it in a folder with the recorded pictures";
}

// Puts the recorded table into the current folder; a null pointer tells put_file that there was
// none. The result is what put_file returned, and a header without a table line gives false and
// touches nothing, so a failure is told by `error` and not by the result.
bool restore_table(const RecordingHeader& header, std::string& error)
{
    if (!header.has_table) return false;
    std::string why;
    bool changed = put_file(kTableName, header.no_table ? nullptr : &header.table, why);
    if (!why.empty()) error = std::string("cannot restore ") + kTableName + ": " + why;
    return changed;
}

} // namespace vpc
