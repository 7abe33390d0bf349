// vomba: the game in a window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <SDL.h>

#include "vomba.h"
#include "headless.h"
#include "record.h"
#include "home.h"
#include "message_box.h"
#include "notice.h"
#include "vpc.h"
#include "replay.h"
#include "window.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] = "usage: vomba [--replay FILE] [--help] [--version]\n";

// Said on standard error and, when that is no terminal (a player who
// started the game from a desktop), in a box as well.
int refuse(const std::string& text)
{
    std::fprintf(stderr, "vomba: %s\n", text.c_str());
    if (!::isatty(STDERR_FILENO)) vpc::MessageBox(text, 2).show();
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string replay_file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::fputs("vomba " VOMBA_VERSION "\n", stdout);
            return 0;
        }
        if (a == "--replay" && i + 1 < argc && *argv[i + 1]) {
            replay_file = argv[++i];
        } else if (a.rfind("--replay=", 0) == 0 && a.size() > 9) {
            replay_file = a.substr(9);
        } else {
            std::fprintf(stderr, "vomba: unknown option: %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    std::string record_file;
    if (const char* v = std::getenv("VOMBA_RECORD"); v && *v && replay_file.empty()) {
        std::error_code ec;
        record_file = fs::absolute(v, ec).string();
    }

    vpc::Script script;
    vpc::RecordingHeader recorded;
    if (!replay_file.empty()) {
        // Read as the headless runner reads a script: a plain file only,
        // without blocking, within its size limit.
        std::string text, error;
        if (!vpc::read_script_file(replay_file, text, error))
            return refuse("cannot read " + replay_file + ": " + error);
        if (!vpc::parse_script(text, replay_file, script, error) ||
            !vpc::read_header(text, replay_file, recorded, error))
            return refuse(error);
    }

    std::setlocale(LC_CTYPE, "");
    // Made first, so that a relative VOMBA_LOG names a file of the folder
    // the player started in, not one of the game's own.
    vpc::WindowBackend window;
    window.use_settings(vpc::load_settings([](const std::string& line) { std::fprintf(stderr, "vomba: %s\n", line.c_str()); }));
    vpc::GameFolder folder = vpc::enter_game_folder();
    if (!folder.problem.empty()) std::fprintf(stderr, "vomba: %s\n", folder.problem.c_str());
    // A replay only reads the game's files: started anywhere, a source
    // build watches it on the pictures of its own run folder, as `make run`
    // plays on them.
    if (!replay_file.empty() && folder.fallback.empty() && !vpc::holds_game(".")) {
        if (std::string run = vpc::build_run_folder(); !run.empty() && ::chdir(run.c_str()) == 0) folder.folder = run;
    }
    // A recording over the table would destroy both.
    if (!record_file.empty()) {
        if (std::string why = vpc::record_target_problem(record_file, folder); !why.empty())
            return refuse(std::string("VOMBA_RECORD=") + std::getenv("VOMBA_RECORD") + ": " + why);
    }

    // A replay plays in a copy of the folder, from the table it was recorded
    // with, so the player's own table is never written.
    fs::path scratch, home = fs::current_path();
    if (!replay_file.empty()) {
        if (std::string diff = vpc::picture_differences(recorded, folder.fallback); !diff.empty())
            return refuse(replay_file + ": " + diff);
        std::string error;
        std::string scratch_dir;
        bool copied = vpc::scratch_copy(folder.fallback, scratch_dir, error);
        scratch = scratch_dir;
        if (!copied) {
            std::error_code ec;
            if (!scratch.empty()) fs::remove_all(scratch, ec);
            return refuse(error);
        }
        fs::current_path(scratch);
        // Only ever into the scratch copy, by the table's own rules.
        vpc::restore_table(recorded, error);
        if (!error.empty()) {
            std::error_code ec;
            fs::current_path(home, ec);
            fs::remove_all(scratch, ec);
            return refuse(replay_file + ": " + error);
        }
    }

    // Everything that refuses a replay is over before a window opens.
    if (std::string problem; !window.connect(problem)) {
        std::fprintf(stderr, "vomba: %s; vomba-headless plays without one\n", problem.c_str());
        if (!scratch.empty()) {
            std::error_code ec;
            fs::current_path(home, ec);
            fs::remove_all(scratch, ec);
        }
        return 1;
    }
    vpc::WindowBackend::catch_signals();

    // A recording that cannot be written is said once, and the game plays on.
    vpc::ScriptRecorder recorder;
    bool recording = false;
    if (!record_file.empty()) {
        recorder.on_stop([&](const std::string& text) {
            std::fprintf(stderr, "vomba: %s\n", text.c_str());
            window.log("record: " + text);
        });
        std::string error;
        recording = recorder.open(record_file, "vomba 1.0 (the window)", window.wall_clock_base(), folder.fallback, error);
    }

    std::optional<vpc::ReplayBackend> replay;
    if (!replay_file.empty()) replay.emplace(window, std::move(script));
    vpc::Machine& machine = vpc::Machine::get();
    machine.reset(replay ? static_cast<vpc::Backend*>(&*replay) : &window);
    machine.set_tap(recording ? &recorder : nullptr);
    int status = machine.run(vomba_main);
    machine.set_tap(nullptr);
    // Started without a terminal, the player would never see why it ended:
    // the message comes in a box once the game's window has gone.
    std::optional<vpc::MessageBox> box;
    vpc::show_fatal_notice(status, [&](const std::string& text) { box.emplace(text, status); });
    window.shutdown();
    SDL_Quit();
    if (!scratch.empty()) {
        std::error_code ec;
        fs::current_path(home, ec);
        fs::remove_all(scratch, ec);
    }
    if (box) box->show();
    return status;
}
