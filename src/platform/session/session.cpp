// Setting a run up (see session.h).
#include "session.h"

#include <cstdio>
#include <filesystem>

#include "home.h"

namespace vpc {

bool load_script(const std::string& file, std::string& text, Script& script, RecordingHeader& header,
                 std::string& error, bool& unreadable)
{
    // Settled before parsing: a false return with unreadable unset means the text was read but the
    // script or its header was refused.
    unreadable = !read_script_file(file, text, error);
    if (unreadable) return false;
    return parse_script(text, file, script, error) && read_header(text, file, header, error);
}

ScratchFolder::Refused ScratchFolder::enter(const RecordingHeader& recorded, const std::string& fallback,
                                            std::string& error)
{
    namespace fs = std::filesystem;
    // It replays only on the pictures it was recorded with.
    if (std::string diff = picture_differences(recorded, fallback); !diff.empty()) {
        error = diff;
        return Refused::Pictures;
    }
    std::error_code ec;
    // Taken before the current folder changes: leave() returns here, also when a later step
    // refuses.
    home_ = fs::current_path(ec).string();
    bool copied = scratch_copy(fallback, dir_, error);
    if (copied) {
        fs::current_path(dir_, ec);
        if (ec) {
            error = ec.message();
            copied = false;
        }
    }
    if (!copied) {
        // With the copy made but not entered, this removes it; with dir_ still empty it does
        // nothing.
        leave();
        return Refused::Copy;
    }
    // Only ever into the copy, by the table's own rules.
    restore_table(recorded, error);
    if (!error.empty()) {
        leave();
        return Refused::Table;
    }
    return Refused::None;
}

void ScratchFolder::leave()
{
    if (dir_.empty()) return;
    std::error_code ec;
    // Out of the copy before deleting it. Errors stop at ec, since the destructor calls this too;
    // clearing dir_ makes a second call do nothing.
    std::filesystem::current_path(home_, ec);
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
}

bool start_recording(ScriptRecorder& recorder, const std::string& file, const std::string& program,
                     const std::string& made_by, Backend& backend, const std::string& fallback)
{
    // backend is held by reference and must outlive the recorder's use of this handler; program is
    // copied.
    recorder.on_stop([&backend, program](const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
        backend.log("record: " + text);
    });
    std::string error;
    return recorder.open(file, made_by, backend.wall_clock_base(), fallback, error);
}

int run_session(Backend& backend, InputTap* tap, const std::function<int()>& entry, std::uint64_t memory)
{
    Machine& machine = Machine::get();
    machine.reset(&backend, memory);
    machine.set_tap(tap);
    int status = machine.run(entry);
    // The machine outlasts this call, so it must not keep a pointer to the caller's tap.
    machine.set_tap(nullptr);
    return status;
}

} // namespace vpc
