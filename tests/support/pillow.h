// Pictures decoded by Pillow (`pcx_samples.py dump` under Debian's Python,
// which has it), so that what a test expects does not come from the game's
// own loader.
//
//   std::string error;
//   auto pics = vomba::testing::pillow_decode({"a.pcx", "b.png"}, error);
//   ASSERT_EQ(pics.size(), 2u) << error;
//   pics[0].mode == "P", pics[0].at(x, y): an index; pics[1].rgb(x, y)
#pragma once

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace vomba::testing {

struct Decoded {
    int width = 0, height = 0;
    std::string mode;                    // Pillow's: "P", "RGB", ...
    std::vector<std::uint8_t> palette;   // RGB triples, 8 bits each; empty but in mode P
    std::vector<std::uint8_t> pixels;    // row after row, as the mode lays them out

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::array<std::uint8_t, 3> rgb(int x, int y) const
    {
        const std::uint8_t* p = &pixels[3 * (static_cast<std::size_t>(y) * width + x)];
        return {p[0], p[1], p[2]};
    }
};

// The pictures in order; fewer (and why, in `error`) when one failed.
inline std::vector<Decoded> pillow_decode(const std::vector<std::string>& paths, std::string& error)
{
    std::vector<std::string> args = {VOMBA_SOURCE_DIR "/tests/support/pcx_samples.py", "dump"};
    args.insert(args.end(), paths.begin(), paths.end());
    RunResult r = run_program("/usr/bin/python3", args, "", "", 60);
    std::vector<Decoded> v;
    std::size_t at = 0;
    while (at < r.out.size()) {
        std::size_t eol = r.out.find('\n', at);
        if (eol == std::string::npos) break;
        Decoded d;
        std::size_t n = 0, m = 0;
        std::istringstream head(r.out.substr(at, eol - at));
        if (!(head >> d.width >> d.height >> d.mode >> n >> m)) break;
        std::size_t size = n + m;
        if (r.out.size() - (eol + 1) < size) break;
        auto p = r.out.begin() + static_cast<long>(eol + 1);
        d.palette.assign(p, p + static_cast<long>(n));
        d.pixels.assign(p + static_cast<long>(n), p + static_cast<long>(size));
        v.push_back(std::move(d));
        at = eol + 1 + size;
    }
    if (v.size() != paths.size())
        error = "Pillow decoded " + std::to_string(v.size()) + " of " + std::to_string(paths.size()) +
                " (status " + std::to_string(r.status) + "): " + r.err;
    return v;
}

inline Decoded pillow_decode(const std::string& path, std::string& error)
{
    auto v = pillow_decode(std::vector<std::string>{path}, error);
    return v.empty() ? Decoded{} : v[0];
}

} // namespace vomba::testing
