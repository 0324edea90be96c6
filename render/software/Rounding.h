#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glimt::render {

// std::nearbyint(v) as an int32_t, for a v strictly inside (-2^31, 2^31 - 1): rounded in the
// current rounding mode as nearbyint rounds, in one conversion instruction rather than a call
// into the maths library, which the compiler makes on processors without a rounding
// instruction in their base set. The rasteriser rounds every active curve's x on every sub-row.
inline int32_t nearbyInt32(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return static_cast<int32_t>(std::nearbyint(v));
#endif
}

} // namespace glimt::render
