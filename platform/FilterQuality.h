#pragma once

#include <cstdint>

namespace platform {

// The spread factor a filter's quality gives the blur radius of the GPU filter programs (blur,
// and the shadow, glow and bevel family): a table for qualities 0 to 10, never falling as the
// quality rises; any other quality gives half of it, truncated toward zero.
float blurQualityFactor(int32_t quality);

} // namespace platform
