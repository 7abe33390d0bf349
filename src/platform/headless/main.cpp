// vomba-headless: the game on a virtual clock, driven by a script.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vomba.h"
#include "autopilot.h"
#include "headless.h"
#include "record.h"
#include "home.h"
#include "notice.h"
#include "vpc.h"

namespace {

const char kUsage[] =
    "usage: vomba-headless [--script FILE] [--shots DIR] [--log FILE] [--no-mouse]\n"
    "                      [--memory BYTES] [--limit SECONDS] [--autopilot]\n"
    "                      [--games N] [--rss] [--level-cap SECONDS] [--level-shots]\n"
    "                      [--record FILE] [--clock UNIX-TIME]\n";

int usage(const char* why, const char* what)
{
    std::fprintf(stderr, "vomba-headless: %s%s\n%s", why, what, kUsage);
    return 2;
}

// A script is a file or a pipe; a folder or a device (/dev/zero would
// feed it for ever) is refused, and so is one past any sane length.
bool read_script(const std::string& path, std::string& text, std::string& error)
{
    constexpr std::size_t kLongest = 16u << 20;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "it is a folder";
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        error = "it is not a file";
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = std::strerror(errno);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kLongest) {
            error = "longer than 16 MB";
            break;
        }
    }
    ::close(fd);
    return error.empty();
}

} // namespace

int main(int argc, char** argv)
{
    std::string script_file, shots_dir = ".", log_file, record_file;
    long long wall_clock = vpc::HeadlessBackend::kDefaultWallClock;
    bool limit_given = false;
    bool mouse = true, autopilot = false, rss = false, level_shots = false;
    double level_cap_s = 600;
    long games = 1;
    std::uint64_t memory = UINT64_MAX;
    double limit_s = 3600;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool has_value = false;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            has_value = true;
        }
        auto take = [&](std::string& out) {
            if (has_value) { out = value; return true; }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--no-mouse" || a == "--autopilot" || a == "--rss" || a == "--level-shots" || a == "--help") {
            if (has_value) return usage("takes no value: ", a.c_str());
            if (a == "--help") { std::fputs(kUsage, stdout); return 0; }
            if (a == "--no-mouse") mouse = false;
            else if (a == "--rss") rss = true;
            else if (a == "--level-shots") level_shots = true;
            else autopilot = true;
        } else if (a == "--level-cap") {
            std::string v;
            if (!take(v)) return usage("needs a value: ", a.c_str());
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            if (v.empty() || *end || !(s > 0) || s > 1e9) return usage("bad --level-cap: ", v.c_str());
            level_cap_s = s;
        } else if (a == "--games") {
            std::string v;
            if (!take(v)) return usage("needs a value: ", a.c_str());
            char* end = nullptr;
            errno = 0;
            games = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || games < 1 || games > 1000000) return usage("bad --games: ", v.c_str());
        } else if (a == "--script" || a == "--shots" || a == "--log" || a == "--record") {
            std::string& dst = a == "--script" ? script_file : a == "--shots" ? shots_dir
                             : a == "--log"    ? log_file    : record_file;
            if (!take(dst) || dst.empty()) return usage("needs a value: ", a.c_str());
        } else if (a == "--memory") {
            std::string v;
            if (!take(v)) return usage("needs a value: ", a.c_str());
            char* end = nullptr;
            errno = 0;
            unsigned long long n = std::strtoull(v.c_str(), &end, 10);
            // Digits only: strtoull would take " -1" as the largest number.
            if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || *end || errno)
                return usage("bad --memory: ", v.c_str());
            memory = n;
        } else if (a == "--limit") {
            std::string v;
            if (!take(v)) return usage("needs a value: ", a.c_str());
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            if (v.empty() || *end || !(s > 0) || s > 1e9) return usage("bad --limit: ", v.c_str());
            limit_s = s;
            limit_given = true;
        } else if (a == "--clock") {
            std::string v;
            if (!take(v)) return usage("needs a value: ", a.c_str());
            char* end = nullptr;
            errno = 0;
            wall_clock = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end || errno) return usage("bad --clock: ", v.c_str());
        } else {
            return usage("unknown option: ", argv[i]);
        }
    }
    bool pilot_option = games != 1 || rss || level_shots || level_cap_s != 600;
    if (pilot_option && !autopilot) return usage("needs --autopilot: ", "--games, --rss, --level-cap, --level-shots");
    if (std::error_code ec; !std::filesystem::is_directory(shots_dir, ec))
        return usage("--shots names no folder: ", shots_dir.c_str());

    vpc::Script script;
    vpc::RecordingHeader recorded;
    if (!script_file.empty()) {
        std::string text, error;
        if (!read_script(script_file, text, error)) {
            std::fprintf(stderr, "vomba-headless: cannot read %s: %s\n", script_file.c_str(), error.c_str());
            return 2;
        }
        if (!vpc::parse_script(text, script_file, script, error)) {
            std::fprintf(stderr, "vomba-headless: %s\n", error.c_str());
            return 2;
        }
        recorded = vpc::read_header(text);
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
    vpc::GameFolder folder = vpc::enter_game_folder();
    if (!folder.problem.empty()) std::fprintf(stderr, "vomba-headless: %s\n", folder.problem.c_str());

    // A recording replays only on the pictures it was made with, from the
    // table it started with.
    if (std::string diff = vpc::picture_differences(recorded, folder.fallback); !diff.empty()) {
        std::fprintf(stderr, "vomba-headless: %s: %s\n", script_file.c_str(), diff.c_str());
        return 2;
    }
    {
        std::string error;
        if (vpc::restore_table(recorded, error))
            std::fprintf(stderr, "vomba-headless: VMB.DAT set to the table %s started from\n", script_file.c_str());
        else if (!error.empty()) {
            std::fprintf(stderr, "vomba-headless: %s\n", error.c_str());
            return 2;
        }
    }

    vpc::HeadlessBackend backend;
    std::uint64_t limit_ns = limit_given ? static_cast<std::uint64_t>(std::llround(limit_s * 1e9))
                                         : vpc::script_limit_ns(script);
    backend.set_script(std::move(script));
    backend.set_shots_dir(shots_dir);
    backend.set_log(log);
    backend.set_mouse(mouse);
    // A recording lasts as long as it lasts: by default the limit counts
    // from the script's end.
    backend.set_limit_ns(limit_ns);
    backend.set_wall_clock(wall_clock);

    autopilot::Autopilot::Options pilot_options;
    pilot_options.games = static_cast<int>(games);
    pilot_options.report_memory = rss;
    pilot_options.level_cap_ns = static_cast<std::uint64_t>(std::llround(level_cap_s * 1e9));
    if (level_shots) pilot_options.level_shots = shots_dir;
    autopilot::Autopilot pilot(pilot_options);
    if (autopilot) backend.set_player(&pilot);

    vpc::catch_end_signals(vpc::HeadlessBackend::on_signal);

    vpc::ScriptRecorder recorder;
    if (!record_file.empty()) {
        std::string error;
        if (!recorder.open(record_file, "vomba-headless", backend.wall_clock_base(), folder.fallback, error)) {
            std::fprintf(stderr, "vomba-headless: %s\n", error.c_str());
            return 2;
        }
    }

    vpc::Machine& machine = vpc::Machine::get();
    machine.reset(&backend, memory);
    machine.set_tap(record_file.empty() ? nullptr : &recorder);
    int status = machine.run(vomba_main);
    // A level the autopilot could not clear: the game ended as on a close.
    if (autopilot && pilot.gave_up()) status = 3;
    // In place of the window's message box: the log says what it would show.
    vpc::show_fatal_notice(status, [&](const std::string& text) {
        std::string line;
        for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
        backend.log("message box " + line);
    });

    backend.set_log(nullptr);
    if (log) std::fclose(log);
    std::fflush(stdout);
    return status;
}
