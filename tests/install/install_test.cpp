// The game as installed: `cmake --install` into a scratch DESTDIR, then the
// installed vomba-headless run from other folders, as a launcher would.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "png_read.h"
#include "run.h"
#include "terminal.h"
#include "script_run.h"
#include "palette.h"
#include "pcx_write.h"

namespace fs = std::filesystem;
using namespace vomba::testing;

namespace {

// Five rows below zero, so a game that ends with no points at all still enters the table, at the
// top, and E falls off.
const std::string kLow = "-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n-5   E\r\n";
// Used both as the list of what the install must deliver and as the set of files that makes a
// folder playable.
const std::vector<std::string> kPictures = {
    "VOMBAKIRJA.PCX", "VVALIKKO.PCX", "VKONT.PCX",     "VOPTIO.PCX",    "VAPUA.PCX",    "VINFO.PCX",
    "PALIKAT1.PCX",   "PALIKAT2.PCX", "PALIKAT3.PCX",  "PALIKAT4.PCX",  "PALIKAT5.PCX", "PALIKAT6.PCX",
    "PALIKAT7.PCX",   "PALIKAT8.PCX", "PALIKAT9.PCX",  "PALIKAT10.PCX", "KNIMET.PCX",   "VLAUTA.PCX",
    "VPALLO.PCX",     "VTAUSTA.PCX",  "VNIMI.PCX",     "VTULOS.PCX"};
// A game: three balls fall, then a name when the table asks for one.
const std::vector<std::string> kGame = {"key enter", "idle", "type Ville", "key enter", "wait 4",
                                        "key esc",   "wait 4", "key esc"};

// A 320 x 200 PCX of one colour index (the palette comes from the font sheet).
std::string solid_pcx(unsigned char index)
{
    return vomba::testing::as_string(
        vomba::testing::pcx_file(320, 200, vomba::testing::Bytes(64000, index), vomba::testing::Bytes(768, 0)));
}

// One install serves the whole suite, so tests must leave the files under prefix as they are. What
// a test writes goes under work, a folder named after the test.
class Installed : public ::testing::Test {
protected:
    static inline fs::path root, prefix;
    static inline RunResult install;

    static void SetUpTestSuite()
    {
        root = vomba::testing::new_folder("install");
        // Installed for /usr/local but unpacked elsewhere: the programs must
        // find their files from where they are.
        ::setenv("DESTDIR", (root / "dest").c_str(), 1);
        // DESTDIR is put in front of the prefix, so the files land in dest/usr/local under the
        // scratch root. It is unset right after, or the later install of
        // ReinstallKeepsThePlayedTable would go there too.
        install = run_program(VOMBA_CMAKE, {"--install", VOMBA_BINARY_DIR, "--prefix", "/usr/local"}, "", "", 120);
        ::unsetenv("DESTDIR");
        prefix = root / "dest/usr/local";
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    fs::path work;  // the scratch folders of one test
    fs::path io;    // its script, log and shots
    RunResult result;
    std::vector<std::string> log;

    void SetUp() override
    {
        // Checked here and not in the suite's set-up, so that each test fails with the installer's
        // own output and its body does not run.
        ASSERT_EQ(install.status, 0) << install.out << install.err
                                     << "(the icon target builds what the install takes)";
        work = root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        io = work / "io";
        fs::create_directories(io);
        fs::create_directories(work / "elsewhere");
        ::setenv("LC_ALL", "C", 1);  // console bytes as the game wrote them
        ::setenv("XDG_DATA_HOME", (work / "a").c_str(), 1);
    }

    fs::path share() const { return prefix / "share/vomba"; }
    // The game's folder for a player whose XDG_DATA_HOME is work/who; SetUp points that variable
    // at "a".
    fs::path player(const char* who = "a") const { return work / who / "vomba"; }

    // Runs the installed vomba-headless in `dir` on these script lines.
    void run(const std::vector<std::string>& script, const fs::path& dir, std::vector<std::string> options = {})
    {
        // Both result and log are replaced by each run, so checks must come before the next one.
        std::string text, log_text;
        for (const auto& l : script) text += l + "\n";
        result = vomba::testing::run_script((prefix / "bin/vomba-headless").string(), dir, io, text, options, 60,
                                            true, log_text);
        log = vomba::testing::lines(log_text);
    }
    // The texts of the message boxes in the last run's log, in order. The prefix "message box " is
    // 12 characters long, and what follows it is the text.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> v;
        for (const auto& l : log)
            if (l.rfind("message box ", 0) == 0) v.push_back(l.substr(12));
        return v;
    }
};

TEST_F(Installed, FilesInTheirPlaces)
{
    for (const char* p : {"bin/vomba", "bin/vomba-headless"})
        EXPECT_EQ(::access((prefix / p).c_str(), X_OK), 0) << p;
    for (const std::string& name : kPictures) {
        ASSERT_TRUE(fs::is_regular_file(share() / name)) << name;
        EXPECT_EQ(slurp(share() / name), slurp(fs::path(VOMBA_RUN_DIR) / name)) << name;
    }
    EXPECT_TRUE(std::regex_match(slurp(share() / "VMB.DAT"),
                                 std::regex("(-?[0-9]+   [A-Za-z0-9 ]{0,10}\r\n){5}")));
    for (int size : {32, 64, 128, 256}) {
        std::string s = std::to_string(size);
        vomba::testing::Image icon;
        ASSERT_TRUE(vomba::testing::read_png(
            (prefix / ("share/icons/hicolor/" + s + "x" + s + "/apps/arpa.home.vomba.png")).string(), icon));
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
    }
    for (const char* page : {"vomba.6", "vomba-headless.6"})
        EXPECT_EQ(slurp(prefix / "share/man/man6" / page), slurp(fs::path(VOMBA_SOURCE_DIR) / "dist" / page)) << page;

    // The entry starts the program and shows the icon that were installed.
    fs::path desktop = prefix / "share/applications/arpa.home.vomba.desktop";
    std::string entry = slurp(desktop);
    EXPECT_NE(entry.find("\nExec=vomba\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=arpa.home.vomba\n"), std::string::npos);
    RunResult v = run_program("/usr/bin/desktop-file-validate", {desktop.string()});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_EQ(v.out, "");
    // Pedantic, and nothing left to say at any level.
    v = run_program("/usr/bin/appstreamcli", {"validate", "--pedantic", "--no-net",
                                              (prefix / "share/metainfo/arpa.home.vomba.metainfo.xml").string()});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_FALSE(std::regex_search(v.out + v.err, std::regex("(^|\n)[EWIP]: "))) << v.out << v.err;
    // The screenshots it names are installed.
    std::string metainfo = slurp(prefix / "share/metainfo/arpa.home.vomba.metainfo.xml");
    std::smatch m;
    int named = 0;
    for (auto it = metainfo.cbegin();
         std::regex_search(it, metainfo.cend(), m, std::regex("/screenshots/([a-z0-9]+\\.png)</image>"));
         it = m.suffix().first, ++named) {
        vomba::testing::Image shot;
        ASSERT_TRUE(vomba::testing::read_png((share() / "screenshots" / m[1].str()).string(), shot)) << m[1];
        EXPECT_EQ(shot.width, 1280) << m[1];
        EXPECT_EQ(shot.height, 960) << m[1];
    }
    EXPECT_EQ(named, 4);
}

TEST_F(Installed, EachPlayerKeepsATableOfTheirOwn)
{
    const std::string delivered = slurp(share() / "VMB.DAT");
    // Starting the game and leaving it at once is enough to make the player's folder with a copy
    // of the delivered table.
    run({"key esc"}, work / "elsewhere");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kBanner);
    EXPECT_EQ(slurp(player() / "VMB.DAT"), delivered);
    // The folder the game was started from gets no file, neither here nor after a full game below.
    EXPECT_TRUE(fs::is_empty(work / "elsewhere"));

    ::setenv("XDG_DATA_HOME", (work / "b").c_str(), 1);
    run({"key esc"}, work / "elsewhere");
    EXPECT_EQ(slurp(player("b") / "VMB.DAT"), delivered);

    // Player a plays on a table that any score beats.
    put(player() / "VMB.DAT", kLow);
    ::setenv("XDG_DATA_HOME", (work / "a").c_str(), 1);
    run(kGame, work / "elsewhere");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner);
    // Ville stands first, the old rows move down one, and E is gone because the table keeps five.
    EXPECT_TRUE(std::regex_match(slurp(player() / "VMB.DAT"),
                                 std::regex("[0-9]+   Ville\r\n-1   A\r\n-2   B\r\n-3   C\r\n-4   D\r\n")))
        << slurp(player() / "VMB.DAT");
    // Player a's score must show up neither in b's table nor in the installed one.
    EXPECT_EQ(slurp(player("b") / "VMB.DAT"), delivered);
    EXPECT_EQ(slurp(share() / "VMB.DAT"), delivered);
    EXPECT_TRUE(fs::is_empty(work / "elsewhere"));

    // Without XDG_DATA_HOME the folder is under the home.
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", (work / "home").c_str(), 1);
    run({"key esc"}, work / "elsewhere");
    EXPECT_EQ(slurp(work / "home/.local/share/vomba/VMB.DAT"), delivered);
}

TEST_F(Installed, PictureInThePlayersFolderIsShown)
{
    run({"wait 10", "shot installed.png", "key esc"}, work / "elsewhere");
    ASSERT_EQ(result.status, 0);
    put(player() / "vvalikko.pcx", solid_pcx(255));
    run({"wait 10", "shot own.png", "key esc"}, work / "elsewhere");
    ASSERT_EQ(result.status, 0);

    // Colour 255 of the game palette, as the display widens it.
    std::string font = slurp(share() / "VOMBAKIRJA.PCX");
    ASSERT_GT(font.size(), 769u);
    std::array<std::uint8_t, 3> want;
    for (int k = 0; k < 3; ++k) {
        unsigned v = static_cast<unsigned char>(font[font.size() - 3 + k]) >> 2;
        want[k] = vomba::testing::shown_component(v);
    }
    auto count = [&](const char* shot) {
        vomba::testing::Image im;
        EXPECT_TRUE(vomba::testing::read_png((io / shot).string(), im)) << shot;
        int n = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) n += im.at(x, y) == want;
        return n;
    };
    EXPECT_LT(count("installed.png"), 32000);
    EXPECT_GT(count("own.png"), 60000);  // all but the cursor
}

TEST_F(Installed, FolderWithTheGameFilesPlaysThere)
{
    fs::path game = work / "game";
    fs::create_directories(game);
    for (const std::string& name : kPictures) fs::copy_file(share() / name, game / name);
    // One file gets a name in small letters, so the folder must be recognised whatever the case of
    // its names.
    fs::rename(game / "VOMBAKIRJA.PCX", game / "vombakirja.pcx");
    put(game / "VMB.DAT", kLow);
    run(kGame, game);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::regex_match(slurp(game / "VMB.DAT"), std::regex("[0-9]+   Ville\r\n(.*\r\n){4}")));
    // The player's own folder is not even made when the game plays in the current one.
    EXPECT_FALSE(fs::exists(work / "a"));
}

TEST_F(Installed, TableThatCannotBeReadGivesTheGamesMessage)
{
    // Makes the player's folder, in which each case then replaces the table.
    run({"key esc"}, work / "elsewhere");
    const std::string message = "Virhe tiedoston VMB.DAT avauksessa!";
    struct Case {
        const char* what;
        bool folder;  // else a file whose first read fails with EIO
        std::vector<std::string> script;
        std::string out;
    };
    // The score screen and the end of a game each open the table. At a game's end the printed text
    // starts with a line break; the box shows the message without it in both.
    const Case cases[] = {
        {"folder, score screen", true, {"key down", "key down", "key enter", "wait 4", "key esc"}, message},
        {"folder, game end", true, {"key enter", "idle", "key esc"}, "\n" + message},
        {"read error, score screen", false, {"key down", "key down", "key enter", "wait 4", "key esc"}, message},
        {"read error, game end", false, {"key enter", "idle", "key esc"}, "\n" + message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not what it points to, so the /proc file of an earlier case is
        // left alone.
        fs::remove_all(player() / "VMB.DAT");
        if (c.folder) fs::create_directory(player() / "VMB.DAT");
        else fs::create_symlink("/proc/self/mem", player() / "VMB.DAT");
        run(c.script, work / "elsewhere");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.out);
        // symlink_status does not follow the link, so this shows that the game left the folder or
        // link in place and put no new table there.
        EXPECT_EQ(fs::is_directory(fs::symlink_status(player() / "VMB.DAT")), c.folder);
        EXPECT_EQ(boxes(), std::vector<std::string>{message});
    }
}

TEST_F(Installed, FatalMessageReachesTheMessageBoxWithoutATerminal)
{
    fs::path bare = work / "bare";  // the font sheet and nothing else
    fs::create_directories(bare);
    fs::copy_file(share() / "VOMBAKIRJA.PCX", bare / "VOMBAKIRJA.PCX");
    // The window closed while the message waits for its key: the box
    // keeps the message; a key read answered it on the screen, and no box
    // follows.
    run({}, bare);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Virhe PCX-tiedoston avauksessa: Tiedostoa VOPTIO.PCX ei l\xF6ydy!\n");
    // The program prints the game's own byte F6 for the letter, while the box gets it in UTF-8 as
    // C3 B6.
    EXPECT_EQ(boxes(), std::vector<std::string>{"Virhe PCX-tiedoston avauksessa: Tiedostoa VOPTIO.PCX ei l\xC3\xB6ydy!"});
    run({"key esc"}, bare);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(boxes(), std::vector<std::string>{});

    run({"key down", "key enter", "key down", "key enter"}, work / "elsewhere", {"--no-mouse"});
    EXPECT_EQ(result.status, 0);
    // A status of 0 does not keep the box away here. The log writes a line break inside a box's
    // text as a backslash and an n, so that a box stays on one line; substr drops the banner's own
    // first character, which that pair stands for.
    EXPECT_EQ(boxes(), std::vector<std::string>{"Laitteistovirhe: hiirt\xC3\xA4 ei voitu alustaa!\\n" + kBanner.substr(1)});

    run({"key esc"}, work / "elsewhere");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
}

TEST_F(Installed, TerminalGetsNoMessageBox)
{
    fs::path bare = work / "bare";
    fs::create_directories(bare);
    fs::copy_file(share() / "VOMBAKIRJA.PCX", bare / "VOMBAKIRJA.PCX");
    put(io / "script.txt", "key esc\n");
    std::string program = (prefix / "bin/vomba-headless").string();
    std::string log_file = (io / "log.txt").string();
    // The message waits for a key on the terminal.
    int status = -1;
    std::string out = on_terminal({program, "--script", (io / "script.txt").string(), "--log", log_file}, bare,
                                  status, "\n", 100);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("VOPTIO.PCX"), std::string::npos) << out;
    std::string lines = slurp(log_file);
    EXPECT_NE(lines.find("exit 1"), std::string::npos);
    EXPECT_EQ(lines.find("message box"), std::string::npos);
}

// The one-user install puts the game's folder where the player's own is:
// a reinstall keeps the table that was played there.
TEST_F(Installed, ReinstallKeepsThePlayedTable)
{
    fs::path home = work / "home";
    fs::path local = home / ".local";
    // No DESTDIR this time: the files go straight under the home, where the installed table and
    // the player's table are one and the same file.
    auto install_there = [&] {
        return run_program(VOMBA_CMAKE, {"--install", VOMBA_BINARY_DIR, "--prefix", local.string()}, "", "", 120);
    };
    RunResult first = install_there();
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const fs::path table = local / "share/vomba/VMB.DAT";
    const std::string delivered = slurp(table);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.c_str(), 1);
    put(table, kLow);
    std::string text;
    for (const auto& l : kGame) text += l + "\n";
    put(io / "s.txt", text);
    // Not through run, which would start the suite's shared install instead of this one.
    result = run_program((local / "bin/vomba-headless").string(), {"--script", (io / "s.txt").string()},
                         (work / "elsewhere").string(), "", 60);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string played = slurp(table);
    // Asserted, because a table the game had not changed would make the comparison after the
    // reinstall prove nothing.
    ASSERT_TRUE(std::regex_match(played, std::regex("[0-9]+   Ville\r\n(.*\r\n){4}"))) << played;

    RunResult again = install_there();
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(slurp(table), played);
    EXPECT_NE(again.out.find("Kept: " + table.string()), std::string::npos) << again.out;

    // Another case of the name is the same table to the game.
    fs::rename(table, local / "share/vomba/vmb.dat");
    // The install must find vmb.dat and add no VMB.DAT beside it, or the folder would hold two
    // tables for one name.
    again = install_there();
    EXPECT_EQ(slurp(local / "share/vomba/vmb.dat"), played);
    EXPECT_FALSE(fs::exists(table));
    fs::remove(local / "share/vomba/vmb.dat");
    // With no table under either name, the reinstall delivers a fresh one.
    again = install_there();
    EXPECT_EQ(slurp(table), delivered);
}

// Without a folder of the player's own the game plays on the installed
// files, says so, and writes nothing under the prefix.
TEST_F(Installed, NoPlayersFolderWritesNothingInstalled)
{
    // XDG_DATA_HOME now names a plain file, so no folder can be made below it.
    put(work / "a", "a file where the folder would go");
    const std::string delivered = slurp(share() / "VMB.DAT");
    // The time is compared as well as the content, since a rewrite with the same bytes would leave
    // the content equal.
    auto before = fs::last_write_time(share() / "VMB.DAT");
    run(kGame, work / "elsewhere");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner);
    EXPECT_NE(result.err.find("vomba-headless: cannot make " + player().string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("no score is kept"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("vomba-headless: score not saved: cannot write VMB.DAT: "), std::string::npos)
        << result.err;
    EXPECT_EQ(slurp(share() / "VMB.DAT"), delivered);
    EXPECT_EQ(fs::last_write_time(share() / "VMB.DAT"), before);
    // Looks for a leftover whose name starts with a dot, which a listing would normally hide.
    for (auto& e : fs::directory_iterator(share())) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    EXPECT_TRUE(fs::is_empty(work / "elsewhere"));
}

// VOMBA_LOG names a file of the folder the player started in: never the
// table of the game's own folder. One that cannot be written is said.
TEST_F(Installed, WindowLogIsWhereThePlayerStarted)
{
    run({"key esc"}, work / "elsewhere");  // the player's folder with its table
    const std::string table = slurp(player() / "VMB.DAT");
    std::string program = (prefix / "bin/vomba").string();
    // Without these variables the program finds no display and ends by itself, after it has dealt
    // with the log.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(v);
    ::setenv("VOMBA_LOG", "VMB.DAT", 1);
    RunResult r = run_program(program, {}, (work / "elsewhere").string(), "", 20);
    EXPECT_EQ(r.status, 1) << r.err;  // no display: it says so and ends
    // The relative name was taken from the starting folder, although the game's own folder also
    // has a VMB.DAT, which must keep its content.
    EXPECT_TRUE(fs::exists(work / "elsewhere/VMB.DAT"));
    EXPECT_EQ(slurp(player() / "VMB.DAT"), table);

    ::setenv("VOMBA_LOG", (work / "none/log.txt").c_str(), 1);
    // The folder "none" does not exist, so the log cannot be created, and the message must name
    // the variable and the path.
    r = run_program(program, {}, (work / "elsewhere").string(), "", 20);
    ::unsetenv("VOMBA_LOG");
    EXPECT_NE(r.err.find("vomba: VOMBA_LOG=" + (work / "none/log.txt").string() + ": cannot write it: "),
              std::string::npos)
        << r.err;
}

} // namespace
