// The real program on a script in a scratch copy of the run folder: its
// exit status, console bytes, event log and shots.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "graphics/kuva.h"
#include "platform/vpc.h"
#include "png_read.h"
#include "run.h"

namespace fe {

namespace fs = std::filesystem;

inline const std::string kBanner = "\nVomba 1.0 - tiilenrikkoja VGA:lle. Kiitos pelaamisesta!";

inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void put(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// A picture of the run folder as the display shows it under the game palette.
struct Picture {
    std::vector<unsigned char> index = std::vector<unsigned char>(64000);
    unsigned char pal[768] = {};
    int width = 0;  // of a sheet: bytes per row as decoded
};

class Program : public ::testing::Test {
protected:
    fs::path dir;  // the game's folder
    fs::path io;   // script, log and shots, beside it
    vomba::testing::RunResult result;
    std::vector<std::string> log;

    void SetUp() override
    {
        vomba::testing::scratch_run_folder("vomba-frontend", dir, io);
        ASSERT_TRUE(fs::exists(dir / "VVALIKKO.PCX")) << "no pictures in " << VOMBA_RUN_DIR;
        ::setenv("LC_ALL", "C", 1);  // the console bytes as the game wrote them
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        fs::remove_all(io);
    }

    // Runs the program with these script lines and options; after each
    // key the game has a few frames to show its effect.
    void run(const std::vector<std::string>& script, std::vector<std::string> options = {})
    {
        std::string text;
        for (const auto& l : script) {
            text += l + "\n";
            if (l.rfind("key ", 0) == 0 || l.rfind("type ", 0) == 0) text += "wait 4\n";
        }
        put(io / "script.txt", text);
        options.insert(options.end(), {"--script", (io / "script.txt").string(), "--log",
                                       (io / "log.txt").string(), "--shots", io.string()});
        result = vomba::testing::run_program(VOMBA_HEADLESS, options, dir.string(), "", 60);
        log.clear();
        std::istringstream in(slurp(io / "log.txt"));
        for (std::string l; std::getline(in, l);) log.push_back(l);
    }

    std::vector<std::string> log_lines(const std::string& prefix) const
    {
        std::vector<std::string> v;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0) v.push_back(l);
        return v;
    }

    // Decodes a picture of the scratch folder with the game's own loader.
    Picture decode(const char* name)
    {
        Picture p;
        fs::path old = fs::current_path();
        fs::current_path(dir);
        vpc::testing::FakeBackend backend;
        vpc::Machine::get().reset(&backend);
        vpc::Machine::get().run([&] {
            lataapcx(name, p.index.data());
            lataapaletti("VOMBAKIRJA.PCX", p.pal);
            return 0;
        });
        fs::current_path(old);
        return p;
    }

    static std::array<std::uint8_t, 3> rgb(const Picture& pal, unsigned char i)
    {
        auto w = [](unsigned char v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); };
        return {w(pal.pal[3 * i]), w(pal.pal[3 * i + 1]), w(pal.pal[3 * i + 2])};
    }

    // Pixels of the shot that differ from `bare` with the sprite `sheet`
    // (frame at (1, 1), w x h, row length sw) drawn over it at (x, y).
    int mismatches(const char* shot, const Picture& bare, const Picture* sheet = nullptr, int sw = 0,
                   int w = 0, int h = 0, int x = 0, int y = 0)
    {
        vomba::testing::Image im;
        if (!vomba::testing::read_png((io / shot).string(), im)) {
            ADD_FAILURE() << "no shot " << shot;
            return -1;
        }
        int n = 0;
        for (int py = 0; py < 200; py++)
            for (int px = 0; px < 320; px++) {
                unsigned char i = bare.index[py * 320 + px];
                if (sheet && px >= x && px < x + w && py >= y && py < y + h) {
                    unsigned char s = sheet->index[(1 + py - y) * sw + 1 + px - x];
                    if (s) i = s;
                }
                n += im.at(px, py) != rgb(bare, i);
            }
        return n;
    }
};

} // namespace fe
