#pragma once

#include <bit>
#include <cstdint>

// The records of the tables that gen_number_native_tables.js writes.
namespace pondrak::testing {

struct RadixCase {
    uint64_t bits;
    int32_t radix;
    const char* expected;
};
struct RadixDifference {
    RadixCase radix;
    const char* reason;
};
struct FormatCase {
    uint64_t bits;
    int32_t precision;
    int32_t mode;
    const char* expected;
};
struct RangeCase {
    int32_t mode;
    int32_t precision;
    bool accepted;
};
struct UnaryCase {
    const char* function;
    uint64_t bits;
    uint64_t expected;
};
struct UnaryDifference {
    UnaryCase unary;
    const char* reason;
};
struct BinaryCase {
    uint64_t x;
    uint64_t y;
    uint64_t expected;
};
struct MinMaxCase {
    int32_t count;
    uint64_t arguments[4];
    uint64_t min;
    uint64_t max;
};

#include "NumberNativeTables.inc"

inline double fromBits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

} // namespace pondrak::testing
