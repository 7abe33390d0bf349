// The picture a backend shows (see picture.h).
#include "picture.h"

#include <bit>
#include <cstring>

#include "pad_picker.h"
#include "pause_sign.h"
#include "watch_overlay.h"
#include "textscreen.h"

namespace vpc {

int PixelFormat::byte_at(int shift) {
    // With red at shift 16, i is 2: the channel is byte 2 of the word in little-endian memory, but
    // byte 1 (3 - 2) in big-endian memory.
    int i = shift / 8;
    return std::endian::native == std::endian::big ? 3 - i : i;
}

void Picture::clear_frame() {
    std::memset(&frame_, 0, sizeof frame_);
    have_frame_ = true;
}

void Picture::set_frame(const Frame& frame) {
    frame_ = frame;
    have_frame_ = true;
}

bool Picture::set_text(const TextFrame& text) {
    // Read before have_text_ is set below, so only the first call returns true.
    bool fresh = !have_text_;
    text_px_.resize(static_cast<std::size_t>(kTextWidth) * kTextHeight);
    render_text(text.screen, kTextCellW, text_px_.data());
    std::memset(text_rgb_, 0, sizeof text_rgb_);
    std::memcpy(text_rgb_, text.rgb, sizeof text.rgb);
    text_frame_ = text;
    have_text_ = true;
    return fresh;
}

void Picture::layout(int w, int h, bool integer_only, const PixelFormat& format) {
    scaler_.layout(w, h, integer_only);
    text_scaler_.layout(w, h, integer_only, kTextWidth, kTextHeight);
    format_ = format;
    // The palette may be the same while the format is not, and draw() compares only palettes, so
    // the table has to be dropped here.
    lut_valid_ = false;
}

const std::vector<Rect>& Picture::draw(bool all, bool sign, int picker, void* target, int pitch) {
    const bool text = text_;
    Scaler& scaler = text ? text_scaler_ : scaler_;
    const std::uint8_t* pixels = text ? text_px_.data() : frame_.pixels;
    const std::uint8_t* rgb = text ? text_rgb_ : frame_.rgb;
    if (text != drawn_text_) {
        // The other screen: all of it.
        drawn_text_ = text;
        // Each scaler compares with its own last picture, which may be unchanged while the target
        // holds the other screen's pixels.
        all = true;
    }
    if (!lut_valid_ || std::memcmp(lut_rgb_, rgb, sizeof lut_rgb_) != 0) {
        // Indices to the target's pixels, once per palette.
        std::memcpy(lut_rgb_, rgb, sizeof lut_rgb_);
        for (int i = 0; i < 256; ++i) lut_[i] = format_.pixel(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
        lut_valid_ = true;
        // The scaler compares indices, not colours, so it would miss rows whose indices stay the
        // same under a new palette.
        all = true;
    }
    // The sign and the picker stand over all of a picture drawn afresh;
    // without them, all of the picture comes back.
    sign = sign && !text;
    if (text) picker = -1;
    // The scaler knows nothing of what is drawn over its rows. The flags of the last draw force
    // one more whole draw that wipes what has gone, and the sign needs fresh pixels each time
    // because it halves what it finds.
    if (sign || sign_shown_ || picker >= 0 || picker_drawn_ >= 0 || !overlay_.empty() || overlay_drawn_) all = true;
    const std::vector<Rect>& rects = scaler.draw(pixels, lut_, all, black(), target, pitch);
    sign_shown_ = sign;
    picker_drawn_ = picker;
    Rect p = scaler_.picture();
    std::uint8_t* over = static_cast<std::uint8_t*>(target) + p.y * pitch + p.x * 4;
    const int r = PixelFormat::byte_at(format_.red), g = PixelFormat::byte_at(format_.green),
              b = PixelFormat::byte_at(format_.blue);
    if (picker >= 0) draw_pad_picker(over, p.w, p.h, pitch, 4, r, g, b, picker);
    if (sign) draw_pause_sign(over, p.w, p.h, pitch, 4, r, g, b);
    overlay_drawn_ = !overlay_.empty();
    if (overlay_drawn_) {
        // The line shows over either screen, so it takes the rectangle of the scaler in use, not
        // the frame's p.
        Rect q = scaler.picture();
        draw_watch_overlay(static_cast<std::uint8_t*>(target) + q.y * pitch + q.x * 4, q.w, q.h, pitch, 4, r, g, b,
                           overlay_);
    }
    return rects;
}

} // namespace vpc
