// The host's keyboard as the PC's, as the player's settings have it: keys
// given to the arrows, Enter or Esc, the pause key, and, when the settings
// ask for it, the repeats made here rather than the desktop's.
#pragma once

#include <cstdint>

#include "pc_keys.h"
#include "settings.h"
#include "typematic.h"

namespace vpc {

class HostKeys {
public:
    void use(const Settings& settings);
    const Settings& settings() const { return settings_; }

    // Whether this host key is the settings' pause key.
    bool is_pause(PcKey host) const { return !settings_.pause_key.none() && host == settings_.pause_key; }

    // A host key pressed or let go (`host_repeat`: a repeat of the desktop's),
    // with the character it typed in `ch`: the PC key it stands for, and in
    // `ch` the character that one types (-1 on a release). False when it is
    // to be dropped: a desktop's repeat while the repeats are made here.
    bool key(PcKey host, bool down, bool host_repeat, int& ch, std::uint64_t now_ns, PcKey& pc);

    // The repeats made here: one that is due, and when the next is.
    bool due(std::uint64_t now_ns, PcKey& key, int& ch) { return typematic_.due(now_ns, key, ch); }
    std::uint64_t next() const { return typematic_.next(); }
    // No key is held any more (the clock stopped, the window went).
    void clear() { typematic_.clear(); }

private:
    Settings settings_;
    bool own_repeat_ = false;
    Typematic typematic_;
};

} // namespace vpc
