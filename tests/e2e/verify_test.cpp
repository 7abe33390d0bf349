// vomba-headless --verify: a recording replayed against its own frame
// checks, in a scratch folder, with one line on what came of it.
#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using e2e::lines;
using e2e::put;
using e2e::slurp;

// A keyboard game: the paddle moved, the game given up, a name typed.
const char kGame[] =
    "wait 10\nkey enter\nwait 3\ndown left\nwait 40\nup left\nwait 100\ndown right\nwait 30\nup right\n"
    "wait 100\ndown esc\nwait 4\nup esc\nidle\ntype Robo\nkey enter\nwait 4\nkey esc\nwait 4\nkey esc\n";

class Verify : public e2e::Run {
protected:
    fs::path tmp;
    std::string recording;
    std::string entered;  // the score the recorded game entered the table with

    void SetUp() override
    {
        e2e::Run::SetUp();
        if (HasFatalFailure()) return;
        // Scratch folders go here, to be seen gone.
        tmp = io / "tmp";
        fs::create_directory(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        put(dir / "VMB.DAT", e2e::kLowTable);
        run({kGame}, {"--record", (io / "rec.txt").string()}, 60, false);
        ASSERT_EQ(result.status, 0) << result.err;
        recording = slurp(io / "rec.txt");
        // The line the game made, as the verdict must name it.
        for (const std::string& l : lines(file("VMB.DAT")))
            if (l.find("   Robo") != std::string::npos) entered = l.substr(0, l.find(' '));
        ASSERT_FALSE(entered.empty()) << file("VMB.DAT");
        // Back to the table it started from, as the player's own.
        put(dir / "VMB.DAT", e2e::kHighTable);
    }
    void TearDown() override
    {
        ::unsetenv("TMPDIR");
        e2e::Run::TearDown();
    }

    void verify(const std::string& text)
    {
        put(io / "verify.txt", text);
        result = vomba::testing::run_program(VOMBA_HEADLESS, {"--verify", (io / "verify.txt").string()}, dir.string(),
                                             "", 60);
        // Nothing of the player's is touched, nothing is left behind.
        EXPECT_EQ(file("VMB.DAT"), e2e::kHighTable);
        EXPECT_TRUE(fs::is_empty(tmp)) << "a scratch folder was left";
    }

    // The recording's check lines: frame number and line number.
    std::vector<std::pair<long, int>> checks(const std::string& text) const
    {
        std::vector<std::pair<long, int>> out;
        int n = 0;
        for (const std::string& l : lines(text)) {
            ++n;
            if (l.rfind("# check frame ", 0) == 0) out.push_back({std::stol(l.substr(14)), n});
        }
        return out;
    }
};

TEST_F(Verify, ACleanRecordingIsVerified)
{
    std::vector<std::pair<long, int>> c = checks(recording);
    ASSERT_GT(c.size(), 2u);
    verify(recording);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "score " + entered + ", name \"Robo\", in the table; verified: " + std::to_string(c.size()) +
                              " frame checks equal to the end, frame " + std::to_string(c.back().first) +
                              ", exit status 0\n");
}

// One input line changed: the first check after it differs, the one before
// it held; the table line is what the replay made.
TEST_F(Verify, AChangedLineDivergesAtTheFrameAfterIt)
{
    std::vector<std::string> v = lines(recording);
    int changed = 0;
    for (std::size_t i = 0; i < v.size() && !changed; ++i)
        if (v[i] == "down right") {
            v[i] = "down left";
            changed = static_cast<int>(i) + 1;
        }
    ASSERT_GT(changed, 0) << recording;
    std::string text;
    for (const std::string& l : v) text += l + "\n";
    verify(text);
    EXPECT_EQ(result.status, 1) << result.err;
    std::vector<std::pair<long, int>> c = checks(recording);
    std::size_t k = 0;
    while (k < c.size() && c[k].second < changed) ++k;
    ASSERT_TRUE(k > 0 && k < c.size());
    ASSERT_NE(result.out.find("; "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(result.out.find("; ")), "; diverged: frame " + std::to_string(c[k].first) +
                              " differs (frame " + std::to_string(c[k - 1].first) + " was equal)\n");
}

// Input cut short before its end: every check held, but the game ends
// elsewhere.
TEST_F(Verify, ARecordingCutShortEndsElsewhere)
{
    std::string text;
    for (const std::string& l : lines(recording))
        if (l != "close" && l.rfind("up esc", 0) != 0 && l.rfind("down esc", 0) != 0) text += l + "\n";
    verify(text);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("; diverged: "), std::string::npos) << result.out;
    EXPECT_EQ(lines(result.out).size(), 1u);
}

TEST_F(Verify, HostileOrIncompleteRecordingsAreRefused)
{
    auto without = [&](const std::string& prefix) {
        std::string t;
        for (const std::string& l : lines(recording))
            if (l.rfind(prefix, 0) != 0) t += l + "\n";
        return t;
    };
    std::string first_picture = recording.substr(recording.find("# picture ") + 10);
    first_picture = first_picture.substr(0, first_picture.find(' '));
    std::string changed_crc = recording;
    std::size_t at = changed_crc.find("# picture ");
    at = changed_crc.find('\n', at) - 1;
    changed_crc[at] = changed_crc[at] == '0' ? '1' : '0';
    std::string shot = recording, far_shot = recording;
    shot.insert(shot.find("\nwait "), "\nshot escaped.png");
    far_shot.insert(far_shot.find("\nwait "), "\nshot " + (io / "escaped.png").string());
    struct Case {
        std::string name, text, why;
    } cases[] = {
        {"a plain script", kGame, "it is not a recording (no header)"},
        {"no end", without("# exit"), "its end was not recorded (no exit line)"},
        {"no checks", without("# check frame"), "it has no frame checks to verify"},
        {"a shot", shot, "line "},
        {"a shot elsewhere", far_shot, ""},
        {"a picture changed", changed_crc, "the pictures here are not the ones the recording was made with: changed " +
                                               first_picture},
        {"a bad line", recording + "jump 3\n", ""},
    };
    for (const Case& c : cases) {
        verify(c.text);
        EXPECT_EQ(result.status, 2) << c.name << ": " << result.out;
        EXPECT_EQ(result.out, "") << c.name;
        std::string head = "vomba-headless: " + (io / "verify.txt").string() + ": refused: ";
        EXPECT_EQ(result.err.rfind(head + c.why, 0), 0u) << c.name << ": " << result.err;
        EXPECT_EQ(lines(result.err).size(), 1u) << c.name << ": " << result.err;
    }
    for (const fs::path& where : {io, dir, fs::current_path()}) EXPECT_FALSE(fs::exists(where / "escaped.png"));

    // Not a file at all.
    result = vomba::testing::run_program(VOMBA_HEADLESS, {"--verify", io.string()}, dir.string(), "", 30);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "vomba-headless: " + io.string() + ": refused: cannot read it: it is a folder\n");
}

} // namespace
