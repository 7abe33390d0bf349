// vomba: the game in a window.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <SDL.h>

#include "vomba.h"
#include "headless.h"
#include "record.h"
#include "home.h"
#include "notice.h"
#include "vpc.h"
#include "replay.h"
#include "window.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] = "usage: vomba [--replay FILE]\n";

// Said on standard error and, for a player without a terminal, in a box.
int refuse(const std::string& text)
{
    std::fprintf(stderr, "vomba: %s\n", text.c_str());
    if (!::isatty(STDERR_FILENO)) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vomba", text.c_str(), nullptr);
    return 2;
}

// A copy of the game's files (the folder's own, then what only the
// fallback has) in a new folder, for a replay to write its table into.
bool scratch_copy(const std::string& fallback, fs::path& dir, std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vomba-replay-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        error = "cannot make a folder for the replay: " + std::string(std::strerror(errno));
        return false;
    }
    dir = tmpl;
    std::error_code ec;
    for (const std::string& from : {std::string("."), fallback}) {
        if (from.empty()) continue;
        for (const auto& e : fs::directory_iterator(from, ec)) {
            if (!e.is_regular_file(ec) || fs::exists(dir / e.path().filename(), ec)) continue;
            fs::copy_file(e.path(), dir / e.path().filename(), ec);
            if (ec) {
                error = "cannot copy " + e.path().string() + ": " + ec.message();
                return false;
            }
        }
    }
    return true;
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
        std::ifstream in(replay_file, std::ios::binary);
        if (!in) return refuse("cannot read " + replay_file + ": " + std::strerror(errno));
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        if (!vpc::parse_script(text.str(), replay_file, script, error)) return refuse(error);
        recorded = vpc::read_header(text.str());
    }

    std::setlocale(LC_CTYPE, "");
    // Made first, so that a relative VOMBA_LOG names a file of the folder
    // the player started in, not one of the game's own.
    vpc::WindowBackend window;
    if (std::string problem; !window.connect(problem)) {
        std::fprintf(stderr, "vomba: %s; vomba-headless plays without one\n", problem.c_str());
        return 1;
    }
    vpc::GameFolder folder = vpc::enter_game_folder();
    if (!folder.problem.empty()) std::fprintf(stderr, "vomba: %s\n", folder.problem.c_str());

    // A replay plays in a copy of the folder, from the table it was recorded
    // with, so the player's own table is never written.
    fs::path scratch, home = fs::current_path();
    if (!replay_file.empty()) {
        if (std::string diff = vpc::picture_differences(recorded, folder.fallback); !diff.empty())
            return refuse(replay_file + ": " + diff);
        std::string error;
        if (!scratch_copy(folder.fallback, scratch, error)) {
            std::error_code ec;
            if (!scratch.empty()) fs::remove_all(scratch, ec);
            return refuse(error);
        }
        fs::current_path(scratch);
        vpc::restore_table(recorded, error);
    }

    vpc::WindowBackend::catch_signals();

    vpc::ScriptRecorder recorder;
    if (!record_file.empty()) {
        std::string error;
        if (!recorder.open(record_file, "vomba 1.0 (the window)", window.wall_clock_base(), folder.fallback, error))
            return refuse(error);
    }

    std::optional<vpc::ReplayBackend> replay;
    if (!replay_file.empty()) replay.emplace(window, std::move(script));
    vpc::Machine& machine = vpc::Machine::get();
    machine.reset(replay ? static_cast<vpc::Backend*>(&*replay) : &window);
    machine.set_tap(record_file.empty() ? nullptr : &recorder);
    int status = machine.run(vomba_main);
    machine.set_tap(nullptr);
    // Started without a terminal, the player would never see why it ended.
    vpc::show_fatal_notice(status, [](const std::string& text) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vomba", text.c_str(), nullptr);
    });
    window.shutdown();
    SDL_Quit();
    if (!scratch.empty()) {
        std::error_code ec;
        fs::current_path(home, ec);
        fs::remove_all(scratch, ec);
    }
    return status;
}
