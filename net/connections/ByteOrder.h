#pragma once

// Big-endian words in byte arrays: the wire form of RTMP headers and control payloads.

#include <cstdint>

namespace netconn {

inline uint16_t loadU16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

inline void storeU16(uint8_t* p, uint16_t value)
{
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

inline uint32_t loadU24(const uint8_t* p)
{
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

inline uint32_t loadU32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | loadU24(p + 1);
}

inline void storeU24(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 16);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value);
}

inline void storeU32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 24);
    storeU24(p + 1, value);
}

} // namespace netconn
