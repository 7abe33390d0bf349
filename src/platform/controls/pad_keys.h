// Game pads as keys of the PC's keyboard, for every backend: each button
// stands for a key (the d-pad and the left stick for the arrows, A and
// Start for Enter, B and Back for Esc, unless the settings say otherwise),
// held keys repeat as a keyboard's do, and while the game waits for a key
// after pad input, a strip of letters over the picture lets the pad type:
// left and right choose, A types the one chosen, with the make and break
// codes and the character a keyboard would send.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc_keys.h"
#include "typematic.h"

namespace vpc {

// The buttons in SDL's game controller order (a browser's standard pad
// maps onto them).
enum PadButton : int {
    kPadA, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
    kPadLeftShoulder, kPadRightShoulder, kPadUp, kPadDown, kPadLeft, kPadRight,
    kPadButtons
};

// The settings names of the buttons ("a", "b", ..., "dpup"), as SDL's
// mapping database names them.
const char* pad_button_name(int button);
int pad_button_by_name(const char* name);  // -1 for none

// The key each button stands for (none for a button that does nothing;
// PcKey::pause for the pause key).
using PadMap = std::array<PcKey, kPadButtons>;
PadMap default_pad_map();

// The picker's cells: A-Z, 0-9, space, erase and Enter.
constexpr int kPickerCells = 39;
constexpr int kPickerSpace = 36, kPickerErase = 37, kPickerEnter = 38;
// What a cell shows ('A', '7', ' ', 8 for erase, 13 for Enter).
int picker_char(int cell);

class PadKeys {
public:
    // Gets every key the pads press or let go; `ch` is the character a
    // make code types, -1 for none.
    using Sink = std::function<void(PcKey key, bool release, int ch)>;

    explicit PadKeys(Sink sink) : sink_(std::move(sink)) {}

    void set_map(const PadMap& map) { map_ = map; }
    void set_timing(RepeatTiming t) { timing_ = t; }

    // Input of pad `pad` (any number that tells pads apart). `paused`: the
    // machine's clock stands still, so nothing new is pressed.
    void button(int pad, int button, bool down, std::uint64_t now_ns, bool paused);
    // The left stick: axis 0 across, 1 down, -32768..32767.
    void axis(int pad, int axis, int value, std::uint64_t now_ns, bool paused);
    // A pad pulled out lets go of what it held.
    void removed(int pad, std::uint64_t now_ns);
    // Lets go of everything (the window hidden, the run ending).
    void release_all();

    // Repeats that are due; the time the next one is (UINT64_MAX: none).
    std::uint64_t tick(std::uint64_t now_ns, bool paused);

    // The game waits for a key with none buffered / has stopped waiting.
    void key_wait(bool waiting, std::uint64_t now_ns);
    // A key came from a keyboard: the picker goes until the pad is used again.
    void keyboard_used();
    // The game has run this long without a key wait: the picker goes.
    void game_running(std::uint64_t now_ns, std::uint64_t quiet_ns);
    // Text mode, or the picker is not wanted at all for now.
    void set_graphics(bool graphics) { graphics_ = graphics; }

    bool picker_shown() const { return picker_ && graphics_; }
    int picker_cell() const { return cell_; }
    bool pad_last() const { return pad_last_; }

private:
    struct Held {
        int pad;
        int source;     // a button, or kStick* below
        bool moves;     // moves the picker's choice, sends no key
        PcKey key;      // otherwise the key it holds (none: nothing)
    };
    static constexpr int kStickLeft = 100, kStickRight = 101, kStickUp = 102, kStickDown = 103;

    void press(int pad, int source, std::uint64_t now_ns, bool paused);
    void let_go(int pad, int source, std::uint64_t now_ns);
    void type_cell();
    void move(int source);
    void update_keys(std::uint64_t now_ns);
    static int direction(int source);  // -1 left, +1 right, 0 neither

    Sink sink_;
    PadMap map_ = default_pad_map();
    RepeatTiming timing_;
    std::vector<Held> held_;
    struct Sent {
        PcKey key;
        std::uint64_t repeat_at;
    };
    std::vector<Sent> sent_;      // make code sent, break not yet
    struct Stick {
        int pad;
        int axis;
        int leaning;  // -1, 0, +1
    };
    std::vector<Stick> sticks_;
    int move_source_ = -1, move_pad_ = -1;  // what moves the choice, held
    std::uint64_t move_at_ = UINT64_MAX;

    bool pad_last_ = false;   // the last input came from a pad
    bool waiting_ = false;    // the game waits for a key
    bool picker_ = false;
    bool graphics_ = true;
    std::uint64_t wait_ended_ = 0;
    int cell_ = kPickerEnter;
};

} // namespace vpc
