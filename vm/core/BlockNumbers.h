#pragma once

// The variable-length unsigned numbers of a bytecode block: seven bits a byte, low bits first,
// the high bit set on every byte but the last, at most five bytes (a fifth byte ends the number
// whatever its high bit says).

#include <cstdint>

namespace pondrak {

// Reads a number from bytes already known to hold one whole (checked by the parser, or written
// by our own code generator).
inline uint32_t decodeU30(const uint8_t*& cursor)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t byte = *cursor++;
        value |= uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    return value;
}

// Reads a number that may be cut off by the end of its bytes: false, having read nothing past
// end, when it is.
inline bool readBoundedU30(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (cursor >= end)
            return false;
        uint8_t byte = *cursor++;
        value |= uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return true;
}

} // namespace pondrak
