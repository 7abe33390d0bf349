// PNG files through libpng.
#include "png_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include <png.h>

namespace vpc {

bool write_png_file(const std::string& path, int width, int height, int channels, const std::uint8_t* pixels)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = write_png_file(f, width, height, channels, pixels);
    // The close below can change errno, so the writer's value is put by. With errno cleared first,
    // EIO stands in when fclose fails without setting one.
    int e = errno;
    errno = 0;
    if (std::fclose(f) != 0) {
        if (errno == 0) errno = EIO;
        return false;
    }
    errno = e;
    return ok;
}

bool write_png_file(std::FILE* f, int width, int height, int channels, const std::uint8_t* pixels)
{

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        errno = ENOMEM;
        return false;
    }
    // libpng leaves a failing call by jumping back here, so this one place frees the structs for
    // the libpng calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (errno == 0) errno = EIO;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Bytes from one row to the next, 960 for 320 RGB pixels; in size_t, since a large picture's
    // offset could overflow an int.
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    errno = 0;
    // Buffered bytes leave the stream here, so that a full disk fails this call and not the
    // caller's later close.
    if (std::fflush(f) != 0 || std::ferror(f)) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

} // namespace vpc
