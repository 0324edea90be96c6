#pragma once

#include <cstdint>

namespace pondrak {

// The one decoder of the bytecode's variable-length numbers. readU30 and readS24 decode code the
// verifier has accepted: nothing is checked and the pointer advances past the operand;
// readU30Within decodes bytes from outside, refusing a number that passes their end.

// 1 to 5 bytes of 7 bits each, least significant group first; the fifth byte always ends the
// value and its bits above 32 are dropped.
inline uint32_t readU30(const uint8_t*& pc)
{
    uint32_t result = pc[0];
    if (!(result & 0x80)) {
        pc += 1;
        return result;
    }
    result = (result & 0x7F) | (uint32_t(pc[1]) << 7);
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

// The longest u30: its fifth byte ends it whatever its high bit says.
constexpr uint32_t kLongestU30 = 5;

// A u30 that must end before end: false (pc unmoved) when it would pass it.
inline bool readU30Within(const uint8_t*& pc, const uint8_t* end, uint32_t& value)
{
    uint32_t length = 0;
    while (length < kLongestU30) {
        if (pc + length >= end)
            return false;
        if (!(pc[length++] & 0x80))
            break;
    }
    value = readU30(pc);
    return true;
}

// Three bytes, little-endian, two's complement.
inline int32_t readS24(const uint8_t*& pc)
{
    int32_t result = int32_t(pc[0]) | (int32_t(pc[1]) << 8) | (int32_t(int8_t(pc[2])) << 16);
    pc += 3;
    return result;
}

} // namespace pondrak
