// The game in a web page. The page has put the pictures and the player's
// high-score table into /game before this starts.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <fstream>

#include "vomba.h"
#include "vpc.h"
#include "vpc_files.h"
#include "page.h"
#include "record.h"
#include "replay.h"
#include "session.h"
#include "settings.h"
#include "table_games.h"
#include "web.h"

namespace {

// The game behind line `line` of the table, watched. The status of the
// run, or 2 when there is no such game.
int watch(vpc::WebBackend& backend, int line) {
    // The stored table and its games, as another tab may have left them.
    vomba_page_table(0);
    std::string table, path, why;
    {
        std::ifstream in("VMB.DAT", std::ios::binary);
        char buf[4096];
        in.read(buf, sizeof buf);
        table.assign(buf, static_cast<std::size_t>(in.gcount()));
    }
    auto refuse = [](const std::string& text) {
        std::fprintf(stderr, "vomba: %s\n", text.c_str());
        vomba_page_say(text.c_str());
        return 2;
    };
    if (!vpc::table_game(table, line, path, why)) return refuse("line " + std::to_string(line) + ": " + why);
    std::string text, error;
    vpc::Script script;
    vpc::RecordingHeader recorded;
    if (bool unreadable = false; !vpc::load_script(path, text, script, recorded, error, unreadable))
        return refuse(path + ": " + error);
    vpc::RecordedChecks checks = vpc::read_checks(text);
    std::uint64_t frames = checks.frames.empty() ? 0 : std::max(checks.kept_frame, checks.frames.back().frame);
    // In a copy of the folder, from the table it was recorded with: the
    // player's table is never written.
    vpc::ScratchFolder scratch;
    if (scratch.enter(recorded, "", error) != vpc::ScratchFolder::Refused::None) return refuse(path + ": " + error);
    vpc::WebReplay replay(backend, std::move(script), frames);
    int speed = vpc::kWatchNormalSpeed;
    std::uint64_t from = static_cast<std::uint64_t>(std::max(0, vomba_page_watch_from(&speed)));
    replay.start_at(from, speed);
    int status = vpc::run_session(replay, nullptr, vomba_main);
    backend.set_watch_keys(nullptr);
    backend.hold(false);
    backend.set_overlay("");
    scratch.leave();
    if (replay.again()) vomba_page_watch_again(static_cast<int>(replay.again()), replay.speed());
    return status;
}

} // namespace

int main() {
    if (::chdir("/game") != 0) std::perror("/game");
    vpc::WebBackend backend;
    // The page's settings, read as the window reads its file.
    std::string text(vpc::kSettingsMaxBytes, '\0');
    int n = vomba_page_settings(text.data(), static_cast<int>(text.size()));
    if (n > static_cast<int>(text.size())) {
        std::fprintf(stderr, "vomba: the page's settings are larger than %zu bytes; not read\n", vpc::kSettingsMaxBytes);
        n = 0;
    }
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    backend.use_settings(vpc::parse_settings(text, "settings", [](const std::string& line) {
        std::fprintf(stderr, "vomba: %s\n", line.c_str());
    }));
    int status;
    if (int line = vomba_page_watch(); line > 0) {
        status = watch(backend, line);
    } else {
        // Every game is recorded in memory; when its score enters the
        // table, it is kept beside the table with the line it made (and
        // the page stores both together).
        vpc::ScriptRecorder game;
        game.open_memory("vomba 1.0 (the browser)", backend.wall_clock_base(), "");
        bool said = false;
        vpc::set_table_written([&](const std::string& before, const std::string& after) {
            std::string why = vpc::keep_table_games(before, after, game.kept_text());
            if (why.empty() || said) return;
            said = true;
            std::fprintf(stderr, "vomba: %s\n", why.c_str());
        });
        status = vpc::run_session(backend, &game, vomba_main);
        vpc::set_table_written(nullptr);
    }
    // The page shows console text by lines; the banner has no line end.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    vomba_page_ended(status);
    return status;
}
