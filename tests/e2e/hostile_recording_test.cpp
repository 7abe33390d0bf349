// A recording is something strangers send. Each kind of hostile line is
// refused before anything runs, by vomba-headless --script and by vomba
// --replay alike, and no file anywhere changes; what is not a file ends at
// once wherever the programs would open it; the recorded table goes in
// through the table's own writer, whole or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace hostile_recording_test {

namespace fs = std::filesystem;
using e2e::put;
using e2e::slurp;
using vomba::testing::RunResult;
using vomba::testing::run_program;
using Clock = std::chrono::steady_clock;

const std::string kLow = "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n-5   E\r\n";

// A game whose score enters the table, the name typed, then quit.
const char kScoringGame[] =
    "wait 10\nkey enter\nidle\ntype Ab\nwait 4\nkey enter\nwait 4\nkey esc\nwait 4\nkey esc\n";

// Every file under the folders, by path: its bytes, or where a link points.
std::map<std::string, std::string> snapshot(const std::vector<fs::path>& roots)
{
    std::map<std::string, std::string> all;
    for (const fs::path& root : roots) {
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            if (it->is_symlink()) all[p.string()] = "-> " + fs::read_symlink(p).string();
            else if (it->is_regular_file()) all[p.string()] = slurp(p);
            else if (it->is_directory()) all[p.string()] = "folder";
            else all[p.string()] = "other";
        }
    }
    return all;
}

// The last line of `text` that starts with `prefix`, counted from 1; 0 for none.
int line_of(const std::string& text, const std::string& prefix)
{
    auto v = e2e::lines(text);
    for (std::size_t i = v.size(); i-- > 0;)
        if (v[i].rfind(prefix, 0) == 0) return static_cast<int>(i) + 1;
    return 0;
}

// The window program sees no display: what it refuses, it refuses before
// it would open a window, so none is needed.
class NoDisplay {
public:
    NoDisplay()
    {
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* old = std::getenv(v)) saved_.emplace_back(v, old);
            ::unsetenv(v);
        }
    }
    ~NoDisplay()
    {
        for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

class Hostile : public e2e::Run {
protected:
    vomba::testing::Scratch outside{"outside"};
    fs::path shots;
    std::string recording;  // a real one, made by the runner in this folder

    void SetUp() override
    {
        e2e::Run::SetUp();
        if (HasFatalFailure()) return;
        shots = io / "shots";
        fs::create_directory(shots);
        fs::copy_file(dir / "VMB.DAT", outside / "VMB.DAT");
        put(outside / "notes.txt", "the player's own file\n");
        put(dir / "VMB.DAT", kLow);
        run({"wait 10", "key down", "wait 4", "key esc"}, {"--record", (io / "made.txt").string()}, 60, false);
        ASSERT_EQ(result.status, 0) << result.err;
        recording = slurp(io / "made.txt");
        fs::remove(io / "made.txt");
        ASSERT_NE(recording.find("\n# table "), std::string::npos) << recording;
    }

    RunResult headless(const fs::path& file, std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {"--script", file.string(), "--shots", shots.string()};
        args.insert(args.end(), more.begin(), more.end());
        return run_program(VOMBA_HEADLESS, args, dir.string(), "", 20);
    }

    RunResult window(const fs::path& file)
    {
        NoDisplay none;
        return run_program(VOMBA_WINDOW, {"--replay", file.string()}, dir.string(), "", 20);
    }
};

struct HostileCase {
    const char* name;
    // Makes the recording hostile (and the shots folder, where it must);
    // gives the start of the message that names what is wrong: ":what:
    // line" for a message that names the line it quotes, else ": what".
    std::function<std::string(std::string& text, const fs::path& shots, const fs::path& outside)> make;
    bool window;  // the window refuses it too (it takes no shots, so links in their way are nothing to it)
};

std::string header_line(std::string& text, const std::string& line)
{
    text.insert(text.find("\nclock ") + 1, line + "\n");
    return line;
}

std::string first_picture(const std::string& text)
{
    std::size_t at = text.find("# picture ");
    return text.substr(at, text.find('\n', at) - at);
}

const HostileCase kHostile[] = {
    {"ShotOfAnAbsolutePath",
     [](std::string& t, const fs::path&, const fs::path& out) {
         t += "shot " + (out / "VMB.DAT").string() + "\n";
         return std::string(":a shot's name is relative to the shots folder: shot ") + (out / "VMB.DAT").string();
     },
     true},
    {"ShotUpOutOfTheFolder",
     [](std::string& t, const fs::path&, const fs::path&) {
         t += "shot ../../x.png\n";
         return std::string(":a shot stays inside the shots folder: no ..: shot ../../x.png");
     },
     true},
    {"ShotUpFromASubfolder",
     [](std::string& t, const fs::path& shots, const fs::path&) {
         fs::create_directory(shots / "sub");
         t += "wait 3\nshot sub/../../x.png\n";
         return std::string(":a shot stays inside the shots folder: no ..: shot sub/../../x.png");
     },
     true},
    {"ShotThroughALinkedFolder",
     [](std::string& t, const fs::path& shots, const fs::path& out) {
         fs::create_directory_symlink(out, shots / "away");
         t += "shot away/VMB.DAT\n";
         return std::string(":away is a link: shot away/VMB.DAT");
     },
     false},
    {"ShotOverALinkToTheTable",
     [](std::string& t, const fs::path& shots, const fs::path& out) {
         fs::create_symlink(out / "VMB.DAT", shots / "s.png");
         t += "shot s.png\n";
         return std::string(":s.png is a link: shot s.png");
     },
     false},
    {"ShotOverAHardLink",
     [](std::string& t, const fs::path& shots, const fs::path& out) {
         fs::create_hard_link(out / "notes.txt", shots / "h.png");
         t += "shot h.png\n";
         return std::string(":h.png has other names (a hard link): shot h.png");
     },
     false},
    {"ShotIntoAFifo",
     [](std::string& t, const fs::path& shots, const fs::path&) {
         ::mkfifo((shots / "f.png").c_str(), 0644);
         t += "shot f.png\n";
         return std::string(":f.png is not a plain file: shot f.png");
     },
     false},
    {"PictureNamedTwice",
     [](std::string& t, const fs::path&, const fs::path&) {
         std::string p = first_picture(t);
         header_line(t, p);
         return ":picture " + p.substr(10, p.rfind(' ') - 10) + " named twice: " + p;
     },
     true},
    {"PictureNameWithAPath",
     [](std::string& t, const fs::path&, const fs::path&) {
         return ":not the name of a picture: " + header_line(t, "# picture ../../VMB.PCX 0badf00d");
     },
     true},
    {"TableOverWhatTheGameReads",
     [](std::string& t, const fs::path&, const fs::path&) {
         std::size_t at = t.find("# table ");
         t.replace(at, t.find('\n', at) - at, "# table " + std::string(2 * 4097, '3'));
         return std::string(":the table is over 4096 bytes, more than the game reads: # table 3333");
     },
     true},
    {"TableNotInHex",
     [](std::string& t, const fs::path&, const fs::path&) {
         std::size_t at = t.find("# table ");
         t.replace(at, t.find('\n', at) - at, "# table 2d31zz");
         return std::string(":the table is not in hex: # table 2d31zz");
     },
     true},
    {"ASecondTable",
     [](std::string& t, const fs::path&, const fs::path&) {
         return ":a second table: " + header_line(t, "# table none");
     },
     true},
    {"PictureTheRecordingLacks",
     [](std::string& t, const fs::path&, const fs::path&) {
         std::size_t at = t.find("# picture VAPUA.PCX ");
         t.erase(at, t.find('\n', at) + 1 - at);
         return std::string(": the pictures here are not the ones the recording was made with: not in the recording "
                            "VAPUA.PCX; replay it in a folder with the recorded pictures");
     },
     true},
    {"PictureTheFolderLacks",
     [](std::string& t, const fs::path&, const fs::path&) {
         header_line(t, "# picture ZZZ.PCX 12345678");
         return std::string(": the pictures here are not the ones the recording was made with: missing ZZZ.PCX;");
     },
     true},
};

class HostileRecording : public Hostile, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileRecording, IsRefusedBeforeAnythingRunsAndNoFileChanges)
{
    std::string text = recording;
    std::string why = GetParam().make(text, shots, outside);
    const fs::path file = io / "rec.txt";
    put(file, text);
    // Where the message names a line (":what: line"), it is the line it quotes.
    std::string expected = file.string() + why;
    if (why.rfind(": ", 0) != 0) {
        std::string quoted = why.substr(why.rfind(": ") + 2);
        int n = line_of(text, quoted);
        ASSERT_GT(n, 0) << quoted;
        expected = file.string() + ":" + std::to_string(n) + ": " + why.substr(1);
    }
    const auto before = snapshot({dir, io, outside});
    const auto t0 = Clock::now();
    RunResult r = headless(file);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "") << "the game started";
    EXPECT_EQ(r.err.rfind("vomba-headless: " + expected, 0), 0u) << r.err << "\nwanted: " << expected;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(snapshot({dir, io, outside}), before);
    if (GetParam().window) {
        RunResult w = window(file);
        EXPECT_EQ(w.status, 2) << w.err;
        EXPECT_EQ(w.out, "");
        // The same message, from the other program.
        EXPECT_EQ("vomba" + w.err.substr(std::min(w.err.size(), std::string("vomba").size())),
                  "vomba" + r.err.substr(std::string("vomba-headless").size()));
        EXPECT_EQ(snapshot({dir, io, outside}), before);
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Lines, HostileRecording, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// The recording is no file a game may use: refused at the start, in one
// line, the table and every picture as they were.
TEST_F(Hostile, RecordingOverTheGamesOwnFilesIsRefused)
{
    put(io / "s.txt", kScoringGame);
    const auto before = snapshot({dir, io, outside});
    for (std::string name : {"VMB.DAT", "vmb.dat", "VmB.dAt", "VOMBAKIRJA.PCX", "vtausta.pcx", "NEW.PCX",
                             ".VMB.DAT.lock", ".vmb.dat.Ab12Cd"}) {
        SCOPED_TRACE(name);
        RunResult r = run_program(VOMBA_HEADLESS, {"--script", (io / "s.txt").string(), "--record", name},
                                  dir.string(), "", 20);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "vomba-headless: --record " + name + ": that is the game's own " + name +
                             "; record into a file of another name\n");
        EXPECT_EQ(snapshot({dir, io, outside}), before);
    }
    // By another name: a link to the table, from another folder.
    fs::create_symlink(dir / "VMB.DAT", outside / "rec.txt");
    const auto linked = snapshot({dir, io, outside});
    RunResult r = run_program(VOMBA_HEADLESS, {"--script", (io / "s.txt").string(), "--record",
                                               (outside / "rec.txt").string()}, dir.string(), "", 20);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "vomba-headless: --record " + (outside / "rec.txt").string() +
                         ": that is the game's own VMB.DAT; record into another file\n");
    EXPECT_EQ(snapshot({dir, io, outside}), linked);
    // The window refuses VOMBA_RECORD the same way, before any window.
    {
        NoDisplay none;
        ::setenv("VOMBA_RECORD", "vmb.dat", 1);
        RunResult w = run_program(VOMBA_WINDOW, {}, dir.string(), "", 20);
        ::unsetenv("VOMBA_RECORD");
        EXPECT_EQ(w.status, 2) << w.err;
        EXPECT_EQ(w.err, "vomba: VOMBA_RECORD=vmb.dat: that is the game's own vmb.dat; record into a file of another "
                         "name\n");
    }
    EXPECT_EQ(snapshot({dir, io, outside}), linked);
}

// A recording made without a picture that is here now plays otherwise: it
// is refused by name, in both programs.
TEST_F(Hostile, RecordingMadeWithoutAPictureIsRefusedWhereItIsThere)
{
    fs::rename(dir / "VAPUA.PCX", io / "VAPUA.PCX");
    run({"wait 10", "key down", "key down", "key down", "key down", "key enter", "wait 30", "key esc", "wait 10",
         "key esc"},
        {"--record", (io / "made.txt").string()}, 60, false);
    fs::rename(io / "VAPUA.PCX", dir / "VAPUA.PCX");
    const std::string text = slurp(io / "made.txt");
    ASSERT_EQ(text.find("VAPUA"), std::string::npos) << text;
    const std::string want = (io / "made.txt").string() +
                             ": the pictures here are not the ones the recording was made with: not in the recording "
                             "VAPUA.PCX; replay it in a folder with the recorded pictures\n";
    RunResult r = headless(io / "made.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vomba-headless: " + want);
    RunResult w = window(io / "made.txt");
    EXPECT_EQ(w.status, 2);
    EXPECT_EQ(w.err, "vomba: " + want);
}

enum class Kind { Fifo, Folder, Zero, Null, Huge };
const char* kind_name(Kind k)
{
    switch (k) {
    case Kind::Fifo: return "a FIFO";
    case Kind::Folder: return "a folder";
    case Kind::Zero: return "/dev/zero";
    case Kind::Null: return "a link to /dev/null";
    case Kind::Huge: return "a file over 16 MB";
    }
    return "";
}

void make_kind(Kind k, const fs::path& p)
{
    fs::remove_all(p);
    switch (k) {
    case Kind::Fifo: ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); break;
    case Kind::Folder: fs::create_directory(p); break;
    case Kind::Zero: fs::create_symlink("/dev/zero", p); break;
    case Kind::Null: fs::create_symlink("/dev/null", p); break;
    case Kind::Huge:
        put(p, "wait 1\n");
        fs::resize_file(p, (16u << 20) + 1);
        break;
    }
}

// What is no plain file ends each program within a second wherever it would
// be opened: the script or replay refused with the same words, the
// recording said once and the game played, the table's lock or the table
// itself during a restore refusing the restore, the lock at a game end
// costing the score with a message, never a hang.
TEST_F(Hostile, WhatIsNoFileEndsWithinASecond)
{
    const Kind kinds[] = {Kind::Fifo, Kind::Folder, Kind::Zero, Kind::Null, Kind::Huge};
    put(io / "game.txt", kScoringGame);
    for (Kind k : kinds) {
        SCOPED_TRACE(kind_name(k));
        const fs::path odd = io / "odd";
        make_kind(k, odd);
        const std::string why = k == Kind::Folder ? "it is a folder" : k == Kind::Huge ? "longer than 16 MB" : "it is not a file";
        auto timed = [](const std::function<RunResult()>& f) {
            auto t0 = Clock::now();
            RunResult r = f();
            EXPECT_FALSE(r.timed_out);
            EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
            return r;
        };
        // The script, and the same file to watch.
        RunResult r = timed([&] { return run_program(VOMBA_HEADLESS, {"--script", odd.string()}, dir.string(), "", 10); });
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "vomba-headless: cannot read " + odd.string() + ": " + why + "\n");
        RunResult w = timed([&] { return window(odd); });
        EXPECT_EQ(w.status, 2);
        EXPECT_EQ(w.err, "vomba: cannot read " + odd.string() + ": " + why + "\n");
        if (k == Kind::Huge) continue;

        // The recording: said once, and the game plays on to its table.
        put(dir / "VMB.DAT", kLow);
        r = timed([&] {
            return run_program(VOMBA_HEADLESS, {"--script", (io / "game.txt").string(), "--record", odd.string()},
                               dir.string(), "", 10);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "vomba-headless: the recording into " + odd.string() + " stopped at its start: " +
                             (k == Kind::Folder ? "it is a folder" : "it is not a plain file") +
                             "; the game goes on without it\n");
        EXPECT_NE(slurp(dir / "VMB.DAT").find("Ab\r\n"), std::string::npos) << "the score was not saved";

        // The lock beside the table at a game end: the score is not saved, and said.
        put(dir / "VMB.DAT", kLow);
        make_kind(k, dir / ".VMB.DAT.lock");
        r = timed([&] { return run_program(VOMBA_HEADLESS, {"--script", (io / "game.txt").string()}, dir.string(), "", 10); });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "vomba-headless: score not saved: cannot write VMB.DAT: its lock file .VMB.DAT.lock is not a "
                         "plain file\n");
        EXPECT_EQ(slurp(dir / "VMB.DAT"), kLow);

        // The same lock, or the table itself, where a recording's table goes in.
        put(io / "rec.txt", recording);
        put(dir / "VMB.DAT", "1   Z\r\n");
        r = timed([&] { return headless(io / "rec.txt"); });
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "vomba-headless: cannot restore VMB.DAT: its lock file .VMB.DAT.lock is not a plain file\n");
        EXPECT_EQ(slurp(dir / "VMB.DAT"), "1   Z\r\n");
        fs::remove_all(dir / ".VMB.DAT.lock");
        make_kind(k, dir / "VMB.DAT");
        r = timed([&] { return headless(io / "rec.txt"); });
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "vomba-headless: cannot restore VMB.DAT: it is not a plain file\n");
        EXPECT_NE(fs::symlink_status(dir / "VMB.DAT").type(), fs::file_type::regular);
        fs::remove_all(dir / "VMB.DAT");
    }
}

// The restore killed at any moment leaves the old table or the recorded one,
// never a part of either; a later run clears what a kill left beside it.
TEST_F(Hostile, RestoreKilledAtRandomMomentsLeavesOneTableOrTheOther)
{
    const std::string old_table = std::string(4000, ' ') + "\r\n" + kLow;
    std::string text = recording;
    std::size_t at = text.find("# table ");
    std::string recorded = "777   REC\r\n" + std::string(3000, 'x') + "\r\n";
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : recorded) hex += std::string{digits[c >> 4], digits[c & 15]};
    text.replace(at, text.find('\n', at) - at, "# table " + hex);
    // The run ends as soon as the game is up.
    text = text.substr(0, text.find("\nclock ") + 1) + "close\n";
    put(io / "rec.txt", text);
    const std::vector<std::string> args = {VOMBA_HEADLESS, "--script", (io / "rec.txt").string()};

    auto start = [&] {
        pid_t pid = fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            if (chdir(dir.c_str()) != 0) _exit(126);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    };
    // How long a whole run takes here: the kills fall across all of it.
    put(dir / "VMB.DAT", old_table);
    auto t0 = Clock::now();
    int st = 0;
    pid_t pid = start();
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    ASSERT_EQ(slurp(dir / "VMB.DAT"), recorded);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> when(0, whole.count());
    int olds = 0, news = 0;
    for (int i = 0; i < 100; ++i) {
        put(dir / "VMB.DAT", old_table);
        pid = start();
        std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        std::string now = slurp(dir / "VMB.DAT");
        ASSERT_TRUE(now == old_table || now == recorded) << "kill " << i << " left " << now.size() << " bytes";
        (now == old_table ? olds : news)++;
    }
    // The kills fell before and after the table went in, so some during it.
    RecordProperty("kills_leaving_the_old_table", olds);
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
    // A run to its end leaves nothing of theirs.
    put(dir / "VMB.DAT", old_table);
    pid = start();
    waitpid(pid, &st, 0);
    EXPECT_EQ(slurp(dir / "VMB.DAT"), recorded);
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        EXPECT_NE(name.rfind(".VMB.DAT", 0), 0u) << name;
    }
}

// A read-only recorded-over table stays as it is, even for root; a link is
// written through, the link staying a link.
TEST_F(Hostile, RestoreKeepsTheTablesRules)
{
    put(io / "rec.txt", recording);
    put(dir / "VMB.DAT", "1   Z\r\n");
    fs::permissions(dir / "VMB.DAT", fs::perms::owner_read | fs::perms::group_read);
    RunResult r = headless(io / "rec.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vomba-headless: cannot restore VMB.DAT: it is read-only\n");
    EXPECT_EQ(slurp(dir / "VMB.DAT"), "1   Z\r\n");
    fs::permissions(dir / "VMB.DAT", fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(dir / "VMB.DAT");
    put(outside / "mine.dat", "1   Z\r\n");
    fs::create_symlink(outside / "mine.dat", dir / "VMB.DAT");
    r = headless(io / "rec.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "VMB.DAT"));
    EXPECT_EQ(slurp(outside / "mine.dat"), kLow);
}

} // namespace hostile_recording_test

namespace recording_cost_test {

namespace fs = std::filesystem;

// The processor time a run of the runner took, in seconds (-1 when it did
// not run), and its exit status.
double cpu_of_run(const std::vector<std::string>& args, const fs::path& dir, int& status)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(VOMBA_HEADLESS)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VOMBA_HEADLESS, argv.data());
        _exit(127);
    }
    int st = 0;
    rusage use{};
    if (wait4(pid, &st, 0, &use) != pid) return -1;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

// Lines of `line` after `head` up to exactly `size` bytes (padded with a comment).
std::string filled(const std::string& head, const std::string& line, std::size_t size)
{
    std::string s = head;
    while (s.size() + line.size() <= size) s += line;
    if (s.size() < size) s += "#" + std::string(size - s.size() - 2, ' ') + "\n";
    return s;
}

class Cost : public e2e::Run {};

// A recording at the runner's size limit is taken or refused within a
// second of the processor's time, whatever it holds.
TEST_F(Cost, ARecordingAtTheSizeLimitIsTakenOrRefusedWithinASecond)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own cost is not the player's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizers' own cost is not the player's";
#endif
#endif
    const std::size_t limit = 16u << 20;
    std::string pictures = "# table none\n";
    for (int i = 0; pictures.size() + 40 < limit; ++i) pictures += "# picture P" + std::to_string(i) + ".PCX 00000000\n";
    // Shots of as many names as fit, the last over a link: each name is
    // looked at before the run, and the link refuses it.
    std::string shots;
    for (int i = 0; shots.size() + 40 < limit; ++i) shots += "shot s" + std::to_string(i) + ".png\n";
    shots += "shot zz.png\n";
    fs::create_symlink("/etc/passwd", dir / "zz.png");
    const struct {
        const char* name;
        std::string text;
        int status;
    } cases[] = {
        {"keys", filled("close\n", "key a\n", limit), 0},
        {"typed text", filled("close\n", "type abcdefghijklmnopqrstuvwxyz0123456789\n", limit), 0},
        {"mouse", filled("close\n", "wait 1\nmouse 1 -1\n", limit), 0},
        {"pictures named once each", filled(pictures, "#\n", limit), 2},
        {"one picture named again and again", filled("# table none\n", "# picture VAPUA.PCX 795a435a\n", limit), 2},
        {"shots of every name", shots, 2},
        {"one byte too many", filled("close\n", "key a\n", limit) + "\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::put(io / "big.txt", c.text);
        int status = -1;
        double cpu = cpu_of_run({"--script", (io / "big.txt").string()}, dir, status);
        EXPECT_EQ(status, c.status);
        EXPECT_GE(cpu, 0.0);
        EXPECT_LT(cpu, 1.0);
        RecordProperty(std::string("cpu_") + c.name, std::to_string(cpu));
    }
}

} // namespace recording_cost_test
