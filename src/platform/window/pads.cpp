// Game controllers in the window (see pads.h).
#include "pads.h"

#include <cstdio>
#include <string>
#include <utility>

#include "settings.h"

namespace vpc {

namespace {

// Pads are read when SDL looks at them, not waited on: a wait looks this
// often while one is plugged in, and for a new one this often otherwise.
constexpr std::uint64_t kPadLookNs = 50000000ull;
constexpr std::uint64_t kPlugLookNs = 2000000000ull;

} // namespace

void Pads::start() {
    // The player's own mappings (SDL's database format) come before SDL
    // looks at the pads; the environment's SDL_GAMECONTROLLERCONFIG still
    // wins.
    if (std::string folder = settings_folder(); !folder.empty()) {
        std::string db, error, path = folder + "/gamecontrollerdb.txt";
        if (read_small_file(path, kPadDatabaseMaxBytes, db, error)) {
            SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG, db.c_str());
            log_("pad mappings from " + path);
        } else if (!error.empty()) {
            std::fprintf(stderr, "vomba: %s: %s; not read\n", path.c_str(), error.c_str());
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        up_ = true;
    else
        log_(std::string("window: no game controllers: ") + SDL_GetError());
}

void Pads::stop() {
    for (Pad& p : pads_) {
        if (p.controller) SDL_GameControllerClose(p.controller);
        if (p.joystick) SDL_JoystickClose(p.joystick);
    }
    pads_.clear();
    keys_.release_all();
    if (up_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    up_ = false;
}

std::uint64_t Pads::next_look() const {
    if (!up_) return UINT64_MAX;
    return clock_.real_ns() + (pads_.empty() ? kPlugLookNs : kPadLookNs);
}

Pads::Pad* Pads::pad(SDL_JoystickID id) {
    for (Pad& p : pads_)
        if (p.id == id) return &p;
    return nullptr;
}

void Pads::add(int device, bool controller) {
    SDL_GameController* c = controller ? SDL_GameControllerOpen(device) : nullptr;
    SDL_Joystick* j = controller ? nullptr : SDL_JoystickOpen(device);
    if (!c && !j) {
        log_(std::string("pad: ") + SDL_GetError());
        return;
    }
    SDL_JoystickID id = SDL_JoystickInstanceID(c ? SDL_GameControllerGetJoystick(c) : j);
    if (pad(id)) {
        // Opened twice: one reference less.
        if (c) SDL_GameControllerClose(c);
        if (j) SDL_JoystickClose(j);
        return;
    }
    pads_.push_back(Pad{c, j, id, 0});
    const char* name = c ? SDL_GameControllerName(c) : SDL_JoystickName(j);
    // With its GUID, the key of SDL's mapping database.
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(c ? SDL_GameControllerGetJoystick(c) : j), guid, sizeof guid);
    log_(std::string(c ? "pad added: " : "pad added (no mapping: d-pad and two buttons): ") + (name ? name : "?") +
        " guid " + guid);
}

bool Pads::handle(const SDL_Event& ev, bool shown, bool paused) {
    std::uint64_t now = clock_.real_ns();
    switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // Also told of the pads already there when the window opened.
        add(ev.cdevice.which, true);
        break;
    case SDL_JOYDEVICEADDED:
        // A pad SDL has a mapping for comes as a controller as well.
        if (!SDL_IsGameController(ev.jdevice.which)) add(ev.jdevice.which, false);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
        for (std::size_t i = 0, gone = ev.type == SDL_JOYDEVICEREMOVED ? ev.jdevice.which : ev.cdevice.which;
             i < pads_.size(); ++i)
            if (pads_[i].id == static_cast<SDL_JoystickID>(gone)) {
                if (pads_[i].controller) SDL_GameControllerClose(pads_[i].controller);
                if (pads_[i].joystick) SDL_JoystickClose(pads_[i].joystick);
                pads_.erase(pads_.begin() + static_cast<std::ptrdiff_t>(i));
                keys_.removed(static_cast<int>(gone), now);
                log_("pad removed");
                break;
            }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (pad(ev.cbutton.which) && shown)
            keys_.button(ev.cbutton.which, ev.cbutton.button, ev.type == SDL_CONTROLLERBUTTONDOWN, now, paused);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (pad(ev.caxis.which) && shown) {
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) keys_.axis(ev.caxis.which, 0, ev.caxis.value, now, paused);
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) keys_.axis(ev.caxis.which, 1, ev.caxis.value, now, paused);
        }
        break;
    // A joystick without a mapping: its first two buttons are A and B, its
    // hat the d-pad, its first two axes the stick.
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (Pad* p = pad(ev.jbutton.which); p && p->joystick && shown && ev.jbutton.button < 2)
            keys_.button(p->id, ev.jbutton.button == 0 ? kPadA : kPadB, ev.type == SDL_JOYBUTTONDOWN, now, paused);
        break;
    case SDL_JOYHATMOTION:
        if (Pad* p = pad(ev.jhat.which); p && p->joystick && shown && ev.jhat.hat == 0) {
            constexpr std::pair<std::uint8_t, int> kHat[] = {
                {SDL_HAT_UP, kPadUp}, {SDL_HAT_DOWN, kPadDown}, {SDL_HAT_LEFT, kPadLeft}, {SDL_HAT_RIGHT, kPadRight}};
            for (auto [bit, button] : kHat)
                if ((p->hat ^ ev.jhat.value) & bit) keys_.button(p->id, button, ev.jhat.value & bit, now, paused);
            p->hat = ev.jhat.value;
        }
        break;
    case SDL_JOYAXISMOTION:
        if (Pad* p = pad(ev.jaxis.which); p && p->joystick && shown && ev.jaxis.axis < 2)
            keys_.axis(p->id, ev.jaxis.axis, ev.jaxis.value, now, paused);
        break;
    default: return false;
    }
    return true;
}

} // namespace vpc
