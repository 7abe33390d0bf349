// Decoding pictures and palettes, showing them, the retrace wait, and the
// two ways a missing file ends the program.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "kuva.h"
#include "graphics_support.h"

namespace gfx {
namespace {

struct DecodeCase {
    const char* name;
    Bytes file;
    Bytes expected;    // the buffer's first bytes after decoding
    std::size_t untouched_from;  // from here on the buffer keeps its fill
};

Bytes repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<DecodeCase> decode_cases() {
    std::vector<DecodeCase> cases;

    // 320 x 200 coded as 5 runs of 63 and one of 5 per row, a colour per row.
    {
        Bytes data, pixels;
        for (int row = 0; row < 200; row++) {
            auto v = static_cast<std::uint8_t>(row + 20);
            for (int r = 0; r < 5; r++) data.insert(data.end(), {0xFF, v});
            data.insert(data.end(), {0xC5, v});
            pixels.insert(pixels.end(), 320, v);
        }
        cases.push_back({"full_frame", cat({pcx_header(320, 200), data}), pixels, 64000});
    }
    // 192 is a literal; 193 v is one v; 255 v is 63 of v.
    cases.push_back({"codes_192_193_255",
                     cat({pcx_header(65, 1), {0xC0, 0xC1, 7, 0xFF, 9, 0x33}}),
                     cat({{192, 7}, repeat(63, 9)}), 65});
    // Xmin 2, Xmax 7: still 8 pixels wide.
    cases.push_back({"xmin_not_zero", cat({pcx_header(6, 1, 2), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}),
                     {1, 2, 3, 4, 5, 6, 7, 8}, 8});
    // A picture whose data stops early: the rest is colour 255.
    cases.push_back({"truncated", cat({pcx_header(4, 2), {1, 2, 3}}),
                     {1, 2, 3, 255, 255, 255, 255, 255}, 8});
    // The file ends on a run code: the run repeats 255.
    cases.push_back({"run_without_data", cat({pcx_header(6, 1), {1, 0xC3}}),
                     {1, 255, 255, 255, 255, 255}, 6});
    // The end is tested between codes only: a run may go on past the
    // picture, as long as it stays in the buffer.
    cases.push_back({"run_past_picture", cat({pcx_header(3, 1), {0xC5, 7, 8}}), {7, 7, 7, 7, 7}, 5});
    // A header that claims 400 x 400, all runs of 63: the buffer fills and
    // the run that crosses its end is cut there.
    {
        Bytes data;
        for (int r = 0; r < 160000 / 63 + 1; r++) data.insert(data.end(), {0xFF, 5});
        cases.push_back({"oversize_header", cat({pcx_header(400, 400), data}), repeat(64000, 5), 64000});
    }
    // A file too short to hold the size: EOF's 255s make it large.
    cases.push_back({"header_cut_short", {10, 5, 1, 8, 0, 0, 0, 0, 3}, repeat(64000, 255), 64000});
    return cases;
}

class Decode : public GraphicsTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(Decode, StoresExactlyTheRunRule) {
    const DecodeCase& c = GetParam();
    write_file("CASE.PCX", c.file);
    std::fill(sheet.begin(), sheet.begin() + 64000, 0xEE);
    lataapcx("CASE.PCX", kirjpus);
    ASSERT_TRUE(std::equal(c.expected.begin(), c.expected.end(), sheet.begin()));
    EXPECT_TRUE(std::all_of(sheet.begin() + static_cast<long>(c.untouched_from), sheet.begin() + 64000,
                            [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(canaries_intact());
}

INSTANTIATE_TEST_SUITE_P(Cases, Decode, ::testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphicsTest, NameMatchesWithoutRegardToCase) {
    write_file("kuva.pcx", cat({pcx_header(2, 1), {4, 5}}));
    lataapcx("KUVA.PCX", kakpus);
    EXPECT_EQ(frame[0], 4);
    EXPECT_EQ(frame[1], 5);
}

TEST_F(GraphicsTest, PaletteIsTheLastBytesDividedByFour) {
    Bytes pal(768);
    for (int i = 0; i < 768; i++) pal[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    write_file("PAL.PCX", pcx_file(2, 1, {1, 2}, pal));
    unsigned char out[768];
    lataapaletti("PAL.PCX", out);
    for (int i = 0; i < 768; i++) ASSERT_EQ(out[i], (i % 256) / 4) << i;
    EXPECT_EQ(out[3], 0);      // 3 rounds down to 0
    EXPECT_EQ(out[252], 63);   // 252 to 255 give 63
    EXPECT_EQ(out[255], 63);
}

TEST_F(GraphicsTest, PaletteOfAShortFileLacksOnlyWhatIsMissing) {
    Bytes f(100);
    for (int i = 0; i < 100; i++) f[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(200 + i % 50);
    write_file("LYHYT.PCX", f);
    unsigned char out[768];
    std::memset(out, 0x55, sizeof out);
    lataapaletti("LYHYT.PCX", out);
    for (int i = 0; i < 100; i++) ASSERT_EQ(out[i], (200 + i % 50) / 4) << i;
    for (int i = 100; i < 768; i++) ASSERT_EQ(out[i], 0) << i;
}

// Every sample picture decoded exactly as Pillow and ImageMagick decode it
// (the damaged ones as the game's rule says), recorded beside it.
TEST_F(GraphicsTest, SamplesDecodeToTheirRecordedBytes) {
    for (const char* sample : {"pil-320x200-scene", "im-320x200-plasma", "pil-258x9", "im-66x9-paddle",
                               "pil-8x400", "im-1600x27-font", "adv-trunc-midrun", "adv-400x400"}) {
        SCOPED_TRACE(sample);
        std::filesystem::path base = std::filesystem::path(VOMBA_PCX_SAMPLES) / sample;
        std::string name = std::string(sample) + ".pcx";
        std::filesystem::copy_file(base.string() + ".pcx", dir / name);
        Bytes idx = read_file(base.string() + ".idx");
        Bytes pal8 = read_file(base.string() + ".pal8");
        ASSERT_GT(idx.size(), 0u);
        ASSERT_LE(idx.size(), 64000u);
        ASSERT_EQ(pal8.size(), 768u);
        std::fill(frame.begin(), frame.begin() + 64000, 0xEE);
        lataapcx(name.c_str(), kakpus);
        EXPECT_TRUE(std::equal(idx.begin(), idx.end(), frame.begin()));
        unsigned char pal[768];
        lataapaletti(name.c_str(), pal);
        for (int i = 0; i < 768; i++) ASSERT_EQ(pal[i], pal8[static_cast<std::size_t>(i)] / 4) << i;
        EXPECT_TRUE(canaries_intact());
    }
}

TEST_F(GraphicsTest, PaletteAndFrameReachTheDisplay) {
    for (int i = 0; i < 768; i++) paletti[i] = static_cast<unsigned char>((i * 7) % 64);
    aseta_paletti(paletti);
    EXPECT_EQ(0, std::memcmp(vpc::Machine::get().dac(), paletti, 768));

    vomba::testing::set_video_mode(0x13);
    for (int i = 0; i < 64000; i++) frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 251);
    auto before = vpc::Machine::get().frames_shown();
    nayta();
    EXPECT_EQ(vpc::Machine::get().frames_shown(), before + 1);
    EXPECT_EQ(0, std::memcmp(vpc::Machine::get().shown().pixels, frame.data(), 64000));
}

// A retrace under way is let pass; a wait from between two ends at the next.
TEST_F(GraphicsTest, OdotaReturnsAtTheStartOfTheNextRetrace) {
    struct Start {
        std::uint64_t period, offset;
    };
    for (Start s : {Start{3, 0}, Start{10, vpc::kRetraceNs / 2}, Start{20, 5000000}}) {
        backend.now = vpc::period_start(s.period) + s.offset;
        odota();
        EXPECT_GE(backend.now, vpc::period_start(s.period + 1)) << s.period;
        EXPECT_LT(backend.now, vpc::period_start(s.period + 1) + vpc::kRetraceNs) << s.period;
    }
}

TEST_F(GraphicsTest, MissingPictureSwitchesToTextThenTellsTheNameAsSpelled) {
    std::string out;
    int status = run_game([] { lataapcx("PuuttuvA.pcx", kakpus); }, out);
    const std::string msg = "Virhe PCX-tiedoston avauksessa: Tiedostoa PuuttuvA.pcx ei l\xF6ydy!\n";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, msg);
    // Text mode, then the message, then the key wait, then the end.
    std::vector<Event> expected = {{"mode 19", ""}, {"mode 3", ""}, {"teardown", msg}, {"teardown", msg}};
    EXPECT_EQ(g_events, expected);
}

TEST_F(GraphicsTest, MissingPaletteTellsOnTheGraphicsScreenThenSwitchesToText) {
    backend.key_at(vpc::period_start(10), 0x1C, 13);
    std::string out;
    int status = run_game([] { lataapaletti("VOMBAKIRJA.PCX", paletti); }, out);
    const std::string msg = "Virhe: PCX-tiedostoa ei l\xF6ydy!\n";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, msg);
    // The message, the key wait in graphics mode (a key is needed), text mode, the end.
    std::vector<Event> expected = {{"mode 19", ""}, {"teardown", msg}, {"mode 3", msg}, {"teardown", msg}};
    EXPECT_EQ(g_events, expected);
    EXPECT_GE(backend.now, vpc::period_start(10));
}

}  // namespace
}  // namespace gfx
