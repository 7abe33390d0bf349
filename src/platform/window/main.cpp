// vomba: the game in a window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "script.h"
#include "session.h"
#include "record.h"
#include "home.h"
#include "message_box.h"
#include "notice.h"
#include "number.h"
#include "table_games.h"
#include "vpc.h"
#include "vpc_files.h"
#include "replay.h"
#include "window.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: vomba [--replay FILE | --watch LINE] [--seek FRAME|PERCENT%] [--speed 0.25|0.5|1|2|4|8]\n"
    "             [--help] [--version]\n";

// Said on standard error and, when that is no terminal (a player who
// started the game from a desktop), in a box as well.
int refuse(const std::string& text)
{
    std::fprintf(stderr, "vomba: %s\n", text.c_str());
    if (!::isatty(STDERR_FILENO)) vpc::MessageBox(text, 2).show();
    return 2;
}

// Input to two recorders: the player's file and the game kept in memory.
class BothTaps : public vpc::InputTap {
public:
    BothTaps(vpc::InputTap& a, vpc::InputTap& b) : a_(a), b_(b) {}
    void key_byte(std::uint64_t p, std::uint8_t byte, int ch) override { a_.key_byte(p, byte, ch), b_.key_byte(p, byte, ch); }
    void mouse_motion(std::uint64_t p, int dx, int dy) override { a_.mouse_motion(p, dx, dy), b_.mouse_motion(p, dx, dy); }
    void close(std::uint64_t p) override { a_.close(p), b_.close(p); }
    void hold() override { a_.hold(), b_.hold(); }
    void clock_stopped(std::uint64_t p, bool s) override { a_.clock_stopped(p, s), b_.clock_stopped(p, s); }
    void clock_stood_still(std::uint64_t p, std::uint64_t ns) override
    {
        a_.clock_stood_still(p, ns), b_.clock_stood_still(p, ns);
    }
    void clock_read(std::uint64_t p, std::int64_t t) override { a_.clock_read(p, t), b_.clock_read(p, t); }
    void wall_clock_set(std::uint64_t p, std::int64_t t) override { a_.wall_clock_set(p, t), b_.wall_clock_set(p, t); }
    void frame_shown(std::uint64_t n, const vpc::Frame& f) override { a_.frame_shown(n, f), b_.frame_shown(n, f); }
    void exit(int status) override { a_.exit(status), b_.exit(status); }

private:
    vpc::InputTap &a_, &b_;
};

} // namespace

int main(int argc, char** argv) {
    std::string replay_file, seek_text;
    int watch_line = 0, speed = vpc::kWatchNormalSpeed;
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
        } else if (a == "--seek" && i + 1 < argc) {
            seek_text = argv[++i];
            std::string digits = seek_text;
            if (!digits.empty() && digits.back() == '%') digits.pop_back();
            std::uint64_t n = 0;
            if (!vpc::parse_number(digits, std::uint64_t{0}, std::uint64_t{1} << 40, n) ||
                (seek_text.back() == '%' && n > 100)) {
                std::fprintf(stderr, "vomba: --seek takes a frame or a percentage: %s\n%s", seek_text.c_str(), kUsage);
                return 2;
            }
        } else if (a == "--speed" && i + 1 < argc) {
            double s = 0;
            std::string v = argv[++i];
            speed = -1;
            if (vpc::parse_number(v, 0.0, 8.0, s))
                for (int k = 0; k < static_cast<int>(std::size(vpc::kWatchSpeeds)); ++k)
                    if (vpc::kWatchSpeeds[k] == s) speed = k;
            if (speed < 0) {
                std::fprintf(stderr, "vomba: --speed takes 0.25, 0.5, 1, 2, 4 or 8: %s\n%s", v.c_str(), kUsage);
                return 2;
            }
        } else if (a == "--watch" || a.rfind("--watch=", 0) == 0) {
            std::string v = a == "--watch" ? (i + 1 < argc ? argv[++i] : "") : a.substr(8);
            if (!vpc::parse_number(v, 1, 5, watch_line)) {
                std::fprintf(stderr, "vomba: --watch takes a line of the table, 1 to 5: %s\n%s", v.c_str(), kUsage);
                return 2;
            }
        } else {
            std::fprintf(stderr, "vomba: unknown option: %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (watch_line && !replay_file.empty()) {
        std::fprintf(stderr, "vomba: --replay or --watch, not both\n%s", kUsage);
        return 2;
    }
    if ((!seek_text.empty() || speed != vpc::kWatchNormalSpeed) && !watch_line && replay_file.empty()) {
        std::fprintf(stderr, "vomba: --seek and --speed are for --replay and --watch\n%s", kUsage);
        return 2;
    }
    if (!replay_file.empty()) {
        std::error_code ec;
        replay_file = fs::absolute(replay_file, ec).string();
    }
    std::string record_file;
    if (const char* v = std::getenv("VOMBA_RECORD"); v && *v && replay_file.empty() && !watch_line) {
        std::error_code ec;
        record_file = fs::absolute(v, ec).string();
    }

    vpc::Script script;
    vpc::RecordingHeader recorded;
    std::uint64_t replay_frames = 0;  // what the recording shows, by its checks
    // Read as the headless runner reads a script: a plain file only,
    // without blocking, within its size limit.
    auto read_replay = [&]() -> std::string {
        std::string text, error;
        if (bool unreadable = false; !vpc::load_script(replay_file, text, script, recorded, error, unreadable))
            return unreadable ? "cannot read " + replay_file + ": " + error : error;
        vpc::RecordedChecks checks = vpc::read_checks(text);
        if (!checks.frames.empty()) replay_frames = std::max(checks.kept_frame, checks.frames.back().frame);
        return "";
    };
    if (!replay_file.empty()) {
        if (std::string why = read_replay(); !why.empty()) return refuse(why);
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

    // The game behind a line of the player's table, watched as a replay.
    if (watch_line) {
        std::string table, path, why;
        if (!vpc::read_table_here(table, why))
            return refuse("--watch " + std::to_string(watch_line) + ": cannot read VMB.DAT: " + why);
        if (!vpc::table_game(table, watch_line, path, why)) return refuse("--watch " + std::to_string(watch_line) + ": " + why);
        std::error_code ec;
        replay_file = fs::absolute(path, ec).string();
        if (std::string bad = read_replay(); !bad.empty()) return refuse(bad);
    }

    // A replay plays in a copy of the folder, from the table it was recorded
    // with, so the player's own table is never written.
    fs::path home = fs::current_path();
    vpc::ScratchFolder scratch;
    if (!replay_file.empty()) {
        std::string error;
        vpc::ScratchFolder::Refused refused = scratch.enter(recorded, folder.fallback, error);
        if (refused == vpc::ScratchFolder::Refused::Copy) return refuse(error);
        if (refused != vpc::ScratchFolder::Refused::None) return refuse(replay_file + ": " + error);
    }

    // Everything that refuses a replay is over before a window opens.
    if (std::string problem; !window.connect(problem)) {
        std::fprintf(stderr, "vomba: %s; vomba-headless plays without one\n", problem.c_str());
        return 1;
    }
    vpc::WindowBackend::catch_signals();

    // A recording that cannot be written is said once, and the game plays on.
    vpc::ScriptRecorder recorder;
    bool recording = false;
    if (!record_file.empty())
        recording = vpc::start_recording(recorder, record_file, "vomba", "vomba 1.0 (the window)", window, folder.fallback);

    // Every game played is recorded in memory; when its score enters the
    // table, it is kept beside the table with the line it made.
    vpc::ScriptRecorder game;
    BothTaps both(recorder, game);
    bool keep_said = false;
    if (replay_file.empty()) {
        game.open_memory("vomba 1.0 (the window)", window.wall_clock_base(), folder.fallback);
        vpc::set_table_written([&](const std::string& before, const std::string& after) {
            std::string why = vpc::keep_table_games(before, after, game.kept_text());
            if (why.empty() || keep_said) return;
            keep_said = true;
            std::fprintf(stderr, "vomba: %s\n", why.c_str());
            window.log("keep: " + why);
        });
    }

    std::optional<vpc::ReplayBackend> replay;
    if (!replay_file.empty()) {
        replay.emplace(window, std::move(script), replay_frames);
        std::uint64_t from = 0;
        if (!seek_text.empty()) {
            bool share = seek_text.back() == '%';
            vpc::parse_number(share ? seek_text.substr(0, seek_text.size() - 1) : seek_text, std::uint64_t{0},
                              std::uint64_t{1} << 40, from);
            if (share) from = replay_frames * from / 100;
        }
        replay->start_at(from, speed);
    }
    int status = vpc::run_session(replay ? static_cast<vpc::Backend&>(*replay) : window,
                                  !replay_file.empty() ? nullptr : recording ? static_cast<vpc::InputTap*>(&both) : &game,
                                  vomba_main);
    vpc::set_table_written(nullptr);
    // Started without a terminal, the player would never see why it ended:
    // the message comes in a box once the game's window has gone.
    std::optional<vpc::MessageBox> box;
    vpc::show_fatal_notice(status, [&](const std::string& text) { box.emplace(text, status); });
    window.shutdown();
    SDL_Quit();
    scratch.leave();
    if (box) box->show();
    // A seek: the recording again from its start, shown from the frame
    // asked for, at the speed chosen.
    if (replay && replay->seek_asked()) {
        std::string frame = std::to_string(replay->seek_asked());
        std::string rate = std::to_string(vpc::kWatchSpeeds[replay->speed()]);
        while (rate.back() == '0') rate.pop_back();
        if (rate.back() == '.') rate.pop_back();
        std::fflush(stdout);
        std::error_code ec;
        fs::current_path(home, ec);
        const char* args[] = {argv[0], "--replay", replay_file.c_str(), "--seek", frame.c_str(), "--speed",
                              rate.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(args));
        std::fprintf(stderr, "vomba: cannot start the replay again: %s\n", std::strerror(errno));
    }
    return status;
}
