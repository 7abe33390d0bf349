// Frames and the text screen as PNG files, through libpng.
#include "frame_png.h"

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <png.h>

namespace vpc {

bool write_png(const Frame& frame, const std::string& path)
{
    static std::uint8_t rgb[kPixels * 3];
    for (int i = 0; i < kPixels; ++i) {
        const std::uint8_t* c = frame.rgb + 3 * frame.pixels[i];
        rgb[3 * i] = c[0];
        rgb[3 * i + 1] = c[1];
        rgb[3 * i + 2] = c[2];
    }
    return write_rgb_png(rgb, kWidth, kHeight, path);
}

bool write_png(const TextFrame& text, const std::string& path)
{
    static std::uint8_t rgb[kTextWidth * kTextHeight * 3];
    render_text_rgb(text.screen, kTextCellW, text.rgb, rgb);
    return write_rgb_png(rgb, kTextWidth, kTextHeight, path);
}

bool write_rgb_png(const std::uint8_t* rgb, int w, int h, const std::string& path)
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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        if (errno == 0) errno = EIO;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3));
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
