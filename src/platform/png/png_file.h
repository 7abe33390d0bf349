// PNG files through libpng: the one writer that frames, icons and the art
// preview all go through.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vpc {

// Writes `width` x `height` 8-bit pixels, row after row, `channels` bytes
// each: 3 for RGB, 4 for RGBA. False (errno set by the failing call) when
// it cannot.
bool write_png_file(const std::string& path, int width, int height, int channels, const std::uint8_t* pixels);
// The same into an open file, which stays open (flushed).
bool write_png_file(std::FILE* file, int width, int height, int channels, const std::uint8_t* pixels);

} // namespace vpc
