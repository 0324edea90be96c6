/*
 * Turns a quality into a blur factor by table or, outside it, by integer halving: 15 gives 7.
 */
#include "platform/FilterQuality.h"

namespace platform {

float blurQualityFactor(int32_t quality)
{
    static constexpr float kFactors[11] = { 0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f };
    if (quality < 0 || quality > 10)
        return float(quality / 2);
    return kFactors[quality];
}

} // namespace platform
