// vomba-headless built without FFmpeg's libraries: --video is refused at
// once with one line and status 2, before any game or file, and --help
// says the option is not there. Where the writer is built, it says neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run.h"

namespace {

namespace fs = std::filesystem;

const std::string kLine =
    "vomba-headless: --video: this vomba-headless was built without video (FFmpeg's libraries were missing)\n";
const std::string kNote = "(--video, --video-height: this vomba-headless was built without video)\n";

std::vector<std::string> programs_without_video()
{
    std::vector<std::string> p = {VOMBA_HEADLESS_NOVIDEO};
    if (!VOMBA_VIDEO_BUILT) p.push_back(VOMBA_HEADLESS);
    return p;
}

TEST(NoVideo, RefusedInOneLine)
{
    fs::path dir = fs::temp_directory_path() / ("vomba-novideo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path script = dir / "s.txt";
    {
        std::ofstream(script) << "wait 10\nkey esc\n";
    }
    const std::string video = (dir / "game.mp4").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--video", video},
        {"--script", script.string(), "--video", video, "--video-height", "1080"},
        {"--video=" + (dir / "game.gif").string()},
        {"--video-height", "720"},
    };
    for (const std::string& program : programs_without_video())
        for (const auto& args : cases) {
            vomba::testing::RunResult r = vomba::testing::run_program(program, args, dir.string(), "", 30);
            EXPECT_EQ(r.status, 2) << program << " " << args[0];
            EXPECT_EQ(r.err, kLine) << program;
            EXPECT_EQ(r.out, "") << program;
        }
    EXPECT_FALSE(fs::exists(dir / "game.mp4"));
    EXPECT_FALSE(fs::exists(dir / "game.gif"));
    // No game was started: it would have made its folder's files here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(NoVideo, HelpSaysSo)
{
    for (const std::string& program : programs_without_video()) {
        vomba::testing::RunResult r = vomba::testing::run_program(program, {"--help"}, "", "", 30);
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_NE(r.out.find("[--video OUT.mp4|OUT.webm|OUT.gif]"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(kNote), std::string::npos) << program << "\n" << r.out;
        // A wrong option shows the same usage.
        r = vomba::testing::run_program(program, {"--no-such"}, "", "", 30);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(kNote), std::string::npos) << r.err;
    }
    if (VOMBA_VIDEO_BUILT) {
        vomba::testing::RunResult r = vomba::testing::run_program(VOMBA_HEADLESS, {"--help"}, "", "", 30);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("built without video"), std::string::npos) << r.out;
    }
}

} // namespace
