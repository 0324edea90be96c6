#pragma once

#include <cstdint>

namespace foundation {

// Entry i is sin(i/4 degrees) x 2^31, truncated toward zero. Angles are reduced to
// 0..90 degrees before the table is read, so only entries 0..361 are reached.
extern const uint32_t fixedSineTable[512];

// Entry i is round(2^20 x sqrt(1 + (i/64)^2)); the last entry repeats the one before it
// so that interpolation at a ratio of exactly 1.0 stays inside the table.
extern const int32_t pointLengthTable[66];

} // namespace foundation
