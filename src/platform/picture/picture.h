// What a backend shows, kept and drawn for a target of any size: the last
// frame of mode 13h or the text screen, each through its scaler at 4:3,
// the colour table of the target's pixels, and the pause sign over the
// frame (and the pads' picker). Both screens (the window and the canvas)
// draw through it; what they add is only where the pixels go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scaler.h"
#include "vpc.h"

namespace vpc {

// A target's pixels: 32 bits, 8 bits a channel, each at its shift in the
// pixel word; `opaque` is or-ed into every pixel (an alpha channel's bits).
struct PixelFormat {
    int red = 16, green = 8, blue = 0;
    std::uint32_t opaque = 0xFF000000u;

    bool operator==(const PixelFormat&) const = default;
    std::uint32_t pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        return opaque | (std::uint32_t{r} << red) | (std::uint32_t{g} << green) | (std::uint32_t{b} << blue);
    }
    // The byte of a pixel in memory that holds the channel at `shift`.
    static int byte_at(int shift);
};

class Picture {
public:
    // Which screen shows: the text screen (any mode but 13h) or the frame.
    void show_text(bool text) { text_ = text; }
    bool text() const { return text_; }

    // A mode set: the frame black.
    void clear_frame();
    void set_frame(const Frame& frame);
    // Whether this was the first text screen.
    bool set_text(const TextFrame& text);

    // Whether the screen that shows has anything to draw.
    bool ready() const { return text_ ? have_text_ : have_frame_; }
    const Frame& frame() const { return frame_; }
    const TextFrame& text_frame() const { return text_frame_; }

    // A target of w x h pixels; `integer_only` as the scaler's. The next
    // draw is whole.
    void layout(int w, int h, bool integer_only, const PixelFormat& format);
    // Where the frame lands on the target, and its whole multiple.
    const Scaler& frame_scaler() const { return scaler_; }

    // Draws into `target` (rows `pitch` bytes apart): all of it with `all`
    // (or when the screen, the colours or the layout changed), otherwise
    // what changed since the last draw. Over the frame (not the text
    // screen): the pads' letter picker with cell `picker` lit (none: -1),
    // and with `sign` the pause sign. The target rectangles written, none
    // when nothing changed.
    const std::vector<Rect>& draw(bool all, bool sign, int picker, void* target, int pitch);
    // The picker's lit cell as last drawn, -1 when it is not on the target.
    int picker_drawn() const { return picker_drawn_; }
    // A line over the picture (a watched replay's state), empty for none;
    // drawn over what the target shows, never into the frame.
    void set_overlay(const std::string& text) { overlay_ = text; }
    const std::string& overlay() const { return overlay_; }
    // The colour of the bars around the picture.
    std::uint32_t black() const { return format_.pixel(0, 0, 0); }

    // The most rectangles a backend hands on: a few more are drawn whole.
    static constexpr int kMaxRects = 16;

private:
    bool text_ = false;
    bool have_frame_ = false;
    bool have_text_ = false;
    Frame frame_{};
    TextFrame text_frame_{};
    std::vector<std::uint8_t> text_px_;  // the text screen as indices into its 16 colours
    std::uint8_t text_rgb_[768] = {};    // those colours, the rest black

    Scaler scaler_, text_scaler_;
    PixelFormat format_;
    bool drawn_text_ = false;            // which screen the target holds
    bool sign_shown_ = false;            // the sign is on the target
    int picker_drawn_ = -1;              // so is the picker, this cell lit
    std::uint32_t lut_[256] = {};        // indices to the target's pixels
    std::uint8_t lut_rgb_[768] = {};     // for these colours
    bool lut_valid_ = false;
    std::string overlay_;
    bool overlay_drawn_ = false;
};

} // namespace vpc
