// The page takes no shots (a watched game writes none): the headless
// backend's writer has no PNG library here and always refuses.
#include <cerrno>

#include "frame_png.h"

namespace vpc {

bool write_png(const Frame&, std::FILE*) {
    errno = ENOSYS;
    return false;
}
bool write_png(const TextFrame&, std::FILE*) {
    errno = ENOSYS;
    return false;
}
bool write_png(const Frame&, const std::string&) {
    errno = ENOSYS;
    return false;
}
bool write_png(const TextFrame&, const std::string&) {
    errno = ENOSYS;
    return false;
}

} // namespace vpc
