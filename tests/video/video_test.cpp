// vomba-headless --video: a short game written as MP4, WebM and GIF, read
// back with ffprobe (frames, their times, the length) and decoded with
// ffmpeg at the frames the script shot, against those shots.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <regex>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "png_read.h"
#include "script_run.h"

namespace {

namespace fs = std::filesystem;
using vomba::testing::Image;
using vomba::testing::lines;

// No idle: every command's period is the sum of the waits before it. The
// shots are taken where no frame comes in the same period (play shows a
// frame every even period).
const char kScript[] =
    "wait 10\n"
    "shot menu.png\n"       // 10: the main menu
    "key enter\n"
    "wait 69\n"
    "shot play.png\n"       // 79: in play
    "wait 1\n"
    "down esc\n"
    "wait 4\n"
    "up esc\n"
    "wait 99\n"
    "shot scores.png\n"     // 183: the high-score screen
    "wait 1\n"
    "key esc\n"
    "wait 29\n"
    "shot menu2.png\n"      // 213: the menu again
    "wait 1\n"
    "close\n";
struct Shot {
    const char* file;
    int period;
};
const Shot kShots[] = {{"menu.png", 10}, {"play.png", 79}, {"scores.png", 183}, {"menu2.png", 213}};
constexpr int kClosePeriod = 214;

struct Format {
    const char* ext;
    const char* codec;
    bool exact;         // palette colours, each pixel as shot
    double mean_error;  // else at most this much per channel on average
};

class Video : public vomba::testing::ScriptRun, public ::testing::WithParamInterface<Format> {
protected:
    Video() : ScriptRun("video") {}

    std::vector<std::string> probe(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"-v", "error"};
        all.insert(all.end(), args.begin(), args.end());
        vomba::testing::RunResult r = vomba::testing::run_program(FFPROBE, all, "", "", 60);
        EXPECT_EQ(r.status, 0) << r.err;
        return lines(r.out);
    }

    // Frame `n` of the video (counting from 0) as a PNG.
    Image decoded(const fs::path& video, int n)
    {
        fs::path out = io / ("decoded-" + std::to_string(n) + ".png");
        vomba::testing::RunResult r = vomba::testing::run_program(
            FFMPEG, {"-v", "error", "-y", "-i", video.string(), "-vf", "select=eq(n\\," + std::to_string(n) + ")",
                     "-vsync", "0", "-frames:v", "1", out.string()},
            "", "", 60);
        EXPECT_EQ(r.status, 0) << r.err;
        Image im;
        EXPECT_TRUE(vomba::testing::read_png(out.string(), im)) << out;
        return im;
    }
};

// Each picture pixel against the middle of the block it became (3 x 3.6
// at 960 x 720): the mean difference per channel, the largest, and
// whether every pixel of the video's frame is a colour of the shot.
struct Compared {
    double mean = 1e9;
    int largest = 1000;
    bool only_shot_colours = false;
};
Compared compare(const Image& shot, const Image& video)
{
    Compared c;
    if (shot.width != 320 || shot.height != 200 || video.width != 960 || video.height != 720) return c;
    long sum = 0;
    c.largest = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            auto a = shot.at(x, y);
            auto b = video.at(static_cast<int>((x + 0.5) * 3), static_cast<int>((y + 0.5) * 3.6));
            for (int k = 0; k < 3; ++k) {
                int d = std::abs(a[k] - b[k]);
                sum += d;
                c.largest = std::max(c.largest, d);
            }
        }
    c.mean = sum / (320.0 * 200 * 3);
    std::set<std::array<std::uint8_t, 3>> colours;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) colours.insert(shot.at(x, y));
    c.only_shot_colours = true;
    for (int y = 0; y < 720 && c.only_shot_colours; ++y)
        for (int x = 0; x < 960 && c.only_shot_colours; ++x) c.only_shot_colours = colours.count(video.at(x, y)) > 0;
    return c;
}

TEST_P(Video, HoldsEveryFrameAtItsTimeAsShot)
{
    const Format& f = GetParam();
    const fs::path video = io / (std::string("game.") + f.ext);
    std::string log = run_script(kScript, {"--video", video.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(fs::exists(video));

    int frames = 0;
    for (const std::string& l : lines(log))
        if (l.rfind("frame ", 0) == 0) frames = std::stoi(l.substr(6));
    ASSERT_GT(frames, 30);

    std::vector<std::string> head = probe({"-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
                                           "-of", "csv=p=0", video.string()});
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0], std::string(f.codec) + ",960,720");

    // Every frame shown and the closing text screen, each from its own
    // time on: the video's clock is the machine's. The last frame of play
    // and the high-score screen come in the same period: only the second
    // was ever on the screen.
    std::vector<std::string> counted = probe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                                              "stream=nb_read_frames", "-of", "csv=p=0", video.string()});
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0], std::to_string(frames));
    std::vector<std::string> times = probe({"-select_streams", "v:0", "-show_entries", "packet=pts_time",
                                            "-of", "csv=p=0", video.string()});
    ASSERT_EQ(times.size(), static_cast<std::size_t>(frames));
    std::vector<double> t;
    for (const std::string& s : times) t.push_back(std::stod(s));
    const double slack = 0.011;  // WebM counts milliseconds, GIF hundredths
    EXPECT_EQ(t[0], 0);
    // The frame on the screen at each shot.
    std::map<std::string, int> shown;
    for (const Shot& s : kShots) {
        int n = 0;
        while (n + 1 < static_cast<int>(t.size()) && t[n + 1] <= s.period / 70.0) ++n;
        shown[s.file] = n;
    }
    // In play a frame every two periods.
    int pairs = 0;
    for (std::size_t i = 1; i < t.size(); ++i) pairs += std::fabs(t[i] - t[i - 1] - 2 / 70.0) < slack;
    EXPECT_GT(pairs, 25);
    // It ends with the text screen, a period after the close.
    std::vector<std::string> length = probe({"-show_entries", "format=duration", "-of", "csv=p=0", video.string()});
    ASSERT_EQ(length.size(), 1u);
    EXPECT_NEAR(std::stod(length[0]), (kClosePeriod + 1) / 70.0, slack);

    // The pictures, up to the codec's loss: closer to their own shot than
    // to any other.
    for (const Shot& s : kShots) {
        Image shot;
        ASSERT_TRUE(vomba::testing::read_png((io / s.file).string(), shot)) << s.file;
        Image frame = decoded(video, shown[s.file]);
        Compared c = compare(shot, frame);
        if (f.exact) {
            EXPECT_EQ(c.largest, 0) << s.file;
            EXPECT_TRUE(c.only_shot_colours) << s.file;
        } else {
            EXPECT_LE(c.mean, f.mean_error) << s.file;
        }
        for (const Shot& other : kShots) {
            if (std::string(other.file) == s.file) continue;
            Image o;
            ASSERT_TRUE(vomba::testing::read_png((io / other.file).string(), o));
            if (o.rgb == shot.rgb) continue;
            EXPECT_GT(compare(o, frame).mean, std::max(4 * c.mean, 1.0)) << s.file << " against " << other.file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Video,
                         ::testing::Values(Format{"mp4", "h264", false, 4.0}, Format{"webm", "vp9", false, 4.0},
                                           Format{"gif", "gif", true, 0}),
                         [](const auto& info) { return std::string(info.param.ext); });

} // namespace

namespace {

// What cannot be a video is refused before the game starts, with status 2
// and one line saying why, and leaves no file behind.
class VideoRefused : public vomba::testing::ScriptRun {
protected:
    VideoRefused() : ScriptRun("video") {}
};

TEST_F(VideoRefused, NamesWhatIsWrong)
{
    const std::string missing = (io / "no-such-folder" / "game.mp4").string();
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the start of standard error
    } cases[] = {
        {{"--video", (io / "game.avi").string()}, "vomba-headless: --video: the name must end in .mp4, .webm or .gif: "},
        {{"--video", (io / "game").string()}, "vomba-headless: --video: the name must end in .mp4, .webm or .gif: "},
        {{"--video", (io / "g.mp4").string(), "--video-height", "725"}, "vomba-headless: bad --video-height: 725\n"},
        {{"--video", (io / "g.mp4").string(), "--video-height", "180"}, "vomba-headless: bad --video-height: 180\n"},
        {{"--video", (io / "g.mp4").string(), "--video-height", "2166"}, "vomba-headless: bad --video-height: 2166\n"},
        {{"--video", (io / "g.mp4").string(), "--video-height", "+720"}, "vomba-headless: bad --video-height: +720\n"},
        {{"--video-height", "720"}, "vomba-headless: needs --video: --video-height\n"},
        {{"--video", missing}, "vomba-headless: cannot write " + missing + ": "},
    };
    for (const Case& c : cases) {
        run_script("wait 10\nkey esc\n", c.args, 30, false);
        EXPECT_EQ(result.status, 2) << c.err;
        EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n') >= 1, true);
        EXPECT_EQ(result.out, "") << c.err;
    }
    for (const char* name : {"game.avi", "game", "g.mp4"}) EXPECT_FALSE(fs::exists(io / name)) << name;
}

// A name FFmpeg would read as a protocol is a file in the current folder.
TEST_F(VideoRefused, ProtocolLikeNamesAreFiles)
{
    fs::path folder = io / "out";
    fs::create_directory(folder);
    result = vomba::testing::run_program(VOMBA_HEADLESS, {"--video", "pipe:1.gif", "--shots", io.string()},
                                         folder.string(), "", 60);
    // No game folder here: the game says which picture it misses, and the
    // video holds its text screen.
    EXPECT_TRUE(fs::is_regular_file(folder / "pipe:1.gif")) << result.err;
    EXPECT_EQ(result.out.find("GIF89a"), std::string::npos);
}

} // namespace

namespace {

// On a terminal the run says how far it has come, and what it wrote; to a
// pipe it says nothing (the runs above).
class VideoProgress : public vomba::testing::ScriptRun {
protected:
    VideoProgress() : ScriptRun("video") {}
};

TEST_F(VideoProgress, ShownOnATerminal)
{
    vomba::testing::put(io / "s.txt", "wait 10\nkey enter\nwait 70\ndown esc\nwait 4\nup esc\nidle\nkey esc\nwait 4\nkey esc\n");
    const std::string video = (io / "game.gif").string();
    // util-linux's script gives the program a terminal of its own.
    std::string command = std::string(VOMBA_HEADLESS) + " --script " + (io / "s.txt").string() + " --video " + video;
    vomba::testing::RunResult r =
        vomba::testing::run_program("/usr/bin/script", {"-qec", command, "/dev/null"}, dir.string(), "", 60);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\rvomba-headless: " + video + ": 0 frames, 0 % of the script"), std::string::npos) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\rvomba-headless: wrote " + video + ": ([0-9]+) frames, ([0-9.]+) s\x1b\\[K\r\n")))
        << r.out;
    std::vector<std::string> counted = lines(
        vomba::testing::run_program(FFPROBE, {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames",
                                              "-of", "csv=p=0", video}, "", "", 60).out);
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(m[1].str(), counted[0]);
}

} // namespace
