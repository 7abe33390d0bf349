#include "host_keys.h"

namespace vpc {

void HostKeys::use(const Settings& settings) {
    settings_ = settings;
    own_repeat_ = settings.repeat.has_value();
    typematic_.clear();
    if (own_repeat_) typematic_.set_timing(*settings.repeat);
}

bool HostKeys::key(PcKey host, bool down, bool host_repeat, int& ch, std::uint64_t now_ns, PcKey& pc) {
    if (own_repeat_ && host_repeat) return false;
    // A key given to another types what that one does, not its own letter.
    pc = settings_.map(host);
    if (!(pc == host)) ch = pc_key_char(pc);
    if (!down) ch = -1;
    if (own_repeat_) {
        if (down)
            typematic_.press(pc, ch, now_ns);
        else
            typematic_.release(pc);
    }
    return true;
}

} // namespace vpc
