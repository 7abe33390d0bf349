// dos_fopen: names without regard to case, text translation, and a write
// that replaces the old file only when it all reached the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fake_backend.h"
#include "files.h"
#include "dos.h"
#include "vpc.h"

namespace fs = std::filesystem;

namespace {

using namespace vomba::testing;  // put, slurp, read_all, Scratch

class Files : public ::testing::Test {
protected:
    Scratch dir{"files"};

    void SetUp() override { dir.enter(); }
    void TearDown() override { ::umount2((dir / "small").c_str(), MNT_DETACH); }
    static std::vector<std::string> names(const fs::path& d)
    {
        std::vector<std::string> v;
        for (auto& e : fs::directory_iterator(d)) v.push_back(e.path().filename());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(Files, NameMatchesWithoutRegardToCase)
{
    put("vPallo.pcx", "ball");
    std::FILE* f = dos_fopen("VPALLO.PCX", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "ball");
    EXPECT_EQ(dos_fopen("VTAUSTA.PCX", "rb"), nullptr);
    EXPECT_EQ(dos_fopen("VTAUSTA.PCX", "rt"), nullptr);
    EXPECT_EQ(dos_fopen("./VPALLO.PCX", "rb"), nullptr);  // a path is taken literally
}

TEST_F(Files, ExactNameIsPreferred)
{
    put("vmb.dat", "lower");
    put("VMB.DAT", "upper");
    put("Vmb.Dat", "mixed");
    for (auto [name, want] : {std::pair{"vmb.dat", "lower"}, {"VMB.DAT", "upper"}, {"Vmb.Dat", "mixed"}}) {
        std::FILE* f = dos_fopen(name, "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_all(f), want);
    }
}

TEST_F(Files, TextReadTakesCrLfAndLf)
{
    put("VMB.DAT", "100   a\r\n90   b\nlone\rcr\r\n\r\nend\r");
    std::FILE* f = dos_fopen("vmb.dat", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "100   a\n90   b\nlone\rcr\n\nend\r");
}

TEST_F(Files, TextReadJoinsCrLfSplitAcrossBlocks)
{
    // Lines of every length put a CR at the end of many read blocks.
    std::string raw, want;
    for (int i = 0; raw.size() < 300000; ++i) {
        std::string line(static_cast<std::size_t>(i % 13), 'x');
        raw += line + "\r\n";
        want += line + "\n";
    }
    put("big.txt", raw);
    std::FILE* f = dos_fopen("BIG.TXT", "rt");
    ASSERT_NE(f, nullptr);
    std::string got;
    char buf[4093];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) got.append(buf, n);
    std::fclose(f);
    auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(got == want) << "sizes " << got.size() << " / " << want.size() << ", first difference at "
                             << (diff.first - got.begin());
}

TEST_F(Files, TextWriteUsesCrLfAndReplacesTheFileInItsOwnCase)
{
    put("vmb.dat", "old\r\n");
    std::FILE* f = dos_fopen("VMB.DAT", "wt");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%d   %s\n%d   %s\n", 2000, "MATTI", 1500, "LIISA");
    EXPECT_EQ(slurp("vmb.dat"), "old\r\n");  // untouched until closed
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(slurp("vmb.dat"), "2000   MATTI\r\n1500   LIISA\r\n");
    EXPECT_EQ(names("."), std::vector<std::string>{"vmb.dat"});

    f = dos_fopen("NEW.DAT", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("x\n", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(slurp("NEW.DAT"), "x\r\n");
}

TEST_F(Files, FullDiskLeavesTheOldFile)
{
    fs::create_directory("small");
    if (::mount("tmpfs", "small", "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    put("small/VMB.DAT", "old\r\n");
    std::FILE* f = dos_fopen("small/VMB.DAT", "wt");
    ASSERT_NE(f, nullptr);
    std::string line(1000, 'z');
    for (int i = 0; i < 100; ++i) std::fprintf(f, "%s\n", line.c_str());
    EXPECT_EQ(std::fclose(f), EOF);
    EXPECT_EQ(slurp("small/VMB.DAT"), "old\r\n");
    EXPECT_EQ(names("small"), std::vector<std::string>{"VMB.DAT"});
}

TEST_F(Files, FailedRenameLeavesTheOldEntry)
{
    // A folder of that name is no file to write.
    fs::create_directory("VMB.DAT");
    put("VMB.DAT/keep", "k");
    EXPECT_EQ(dos_fopen("vmb.dat", "wt"), nullptr);
    EXPECT_EQ(names("."), std::vector<std::string>{"VMB.DAT"});

    // One that takes the file's place while it is being written.
    fs::remove_all("VMB.DAT");
    put("VMB.DAT", "old\r\n");
    std::FILE* f = dos_fopen("vmb.dat", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("1 a\n", f);
    fs::remove("VMB.DAT");
    fs::create_directory("VMB.DAT");
    put("VMB.DAT/keep", "k");
    EXPECT_EQ(std::fclose(f), EOF);
    EXPECT_EQ(slurp("VMB.DAT/keep"), "k");
    EXPECT_EQ(names("."), std::vector<std::string>{"VMB.DAT"});
}

TEST_F(Files, NoTemporaryFileMeansNoStream)
{
    EXPECT_EQ(dos_fopen("missing/VMB.DAT", "wt"), nullptr);
}

// A FIFO would block the open for ever, a device would feed the game
// without end: anything but a plain file is one that cannot be opened, at
// once, and is left as it is.
TEST_F(Files, OnlyAPlainFileOpens)
{
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    fs::create_symlink("/dev/zero", "zero");
    fs::create_symlink("/dev/null", "null");
    fs::create_directory("folder");
    for (const char* name : {"fifo", "zero", "null", "folder"}) {
        for (const char* mode : {"rb", "rt", "wt"}) {
            auto t0 = std::chrono::steady_clock::now();
            std::FILE* f = dos_fopen(name, mode);
            EXPECT_EQ(f, nullptr) << name << " " << mode;
            if (f) std::fclose(f);
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500)) << name << " " << mode;
        }
    }
    EXPECT_EQ(fs::status("fifo").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink("zero"));
    EXPECT_EQ(names("."), (std::vector<std::string>{"fifo", "folder", "null", "zero"}));
}

// A text file is read only as far as the reader asks: a 2 GB sparse one
// opens and gives its first bytes at once.
TEST_F(Files, HugeTextFileCostsNothingUntilRead)
{
    {
        std::ofstream("HUGE.DAT", std::ios::binary) << "1   A\r\n";
    }
    fs::resize_file("HUGE.DAT", 2000000000ull);
    auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = dos_fopen("huge.dat", "rt");
    ASSERT_NE(f, nullptr);
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "1   A\n");
    EXPECT_EQ(std::fgetc(f), 0);
    std::fclose(f);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
}

// A link is written through: the file it names is replaced in its own
// folder and the link stays. A read-only table is left as it is.
TEST_F(Files, LinkIsWrittenThroughAndReadOnlyIsKept)
{
    fs::create_directory("real");
    put("real/scores.dat", "old\r\n");
    fs::create_symlink("real/scores.dat", "VMB.DAT");
    std::FILE* f = dos_fopen("VMB.DAT", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("new\n", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_TRUE(fs::is_symlink("VMB.DAT"));
    EXPECT_EQ(slurp("real/scores.dat"), "new\r\n");
    EXPECT_EQ(names("real"), std::vector<std::string>{"scores.dat"});
    EXPECT_EQ(names("."), (std::vector<std::string>{"VMB.DAT", "real"}));

    // Read-only as DOS knows it: kept even for the superuser.
    ::chmod("real/scores.dat", 0444);
    put("OWN.DAT", "mine\r\n");
    ::chmod("OWN.DAT", 0444);
    for (const char* name : {"vmb.dat", "own.dat"}) {
        EXPECT_EQ(dos_fopen(name, "wt"), nullptr) << name;
    }
    EXPECT_EQ(slurp("real/scores.dat"), "new\r\n");
    EXPECT_EQ(slurp("OWN.DAT"), "mine\r\n");
    struct stat st;
    ASSERT_EQ(::stat("OWN.DAT", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(names("."), (std::vector<std::string>{"OWN.DAT", "VMB.DAT", "real"}));
}

// What a killed write left is removed by the next one, under the lock;
// files that only look alike stay.
TEST_F(Files, NextWriteRemovesWhatAKilledOneLeft)
{
    put("VMB.DAT", "old\r\n");
    for (const char* name : {".VMB.DAT.a1B2c3", ".VMB.DAT.zzzzzz", ".VMB.DAT.lock"}) put(name, "left");
    for (const char* name : {".VMB.DAT.keep", "VMB.DAT.a1B2c3", ".OTHER.DAT.a1B2c3"}) put(name, "other");
    std::FILE* f = dos_fopen("VMB.DAT", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("new\n", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(slurp("VMB.DAT"), "new\r\n");
    EXPECT_EQ(names("."), (std::vector<std::string>{".OTHER.DAT.a1B2c3", ".VMB.DAT.keep", "VMB.DAT",
                                                    "VMB.DAT.a1B2c3"}));
}

// A write holds the file's lock from its open to its close: a second one
// waits, and a read between its open and close sees what the first wrote.
TEST_F(Files, SecondWriteWaitsForTheFirst)
{
    put("VMB.DAT", "old\r\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::FILE* f = dos_fopen("VMB.DAT", "wt");
        if (::write(ready[1], "x", 1) != 1 || !f) _exit(2);
        ::usleep(300000);
        std::fputs("first\n", f);
        _exit(std::fclose(f) == 0 ? 0 : 1);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = dos_fopen("VMB.DAT", "wt");
    auto waited = std::chrono::steady_clock::now() - t0;
    ASSERT_NE(f, nullptr);
    std::FILE* in = dos_fopen("VMB.DAT", "rt");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_all(in), "first\n");
    std::fputs("second\n", f);
    EXPECT_EQ(std::fclose(f), 0);
    int st = 0;
    ::waitpid(child, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_GT(waited, std::chrono::milliseconds(200));
    EXPECT_EQ(slurp("VMB.DAT"), "second\r\n");
    EXPECT_EQ(names("."), std::vector<std::string>{"VMB.DAT"});
    ::close(ready[0]);
    ::close(ready[1]);
}

// Writers killed at random moments: the table is always the old one or the
// new one, byte for byte, and at most the last killed write's leftovers are
// there until the next write removes them.
TEST_F(Files, KilledWritesLeaveAWholeTable)
{
    const std::string a = "5000   ALPHA\r\n4000   BETA\r\n3000   GAMMA\r\n2000   DELTA\r\n1000   EPSILON\r\n";
    const std::string b = "9   Z\r\n8   Y\r\n7   X\r\n6   W\r\n5   V\r\n";
    put("VMB.DAT", a);
    std::mt19937 rng(20261223);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    int bad = 0, most_left = 0;
    for (int kill = 0; kill < 300; ++kill) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                std::FILE* f = dos_fopen("VMB.DAT", "wt");
                if (!f) _exit(2);
                std::string text = i % 2 ? a : b;
                for (char& ch : text)
                    if (ch == '\r') ch = '\0';
                text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
                std::fputs(text.c_str(), f);
                if (std::fclose(f) != 0) _exit(3);
            }
        }
        ::usleep(static_cast<useconds_t>(delay_us(rng)));
        ::kill(child, SIGKILL);
        int st = 0;
        ::waitpid(child, &st, 0);
        EXPECT_TRUE(WIFSIGNALED(st)) << "a writer failed: status " << WEXITSTATUS(st);
        std::string now = slurp("VMB.DAT");
        if (now != a && now != b) ++bad;
        most_left = std::max(most_left, static_cast<int>(names(".").size()) - 1);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_LE(most_left, 2);  // one temporary file and one lock file at most
    std::FILE* f = dos_fopen("VMB.DAT", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("1   A\n", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(names("."), std::vector<std::string>{"VMB.DAT"});
}

TEST_F(Files, ProcessEndClosesWhatIsOpenAndDropsAHalfWrittenTable)
{
    put("VMB.DAT", "old\r\n");
    put("PIC.PCX", "bytes");
    auto open_fds = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    auto fds_before = open_fds();
    vpc::testing::FakeBackend backend;
    vpc::Machine::get().reset(&backend);
    int status = vpc::Machine::get().run([] {
        std::FILE* in = dos_fopen("pic.pcx", "rb");
        std::FILE* text = dos_fopen("vmb.dat", "rt");
        std::FILE* out = dos_fopen("vmb.dat", "wt");
        if (!in || !text || !out) return 2;
        std::fputs("new\n", out);
        std::fflush(out);
        dos_exit(1);  // none of the three closed
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(slurp("VMB.DAT"), "old\r\n");
    EXPECT_EQ(names("."), (std::vector<std::string>{"PIC.PCX", "VMB.DAT"}));
    EXPECT_EQ(open_fds(), fds_before);
}

} // namespace
