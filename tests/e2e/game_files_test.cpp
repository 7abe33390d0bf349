// A script run in the game's folder takes its shots there by default: a
// shot named like one of the game's own files (in any case), or one into
// the folder where the table's games are kept, would put a picture in
// their place; a recording there would cost the kept games. Refused before
// anything runs; the folder is left byte for byte as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace shot_own_files_test {

namespace fs = std::filesystem;
using e2e::put;
using e2e::slurp;
using vomba::testing::RunResult;
using vomba::testing::run_program;

// Every file under the folder, by path: its bytes, or "folder".
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        all[it->path().string()] = it->is_directory() ? "folder" : slurp(it->path());
    return all;
}

class ShotOwnFiles : public e2e::Run {
protected:
    void SetUp() override
    {
        e2e::Run::SetUp();
        if (HasFatalFailure()) return;
        fs::create_directory(dir / "recordings");
        put(dir / "recordings" / "1.txt", "a kept game\n");
        put(dir / "recordings" / "table.txt", slurp(dir / "VMB.DAT"));
        fs::create_directory(dir / "sub");
        fs::create_directory_symlink(dir, io / "game");
    }

    // The script shoots `name` at its second line; started in `from`,
    // with --shots when `shots` is given.
    RunResult shoot(const std::string& name, const fs::path& from, const std::string& shots = "")
    {
        put(io / "s.txt", "wait 10\nshot " + name + "\nwait 10\n");
        std::vector<std::string> args = {"--script", (io / "s.txt").string(), "--limit", "2"};
        if (!shots.empty()) args.insert(args.end(), {"--shots", shots});
        return run_program(VOMBA_HEADLESS, args, from.string(), "", 20);
    }
};

TEST_F(ShotOwnFiles, AShotOverTheGamesOwnFilesIsRefused)
{
    struct Case {
        const char* name;
        const char* shots;  // "" for the folder the run started in (the game's)
        const char* said;
    };
    const Case cases[] = {
        {"VMB.DAT", "", "the game's own VMB.DAT"},
        {"vmb.dat", "", "the game's own vmb.dat"},
        {"./VMB.DAT", "", "the game's own VMB.DAT"},
        {".VMB.DAT.lock", "", "the game's own .VMB.DAT.lock"},
        {".vmb.dat.new", "", "the game's own .vmb.dat.new"},
        {"KNIMET.PCX", "", "the game's own KNIMET.PCX"},
        {"palikat1.pcx", "", "the game's own palikat1.pcx"},
        {"recordings/1.txt", "", "the folder the table's games are kept in"},
        {"recordings/table.txt", "", "the folder the table's games are kept in"},
        {"./recordings/new.png", "", "the folder the table's games are kept in"},
        {"VMB.DAT", "game", "the game's own VMB.DAT"},  // the game's folder by a link
        {"VMB.DAT", "game/.", "the game's own VMB.DAT"},
        {"1.txt", "game/recordings", "the folder the table's games are kept in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + (*c.shots ? c.shots : "the start folder"));
        auto before = snapshot(dir);
        RunResult r = shoot(c.name, dir, *c.shots ? (io / c.shots).string() : "");
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("s.txt:2: that is " + std::string(c.said)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("shot " + std::string(c.name)), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "the game ran";
        EXPECT_TRUE(snapshot(dir) == before) << "the game's folder changed";
    }
}

// Other names in the game's folder, and the same names in other folders,
// are shots like any other.
TEST_F(ShotOwnFiles, OtherNamesAndOtherFoldersAreShot)
{
    struct Case {
        const char* name;
        const char* shots;
        const char* written;  // relative to io
    };
    const Case cases[] = {
        {"title.png", "game", "game/title.png"},
        {"sub/VMB.DAT", "game", "game/sub/VMB.DAT"},
        {"sub/recordings.png", "game", "game/sub/recordings.png"},
        {"VMB.DAT", ".", "VMB.DAT"},
        {"KNIMET.PCX", ".", "KNIMET.PCX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string table = slurp(dir / "VMB.DAT");
        RunResult r = shoot(c.name, dir, (io / c.shots).string());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(io / c.written).substr(1, 3), "PNG");
        EXPECT_EQ(slurp(dir / "VMB.DAT"), table);
    }
}

// The games kept beside the table are no place for a recording either: one
// over a kept game, or over the table they belong to, would cost them all.
TEST_F(ShotOwnFiles, ARecordingIntoTheKeptGamesIsRefused)
{
    put(io / "s.txt", "wait 10\nkey esc\n");
    for (std::string name : std::vector<std::string>{"recordings/1.txt", "recordings/table.txt", "recordings/new.txt", "./recordings/x",
                             (io / "game" / "recordings" / "2.txt").string()}) {
        SCOPED_TRACE(name);
        auto before = snapshot(dir);
        RunResult r = run_program(VOMBA_HEADLESS, {"--script", (io / "s.txt").string(), "--record", name},
                                  dir.string(), "", 20);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "vomba-headless: --record " + name +
                             ": that is the folder the table's games are kept in; record into another folder\n");
        EXPECT_TRUE(snapshot(dir) == before) << "the game's folder changed";
    }
    // Beside them, or in a folder of the same name elsewhere, it records.
    for (std::string name : std::vector<std::string>{"made.txt", (io / "recordings.txt").string()}) {
        SCOPED_TRACE(name);
        RunResult r = run_program(VOMBA_HEADLESS, {"--script", (io / "s.txt").string(), "--record", name},
                                  dir.string(), "", 20);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_NE(slurp(dir / "made.txt").find("\n# table "), std::string::npos);
    EXPECT_EQ(slurp(dir / "recordings" / "1.txt"), "a kept game\n");
}

// A link elsewhere that names one of the game's files not there yet (the
// table's lock, a picture's name in another case) would make the recording
// as that file: the lock's is removed after the table's write, the
// recording with it.
TEST_F(ShotOwnFiles, ARecordingThroughALinkToAGameFileNotThereIsRefused)
{
    put(io / "s.txt", "wait 10\nkey esc\n");
    fs::create_directory(io / "links");
    struct Case {
        const char* link;
        std::string to;
        const char* own;
    };
    const Case cases[] = {
        {"lock.txt", (dir / ".VMB.DAT.lock").string(), ".VMB.DAT.lock"},
        {"picture.txt", (dir / "vtausta.pcx").string(), "vtausta.pcx"},
        {"relative.txt", "../game/.vmb.dat.x1", ".vmb.dat.x1"},
        {"two.txt", "lock.txt", ".VMB.DAT.lock"},
        {"kept.txt", (dir / "recordings" / "3.txt").string(), nullptr},
    };
    for (const Case& c : cases) fs::create_symlink(c.to, io / "links" / c.link);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        auto before = snapshot(dir);
        std::string name = (io / "links" / c.link).string();
        RunResult r = run_program(VOMBA_HEADLESS, {"--script", (io / "s.txt").string(), "--record", name},
                                  dir.string(), "", 20);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "vomba-headless: --record " + name +
                             (c.own ? ": that is the game's own " + std::string(c.own) +
                                          "; record into a file of another name\n"
                                    : ": that is the folder the table's games are kept in; record into another "
                                      "folder\n"));
        EXPECT_TRUE(snapshot(dir) == before) << "the game's folder changed";
    }
}

} // namespace shot_own_files_test
