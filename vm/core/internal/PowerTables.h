#pragma once

#include <cstdint>

namespace pondrak {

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

// 5^i scaled to exactly 125 bits, and 2^(bitLength(5^i) - 1 + 125) / 5^i + 1, as low and
// high 64-bit words: the multipliers of the shortest-digit search.
struct ScaledPower {
    uint64_t low;
    uint64_t high;
};
constexpr int32_t kPowerOfFiveSplitCount = 326;
constexpr int32_t kInversePowerOfFiveSplitCount = 342;
constexpr int32_t kScaledPowerBits = 125;
extern const ScaledPower kPowersOfFiveSplit[kPowerOfFiveSplitCount];
extern const ScaledPower kInversePowersOfFiveSplit[kInversePowerOfFiveSplitCount];

} // namespace pondrak
