// PCX files written for tests: an 8-bit, one-plane picture (version 5, run
// length coded, the 256-colour palette after 0x0C at the end), coded as a
// well-formed encoder codes it; the header alone, for damaged files.
//
//   put(dir / "KUVA.PCX", as_string(pcx_file(320, 200, pixels, palette)));
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vomba::testing {

using Bytes = std::vector<std::uint8_t>;

// The 128-byte header of a picture w x h from column xmin.
inline Bytes pcx_header(int w, int h, int xmin = 0)
{
    Bytes b(128, 0);
    b[0] = 10;  // ZSoft
    b[1] = 5;   // version 5: a palette at the end
    b[2] = 1;   // run length coded
    b[3] = 8;   // bits a pixel
    b[4] = static_cast<std::uint8_t>(xmin);
    b[5] = static_cast<std::uint8_t>(xmin >> 8);
    int xmax = xmin + w - 1;
    b[8] = static_cast<std::uint8_t>(xmax);
    b[9] = static_cast<std::uint8_t>(xmax >> 8);
    b[10] = static_cast<std::uint8_t>(h - 1);
    b[11] = static_cast<std::uint8_t>((h - 1) >> 8);
    b[65] = 1;  // planes
    b[66] = static_cast<std::uint8_t>(w);  // bytes a row
    b[67] = static_cast<std::uint8_t>(w >> 8);
    b[68] = 1;  // a colour palette
    return b;
}

// Pixels (w a row) coded in runs within a row, at most 63 long, a lone
// pixel of 192 or more as the run C1 v.
inline Bytes pcx_encode(const Bytes& pixels, int w)
{
    Bytes out;
    const std::size_t width = static_cast<std::size_t>(w);
    for (std::size_t row = 0; row + width <= pixels.size(); row += width) {
        std::size_t x = 0;
        while (x < width) {
            std::uint8_t v = pixels[row + x];
            std::size_t n = 1;
            while (x + n < width && n < 63 && pixels[row + x + n] == v) n++;
            if (n > 1 || v >= 192) out.push_back(static_cast<std::uint8_t>(192 + n));
            out.push_back(v);
            x += n;
        }
    }
    return out;
}

// A whole file: header, coded pixels, 0x0C and the palette (768 bytes of
// 8-bit components).
inline Bytes pcx_file(int w, int h, const Bytes& pixels, const Bytes& palette)
{
    Bytes f = pcx_header(w, h);
    Bytes data = pcx_encode(pixels, w);
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0x0C);
    f.insert(f.end(), palette.begin(), palette.end());
    return f;
}

inline std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

} // namespace vomba::testing
