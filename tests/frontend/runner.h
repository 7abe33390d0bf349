// The real program on a script in a scratch copy of the run folder: its
// exit status, console bytes, event log and shots.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "files.h"
#include "kuva.h"
#include "palette.h"
#include "vpc.h"
#include "png_read.h"
#include "script_run.h"

namespace fe {

namespace fs = std::filesystem;
using namespace vomba::testing;  // put, slurp, kBanner and the rest, as fe::

// A picture of the run folder as the display shows it under the game palette.
struct Picture {
    std::vector<unsigned char> index = std::vector<unsigned char>(64000);
    unsigned char pal[768] = {};
    int width = 0;  // of a sheet: bytes per row as decoded
};

class Program : public vomba::testing::ScriptRun {
protected:
    Program() : ScriptRun("frontend") {}

    std::vector<std::string> log;

    // Runs the program with these script lines and options; after each
    // key the game has a few frames to show its effect.
    void run(const std::vector<std::string>& script, const std::vector<std::string>& options = {})
    {
        std::string text;
        for (const auto& l : script) {
            text += l + "\n";
            if (l.rfind("key ", 0) == 0 || l.rfind("type ", 0) == 0) text += "wait 4\n";
        }
        log = vomba::testing::lines(run_script(text, options));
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

    static vomba::testing::Rgb8 rgb(const Picture& pal, unsigned char i)
    {
        return {widen_dac(pal.pal[3 * i]), widen_dac(pal.pal[3 * i + 1]), widen_dac(pal.pal[3 * i + 2])};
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
