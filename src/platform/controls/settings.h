// The player's own choices, kept in a plain `key = value` file:
// $XDG_CONFIG_HOME/vomba/vomba.conf (by default ~/.config/vomba/vomba.conf),
// read at start. The browser keeps the same text in its own storage. A line
// that cannot be used is said, with its number, and the rest still holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pad_keys.h"
#include "pc_keys.h"
#include "typematic.h"

namespace vpc {

// How the picture fills the window: the window's default (`fit`: the
// largest multiple up to 3 that fits the desktop, the picture as large as
// the window allows), a whole multiple of 320 x 240 (the window opens at
// that size and draws only whole multiples), or whole multiples in a
// window of the default size (`integer`).
struct Scale {
    enum Kind { kFit, kMultiple, kInteger } kind = kFit;
    int multiple = 0;
    bool operator==(const Scale&) const = default;
};

// The largest `scale = N` taken (a window wider than any screen is not).
constexpr int kMaxScale = 16;

// "fit", "integer" or 1..kMaxScale; false otherwise.
bool parse_scale(std::string_view text, Scale& scale);

struct Remap {
    PcKey from;  // the host's key, as a PC key by its place
    PcKey to;    // the PC key it stands for
};

struct Settings {
    std::vector<Remap> keys;               // left = a, ...
    PcKey pause_key;                       // besides Pause; none when not set
    std::optional<Scale> scale;
    std::optional<bool> fullscreen;
    std::optional<double> mouse_speed;
    std::optional<RepeatTiming> repeat;    // none: the desktop's repeat
    PadMap pad = default_pad_map();

    // The PC key a host key sends: itself unless remapped.
    PcKey map(PcKey host) const;
};

// Reads `text` (named `name` in messages); every line that cannot be used
// goes to `warn` as "NAME:LINE: what is wrong".
Settings parse_settings(std::string_view text, const std::string& name,
                        const std::function<void(const std::string&)>& warn);

// Where the settings live: $XDG_CONFIG_HOME/vomba when that is an absolute
// path, else $HOME/.config/vomba; empty without either.
std::string settings_folder();

// What is read of the settings folder at most: the settings, and SDL's
// mapping database for pads (a few hundred kB as players keep it).
constexpr std::size_t kSettingsMaxBytes = 64 * 1024;
constexpr std::size_t kPadDatabaseMaxBytes = 4 * 1024 * 1024;

// The settings of settings_folder()/vomba.conf; none when it is not there.
// What cannot be used (the file itself, or a line of it) goes to `warn`.
Settings load_settings(const std::function<void(const std::string&)>& warn);

// Reads a plain file of at most `limit` bytes without blocking on what is
// not one (a FIFO, a device). False with `error` set otherwise; a file that
// is not there is false with `error` empty.
bool read_small_file(const std::string& path, std::size_t limit, std::string& text, std::string& error);

} // namespace vpc
