// vomba-headless: the game on a virtual clock, driven by a script.
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vomba.h"
#include "autopilot.h"
#include "headless.h"
#include "record.h"
#include "session.h"
#include "home.h"
#include "notice.h"
#include "number.h"
#include "verify.h"
#include "video.h"
#include "vpc.h"

namespace {

const char kUsage[] =
    "usage: vomba-headless [--script FILE] [--shots DIR] [--log FILE] [--no-mouse]\n"
    "                      [--memory BYTES] [--limit SECONDS] [--autopilot]\n"
    "                      [--games N] [--rss] [--level-cap SECONDS] [--level-shots]\n"
    "                      [--record FILE] [--clock UNIX-TIME]\n"
    "                      [--video OUT.mp4|OUT.webm|OUT.gif] [--video-height H]\n"
    "                      [--help] [--version]\n"
    "       vomba-headless --verify RECORDING\n";

// Under the usage where the program has no video writer.
const char kNoVideo[] = "       (--video, --video-height: this vomba-headless was built without video)\n";

std::string usage_text() { return std::string(kUsage) + (vpc::VideoWriter::built() ? "" : kNoVideo); }

int usage(const char* why, const std::string& what)
{
    std::fprintf(stderr, "vomba-headless: %s%s\n%s", why, what.c_str(), usage_text().c_str());
    return 2;
}

struct Settings {
    std::string script_file, shots_dir = ".", log_file, record_file, video_file, verify_file;
    long video_height = 720;
    bool video_height_given = false;
    bool mouse = true, autopilot = false, rss = false, level_shots = false, help = false, version = false;
    double limit_s = 3600, level_cap_s = 600;
    bool limit_given = false;
    long long wall_clock = vpc::HeadlessBackend::kDefaultWallClock;
    long games = 1;
    std::uint64_t memory = UINT64_MAX;
};

// Above zero, and at most some thirty years.
bool seconds(const std::string& text, double& out)
{
    return vpc::parse_number(text, std::nextafter(0.0, 1.0), 1e9, out);
}

// One row of the option table. The setter is a plain function pointer, so its lambda can capture
// nothing and works on the Settings it is given.
struct Option {
    const char* name;
    // A flag takes no value; a name or a number does, and an empty name
    // counts as none.
    enum Kind { Flag, Name, Number } kind;
    // Stores the value; false when it is not one.
    bool (*set)(Settings&, const std::string& value);
};

const Option kOptions[] = {
    {"--script", Option::Name, [](Settings& s, const std::string& v) { s.script_file = v; return true; }},
    {"--shots", Option::Name, [](Settings& s, const std::string& v) { s.shots_dir = v; return true; }},
    {"--log", Option::Name, [](Settings& s, const std::string& v) { s.log_file = v; return true; }},
    {"--no-mouse", Option::Flag, [](Settings& s, const std::string&) { s.mouse = false; return true; }},
    {"--memory", Option::Number,
     [](Settings& s, const std::string& v) { return vpc::parse_number<std::uint64_t>(v, 0, UINT64_MAX, s.memory); }},
    {"--limit", Option::Number,
     [](Settings& s, const std::string& v) {
         if (!seconds(v, s.limit_s)) return false;
         s.limit_given = true;
         return true;
     }},
    {"--autopilot", Option::Flag, [](Settings& s, const std::string&) { s.autopilot = true; return true; }},
    {"--games", Option::Number, [](Settings& s, const std::string& v) { return vpc::parse_number(v, 1L, 1000000L, s.games); }},
    {"--rss", Option::Flag, [](Settings& s, const std::string&) { s.rss = true; return true; }},
    {"--level-cap", Option::Number, [](Settings& s, const std::string& v) { return seconds(v, s.level_cap_s); }},
    {"--level-shots", Option::Flag, [](Settings& s, const std::string&) { s.level_shots = true; return true; }},
    {"--record", Option::Name, [](Settings& s, const std::string& v) { s.record_file = v; return true; }},
    {"--clock", Option::Number,
     [](Settings& s, const std::string& v) { return vpc::parse_number(v, LLONG_MIN, LLONG_MAX, s.wall_clock); }},
    {"--verify", Option::Name, [](Settings& s, const std::string& v) { s.verify_file = v; return true; }},
    {"--video", Option::Name, [](Settings& s, const std::string& v) { s.video_file = v; return true; }},
    {"--video-height", Option::Number,
     [](Settings& s, const std::string& v) {
         s.video_height_given = true;
         return vpc::parse_number(v, 0L, 100000L, s.video_height) && vpc::VideoWriter::good_height(s.video_height);
     }},
    {"--help", Option::Flag, [](Settings& s, const std::string&) { s.help = true; return true; }},
    {"--version", Option::Flag, [](Settings& s, const std::string&) { s.version = true; return true; }},
};

// Reads the options into `s`; the exit status when the run should not go
// on (usage printed), or -1.
int parse_options(int argc, char** argv, Settings& s)
{
    for (int i = 1; i < argc; ++i) {
        // --name=value, or --name value.
        std::string arg = argv[i], value;
        bool inline_value = arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos;
        if (inline_value) {
            value = arg.substr(arg.find('=') + 1);
            arg.resize(arg.find('='));
        }
        const Option* opt = nullptr;
        for (const Option& o : kOptions)
            if (arg == o.name) opt = &o;
        if (!opt) return usage("unknown option: ", argv[i]);
        if (opt->kind == Option::Flag) {
            if (inline_value) return usage("takes no value: ", arg);
        } else if (!inline_value) {
            if (i + 1 >= argc) return usage("needs a value: ", arg);
            value = argv[++i];
        }
        if (opt->kind == Option::Name && value.empty()) return usage("needs a value: ", arg);
        if (!opt->set(s, value)) return usage(("bad " + arg + ": ").c_str(), value);
        if (s.help) {
            std::fputs(usage_text().c_str(), stdout);
            return 0;
        }
        if (s.version) {
            std::fputs("vomba-headless " VOMBA_VERSION "\n", stdout);
            return 0;
        }
    }
    bool pilot_option = s.games != 1 || s.rss || s.level_shots || s.level_cap_s != 600;
    if (pilot_option && !s.autopilot) return usage("needs --autopilot: ", "--games, --rss, --level-cap, --level-shots");
    if (!s.verify_file.empty() && (!s.script_file.empty() || !s.record_file.empty() || !s.video_file.empty() ||
                                   s.autopilot || !s.log_file.empty() || s.shots_dir != "." || s.limit_given ||
                                   !s.mouse || s.memory != UINT64_MAX || s.wall_clock != vpc::HeadlessBackend::kDefaultWallClock))
        return usage("--verify takes no other option", "");
    if ((!s.video_file.empty() || s.video_height_given) && !vpc::VideoWriter::built()) {
        std::fprintf(stderr, "vomba-headless: --video: %s\n", vpc::VideoWriter::check_name(s.video_file).c_str());
        return 2;
    }
    if (s.video_height_given && s.video_file.empty()) return usage("needs --video: ", "--video-height");
    if (!s.video_file.empty()) {
        if (std::string why = vpc::VideoWriter::check_name(s.video_file); !why.empty()) return usage("--video: ", why);
    }
    if (std::error_code ec; !std::filesystem::is_directory(s.shots_dir, ec))
        return usage("--shots names no folder: ", s.shots_dir);
    return -1;
}

// The pictures shown, into the video, with progress on a terminal.
class VideoViewer : public vpc::Viewer {
public:
    VideoViewer(vpc::VideoWriter& writer, const vpc::HeadlessBackend& backend, std::string name, bool with_script)
        : writer_(writer), backend_(backend), name_(std::move(name)), with_script_(with_script),
          terminal_(::isatty(2) == 1)
    {
    }
    void shown(const vpc::Frame& frame, std::uint64_t t_ns) override
    {
        writer_.frame(frame, t_ns);
        progress(false);
    }
    void shown_text(const vpc::TextFrame& text, std::uint64_t t_ns) override
    {
        writer_.text(text, t_ns);
        progress(false);
    }
    // On a terminal, a few times a second and once at the end.
    void progress(bool last)
    {
        if (!terminal_) return;
        auto now = std::chrono::steady_clock::now();
        if (!last && now - shown_at_ < std::chrono::milliseconds(250)) return;
        shown_at_ = now;
        std::string line = "\rvomba-headless: " + name_ + ": " + std::to_string(writer_.frames_written()) + " frames";
        if (with_script_)
            line += ", " + std::to_string(static_cast<int>(backend_.script_progress() * 100)) + " % of the script";
        if (last) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f", writer_.periods_written() / double(vpc::kRetraceHz));
            line = "\rvomba-headless: wrote " + name_ + ": " + std::to_string(writer_.frames_written()) +
                   " frames, " + seconds + " s\x1b[K\n";
        }
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }

private:
    vpc::VideoWriter& writer_;
    const vpc::HeadlessBackend& backend_;
    std::string name_;
    bool with_script_, terminal_;
    std::chrono::steady_clock::time_point shown_at_{};
};

// Replays a recording in a scratch copy of the game's folder with the
// game's console silenced, and says in one line what came of it: 0 when
// every recorded check held to the recorded end, 1 when the replay
// diverged, 2 when the recording was refused.
int verify(const std::string& file)
{
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "vomba-headless: %s: refused: %s\n", file.c_str(), why.c_str());
        return 2;
    };
    std::string text, error;
    vpc::Script script;
    vpc::RecordingHeader recorded;
    if (bool unreadable = false; !vpc::load_script(file, text, script, recorded, error, unreadable))
        return refuse(unreadable ? "cannot read it: " + error : error);
    vpc::RecordedChecks checks = vpc::read_checks(text);
    if (!recorded.has_table || recorded.pictures.empty()) return refuse("it is not a recording (no header)");
    // A whole run ends with its exit; a game kept with its table line, where
    // it entered the table.
    if (!checks.has_end && !checks.kept_frame) return refuse("its end was not recorded (no exit line)");
    if (checks.frames.empty()) return refuse("it has no frame checks to verify");
    // Nothing a recording says may write anywhere: a recording has no shots.
    for (const vpc::Command& c : script.commands)
        if (c.kind == vpc::Command::Shot) return refuse("line " + std::to_string(c.line) + " writes a shot");

    vpc::GameFolder folder = vpc::enter_game_folder();
    if (!folder.problem.empty()) std::fprintf(stderr, "vomba-headless: %s\n", folder.problem.c_str());
    vpc::ScratchFolder scratch;
    if (scratch.enter(recorded, folder.fallback, error) != vpc::ScratchFolder::Refused::None) return refuse(error);

    vpc::HeadlessBackend backend;
    backend.set_limit_ns(vpc::script_limit_ns(script));
    backend.set_script(std::move(script));
    vpc::FrameChecker checker(checks.frames);
    vpc::catch_end_signals(vpc::HeadlessBackend::on_signal);
    // The game's console is of no use here; standard output is the verdict.
    std::fflush(stdout);
    int saved = ::dup(1), null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) ::dup2(null, 1);
    int status = vpc::run_session(backend, &checker, vomba_main);
    std::fflush(stdout);
    if (saved >= 0 && null >= 0) ::dup2(saved, 1);
    if (saved >= 0) ::close(saved);
    if (null >= 0) ::close(null);
    vpc::Machine& machine = vpc::Machine::get();

    std::string after;
    {
        std::ifstream in("VMB.DAT", std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        after = ss.str();
    }
    scratch.leave();

    std::string line;
    std::vector<std::string> entered = vpc::new_table_lines(recorded.table, after);
    if (!entered.empty()) {
        for (const std::string& l : entered) {
            std::size_t gap = l.find("   ");
            std::string score = l.substr(0, gap), name = gap == std::string::npos ? "" : l.substr(gap + 3);
            line += (line.empty() ? "" : "; ") + std::string("score ") + score + ", name \"" + name + "\", in the table";
        }
    } else if (long lowest = 0; vpc::lowest_score(recorded.table, lowest)) {
        line = "score " + std::to_string(lowest) + " or less, no name typed, not in the table";
    } else {
        line = "no score, no name typed, not in the table";
    }

    const bool kept = !checks.has_end;
    const std::uint64_t last = kept ? checks.kept_frame : checks.frames.back().frame, shown = machine.frames_shown();
    std::string verdict;
    if (checker.first_difference()) {
        verdict = "diverged: frame " + std::to_string(checker.first_difference()) + " differs";
        if (checker.last_equal()) verdict += " (frame " + std::to_string(checker.last_equal()) + " was equal)";
    } else if (kept ? shown < last || checks.frames.back().frame != last : shown != last) {
        verdict = "diverged: the replay ended at frame " + std::to_string(shown) + ", the recording at frame " +
                  std::to_string(last);
    } else if (!kept && status != checks.exit_status) {
        verdict = "diverged: exit status " + std::to_string(status) + ", recorded " + std::to_string(checks.exit_status);
    } else {
        verdict = "verified: " + std::to_string(checker.compared()) + " frame checks equal to the end, frame " +
                  std::to_string(last) + (kept ? ", where it entered the table" : ", exit status " + std::to_string(status));
    }
    std::printf("%s; %s\n", line.c_str(), verdict.c_str());
    std::fflush(stdout);
    return verdict.rfind("verified", 0) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (int status = parse_options(argc, argv, settings); status >= 0) return status;
    if (!settings.verify_file.empty()) return verify(settings.verify_file);
    const std::string& script_file = settings.script_file;
    const std::string& log_file = settings.log_file;
    std::string shots_dir = settings.shots_dir, record_file = settings.record_file, video_file = settings.video_file;

    vpc::Script script;
    vpc::RecordingHeader recorded;
    if (!script_file.empty()) {
        std::string text, error;
        if (bool unreadable = false; !vpc::load_script(script_file, text, script, recorded, error, unreadable)) {
            if (unreadable)
                std::fprintf(stderr, "vomba-headless: cannot read %s: %s\n", script_file.c_str(), error.c_str());
            else
                std::fprintf(stderr, "vomba-headless: %s\n", error.c_str());
            return 2;
        }
    }

    std::FILE* log = nullptr;
    if (!log_file.empty()) {
        log = std::fopen(log_file.c_str(), "w");
        if (!log) {
            std::fprintf(stderr, "vomba-headless: cannot write %s: %s\n", log_file.c_str(), std::strerror(errno));
            return 2;
        }
    }

    std::setlocale(LC_CTYPE, "");

    // Shots keep to the folder the run was started in, whatever the game's.
    std::error_code ec;
    std::filesystem::path shots_path = std::filesystem::absolute(shots_dir, ec);
    if (!ec) shots_dir = shots_path.string();
    if (!record_file.empty()) {
        std::filesystem::path record_path = std::filesystem::absolute(record_file, ec);
        if (!ec) record_file = record_path.string();
    }
    if (!video_file.empty()) {
        std::filesystem::path video_path = std::filesystem::absolute(video_file, ec);
        if (!ec) video_file = video_path.string();
    }
    vpc::GameFolder folder = vpc::enter_game_folder();
    if (!folder.problem.empty()) std::fprintf(stderr, "vomba-headless: %s\n", folder.problem.c_str());
    // A recording over the table would destroy both.
    if (!record_file.empty()) {
        if (std::string why = vpc::record_target_problem(record_file, folder); !why.empty()) {
            std::fprintf(stderr, "vomba-headless: --record %s: %s\n", settings.record_file.c_str(), why.c_str());
            return 2;
        }
    }

    vpc::HeadlessBackend backend;
    // Every shot stays inside the shots folder: what a script names there
    // is looked at before anything runs.
    backend.set_shots_dir(shots_dir);
    backend.set_script(std::move(script));
    int shot_line = 0;
    if (std::string why; !backend.check_shots(shot_line, why)) {
        std::fprintf(stderr, "vomba-headless: %s:%d: %s\n", script_file.c_str(), shot_line, why.c_str());
        return 2;
    }
    // Nor over the game's own files, when the shots go into its folder.
    std::map<std::string, int> shot_folders;
    for (const vpc::Command& c : backend.script().commands) {
        if (c.kind != vpc::Command::Shot) continue;
        if (std::string why = vpc::shot_target_problem(shots_dir + "/" + c.file, folder, shot_folders); !why.empty()) {
            std::fprintf(stderr, "vomba-headless: %s:%d: %s: %s\n", script_file.c_str(), c.line, why.c_str(),
                         c.text.c_str());
            return 2;
        }
    }
    // A recording replays only on the pictures it was made with, from the
    // table it started with.
    if (std::string diff = vpc::picture_differences(recorded, folder.fallback); !diff.empty()) {
        std::fprintf(stderr, "vomba-headless: %s: %s\n", script_file.c_str(), diff.c_str());
        return 2;
    }
    // In an installed game's folder of the player's own, a recording (which
    // may be anyone's) plays in a scratch copy: its table never takes the
    // place of the player's, nor does the table its game ends with.
    vpc::ScratchFolder scratch;
    if (recorded.has_table && !folder.fallback.empty()) {
        std::string error;
        if (scratch.enter(recorded, folder.fallback, error) != vpc::ScratchFolder::Refused::None) {
            std::fprintf(stderr, "vomba-headless: %s: %s\n", script_file.c_str(), error.c_str());
            return 2;
        }
        std::fprintf(stderr, "vomba-headless: %s plays in a scratch copy of %s, from the table it started from; "
                     "the player's own table is not written\n", script_file.c_str(), folder.folder.c_str());
    } else {
        std::string error;
        if (vpc::restore_table(recorded, error))
            std::fprintf(stderr, "vomba-headless: VMB.DAT set to the table %s started from\n", script_file.c_str());
        else if (!error.empty()) {
            std::fprintf(stderr, "vomba-headless: %s\n", error.c_str());
            return 2;
        }
    }

    std::uint64_t limit_ns = settings.limit_given ? static_cast<std::uint64_t>(std::llround(settings.limit_s * 1e9))
                                         : vpc::script_limit_ns(backend.script());
    backend.set_log(log);
    backend.set_mouse(settings.mouse);
    // A recording lasts as long as it lasts: by default the limit counts
    // from the script's end.
    backend.set_limit_ns(limit_ns);
    backend.set_wall_clock(settings.wall_clock);

    autopilot::Autopilot::Options pilot_options;
    pilot_options.games = static_cast<int>(settings.games);
    pilot_options.report_memory = settings.rss;
    pilot_options.level_cap_ns = static_cast<std::uint64_t>(std::llround(settings.level_cap_s * 1e9));
    if (settings.level_shots) pilot_options.level_shots = shots_dir;
    autopilot::Autopilot pilot(pilot_options);
    if (settings.autopilot) backend.set_player(&pilot);

    vpc::catch_end_signals(vpc::HeadlessBackend::on_signal);

    // A recording that cannot be written is said once, and the game plays on.
    vpc::ScriptRecorder recorder;
    bool recording = false;
    if (!record_file.empty()) {
        // Its pauses last as long as the script's own do.
        recorder.set_clock([&] { return backend.script_ns(); });
        recording = vpc::start_recording(recorder, record_file, "vomba-headless", "vomba-headless", backend, folder.fallback);
    }

    vpc::VideoWriter video;
    VideoViewer viewer(video, backend, settings.video_file, !script_file.empty());
    if (!video_file.empty()) {
        std::string error;
        if (!video.open(video_file, static_cast<int>(settings.video_height), error)) {
            std::fprintf(stderr, "vomba-headless: %s\n", error.c_str());
            return 2;
        }
        backend.set_viewer(&viewer);
    }

    int status = vpc::run_session(backend, recording ? &recorder : nullptr, vomba_main, settings.memory);
    // A level the autopilot could not clear: the game ended as on a close.
    if (settings.autopilot && pilot.gave_up()) status = 3;
    // In place of the window's message box: the log says what it would show.
    vpc::show_fatal_notice(status, [&](const std::string& text) {
        std::string line;
        for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
        backend.log("message box " + line);
    });

    if (!video_file.empty()) {
        backend.set_viewer(nullptr);
        std::string error;
        if (video.finish(backend.now_ns(), error)) {
            viewer.progress(true);
        } else {
            std::fprintf(stderr, "vomba-headless: %s: %s\n", settings.video_file.c_str(), error.c_str());
            if (status == 0) status = 2;
        }
    }

    backend.set_log(nullptr);
    if (log) std::fclose(log);
    scratch.leave();
    std::fflush(stdout);
    // Ended here, without taking the script apart command by command: a
    // recording at the size limit holds millions of them.
    std::exit(status);
}
