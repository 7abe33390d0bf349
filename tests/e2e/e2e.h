// Whole games: vomba-headless on a script in a scratch copy of the run
// folder, and what a run leaves behind (status, console bytes, event log,
// shots, the high-score file). Pictures are decoded with Pillow, so the
// expected screens do not come from the game's own loader.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "files.h"
#include "font.h"
#include "palette.h"
#include "pillow.h"
#include "png_read.h"
#include "script_run.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace vomba::testing;  // put, slurp, lines and the rest, as e2e::

// The script lines that choose the mouse in the control menu and come back
// to the main menu (its cursor then stands on the new game again).
inline const std::vector<std::string> kChooseMouse = {"wait 10", "key down", "wait 4", "key enter", "wait 4",
                                                      "key down", "wait 4", "key enter", "wait 4"};

// A table whose fifth score every game beats, and one that no game does.
inline const std::string kLowTable = "500   A\r\n400   B\r\n300   C\r\n200   D\r\n-1   E\r\n";
inline const std::string kHighTable =
    "99999   A\r\n99999   B\r\n99999   C\r\n99999   D\r\n99999   E\r\n";

// A picture as its file holds it: palette indices, row after row.
using Pcx = vomba::testing::Decoded;

using Rgb = vomba::testing::Rgb8;

class Run : public vomba::testing::ScriptRun {
protected:
    Run() : ScriptRun("e2e") {}

    std::string log;
    std::array<Rgb, 256> palette{};

    void SetUp() override
    {
        ScriptRun::SetUp();
        if (HasFatalFailure()) return;
        // The game shows everything through the font sheet's palette.
        Pcx font = decode("VOMBAKIRJA.PCX");
        ASSERT_EQ(font.palette.size(), 768u);
        palette = vomba::testing::shown_palette(font.palette);
    }

    // The event log costs a whole game several times its time: a test
    // that reads no log can go without.
    void run(const std::vector<std::string>& script, std::vector<std::string> options = {}, double timeout = 240,
             bool with_log = true)
    {
        std::string text;
        for (const auto& l : script) text += l + "\n";
        log = run_script(text, options, timeout, with_log);
        ASSERT_FALSE(result.timed_out) << "the run did not end";
    }

    Pcx decode(const std::string& name) const
    {
        std::string error;
        Pcx p = vomba::testing::pillow_decode((dir / name).string(), error);
        EXPECT_EQ(error, "") << name;
        EXPECT_EQ(p.mode, "P") << name;
        EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(p.width) * p.height) << name;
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
        std::vector<std::uint8_t> index;
    };
    Screen screen(const std::string& picture) const
    {
        Pcx p = decode(picture);
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 200);
        return {p.pixels};
    }

    void text(Screen& s, const Pcx& font, const std::string& t, int x, int y) const
    {
        vomba::testing::draw_text(s.index, font, t, x, y);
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
