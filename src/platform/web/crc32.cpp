/*
 * Computes zlib's CRC-32 a byte at a time, through a table built on the first call.
 */
#include "zlib/zlib.h"

#include <array>
#include <cstdint>

namespace {

std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Bits leave at the low end, so the polynomial is bit-reversed.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

} // namespace

unsigned long crc32_z(unsigned long crc, const Bytef* buf, std::size_t len) {
    static const std::array<std::uint32_t, 256> table = make_table();
    if (!buf) return 0;
    // Undoes the previous call's final inversion, so data can come in pieces.
    std::uint32_t c = static_cast<std::uint32_t>(crc) ^ 0xFFFFFFFFu;
    for (std::size_t i = 0; i < len; ++i) c = table[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
