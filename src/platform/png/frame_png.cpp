// Frames and the text screen as PNG files.
#include "frame_png.h"

#include <cstdint>

#include "png_file.h"

namespace vpc {

// Expands screens to RGB bytes and hands them to write_png_file. Palette register 5, for example,
// is bytes 15 to 17 of frame.rgb.
bool write_png(const Frame& frame, const std::string& path)
{
    static std::uint8_t rgb[kPixels * 3];
    for (int i = 0; i < kPixels; ++i) {
        const std::uint8_t* c = frame.rgb + 3 * frame.pixels[i];
        rgb[3 * i] = c[0];
        rgb[3 * i + 1] = c[1];
        rgb[3 * i + 2] = c[2];
    }
    return write_png_file(path, kWidth, kHeight, 3, rgb);
}

bool write_png(const TextFrame& text, const std::string& path)
{
    // The buffer is static and shared between calls, so two text screens must not be written at
    // once.
    static std::uint8_t rgb[kTextWidth * kTextHeight * 3];
    render_text_rgb(text.screen, kTextCellW, text.rgb, rgb);
    return write_png_file(path, kTextWidth, kTextHeight, 3, rgb);
}

} // namespace vpc
