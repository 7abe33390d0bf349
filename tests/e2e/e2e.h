// Whole games: vomba-headless on a script in a scratch copy of the run
// folder, and what a run leaves behind (status, console bytes, event log,
// shots, the high-score file). Pictures are decoded with Pillow, so the
// expected screens do not come from the game's own loader.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "png_read.h"
#include "run.h"

namespace e2e {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The script lines that choose the mouse in the control menu and come back
// to the main menu (its cursor then stands on the new game again).
inline const std::vector<std::string> kChooseMouse = {"wait 10", "key down", "wait 4", "key enter", "wait 4",
                                                      "key down", "wait 4", "key enter", "wait 4"};

// A table whose fifth score every game beats, and one that no game does.
inline const std::string kLowTable = "500   A\r\n400   B\r\n300   C\r\n200   D\r\n-1   E\r\n";
inline const std::string kHighTable =
    "99999   A\r\n99999   B\r\n99999   C\r\n99999   D\r\n99999   E\r\n";

// A picture as its file holds it: palette indices, row after row.
struct Pcx {
    int width = 0, height = 0;
    std::vector<unsigned char> index;
    unsigned char at(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
};

using Rgb = std::array<std::uint8_t, 3>;

class Run : public ::testing::Test {
protected:
    fs::path dir;  // the game's folder
    fs::path io;   // script, log and shots, beside it
    vomba::testing::RunResult result;
    std::string log;
    std::array<Rgb, 256> palette{};

    void SetUp() override
    {
        vomba::testing::scratch_run_folder("vomba-e2e", dir, io);
        ASSERT_TRUE(fs::exists(dir / "VOMBAKIRJA.PCX")) << "no pictures in " << VOMBA_RUN_DIR;
        ::setenv("LC_ALL", "C", 1);  // the console bytes as the game wrote them
        // The game shows everything through the font sheet's palette, its
        // 8-bit entries cut to the DAC's 6 bits and widened again.
        std::string pal = python("import sys\nfrom PIL import Image\n"
                                 "sys.stdout.buffer.write(bytes(Image.open(sys.argv[1]).getpalette()[:768]))\n",
                                 (dir / "VOMBAKIRJA.PCX").string());
        ASSERT_EQ(pal.size(), 768u);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) {
                unsigned v = static_cast<unsigned char>(pal[3 * i + c]) >> 2;
                palette[i][c] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
            }
    }
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "kept for a look: " << dir << " and " << io << "\n";
            return;
        }
        fs::remove_all(dir);
        fs::remove_all(io);
    }

    static std::string python(const std::string& code, const std::string& arg)
    {
        auto r = vomba::testing::run_program("/usr/bin/python3", {"-c", code, arg});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // The event log costs a whole game several times its time: a test
    // that reads no log can go without.
    void run(const std::vector<std::string>& script, std::vector<std::string> options = {}, double timeout = 240,
             bool with_log = true)
    {
        std::string text;
        for (const auto& l : script) text += l + "\n";
        put(io / "script.txt", text);
        options.insert(options.end(), {"--script", (io / "script.txt").string(), "--shots", io.string()});
        if (with_log) options.insert(options.end(), {"--log", (io / "log.txt").string()});
        result = vomba::testing::run_program(VOMBA_HEADLESS, options, dir.string(), "", timeout);
        log = slurp(io / "log.txt");
        ASSERT_FALSE(result.timed_out) << "the run did not end";
    }

    std::string file(const std::string& name) const { return slurp(dir / name); }

    Pcx decode(const std::string& name) const
    {
        std::string raw = python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                 "sys.stdout.buffer.write(b'%d %d\\n' % im.size + im.tobytes())\n",
                                 (dir / name).string());
        Pcx p;
        std::istringstream head(raw.substr(0, raw.find('\n')));
        head >> p.width >> p.height;
        p.index.assign(raw.begin() + static_cast<long>(raw.find('\n') + 1), raw.end());
        EXPECT_EQ(p.index.size(), static_cast<std::size_t>(p.width) * p.height) << name;
        return p;
    }

    vomba::testing::Image shot(const std::string& name) const
    {
        vomba::testing::Image im;
        EXPECT_TRUE(vomba::testing::read_png((io / name).string(), im)) << "no shot " << name;
        return im;
    }

    // A full picture as the display shows it, with text drawn over it.
    struct Screen {
        std::vector<unsigned char> index;
    };
    Screen screen(const std::string& picture) const
    {
        Pcx p = decode(picture);
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 200);
        return {p.index};
    }

    // Glyphs of the font sheet: letters of either case 0 to 25, digits 27
    // to 36, anything else 26; frame g at (1 + 13 g, 1), 12 x 25.
    static int glyph(char c)
    {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a';
        if (c >= '0' && c <= '9') return 27 + c - '0';
        return 26;
    }
    void text(Screen& s, const Pcx& font, const std::string& t, int x, int y) const
    {
        for (std::size_t j = 0; j < t.size(); ++j) {
            int g = glyph(t[j]);
            for (int yy = 0; yy < 25; ++yy)
                for (int xx = 0; xx < 12; ++xx) {
                    int sx = x + 12 * static_cast<int>(j) + xx, sy = y + yy;
                    unsigned char v = font.at(1 + 13 * g + xx, 1 + yy);
                    if (v && sx < 320 && sy < 200) s.index[sy * 320 + sx] = v;
                }
        }
    }

    // Pixels of the shot, within the box, that differ from the screen.
    int mismatches(const vomba::testing::Image& im, const Screen& s, int x0 = 0, int y0 = 0, int x1 = 320,
                   int y1 = 200) const
    {
        if (im.width != 320 || im.height != 200) return -1;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += im.at(x, y) != palette[s.index[y * 320 + x]];
        return n;
    }

    // The high-score screen for the table in the file: each line with its
    // line end drawn from (80, 70), 25 pixels apart.
    Screen table_screen(const std::string& table) const
    {
        Screen s = screen("VTULOS.PCX");
        Pcx font = decode("VOMBAKIRJA.PCX");
        int y = 70;
        for (std::string l : lines(table)) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            text(s, font, l + "\n", 80, y);
            y += 25;
        }
        return s;
    }

    // Five lines of score, three spaces and a name of up to ten letters,
    // digits or spaces, each ended by CR LF.
    static bool well_formed(const std::string& table)
    {
        static const std::regex line("-?[0-9]+   [A-Za-z0-9 ]{0,10}\r");
        auto v = lines(table);
        if (v.size() != 5 || table.empty() || table.back() != '\n') return false;
        long last = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!std::regex_match(v[i], line)) return false;
            long score = std::stol(v[i]);
            if (i && score > last) return false;
            last = score;
        }
        return true;
    }

    // The console of a run that ended with the exit banner and nothing else.
    static bool banner_only(const std::string& out)
    {
        return out.rfind("\nVomba 1.0", 0) == 0 && out.find('\n', 1) == std::string::npos;
    }
};

} // namespace e2e
