// Setting a run up the same way in both programs: a recording read as the
// runner reads a script, and a replay played in a copy of the game's
// folder so that the player's own table is never written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "record.h"
#include "script.h"
#include "vpc.h"

namespace vpc {

// Reads `file` into `text` (a plain file only, without blocking, within
// the script size limit) and parses it and its header. False with `error`:
// why it could not be read (then `unreadable`), or the parser's message.
bool load_script(const std::string& file, std::string& text, Script& script, RecordingHeader& header,
                 std::string& error, bool& unreadable);

// A replay's own copy of the game's folder: checked against the recording's
// pictures, made, entered, and given the recorded table; left and removed
// when this ends.
class ScratchFolder {
public:
    enum class Refused { None, Pictures, Copy, Table };

    ScratchFolder() = default;
    ~ScratchFolder() { leave(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // None on success. Otherwise what refused it, `error` saying why;
    // nothing is left behind then.
    Refused enter(const RecordingHeader& recorded, const std::string& fallback, std::string& error);
    // Back to the folder it was entered from, the copy removed; safe twice.
    void leave();
    bool entered() const { return !dir_.empty(); }

private:
    std::string home_, dir_;
};

// Starts `recorder` on `file`, its header saying `made_by` made it; a
// recording that cannot be written is said once, on standard error as
// `program` says things and in `backend`'s log, and the game plays on.
// Whether it records.
bool start_recording(ScriptRecorder& recorder, const std::string& file, const std::string& program,
                     const std::string& made_by, Backend& backend, const std::string& fallback);

// One run of the game (`entry`) on `backend`: the machine powered on with
// `memory` bytes for the DPMI host, `tap` (when there is one) shown every
// input, and let go once the run is over. The exit status.
int run_session(Backend& backend, InputTap* tap, const std::function<int()>& entry,
                std::uint64_t memory = UINT64_MAX);

} // namespace vpc
