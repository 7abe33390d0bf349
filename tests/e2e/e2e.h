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
#include "palette.h"
#include "png_read.h"
#include "screen.h"
#include "script_run.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace vomba::testing;  // put, slurp, lines and the rest, as e2e::

// The script lines that choose the mouse in the control menu and come back
// to the main menu (its cursor then stands on the new game again).
inline const std::vector<std::string> kChooseMouse = {"wait 10", "key down", "wait 4", "key enter", "wait 4",
                                                      "key down", "wait 4", "key enter", "wait 4"};

// A table that no game's score enters (kLowTable, of script_run.h, every
// game's does).
inline const std::string kHighTable =
    "99999   A\r\n99999   B\r\n99999   C\r\n99999   D\r\n99999   E\r\n";

// A picture as its file holds it: palette indices, row after row.
using Pcx = vomba::testing::Decoded;

using Rgb = vomba::testing::Rgb8;
using vomba::testing::Screen;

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

    Pcx decode(const std::string& name) const { return picture_file(dir / name); }

    vomba::testing::Image shot(const std::string& name) const
    {
        vomba::testing::Image im;
        EXPECT_TRUE(vomba::testing::read_png((io / name).string(), im)) << "no shot " << name;
        return im;
    }

    // A full picture as the display shows it, with text drawn over it.
    using Screen = vomba::testing::Screen;
    Screen screen(const std::string& picture) const { return Screen::of(decode(picture)); }

    void text(Screen& s, const Pcx& font, const std::string& t, int x, int y) const { s.text(font, t, x, y); }

    // Pixels of the shot, within the box, that differ from the screen.
    int mismatches(const vomba::testing::Image& im, const Screen& s, int x0 = 0, int y0 = 0, int x1 = 320,
                   int y1 = 200) const
    {
        return vomba::testing::mismatches(im, s, palette, x0, y0, x1, y1);
    }

    // The high-score screen for the table in the file.
    Screen table_screen(const std::string& table) const
    {
        return vomba::testing::table_screen(decode("VTULOS.PCX"), decode("VOMBAKIRJA.PCX"), table);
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

// The program on a script whose keys each get a few frames to show their
// effect, its event log as lines.
class Program : public vomba::testing::ScriptRun {
protected:
    Program() : ScriptRun("program") {}

    std::vector<std::string> log;

    void run(const std::vector<std::string>& script, const std::vector<std::string>& options = {})
    {
        std::string text;
        for (const auto& l : script) {
            text += l + "\n";
            if (l.rfind("key ", 0) == 0 || l.rfind("type ", 0) == 0) text += "wait 4\n";
        }
        log = lines(run_script(text, options));
    }

    std::vector<std::string> log_lines(const std::string& prefix) const
    {
        std::vector<std::string> v;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0) v.push_back(l);
        return v;
    }

    Pcx decode(const std::string& name) const { return picture_file(dir / name); }

    // Pixels of the shot that differ from `bare` with the frame w x h at
    // (1, 1) of `sheet` drawn over it at (x, y), all through the font
    // sheet's palette, as the game shows everything.
    int mismatches(const std::string& shot, const Pcx& bare, const Pcx* sheet = nullptr, int w = 0, int h = 0,
                   int x = 0, int y = 0) const
    {
        vomba::testing::Image im;
        if (!vomba::testing::read_png((io / shot).string(), im)) {
            ADD_FAILURE() << "no shot " << shot;
            return -1;
        }
        Screen s = Screen::of(bare);
        if (sheet) s.sprite(*sheet, 1, 1, w, h, x, y);
        return vomba::testing::mismatches(im, s, vomba::testing::shown_palette(decode("VOMBAKIRJA.PCX").palette));
    }
};

} // namespace e2e
