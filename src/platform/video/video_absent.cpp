// The video writer of a program built without FFmpeg's libraries: it
// writes nothing, and says so.
#include "video.h"

namespace vpc {

namespace {
// Shared by check_name(), open() and finish(), so the caller gets the same reason from each.
const char kAbsent[] = "this vomba-headless was built without video (FFmpeg's libraries were missing)";
}

// Empty, yet defined before the constructor and destructor, because unique_ptr needs the complete
// type to delete it.
struct VideoWriter::Impl {};

VideoWriter::VideoWriter() : impl_(std::make_unique<Impl>()) {}
VideoWriter::~VideoWriter() = default;

bool VideoWriter::built() { return false; }
// A non-empty result means a refused name, so even "game.mp4" gets the message here.
std::string VideoWriter::check_name(const std::string&) { return kAbsent; }

bool VideoWriter::open(const std::string&, int, std::string& error)
{
    error = kAbsent;
    return false;
}

void VideoWriter::frame(const Frame&, std::uint64_t) {}
void VideoWriter::text(const TextFrame&, std::uint64_t) {}

// Fails even when open() was never called, since no file can have been completed.
bool VideoWriter::finish(std::uint64_t, std::string& error)
{
    error = kAbsent;
    return false;
}

std::uint64_t VideoWriter::frames_written() const { return 0; }
std::uint64_t VideoWriter::periods_written() const { return 0; }
int VideoWriter::width() const { return 0; }
int VideoWriter::height() const { return 0; }

} // namespace vpc
