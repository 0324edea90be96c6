#pragma once

#include <cstdint>

namespace glimt::bitmap {

// 5-bit channel to 8 bits; entries 12 and 28 repeat their predecessors.
inline constexpr uint8_t kExpand5To8[32] = { 0, 15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 95, 111, 119, 127, 135,
    143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 223, 239, 247, 255 };

} // namespace glimt::bitmap
