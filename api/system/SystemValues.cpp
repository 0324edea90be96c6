/*
 * Settles the range of a byte count before casting it to uint32_t.
 */
#include "api/system/SystemValues.h"

#include <cmath>

namespace api::system {

uint32_t totalMemoryOf(double bytes)
{
    // Negated so that NaN, which fails the comparison, also gives 0.
    if (!(bytes > 0))
        return 0;
    if (bytes >= 4294967295.0)
        return 4294967295u;
    return uint32_t(std::floor(bytes));
}

} // namespace api::system
