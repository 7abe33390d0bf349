// Frames as PNG files, through libpng.
#include "frame_png.h"

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <png.h>

namespace vpc {

bool write_png(const Frame& frame, const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        errno = ENOMEM;
        return false;
    }
    static std::uint8_t row[kWidth * 3];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        if (errno == 0) errno = EIO;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* c = frame.rgb + 3 * frame.pixels[y * kWidth + x];
            row[3 * x] = c[0];
            row[3 * x + 1] = c[1];
            row[3 * x + 2] = c[2];
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    errno = 0;
    if (std::fclose(f) != 0) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

} // namespace vpc
