#pragma once

#include <cstdint>

namespace foundation {

// The largest value a U29 (the 29-bit variable-length unsigned integer of the AMF3 encoding)
// holds.
constexpr uint32_t kMaxU29 = 0x1FFFFFFF;

// The bytes of a U29 for a value of at most kMaxU29, most significant group first: seven bits
// in each of the first three bytes behind a continuation bit, all eight bits in a fourth. Answers
// the byte count.
inline uint32_t encodeU29(uint32_t value, uint8_t out[4])
{
    if (value < 0x80) {
        out[0] = uint8_t(value);
        return 1;
    }
    if (value < 0x4000) {
        out[0] = uint8_t(value >> 7 | 0x80);
        out[1] = uint8_t(value & 0x7F);
        return 2;
    }
    if (value < 0x200000) {
        out[0] = uint8_t(value >> 14 | 0x80);
        out[1] = uint8_t((value >> 7 & 0x7F) | 0x80);
        out[2] = uint8_t(value & 0x7F);
        return 3;
    }
    out[0] = uint8_t(value >> 22 | 0x80);
    out[1] = uint8_t((value >> 15 & 0x7F) | 0x80);
    out[2] = uint8_t((value >> 8 & 0x7F) | 0x80);
    out[3] = uint8_t(value & 0xFF);
    return 4;
}

} // namespace foundation
