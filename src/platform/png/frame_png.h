// Frames and the text screen as PNG files, for both backends (headless
// shots, the window's F12).
#pragma once

#include <cstdio>
#include <string>

#include "vpc.h"

namespace vpc {

// Writes a frame as a 320 x 200 8-bit RGB PNG, each pixel the colour of its
// palette register. False (errno set by the failing call) when it cannot.
bool write_png(const Frame& frame, const std::string& path);
// Writes the text screen as a kTextWidth x kTextHeight PNG through its colours.
bool write_png(const TextFrame& text, const std::string& path);
// The same into an open file, which stays open.
bool write_png(const Frame& frame, std::FILE* file);
bool write_png(const TextFrame& text, std::FILE* file);

} // namespace vpc
