// The one zlib function the recordings use (CRC-32 of the pictures), for
// the page, which has no zlib: the same sums, from a table.
#pragma once

#include <cstddef>

typedef unsigned char Bytef;

unsigned long crc32_z(unsigned long crc, const Bytef* buf, std::size_t len);
