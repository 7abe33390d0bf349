// dos_fopen: names without regard to case, text translation, and a write
// that replaces the old file only when it all reached the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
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
    fs::create_directory("VMB.DAT");
    put("VMB.DAT/keep", "k");
    std::FILE* f = dos_fopen("vmb.dat", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("1 a\n", f);
    EXPECT_EQ(std::fclose(f), EOF);
    EXPECT_EQ(slurp("VMB.DAT/keep"), "k");
    EXPECT_EQ(names("."), std::vector<std::string>{"VMB.DAT"});
}

TEST_F(Files, NoTemporaryFileMeansNoStream)
{
    EXPECT_EQ(dos_fopen("missing/VMB.DAT", "wt"), nullptr);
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
