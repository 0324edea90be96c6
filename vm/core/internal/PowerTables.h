#pragma once

#include <cstdint>

namespace pondrak {

// 10^decimalExponent ~ significand x 2^binaryExponent, the significand rounded to 64 bits
// with its top bit set; every eighth power from 10^-348 to 10^340.
struct CachedPower {
    uint64_t significand;
    int16_t binaryExponent;
    int16_t decimalExponent;
};
constexpr int32_t kCachedPowerCount = 87;
constexpr int32_t kCachedPowerFirstExponent = -348;
constexpr int32_t kCachedPowerStep = 8;
extern const CachedPower kCachedPowers[kCachedPowerCount];

// 5^q as a 128-bit significand with its top bit set (high word first), for q from
// kPowerOfFiveFirst to kPowerOfFiveLast; negative powers are rounded up before truncation.
struct PowerOfFive {
    uint64_t high;
    uint64_t low;
};
constexpr int32_t kPowerOfFiveFirst = -342;
constexpr int32_t kPowerOfFiveLast = 308;
constexpr int32_t kPowerOfFiveCount = kPowerOfFiveLast - kPowerOfFiveFirst + 1;
extern const PowerOfFive kPowersOfFive[kPowerOfFiveCount];

} // namespace pondrak
