// Reads a PNG file as 8-bit RGB, for tests that look at shots. (Not
// "png.h": this folder is on the include path and would hide libpng.)
//
//   vomba::testing::Image im;
//   ASSERT_TRUE(vomba::testing::read_png("menu.png", im));
//   auto [r, g, b] = im.at(10, 20);
//
// Any colour type or depth is converted to 8-bit RGB (alpha dropped).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <png.h>
#include <string>
#include <vector>

namespace vomba::testing {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // row after row, 3 bytes a pixel
    std::array<std::uint8_t, 3> at(int x, int y) const
    {
        const std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
        return {p[0], p[1], p[2]};
    }
};

inline bool read_png(const std::string& path, Image& out)
{
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, path.c_str())) return false;
    im.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(im.width);
    out.height = static_cast<int>(im.height);
    out.rgb.assign(PNG_IMAGE_SIZE(im), 0);
    if (!png_image_finish_read(&im, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&im);
        return false;
    }
    return true;
}

} // namespace vomba::testing
