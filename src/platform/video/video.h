// A game as a video file: every picture shown, at the machine's own pace
// (a picture on the screen for N retrace periods lasts N/70 s), scaled to
// 4:3 as the window scales it, encoded as it comes so that memory stays
// bounded however long the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vpc.h"

namespace vpc {

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // The formats by the name's extension: .mp4 (H.264), .webm (VP9),
    // .gif (the frames' own palettes, exact colours). Empty when the name
    // has one of them, else what is wrong.
    static std::string check_name(const std::string& path);
    // Heights the video may have: multiples of 6 from 240 to 2160.
    static bool good_height(long height) { return height >= 240 && height <= 2160 && height % 6 == 0; }
    // False where the program was built without FFmpeg's libraries: then
    // no name is good and nothing opens.
    static bool built();

    // Creates (or replaces) the file. False with `error` when it cannot.
    bool open(const std::string& path, int height, std::string& error);
    // A picture shown at machine time `t_ns`. A picture replaced within the
    // same retrace period was never on the screen and is dropped.
    void frame(const Frame& frame, std::uint64_t t_ns);
    void text(const TextFrame& text, std::uint64_t t_ns);
    // The last picture lasts up to `end_ns` (at least one period); then the
    // file is completed. False with `error` when anything failed on the way
    // (the file is then removed).
    bool finish(std::uint64_t end_ns, std::string& error);

    // Pictures given to the encoder so far, and the periods they cover.
    std::uint64_t frames_written() const;
    std::uint64_t periods_written() const;
    int width() const;
    int height() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vpc
