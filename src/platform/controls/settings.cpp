/*
 * Turns the text of a settings file into a Settings value, starting from the defaults and
 * replacing them line by line. load_settings takes the folder from the environment, reads the file
 * through read_small_file under a size limit and hands the text to parse_settings, which reports
 * an unusable line to the warn callback and goes on with the next. A missing file gives the
 * defaults silently; one that cannot be read gives them with a warning.
 */
#include "settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "number.h"

namespace vpc {

namespace {

// The result points into the caller's bytes, so it must not outlive them. Dropping '\r' lets files
// with CR LF line ends parse like the others.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, whatever the locale; bytes above 0x7F stay as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What a line gives where it is printed: the bytes as they are, bounded.
std::string shown(std::string_view s) {
    std::string out;
    // Control and non-ASCII bytes become '?', one for each byte, so a stray file cannot send
    // escape codes to a terminal.
    for (char c : s.substr(0, 40)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (s.size() > 40) out += "...";
    return out;
}

// `setting` is compared with a key already in lower case, so it must be written so here; `key` is
// looked up through pc_key_by_name.
struct PcTarget {
    const char* setting;
    const char* key;
};

// The PC's keys that a host key can be given for.
constexpr PcTarget kTargets[] = {
    {"left", "left"}, {"right", "right"}, {"up", "up"}, {"down", "down"}, {"enter", "enter"}, {"esc", "esc"},
};

} // namespace

// Compares exactly, so the caller trims and lowers the text first. `scale` is written only on
// success: "3" gives {kMultiple, 3}, while "17" is above kMaxScale and leaves it untouched.
bool parse_scale(std::string_view text, Scale& scale) {
    if (text == "fit") {
        scale = Scale{Scale::kFit, 0};
        return true;
    }
    if (text == "integer") {
        scale = Scale{Scale::kInteger, 0};
        return true;
    }
    int n = 0;
    if (!parse_number(text, 1, kMaxScale, n)) return false;
    scale = Scale{Scale::kMultiple, n};
    return true;
}

// One lookup, never a chain: with left = up and up = left the two keys simply swap.
PcKey Settings::map(PcKey host) const {
    for (const Remap& r : keys)
        if (r.from == host) return r.to;
    return host;
}

Settings parse_settings(std::string_view text, const std::string& name,
                        const std::function<void(const std::string&)>& warn) {
    Settings s;
    // Keys of accepted lines only. A rejected line is not entered, so a later line may still set
    // the same key; after an accepted one, the first value stands.
    std::vector<std::string> seen;
    int number = 0;
    while (!text.empty()) {
        ++number;
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack its newline. Without the npos case, nl + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        auto bad = [&](const std::string& why) {
            // This only reports; the caller must `continue` itself, or the line would be entered
            // in `seen` as accepted.
            warn(name + ":" + std::to_string(number) + ": " + why + "; the line is ignored");
        };
        // A '#' starts a comment anywhere, even inside a value, and is cut before trimming so that
        // the blanks before it go too.
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            bad("\"" + shown(line) + "\" is not \"key = value\"");
            continue;
        }
        std::string key = lower(trim(line.substr(0, eq)));
        std::string_view raw = trim(line.substr(eq + 1));
        std::string value = lower(raw);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            bad("\"" + shown(key) + "\" is set already");
            continue;
        }

        const PcTarget* target = nullptr;
        for (const PcTarget& t : kTargets)
            if (key == t.setting) target = &t;
        // The + 4 skips "pad_". A negative result, for another prefix or an unknown button, falls
        // through to the unknown setting message at the end.
        int button = key.rfind("pad_", 0) == 0 ? pad_button_by_name(key.c_str() + 4) : -1;

        if (target || key == "pause") {
            PcKey host;
            if (!pc_key_by_name(value, host)) {
                bad("\"" + shown(raw) + "\" is no key's name (such as a, f1, space, tab, kp4)");
                continue;
            }
            // A host key may have one meaning only: after left = a, both right = a and pause = a
            // are refused.
            bool taken = host == s.pause_key;
            for (const Remap& r : s.keys) taken = taken || r.from == host;
            if (taken) {
                bad("the key " + pc_key_name(host) + " stands for another already");
                continue;
            }
            if (target) {
                PcKey to;
                pc_key_by_name(target->key, to);
                if (host.pause) {
                    bad("the Pause key pauses; give " + key + " another key");
                    continue;
                }
                s.keys.push_back(Remap{host, to});
            } else {
                // pause = pause is accepted but stores nothing, so pause_key stays none.
                if (host.pause) {
                    // Pause pauses anyway.
                } else if (pc_key_read_by_game(host)) {
                    bad("the game itself reads " + pc_key_name(host) +
                        " (in its menus, in play or in the name entry); choose a key such as f1, tab or scrolllock");
                    continue;
                } else {
                    s.pause_key = host;
                }
            }
        } else if (button >= 0) {
            PcKey to;
            // An empty PcKey takes the button's default mapping away.
            if (value == "none") {
                to = PcKey{};
            } else if (!pc_key_by_name(value, to)) {
                bad("\"" + shown(raw) + "\" is no key's name (such as enter, esc, up, pause or none)");
                continue;
            }
            s.pad[static_cast<std::size_t>(button)] = to;
        } else if (key == "scale") {
            Scale sc;
            if (!parse_scale(value, sc)) {
                bad("scale is fit, or a whole multiple of 320 x 240 from 1 to " + std::to_string(kMaxScale) +
                    ", not \"" + shown(raw) + "\"");
                continue;
            }
            s.scale = sc;
        } else if (key == "fullscreen") {
            if (value == "yes" || value == "true" || value == "on" || value == "1")
                s.fullscreen = true;
            else if (value == "no" || value == "false" || value == "off" || value == "0")
                s.fullscreen = false;
            else {
                bad("fullscreen is yes or no, not \"" + shown(raw) + "\"");
                continue;
            }
        } else if (key == "mouse_speed") {
            double f = 0;
            // The range includes 0, so zero is turned away separately.
            if (!parse_number(value, 0.0, 100.0, f) || f <= 0) {
                bad("mouse_speed is a factor above 0 and up to 100, such as 0.5 or 2, not \"" + shown(raw) + "\"");
                continue;
            }
            s.mouse_speed = f;
        } else if (key == "repeat") {
            if (value == "desktop") {
                // The empty optional means the desktop's repeat. The line still counts as set, so
                // a later repeat line is refused.
                s.repeat.reset();
            } else {
                std::size_t comma = value.find(',');
                int delay = 0, rate = 0;
                // Both halves are trimmed, so "250, 30" works too. The comma test comes first
                // because the substr calls rely on its position.
                if (comma == std::string::npos || !parse_number(trim(std::string_view(value).substr(0, comma)), 250, 1000, delay) ||
                    !parse_number(trim(std::string_view(value).substr(comma + 1)), 2, 30, rate)) {
                    bad("repeat is desktop, or DELAY,RATE: the delay 250 to 1000 ms, the rate 2 to 30 a second, "
                        "such as 250,30; not \"" + shown(raw) + "\"");
                    continue;
                }
                s.repeat = RepeatTiming::of(delay, rate);
            }
        } else {
            bad("unknown setting \"" + shown(key) + "\"");
            continue;
        }
        seen.push_back(key);
    }
    return s;
}

// A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME, so the result never
// depends on the current directory.
std::string settings_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vomba";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/vomba";
    return "";
}

Settings load_settings(const std::function<void(const std::string&)>& warn) {
    std::string folder = settings_folder();
    if (folder.empty()) return Settings{};
    std::string path = folder + "/vomba.conf", text, error;
    if (!read_small_file(path, kSettingsMaxBytes, text, error)) {
        // An empty error means there is no file, which is normal and not worth a warning.
        if (!error.empty()) warn(path + ": " + error + "; not read");
        return Settings{};
    }
    return parse_settings(text, path, warn);
}

// On a failure after reading has begun, `text` keeps the part read so far, so callers must go by
// the return value.
bool read_small_file(const std::string& path, std::size_t limit, std::string& text, std::string& error) {
    error.clear();
    text.clear();
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) error = std::strerror(errno);
        return false;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a plain file";
        ::close(fd);
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        error = "larger than " + std::to_string(limit) + " bytes";
        ::close(fd);
        return false;
    }
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Taken before close, which may change errno.
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // A file that grows while read is cut where the limit was.
        if (text.size() > limit) {
            error = "larger than " + std::to_string(limit) + " bytes";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

} // namespace vpc
