// Frames and the text screen as PNG files.
#include "frame_png.h"

#include <cstdint>

#include "png_file.h"

namespace vpc {

namespace {

// Looks each pixel's value up in the frame's own palette of 3-byte entries: a pixel of 5 takes its
// colour from bytes 15, 16 and 17 of frame.rgb.
const std::uint8_t* frame_rgb(const Frame& frame)
{
    // Static, so the pointer returned outlives the call; the next call overwrites the picture, so
    // a caller has to finish with one before asking for another.
    static std::uint8_t rgb[kPixels * 3];
    for (int i = 0; i < kPixels; ++i) {
        const std::uint8_t* c = frame.rgb + 3 * frame.pixels[i];
        rgb[3 * i] = c[0];
        rgb[3 * i + 1] = c[1];
        rgb[3 * i + 2] = c[2];
    }
    return rgb;
}

const std::uint8_t* text_rgb(const TextFrame& text)
{
    static std::uint8_t rgb[kTextWidth * kTextHeight * 3];
    render_text_rgb(text.screen, kTextCellW, text.rgb, rgb);
    return rgb;
}

} // namespace

bool write_png(const Frame& frame, const std::string& path)
{
    return write_png_file(path, kWidth, kHeight, 3, frame_rgb(frame));
}

bool write_png(const TextFrame& text, const std::string& path)
{
    return write_png_file(path, kTextWidth, kTextHeight, 3, text_rgb(text));
}

bool write_png(const Frame& frame, std::FILE* file) { return write_png_file(file, kWidth, kHeight, 3, frame_rgb(frame)); }

bool write_png(const TextFrame& text, std::FILE* file)
{
    return write_png_file(file, kTextWidth, kTextHeight, 3, text_rgb(text));
}

} // namespace vpc
