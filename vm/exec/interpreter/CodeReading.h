#pragma once

#include <cstdint>

namespace pondrak {

// Operand decoding on code the verifier has accepted: nothing is checked and the pointer
// advances past the operand.

// 1 to 5 bytes of 7 bits each, least significant group first; the fifth byte always ends the
// value and its bits above 32 are dropped. The longer forms, rare in code, stay out of line so
// that the one-byte form inlines into the dispatch loop. The out-of-line half takes the code
// pointer by value and returns the length it read: a pointer passed by reference would have to
// live in memory, and the dispatch loop's instruction pointer would lose its register.
struct LongU30 {
    uint32_t value;
    uint32_t length;
};

[[gnu::noinline]] inline LongU30 readLongU30(const uint8_t* pc)
{
    uint32_t result = (uint32_t(pc[0]) & 0x7F) | (uint32_t(pc[1]) << 7);
    if (!(result & 0x4000))
        return { result, 2 };
    result = (result & 0x3FFF) | (uint32_t(pc[2]) << 14);
    if (!(result & 0x200000))
        return { result, 3 };
    result = (result & 0x1FFFFF) | (uint32_t(pc[3]) << 21);
    if (!(result & 0x10000000))
        return { result, 4 };
    result = (result & 0xFFFFFFF) | (uint32_t(pc[4]) << 28);
    return { result, 5 };
}

[[gnu::always_inline]] inline uint32_t readU30(const uint8_t*& pc)
{
    uint32_t result = pc[0];
    if (!(result & 0x80)) [[likely]] {
        pc += 1;
        return result;
    }
    LongU30 read = readLongU30(pc);
    pc += read.length;
    return read.value;
}

// The same for an operand of at most two bytes, the usual case of pushshort, read without the
// out-of-line call; a longer one goes to readU30.
[[gnu::always_inline]] inline uint32_t readShortU30(const uint8_t*& pc)
{
    uint32_t first = pc[0];
    if (!(first & 0x80)) {
        pc += 1;
        return first;
    }
    uint32_t second = pc[1];
    if (!(second & 0x80)) {
        pc += 2;
        return (first & 0x7F) | (second << 7);
    }
    return readU30(pc);
}

// Three bytes, little-endian, two's complement.
[[gnu::always_inline]] inline int32_t readS24(const uint8_t*& pc)
{
    int32_t result = int32_t(pc[0]) | (int32_t(pc[1]) << 8) | (int32_t(int8_t(pc[2])) << 16);
    pc += 3;
    return result;
}

} // namespace pondrak
