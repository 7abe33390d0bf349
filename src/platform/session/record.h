// Recording a run as a script that the headless runner replays to the same
// frames, and the checks a replay makes before it starts. A recording may
// come from anyone: everything here reads it as hostile.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vpc.h"

namespace vpc {

struct GameFolder;

// CRC-32 as zlib and PNG compute it.
std::uint32_t crc32_of(std::string_view bytes);

// The longest script or recording either program reads.
constexpr std::size_t kLongestScript = 16u << 20;
// The most of a table the game ever reads, and so the most a recording
// may carry.
constexpr std::size_t kLongestTable = 4096;

// Reads a script or a recording: only a plain file, opened without
// blocking (a FIFO, a device, /dev/zero or a folder is refused at once),
// at most kLongestScript bytes. False with `error` ("it is a folder", "it
// is not a file", "longer than 16 MB", or the system's reason).
bool read_script_file(const std::string& path, std::string& text, std::string& error);

// Writes every input the machine takes as a script line, flushed as it goes,
// so that a run that ends in a crash still leaves a file that replays it.
// A recording that cannot be written (a full disk, a device) stops, once,
// at the last whole line, and says so through its report; the run goes on.
class ScriptRecorder : public InputTap {
public:
    ScriptRecorder() = default;
    ~ScriptRecorder() override;
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    // Called once with a line saying where the recording stopped and why.
    void on_stop(std::function<void(const std::string&)> report) { report_ = std::move(report); }
    // The clock a pause is measured by, in ns; by default the real one. The
    // headless runner's pauses last in its script's time.
    void set_clock(std::function<std::uint64_t()> ns) { clock_ = std::move(ns); }

    // Starts `file` (a plain file or a new one, opened without blocking)
    // with its header: `program` made it, now, with the pictures (of the
    // current folder, else of `fallback`) and the high-score table of the
    // current folder, and the wall clock the machine starts from. False
    // when it cannot, after the report.
    bool open(const std::string& file, const std::string& program, std::int64_t wall_clock,
              const std::string& fallback, std::string& error);
    // The same into memory, for the game to keep if it enters the table.
    void open_memory(const std::string& program, std::int64_t wall_clock, const std::string& fallback);
    // The recording so far (in memory), ended by a check of the last frame
    // shown and a line saying where it was kept: a replay proves itself up
    // to there.
    std::string kept_text() const;
    // Whether it stopped for a write that failed.
    bool stopped() const { return stopped_write_; }

    void key_byte(std::uint64_t period, std::uint8_t byte, int ch) override;
    void mouse_motion(std::uint64_t period, int dx, int dy) override;
    void close(std::uint64_t period) override;
    void hold() override;
    void clock_stopped(std::uint64_t period, bool stopped) override;
    void clock_stood_still(std::uint64_t period, std::uint64_t ns) override;
    void clock_read(std::uint64_t period, std::int64_t unix_time) override;
    void wall_clock_set(std::uint64_t period, std::int64_t unix_time) override;
    void frame_shown(std::uint64_t number, const Frame& frame) override;
    void exit(int status) override;

    // A frame check every this many frames (and of the last frame), for
    // a replay to prove that it shows the same.
    static constexpr std::uint64_t kCheckEvery = 35;

private:
    void at(std::uint64_t period);
    void line(const std::string& text);
    // Writes the bytes whole or stops the recording at the last whole line.
    void put(const std::string& bytes);
    void stop(const std::string& why);
    void flush_prefix();
    // A stop of the clock, written once it is over.
    void write_stop();
    std::uint64_t clock_ns() const;
    void write_check(std::uint64_t number, const Frame& frame);
    // A pause of `ns` in the script, at `period`.
    void write_pause(std::uint64_t period, std::uint64_t ns);

    static std::string header(const std::string& program, std::int64_t wall_clock, const std::string& fallback);

    int fd_ = -1;
    bool in_memory_ = false;
    std::string memory_;
    std::string file_;
    std::uint64_t written_ = 0;    // bytes of whole lines in the file
    bool stopped_write_ = false;
    std::function<void(const std::string&)> report_;
    std::function<std::uint64_t()> clock_;
    std::uint64_t period_ = 0;
    std::int64_t start_clock_ = 0;  // the header's clock
    bool start_clock_seen_ = false;
    std::uint64_t checked_ = 0;    // the last frame checked
    bool prefix_ = false;          // an 0xE0 waits for its byte
    bool held_[2][128] = {};       // keys down, without and with 0xE0
    bool stopped_ = false;         // the clock stands still since
    std::uint64_t stop_period_ = 0;
    std::uint64_t stop_at_ = 0;
};

// Why `file` may not take a recording of a game played in `folder`: it is,
// or could become, one of the game's own files (its table, the table's
// lock and temporary files, a picture), in any case, or the same file as
// one of them, or a file of the folder the table's games are kept in.
// Empty when it may.
std::string record_target_problem(const std::string& file, const GameFolder& folder);

// Why a shot may not be written to `file`: its folder is the game's and
// the name one of the game's own (as above), or its folder is where the
// table's games are kept. Empty when it may (a folder that is not there is
// said when the shot comes). Many shots share a folder: `seen` keeps what
// each folder was found to be, so that it is looked at once.
std::string shot_target_problem(const std::string& file, const GameFolder& folder, std::map<std::string, int>& seen);

// What a recording's header says of the folder it was made in.
struct RecordingHeader {
    struct Picture {
        std::string name;
        std::uint32_t crc;
    };
    std::vector<Picture> pictures;
    bool has_table = false;  // a recording: it names its table and pictures
    bool no_table = false;   // it started without one
    std::string table;       // VMB.DAT as the run found it
};

// Reads the header (the comment lines before the first command). False
// with `error` naming the file and line for what no recorder writes: a
// picture named twice or by a name that is no picture's, a second table,
// a table over kLongestTable bytes or not in hex.
bool read_header(std::string_view script, const std::string& file_name, RecordingHeader& out,
                 std::string& error);

// The checks a recording makes of its replay: the hash of a frame every
// so often and of the last one, and the exit status it ended with.
struct RecordedChecks {
    struct Check {
        std::uint64_t frame;
        std::uint64_t hash;
    };
    std::vector<Check> frames;  // by frame number, rising
    bool has_end = false;       // the run's end was recorded
    int exit_status = 0;
    // A game kept with the table line it made: recorded up to this frame.
    std::uint64_t kept_frame = 0;
};
RecordedChecks read_checks(std::string_view script);
// A frame's check value, as the log's `frame` lines carry it.
std::uint64_t frame_check(const Frame& frame);

// The pictures the game reads here, by name: the current folder's, then
// those only `fallback` has; each file read and checksummed once.
std::vector<RecordingHeader::Picture> pictures_here(const std::string& fallback);

// The pictures here against the recording's, both ways: empty when they
// are the recorded ones, else a message naming those changed, missing, or
// here but not in the recording. A script that is no recording (no table
// line) is checked only for the pictures it names.
std::string picture_differences(const RecordingHeader& header, const std::string& fallback);

// Puts the recorded table into VMB.DAT of the current folder when it
// differs, through the game's own table writer. True when it changed the
// file; `error` says why it could not.
bool restore_table(const RecordingHeader& header, std::string& error);

} // namespace vpc
