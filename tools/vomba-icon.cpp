// vomba-icon FOLDER OUT.png SIZE: the desktop icon, drawn from the game's
// own pictures with the game's own PCX loader. Two rows of bricks, the ball
// and the paddle on a 32 x 32 field, colour 0 transparent, scaled up by
// whole pixels to SIZE (a multiple of 32).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "kuva.h"
#include "png_file.h"
#include "vga_dac.h"
#include "vpc.h"

namespace {

constexpr int kField = 32;

struct Icon {
    std::vector<unsigned char> index = std::vector<unsigned char>(kField * kField, 0);
    unsigned char pal[768] = {};
};

// Copies frame 0 of a sheet (origin (1, 1)) to (x, y) of the field.
void place(Icon& icon, const char* sheet, int width, int w, int h, int x, int y)
{
    std::vector<unsigned char> buf(64000, 0);
    lataapcx(sheet, buf.data());
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            unsigned char c = buf[static_cast<std::size_t>(1 + yy) * width + 1 + xx];
            int fx = x + xx, fy = y + yy;
            if (c && fx >= 0 && fx < kField && fy >= 0 && fy < kField) icon.index[fy * kField + fx] = c;
        }
}

// The field scaled up by whole pixels, colour 0 transparent.
std::vector<std::uint8_t> rgba(const Icon& icon, int size)
{
    int scale = size / kField;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned char c = icon.index[(y / scale) * kField + x / scale];
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
            for (int k = 0; k < 3; ++k) p[k] = widen_dac(icon.pal[c * 3 + k]);
            p[3] = c ? 255 : 0;
        }
    return px;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: vomba-icon FOLDER OUT.png SIZE\n", stderr);
        return 2;
    }
    int size = std::atoi(argv[3]);
    if (size < kField || size % kField != 0) {
        std::fprintf(stderr, "vomba-icon: SIZE must be a multiple of %d\n", kField);
        return 2;
    }
    std::string out = argv[2];
    if (!out.empty() && out[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) out = std::string(cwd) + "/" + out;
    }
    if (::chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }

    Icon icon;
    vpc::Machine::get().reset(nullptr);
    // A missing picture ends this run through the loader's own message.
    int status = vpc::Machine::get().run([&] {
        lataapaletti("VOMBAKIRJA.PCX", icon.pal);
        place(icon, "PALIKAT1.PCX", 18, 15, 7, 0, 3);
        place(icon, "PALIKAT1.PCX", 18, 15, 7, 16, 3);
        place(icon, "PALIKAT2.PCX", 18, 15, 7, 8, 11);
        place(icon, "VPALLO.PCX", 320, 5, 5, 19, 19);
        place(icon, "VLAUTA.PCX", 320, 30, 5, 1, 26);
        return 0;
    });
    if (status != 0) return status;
    if (!vpc::write_png_file(out, size, size, 4, rgba(icon, size).data())) {
        std::fprintf(stderr, "vomba-icon: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
