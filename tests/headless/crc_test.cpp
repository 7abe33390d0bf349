// The CRC-32 a recording names its pictures by: PNG's and zlib's, so that
// any tool can check a header against the files.
#include <gtest/gtest.h>

#include <string>

#include "record.h"

namespace {

TEST(Crc32, TheCheckValuesOfTheStandard) {
    EXPECT_EQ(vpc::crc32_of(""), 0u);
    EXPECT_EQ(vpc::crc32_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(vpc::crc32_of(std::string(1, '\0')), 0xD202EF8Du);
    EXPECT_EQ(vpc::crc32_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

} // namespace
