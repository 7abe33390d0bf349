// A picture (the 320 x 200 frame, or the 720 x 400 text screen) onto a
// window's pixels at 4:3: whole multiples by
// nearest neighbour, then a light linear step for what is left, which only
// blends where two picture rows (or columns) meet. Only what changed since
// the last frame is drawn again.
#pragma once

#include <cstdint>
#include <vector>

#include "vpc.h"

namespace vpc {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

class Scaler {
public:
    // A target of out_w x out_h pixels for a picture of src_w x src_h.
    // `integer_only`: the largest whole multiple that fits, each picture
    // pixel n x n, with no filtered step.
    void layout(int out_w, int out_h, bool integer_only, int src_w = kWidth, int src_h = kHeight);

    // Where the picture lands on the target.
    Rect picture() const { return pic_; }
    // Whole multiple of the nearest-neighbour step.
    int multiple() const { return n_; }

    // Draws the picture's indices through `lut` (target pixels, 32 bits,
    // 8 bits a channel in any order) into `target` (rows `pitch` bytes
    // apart). With `all`, or after layout(), everything including the black
    // bars (`black`); otherwise only what differs from the last frame drawn.
    // Returns the target rectangles written, none when nothing changed.
    const std::vector<Rect>& draw(const std::uint8_t* pixels, const std::uint32_t* lut, bool all,
                                  std::uint32_t black, void* target, int pitch);

    // One channel-wise mix of two pixels, w/256 of b.
    static std::uint32_t blend(std::uint32_t a, std::uint32_t b, unsigned w) {
        std::uint32_t rb = (((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
        std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
        return rb | ag;
    }

private:
    // For each target column (row) of the picture: the picture column (row)
    // it shows, the next one, and how much of the next (0..256).
    struct Tap {
        std::uint16_t a, b;
        std::uint16_t w;
    };
    static void taps(std::vector<Tap>& out, int src, int n, int dst);
    void scale_row(int y, const std::uint8_t* pixels, const std::uint32_t* lut);

    int out_w_ = 0, out_h_ = 0;
    int src_w_ = kWidth, src_h_ = kHeight;
    int n_ = 1;
    Rect pic_;
    bool fresh_ = true;                 // nothing drawn since layout()
    bool plain_cols_ = false;           // every column a whole multiple
    std::vector<Tap> cols_, rows_;
    std::vector<std::uint32_t> hrows_;  // each picture row, widened
    std::vector<std::uint8_t> last_;    // the indices drawn last
    std::vector<char> dirty_;           // by picture row, in draw()
    std::vector<Rect> rects_;
};

} // namespace vpc
