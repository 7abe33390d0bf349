// Scaling by tables made once per window size: each target column and row
// knows its picture column and row, so a frame is lookups, copies of whole
// rows, and a blend only on the seams.
#include "scaler.h"

#include <algorithm>
#include <cstring>

#include "vpc.h"

namespace vpc {

// For 320 columns widened n = 2 times onto 800, target column 2 lands at 384 in 256ths of a
// widened pixel: widened pixel 1, weight 128. Widened pixels 1 and 2 come from picture columns 0
// and 1, so the tap is {0, 1, 128}, an even mix. Column 1 falls between widened pixels 0 and 1,
// both from column 0, and is a plain copy.
void Scaler::taps(std::vector<Tap>& out, int src, int n, int dst) {
    // The picture first widened n times, then sampled linearly at the
    // centres of the target pixels.
    const std::int64_t big = std::int64_t{src} * n;
    out.resize(static_cast<std::size_t>(std::max(dst, 0)));
    for (int x = 0; x < dst; ++x) {
        // Positions are in 256ths; the 128 taken off is half a widened pixel, so that a whole
        // position means the centre of one.
        std::int64_t pos = (2 * std::int64_t{x} + 1) * big * 256 / (2 * std::int64_t{dst}) - 128;
        // When the target is larger than the widened picture, the first centres lie before that of
        // widened pixel 0 and would come out negative.
        pos = std::max<std::int64_t>(pos, 0);
        std::int64_t i = pos >> 8;
        auto f = static_cast<std::uint16_t>(pos & 255);
        std::int64_t ia = std::min(i, big - 1), ib = std::min(i + 1, big - 1);
        auto sa = static_cast<std::uint16_t>(ia / n), sb = static_cast<std::uint16_t>(ib / n);
        // A weight of 0 marks a plain copy, and a and b are then equal, so draw() can test both
        // rows of a tap without looking at its weight.
        out[static_cast<std::size_t>(x)] = (sa == sb || f == 0) ? Tap{sa, sa, 0} : Tap{sa, sb, f};
    }
}

void Scaler::layout(int out_w, int out_h, bool integer_only, int src_w, int src_h) {
    out_w_ = std::max(out_w, 0);
    out_h_ = std::max(out_h, 0);
    src_w_ = std::max(src_w, 1);
    src_h_ = std::max(src_h, 1);
    int n = std::min(out_w_ / src_w_, out_h_ / src_h_);
    // A target smaller than the picture gives n = 0, and then even integer_only falls through to
    // the fitted rectangle.
    if (integer_only && n >= 1) {
        pic_ = {(out_w_ - src_w_ * n) / 2, (out_h_ - src_h_ * n) / 2, src_w_ * n, src_h_ * n};
    } else {
        // The largest 4:3 rectangle that fits, centred.
        int w = out_w_, h = out_w_ * 3 / 4;
        // For 1920 x 1080 the full width would need 1440 rows, so the height decides: 1440 x 1080,
        // with bars 240 wide at the left and right.
        if (h > out_h_) {
            h = out_h_;
            w = out_h_ * 4 / 3;
        }
        pic_ = {(out_w_ - w) / 2, (out_h_ - h) / 2, w, h};
        // At least 1 even when the picture is shrunk, since taps() divides by it.
        n = std::max(1, std::min(w / src_w_, h / src_h_));
    }
    n_ = n;
    taps(cols_, src_w_, n, pic_.w);
    taps(rows_, src_h_, n, pic_.h);
    // At exactly n times the width every tap has weight 0, so scale_row() can repeat pixels
    // without reading cols_.
    plain_cols_ = pic_.w == src_w_ * n;
    hrows_.assign(static_cast<std::size_t>(src_h_) * static_cast<std::size_t>(pic_.w), 0);
    last_.assign(static_cast<std::size_t>(src_w_) * static_cast<std::size_t>(src_h_), 0);
    // The zeros just put in last_ could pass for a real picture of index 0, so the next draw must
    // not rely on comparing with them.
    fresh_ = true;
}

// Widens one picture row into hrows_, already in target colours. Rows that did not change keep
// their widened copy from an earlier draw, so a change of `lut` calls for a draw with `all`.
void Scaler::scale_row(int y, const std::uint8_t* pixels, const std::uint32_t* lut) {
    const std::uint8_t* src = pixels + y * src_w_;
    std::uint32_t* out = hrows_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pic_.w);
    if (plain_cols_) {
        const int n = n_;
        for (int x = 0; x < src_w_; ++x) {
            std::uint32_t v = lut[src[x]];
            for (int k = 0; k < n; ++k) *out++ = v;
        }
        return;
    }
    for (const Tap& t : cols_) {
        std::uint32_t v = lut[src[t.a]];
        *out++ = t.w ? blend(v, lut[src[t.b]], t.w) : v;
    }
}

const std::vector<Rect>& Scaler::draw(const std::uint8_t* pixels, const std::uint32_t* lut, bool all,
                                      std::uint32_t black, void* target, int pitch) {
    rects_.clear();
    if (pic_.w <= 0 || pic_.h <= 0) return rects_;
    auto* base = static_cast<std::uint8_t*>(target);
    auto row_at = [&](int y) { return reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * pitch); };
    const bool full = all || fresh_;

    dirty_.assign(static_cast<std::size_t>(src_h_), 0);
    char* dirty = dirty_.data();
    bool any = false;
    for (int y = 0; y < src_h_; ++y) {
        // Compared by picture row: one changed index makes the whole row be widened and written
        // again.
        dirty[y] = full || std::memcmp(pixels + y * src_w_, last_.data() + y * src_w_, static_cast<std::size_t>(src_w_)) != 0;
        if (dirty[y]) {
            scale_row(y, pixels, lut);
            any = true;
        }
    }
    if (!any) return rects_;
    std::memcpy(last_.data(), pixels, static_cast<std::size_t>(src_w_) * static_cast<std::size_t>(src_h_));

    if (full) {
        // The bars around the picture.
        for (int y = 0; y < out_h_; ++y) {
            std::uint32_t* r = row_at(y);
            if (y < pic_.y || y >= pic_.y + pic_.h) {
                std::fill(r, r + out_w_, black);
            } else {
                std::fill(r, r + pic_.x, black);
                std::fill(r + pic_.x + pic_.w, r + out_w_, black);
            }
        }
    }

    const std::size_t w = static_cast<std::size_t>(pic_.w);
    int band = -1;  // first target row of the band being written
    // Runs one step past the last row, where write stays false, so that a band reaching the foot
    // of the picture is closed too.
    for (int y = 0; y <= pic_.h; ++y) {
        bool write = false;
        if (y < pic_.h) {
            const Tap& t = rows_[static_cast<std::size_t>(y)];
            // A blended row shows two picture rows and must be written when either of them
            // changed.
            write = dirty[t.a] || dirty[t.b];
            if (write) {
                std::uint32_t* out = row_at(pic_.y + y) + pic_.x;
                const std::uint32_t* a = hrows_.data() + t.a * w;
                if (t.w == 0) {
                    std::memcpy(out, a, w * sizeof *out);
                } else {
                    const std::uint32_t* b = hrows_.data() + t.b * w;
                    for (std::size_t x = 0; x < w; ++x) out[x] = blend(a[x], b[x], t.w);
                }
            }
        }
        if (write && band < 0) band = y;
        if (!write && band >= 0) {
            // y is the first row not written, so y - band is the height: rows 10 to 14 end at y =
            // 15 and give 5.
            rects_.push_back({pic_.x, pic_.y + band, pic_.w, y - band});
            band = -1;
        }
    }
    // Bands are found from top to bottom, so the first and last bound all the others. The joined
    // rectangle also covers the rows between them that were not written in this call.
    if (full || rects_.size() > 16) {
        Rect r = full ? Rect{0, 0, out_w_, out_h_}
                      : Rect{pic_.x, rects_.front().y, pic_.w, rects_.back().y + rects_.back().h - rects_.front().y};
        rects_.assign(1, r);
    }
    fresh_ = false;
    return rects_;
}

} // namespace vpc
