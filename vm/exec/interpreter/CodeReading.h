#pragma once

#include <cstdint>

namespace pondrak {

// Operand decoding on code the verifier has accepted: nothing is checked and the pointer
// advances past the operand.

// 1 to 5 bytes of 7 bits each, least significant group first; the fifth byte always ends the
// value and its bits above 32 are dropped. The longer forms, rare in code, stay out of line so
// that the one-byte form inlines into the dispatch loop.
[[gnu::noinline]] inline uint32_t readLongU30(const uint8_t*& pc)
{
    uint32_t result = (uint32_t(pc[0]) & 0x7F) | (uint32_t(pc[1]) << 7);
    if (!(result & 0x4000)) {
        pc += 2;
        return result;
    }
    result = (result & 0x3FFF) | (uint32_t(pc[2]) << 14);
    if (!(result & 0x200000)) {
        pc += 3;
        return result;
    }
    result = (result & 0x1FFFFF) | (uint32_t(pc[3]) << 21);
    if (!(result & 0x10000000)) {
        pc += 4;
        return result;
    }
    result = (result & 0xFFFFFFF) | (uint32_t(pc[4]) << 28);
    pc += 5;
    return result;
}

[[gnu::always_inline]] inline uint32_t readU30(const uint8_t*& pc)
{
    uint32_t result = pc[0];
    if (!(result & 0x80)) [[likely]] {
        pc += 1;
        return result;
    }
    return readLongU30(pc);
}

// Three bytes, little-endian, two's complement.
inline int32_t readS24(const uint8_t*& pc)
{
    int32_t result = int32_t(pc[0]) | (int32_t(pc[1]) << 8) | (int32_t(int8_t(pc[2])) << 16);
    pc += 3;
    return result;
}

} // namespace pondrak
