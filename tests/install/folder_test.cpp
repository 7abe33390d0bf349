// The game's folder: the player's own, made once with the delivered table;
// reads that fall back on the installed files while writes stay home; a
// table that cannot be read; the text kept for a message box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_backend.h"
#include "files.h"
#include "pc.h"
#include "dos.h"
#include "home.h"
#include "notice.h"
#include "vpc.h"
#include "vpc_files.h"

namespace fs = std::filesystem;

namespace {

using namespace vomba::testing;  // put, slurp, read_all, Scratch

class Folders : public ::testing::Test {
protected:
    Scratch scratch{"folders"};
    fs::path dir = scratch.path(), inst = dir / "share", play = dir / "play";

    void SetUp() override
    {
        fs::create_directories(inst);
        scratch.enter("play");
    }
    void TearDown() override { vpc::set_fallback_folder(""); }
};

TEST_F(Folders, ReadsFallBackOnlyForNamesTheCurrentFolderLacks)
{
    put(inst / "vpallo.pcx", "installed ball");
    put(inst / "VMB.DAT", "1   A\r\n");
    put(inst / "VTAUSTA.PCX", "installed background");
    fs::create_directory(play / "VTAUSTA.PCX");  // there, but not a file
    vpc::set_fallback_folder(inst.string());

    std::FILE* f = dos_fopen("VPALLO.PCX", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "installed ball");
    f = dos_fopen("VMB.DAT", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "1   A\n");
    EXPECT_EQ(dos_fopen("VTAUSTA.PCX", "rb"), nullptr);
    EXPECT_EQ(dos_fopen("KNIMET.PCX", "rb"), nullptr);

    put(play / "VPallo.Pcx", "my ball");
    f = dos_fopen("VPALLO.PCX", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "my ball");

    // The table is written at home, the installed one stays as it was.
    f = dos_fopen("VMB.DAT", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("20   B\n", f);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(slurp(play / "VMB.DAT"), "20   B\r\n");
    EXPECT_EQ(slurp(inst / "VMB.DAT"), "1   A\r\n");
}

TEST_F(Folders, TableThatCannotBeReadDoesNotOpen)
{
    put(inst / "VMB.DAT", "1   A\r\n");
    vpc::set_fallback_folder(inst.string());
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        // Reading the start of this file fails with EIO.
        {"a read error", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(play / "vmb.dat");
        errno = 0;
        EXPECT_EQ(dos_fopen("VMB.DAT", "rt"), nullptr);
        EXPECT_NE(errno, 0);
        fs::remove_all(play / "vmb.dat");
    }
}

TEST_F(Folders, PlayerFolderIsMadeOnceWithTheDeliveredTable)
{
    put(inst / "VMB.DAT", "5000   MAJAVA\r\n");
    fs::path player = dir / "data" / "deep" / "vomba";
    EXPECT_EQ(vpc::prepare_player_folder(player.string(), inst.string()), "");
    EXPECT_EQ(slurp(player / "VMB.DAT"), "5000   MAJAVA\r\n");
    EXPECT_EQ(fs::status(player).permissions(), fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(player), {}), 1);  // no temporary file left

    // The player's own table stays, readable or not.
    put(player / "vmb.dat", "10   OMA\r\n");
    fs::remove(player / "VMB.DAT");
    EXPECT_EQ(vpc::prepare_player_folder(player.string(), inst.string()), "");
    EXPECT_EQ(slurp(player / "vmb.dat"), "10   OMA\r\n");
    EXPECT_FALSE(fs::exists(player / "VMB.DAT"));
    fs::remove(player / "vmb.dat");
    fs::create_directory(player / "VMB.DAT");
    EXPECT_EQ(vpc::prepare_player_folder(player.string(), inst.string()), "");
    EXPECT_TRUE(fs::is_directory(player / "VMB.DAT"));

    put(dir / "file", "");
    EXPECT_NE(vpc::prepare_player_folder((dir / "file" / "vomba").string(), inst.string()), "");
    EXPECT_NE(vpc::prepare_player_folder("", inst.string()), "");
}

class Env {
public:
    explicit Env(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~Env()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    void set(const char* v)
    {
        if (v) ::setenv(name_, v, 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PlayerFolder, FollowsXdgDataHomeWhenItIsAbsolute)
{
    Env xdg("XDG_DATA_HOME"), home("HOME");
    struct Case {
        const char* xdg;
        const char* home;
        const char* want;
    };
    const Case cases[] = {
        {"/x/data", "/h", "/x/data/vomba"},
        {nullptr, "/h", "/h/.local/share/vomba"},
        {"", "/h", "/h/.local/share/vomba"},
        {"relative/data", "/h", "/h/.local/share/vomba"},
    };
    for (const Case& c : cases) {
        xdg.set(c.xdg);
        home.set(c.home);
        EXPECT_EQ(vpc::player_folder(), c.want) << (c.xdg ? c.xdg : "(unset)");
    }
}

// --- The text a message box shows ------------------------------------------------

std::string notice_after(bool mouse, const std::function<int()>& entry, int& status)
{
    vpc::testing::FakeBackend backend;
    backend.mouse = mouse;
    vpc::Machine::get().reset(&backend);
    status = vpc::Machine::get().run(entry);
    return vpc::fatal_notice(status);
}

TEST(FatalNotice, KeepsWhatWasPrintedSinceGraphicsModeInUtf8)
{
    int status = 0;
    // A message printed on the graphics screen survives the switch to text.
    std::string t = notice_after(true, [] {
        cprintf("before");
        set_video_mode(0x13);
        cprintf("\nVirhe: PCX-tiedostoa ei l\xF6ydy!\n");
        set_video_mode(3);
        dos_exit(1);
        return 0;
    }, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(t, "Virhe: PCX-tiedostoa ei l\xC3\xB6ydy!");

    // A quit prints the banner: nothing to show.
    t = notice_after(true, [] {
        set_video_mode(0x13);
        set_video_mode(3);
        cprintf("\nVomba 1.0");
        return 0;
    }, status);
    EXPECT_EQ(t, "");

    // Without a mouse the program ends with 0, and the message still shows.
    t = notice_after(false, [] {
        set_video_mode(0x13);
        REGS r;
        int86(0x33, &r, &r);
        set_video_mode(3);
        cprintf("Laitteistovirhe: hiirt\xE4 ei voitu alustaa!");
        cprintf("\nVomba 1.0");
        return 0;
    }, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t, "Laitteistovirhe: hiirt\xC3\xA4 ei voitu alustaa!\nVomba 1.0");

    // A fresh machine forgets the last run's text.
    t = notice_after(true, [] { return 1; }, status);
    EXPECT_EQ(t, "");
}

} // namespace
