// The recorder: the machine's input as script lines, stamped with the
// retrace period a replay must give it at; and the header a replay checks.
#include "record.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless.h"
#include "home.h"
#include "vpc_files.h"

namespace vpc {

namespace {

namespace fs = std::filesystem;

// Writes the machine's input as a script that can be replayed, and reads back the facts at the top
// of such a script. ScriptRecorder gets events with their retrace period and writes a wait for the
// periods since the last one, so times in the file are differences. A lone 0xE0 and the length of
// a stopped clock are held back until they are complete. The pictures' checksums and the
// high-score table go into comment lines, which read_header collects for picture_differences and
// restore_table to check and prepare a replay.
const char kTableName[] = "VMB.DAT";

// ASCII letters only, whatever the locale; other bytes stay as they are.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The file of the current folder with this name, whatever its case.
std::string find_file(const std::string& name)
{
    std::error_code ec;
    // Gives the name as spelled on disk. An unreadable folder ends the loop at once, and the empty
    // result counts as no such file.
    for (const auto& e : fs::directory_iterator(".", ec))
        if (e.is_regular_file(ec) && upper(e.path().filename().string()) == upper(name))
            return e.path().filename().string();
    return "";
}

bool slurp(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // An empty file counts as read: inserting nothing only sets the fail bit of `ss`, and `out`
    // becomes empty.
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// High digit first, as read_header expects: byte 0xAF becomes "af". The unsigned char keeps bytes
// from 0x80 up from giving a negative index.
std::string hex_bytes(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The pictures the game reads, by name: the current folder's, then those
// only the fallback has.
std::vector<RecordingHeader::Picture> pictures_here(const std::string& fallback)
{
    std::vector<RecordingHeader::Picture> out;
    // The current folder comes first, so its file hides one of the same name in the fallback,
    // whatever the case of either.
    for (const std::string& dir : {std::string("."), fallback}) {
        std::error_code ec;
        if (dir.empty()) continue;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            std::string name = e.path().filename().string();
            // The length is tested before the substr, whose start would wrap around for a name
            // under four characters.
            if (!e.is_regular_file(ec) || name.size() < 4 || upper(name.substr(name.size() - 4)) != ".PCX") continue;
            bool known = std::any_of(out.begin(), out.end(), [&](const auto& p) { return upper(p.name) == upper(name); });
            std::string bytes;
            if (!known && slurp(e.path().string(), bytes)) out.push_back({name, crc32_of(bytes)});
        }
    }
    // Folders are listed in no fixed order; sorting gives the same header for the same pictures.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

char hex_digit(unsigned v) { return "0123456789abcdef"[v & 15]; }

} // namespace

// The common CRC-32, one bit at a time: "123456789" gives cbf43926 and empty input gives 0.
std::uint32_t crc32_of(std::string_view bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        // The subtraction makes a mask of all ones when the low bit is set and of zeros when not,
        // so the polynomial is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// exit() closes the file and clears the pointer, so this closes it only when exit() was not
// reached.
ScriptRecorder::~ScriptRecorder()
{
    if (out_) std::fclose(out_);
}

bool ScriptRecorder::open(const std::string& file, const std::string& program, std::int64_t wall_clock,
                          const std::string& fallback, std::string& error)
{
    out_ = std::fopen(file.c_str(), "w");
    if (!out_) {
        error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    std::time_t now = std::time(nullptr);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
    std::fprintf(out_, "# Vomba recording, made by %s on %s.\n", program.c_str(), when);
    std::fprintf(out_, "# Replay it with vomba-headless --script FILE, or watch it with vomba --replay FILE,\n");
    std::fprintf(out_, "# in a folder with these pictures (CRC-32 of each file):\n");
    // The checksum comes last because a name may contain spaces; read_header splits at the last
    // one.
    for (const auto& p : pictures_here(fallback)) std::fprintf(out_, "# picture %s %08x\n", p.name.c_str(), p.crc);
    std::string table_file = find_file(kTableName), table;
    if (!table_file.empty() && slurp(table_file, table))
        std::fprintf(out_, "# The high-score table it started from (VMB.DAT, in hex):\n# table %s\n",
                     hex_bytes(table).c_str());
    else
        std::fprintf(out_, "# It started without a high-score table.\n# table none\n");
    // The machine's wall clock at its time 0: every reading the game makes
    // follows from it and the machine's time.
    std::fprintf(out_, "clock %lld\n", static_cast<long long>(wall_clock));
    std::fflush(out_);
    return true;
}

// Flushed line by line, so that a run that dies leaves its input up to then. Without an open file
// the line is dropped.
void ScriptRecorder::line(const std::string& text)
{
    if (!out_) return;
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

// period_ is how far the written waits have come. From 100, an event in period 107 writes "wait
// 7", and a second one in 107 writes no wait.
void ScriptRecorder::at(std::uint64_t period)
{
    if (period > period_) {
        line("wait " + std::to_string(period - period_));
        period_ = period;
    }
}

// For a prefix that something other than its byte follows. Its wait was written when it arrived,
// so only the line itself is due.
void ScriptRecorder::flush_prefix()
{
    if (!prefix_) return;
    prefix_ = false;
    line("scan e0");
}

void ScriptRecorder::key_byte(std::uint64_t period, std::uint8_t byte, int ch)
{
    if (byte == 0xE0 && !prefix_) {
        // Kept until its byte comes, so that the two make one line.
        at(period);
        prefix_ = true;
        return;
    }
    bool extended = prefix_;
    prefix_ = false;
    at(period);
    // Bit 7 marks a release and the low seven bits name the key: 0x1C and 0x9C share one entry of
    // held_. Prefixed keys have entries of their own.
    bool make = (byte & 0x80) == 0;
    bool& held = held_[extended][byte & 0x7F];
    std::string text = stroke_line(byte, extended, ch, held);
    // Updated only after stroke_line has seen the old state; the other way round, a first press
    // would pass for a repeat.
    held = make;
    // No key name gives these bytes, so they are written raw: 0x54 becomes "scan 54", or "scan
    // 54:0d" if it typed character 13.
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
    flush_prefix();
    at(period);
    // A vertical part of zero is left out: (5, 0) gives "mouse 5" and (5, -3) gives "mouse 5 -3".
    line("mouse " + std::to_string(dx) + (dy ? " " + std::to_string(dy) : ""));
}

// Repeated stops keep the first one's start. Real time is taken because the machine's periods do
// not advance meanwhile.
void ScriptRecorder::clock_stopped(std::uint64_t period, bool stopped)
{
    if (stopped && !stopped_) {
        stopped_ = true;
        stop_period_ = period;
        stop_at_ = std::chrono::steady_clock::now();
    } else if (!stopped && stopped_) {
        write_stop();
    }
}

// Also called by close() and exit(), so that a stop still open when the run ends is written.
void ScriptRecorder::write_stop()
{
    if (!stopped_) return;
    stopped_ = false;
    flush_prefix();
    at(stop_period_);
    // Its length in the script's time only, which the machine's time does
    // not see. Whole tenths of a second (7 periods) keep every later
    // period start exact to the nanosecond.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop_at_);
    // Rounded up: 250 ms gives 3 tenths and "wait 21", while 0 ms gives no wait line.
    long long tenths = (ms.count() + 99) / 100;
    line("pause");
    // Written past at(), so period_ stays at the stop and the next event's wait counts machine
    // periods only. The replay's backend takes the pause off the script's time in the same way.
    if (tenths) line("wait " + std::to_string(7 * tenths));
    line("resume");
}

void ScriptRecorder::close(std::uint64_t period)
{
    // The stop goes first, since it began no later than the close.
    write_stop();
    flush_prefix();
    at(period);
    line("close");
}

// Takes no period: on replay the commands after it stay back until the game next waits for a key.
void ScriptRecorder::hold()
{
    flush_prefix();
    line("hold");
}

// A comment for the reader, which a replay skips; it names its period itself and needs no wait.
void ScriptRecorder::clock_read(std::uint64_t period, std::int64_t unix_time)
{
    line("# clock read " + std::to_string(unix_time) + " in period " + std::to_string(period));
}

void ScriptRecorder::exit(int status)
{
    write_stop();
    flush_prefix();
    line("# exit " + std::to_string(status));
    if (out_) std::fclose(out_);
    // Later calls to line() then do nothing, and the destructor does not close the file twice.
    out_ = nullptr;
}

RecordingHeader read_header(std::string_view script)
{
    RecordingHeader h;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        std::string_view l = script.substr(pos, end - pos);
        pos = end + 1;
        // Lets a recording saved with CR LF line ends be read.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.rfind("# picture ", 0) == 0) {
            std::string_view rest = l.substr(10);
            std::size_t space = rest.rfind(' ');
            if (space == std::string_view::npos) continue;
            std::uint32_t crc = 0;
            std::string_view digits = rest.substr(space + 1);
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), crc, 16);
            // An entry whose checksum is not wholly hex is passed over.
            if (ec == std::errc() && p == digits.data() + digits.size())
                h.pictures.push_back({std::string(rest.substr(0, space)), crc});
        } else if (l.rfind("# table ", 0) == 0) {
            std::string_view rest = l.substr(8);
            // has_table with an empty table means the run started without one; has_table false
            // means nothing is known, and restore_table leaves the file alone.
            h.has_table = true;
            h.table.clear();
            if (rest == "none") continue;
            for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
                unsigned v = 0;
                auto [p, ec] = std::from_chars(rest.data() + i, rest.data() + i + 2, v, 16);
                // Both digits must be used up: "4g" stops after the 4, and the whole table is then
                // given up.
                if (ec != std::errc() || p != rest.data() + i + 2) {
                    h.has_table = false;
                    break;
                }
                h.table += static_cast<char>(v);
            }
        } else if (!l.empty() && l[0] != '#') {
            break;  // the header is over
        }
    }
    return h;
}

std::string picture_differences(const RecordingHeader& header, const std::string& fallback)
{
    std::string changed, missing;
    for (const auto& p : header.pictures) {
        std::string here, bytes;
        // Searched in the same order as pictures_here, so the file compared is the one that would
        // be recorded. Pictures the header does not list are not reported.
        bool found = find_in_folder(".", p.name, here) || (!fallback.empty() && find_in_folder(fallback, p.name, here));
        if (!found || !slurp(here, bytes)) {
            missing += (missing.empty() ? "" : ", ") + p.name;
        } else if (crc32_of(bytes) != p.crc) {
            changed += (changed.empty() ? "" : ", ") + p.name;
        }
    }
    if (changed.empty() && missing.empty()) return "";
    std::string out = "the pictures here are not the ones the recording was made with:";
    if (!changed.empty()) out += " changed " + changed + ";";
    if (!missing.empty()) out += " missing " + missing + ";";
    return out + " replay it in a folder with the recorded pictures";
}

bool restore_table(const RecordingHeader& header, std::string& error)
{
    if (!header.has_table) return false;
    std::string here = find_file(kTableName), bytes;
    bool present = !here.empty() && slurp(here, bytes);
    // Nothing to do when the file already matches: absent for an empty table, the same bytes
    // otherwise.
    if (header.table.empty() ? !present : present && bytes == header.table) return false;
    std::error_code ec;
    if (header.table.empty()) {
        fs::remove(here, ec);
    } else {
        // An existing file keeps its spelling, so that no second one differing only in case
        // appears.
        std::ofstream out(here.empty() ? kTableName : here, std::ios::binary | std::ios::trunc);
        out << header.table;
        // A write error may show only when the buffer goes out, so the stream is flushed before it
        // is judged.
        if (!out.flush()) ec = std::make_error_code(std::errc::io_error);
    }
    if (ec) error = std::string("cannot restore ") + kTableName + ": " + ec.message();
    return !ec;
}

} // namespace vpc
