#pragma once

#include <cmath>
#include <cstdint>

namespace pondrak {

// Truncation of a double toward zero, saturating at the ends of the range; NaN gives 0. The
// machine conversions of the target platform behave so; the C++ casts would be undefined.
inline int32_t saturatingInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

inline uint32_t saturatingUint32(double value)
{
    if (!(value > 0))
        return 0; // NaN too
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return uint32_t(value);
}

} // namespace pondrak
