// Recording a run as a script that the headless runner replays to the same
// frames, and the checks a replay makes before it starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vpc.h"

namespace vpc {

// CRC-32 as zlib and PNG compute it.
std::uint32_t crc32_of(std::string_view bytes);

// Writes every input the machine takes as a script line, flushed as it goes,
// so that a run that ends in a crash still leaves a file that replays it.
class ScriptRecorder : public InputTap {
public:
    ScriptRecorder() = default;
    ~ScriptRecorder() override;
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    // Starts `file` with its header: `program` made it, now, with the
    // pictures (of the current folder, else of `fallback`) and the
    // high-score table of the current folder, and the wall clock the machine
    // starts from. False with `error` when it cannot.
    bool open(const std::string& file, const std::string& program, std::int64_t wall_clock,
              const std::string& fallback, std::string& error);

    void key_byte(std::uint64_t period, std::uint8_t byte, int ch) override;
    void mouse_motion(std::uint64_t period, int dx, int dy) override;
    void close(std::uint64_t period) override;
    void hold() override;
    void clock_stopped(std::uint64_t period, bool stopped) override;
    void clock_read(std::uint64_t period, std::int64_t unix_time) override;
    void exit(int status) override;

private:
    void at(std::uint64_t period);
    void line(const std::string& text);
    void flush_prefix();
    // A stop of the clock, written once it is over.
    void write_stop();

    std::FILE* out_ = nullptr;
    std::uint64_t period_ = 0;
    bool prefix_ = false;          // an 0xE0 waits for its byte
    bool held_[2][128] = {};       // keys down, without and with 0xE0
    bool stopped_ = false;         // the clock stands still since
    std::uint64_t stop_period_ = 0;
    std::chrono::steady_clock::time_point stop_at_;
};

// What a recording's header says of the folder it was made in.
struct RecordingHeader {
    struct Picture {
        std::string name;
        std::uint32_t crc;
    };
    std::vector<Picture> pictures;
    bool has_table = false;
    std::string table;  // VMB.DAT as the run found it (empty: there was none)
};

RecordingHeader read_header(std::string_view script);

// The pictures of the current folder (else of `fallback`) against the
// header: empty when they are the recorded ones, else a message naming
// those that differ.
std::string picture_differences(const RecordingHeader& header, const std::string& fallback);

// Puts the recorded table into VMB.DAT of the current folder when it
// differs. True when it changed the file; `error` says why it could not.
bool restore_table(const RecordingHeader& header, std::string& error);

} // namespace vpc
