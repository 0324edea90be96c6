// The runtime stores tagged 64-bit values and reads binary formats in place;
// both rely on properties of the target that are checked here once.

#include <bit>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

TEST(Target, PointersAreSixtyFourBitsAndLittleEndian)
{
    EXPECT_EQ(sizeof(void*), 8u);
    EXPECT_EQ(std::endian::native, std::endian::little);
    EXPECT_EQ(CHAR_BIT, 8);
}

TEST(Target, DoublesAreIeeeBinary64)
{
    EXPECT_EQ(std::bit_cast<uint64_t>(1.0), 0x3FF0000000000000ull);
    EXPECT_EQ(sizeof(double), 8u);
}
