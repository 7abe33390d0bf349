// The game-end stage and the high-score screen run in process: a scratch
// folder with the game's pictures, a fake backend with timed keys.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fake_backend.h"
#include "files.h"
#include "peli.h"
#include "tulokset.h"
#include "kuva.h"
#include "pc.h"
#include "dos.h"
#include "vpc.h"

namespace rig {

namespace fs = std::filesystem;

// Set-1 make codes.
constexpr std::uint8_t kEnter = 0x1C, kBackspace = 0x0E, kSpace = 0x39, kLeft = 0x4B;

inline std::uint8_t make_of(char c)
{
    static const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const std::uint8_t first[] = {0x02, 0x10, 0x1E, 0x2C};
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int r = 0; r < 4; r++)
        if (const char* p = std::strchr(rows[r], l)) return static_cast<std::uint8_t>(first[r] + (p - rows[r]));
    return kSpace;
}

using vomba::testing::put;
using vomba::testing::slurp;

// The game runs in mode 13h; in text mode the key read goes to the terminal.
inline void graphics() { vomba::testing::set_video_mode(0x13); }

class Stage : public ::testing::Test {
protected:
    vomba::testing::Scratch dir{"hiscore"};
    vpc::testing::FakeBackend backend;
    std::uint64_t t = 1000000;
    unsigned char frame[64000];
    unsigned char font[64000];

    void SetUp() override
    {
        vomba::testing::copy_files(VOMBA_RUN_DIR, dir, ".PCX");
        dir.enter();
        vpc::Machine::get().reset(&backend);
        kakpus = frame;
        kirjpus = font;
    }

    // Keys, one every 10 ms from where the last one left off.
    void key(std::uint8_t make, int ch = -1, bool extended = false)
    {
        backend.key_at(t, make, ch, extended);
        t += 10000000;
    }
    void type(const std::string& s)
    {
        for (char c : s) key(make_of(c), static_cast<unsigned char>(c));
    }

    // The end of a game with this score; the font sheet is in kirjpus as a
    // level's set-up leaves it.
    int game_end(int score)
    {
        return vpc::Machine::get().run([score] {
            graphics();
            lataapcx("VOMBAKIRJA.PCX", kirjpus);
            pisteet = score;
            return pelinloppu();
        });
    }
    int screen()
    {
        return vpc::Machine::get().run([] {
            graphics();
            tulostaulu();
            return 0;
        });
    }
    std::string table() const { return slurp(dir / "VMB.DAT"); }
};

inline const char* kTable =
    "5000   ALPHA\r\n4000   BETA\r\n3000   GAMMA\r\n2000   DELTA\r\n1000   EPSILON\r\n";

} // namespace rig
