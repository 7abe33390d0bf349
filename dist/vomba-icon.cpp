// vomba-icon FOLDER OUT.png SIZE: the desktop icon, drawn from the game's
// own pictures with the game's own PCX loader. Two rows of bricks, the ball
// and the paddle on a 32 x 32 field, colour 0 transparent, scaled up by
// whole pixels to SIZE (a multiple of 32).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "kuva.h"
#include "dos.h"
#include "vpc.h"

namespace {

constexpr int kField = 32;

// Index holds one palette number per field pixel, row by row, and 0 means nothing was drawn there.
// Colours stay as numbers until write_png looks them up in pal, three bytes each.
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
            // The sheet's first row and column are skipped. Width is the row stride of the decoded
            // picture, not the sprite's own width: with 18, the first pixel comes from index 19.
            unsigned char c = buf[static_cast<std::size_t>(1 + yy) * width + 1 + xx];
            int fx = x + xx, fy = y + yy;
            // Colour 0 leaves what is already on the field, and pixels outside it are dropped.
            if (c && fx >= 0 && fx < kField && fy >= 0 && fy < kField) icon.index[fy * kField + fx] = c;
        }
}

bool write_png(const Icon& icon, const std::string& path, int size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports later errors by jumping back to this test, so one cleanup serves both a
    // failed setup and a failed write.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int scale = size / kField;
    std::vector<unsigned char> row(static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Integer division repeats each field pixel: at size 64 the scale is 2, so output
            // columns 4 and 5 both read field column 2.
            unsigned char c = icon.index[(y / scale) * kField + x / scale];
            unsigned char* p = &row[static_cast<std::size_t>(x) * 4];
            for (int k = 0; k < 3; ++k) {
                unsigned v = icon.pal[c * 3 + k];
                // Widens a 6-bit level to 8 bits by repeating its top bits, so 63 gives 255 rather
                // than 252, and 32 gives 130.
                p[k] = static_cast<unsigned char>((v << 2) | (v >> 4));
            }
            p[3] = c ? 255 : 0;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered data may fail to reach the disk only at closing, so that counts as a failed write
    // too.
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: vomba-icon FOLDER OUT.png SIZE\n", stderr);
        return 2;
    }
    int size = std::atoi(argv[3]);
    // Text that is no number reads as 0 and is refused here. Passing sizes give write_png a whole
    // scale of at least 1.
    if (size < kField || size % kField != 0) {
        std::fprintf(stderr, "vomba-icon: SIZE must be a multiple of %d\n", kField);
        return 2;
    }
    // A relative output path must be made absolute before the chdir below, or the icon would land
    // in FOLDER.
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
        // The bricks cover columns 0 to 14 and 16 to 30, leaving a one-pixel joint; the next row
        // is shifted by half a brick.
        place(icon, "PALIKAT1.PCX", 18, 15, 7, 16, 3);
        place(icon, "PALIKAT2.PCX", 18, 15, 7, 8, 11);
        place(icon, "VPALLO.PCX", 320, 5, 5, 19, 19);
        place(icon, "VLAUTA.PCX", 320, 30, 5, 1, 26);
        return 0;
    });
    if (status != 0) return status;
    if (!write_png(icon, out, size)) {
        std::fprintf(stderr, "vomba-icon: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
