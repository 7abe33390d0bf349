// vomba-screenshot IN.png OUT.png: a 320 x 200 shot of the headless program
// made into a 1280 x 960 picture for a software store, shown at 4:3 as the
// window shows it: each pixel four wide, each row 4.8 high, whole rows of
// the source kept crisp and only a row of the picture that two source rows
// share blended between them.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "png_file.h"

namespace {

constexpr int kInWidth = 320, kInHeight = 200;
constexpr int kOutWidth = 1280, kOutHeight = 960;

bool read_rgb(const char* path, std::vector<std::uint8_t>& pixels, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        error = image.message;
        return false;
    }
    if (image.width != kInWidth || image.height != kInHeight) {
        png_image_free(&image);
        error = "not a 320 x 200 shot";
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = image.message;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: vomba-screenshot IN.png OUT.png\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> in;
    std::string error;
    if (!read_rgb(argv[1], in, error)) {
        std::fprintf(stderr, "vomba-screenshot: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kOutWidth) * kOutHeight * 3);
    // 960 rows from 200: output row y covers the source from 5y/24 to
    // 5(y+1)/24, never more than two source rows; counted in 24ths.
    for (int y = 0; y < kOutHeight; ++y) {
        int top = y * 5, bottom = (y + 1) * 5;
        int row = top / 24, next = (bottom - 1) / 24;
        int weight_next = row == next ? 0 : bottom - (next * 24);  // of 5
        for (int x = 0; x < kOutWidth; ++x) {
            const std::uint8_t* a = &in[(static_cast<std::size_t>(row) * kInWidth + x / 4) * 3];
            const std::uint8_t* b = &in[(static_cast<std::size_t>(next) * kInWidth + x / 4) * 3];
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * kOutWidth + x) * 3];
            for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((a[c] * (5 - weight_next) + b[c] * weight_next + 2) / 5);
        }
    }
    if (!vpc::write_png_file(argv[2], kOutWidth, kOutHeight, 3, out.data())) {
        std::fprintf(stderr, "vomba-screenshot: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    return 0;
}
