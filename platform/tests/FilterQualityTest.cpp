/*
 * Checks blurQualityFactor at chosen qualities, at both ends of the integer range and for never
 * falling as quality rises from 0 to 40.
 */
#include "platform/FilterQuality.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(PlatformFilterQuality, TableThenHalfTheQuality)
{
    struct Case {
        int32_t quality;
        float factor;
    };
    // From 12 on the factor is an integer half: 13 gives 6, and -3 gives -1 because division
    // truncates toward zero.
    const Case cases[] = {
        { 0, 0.0f }, { 1, 1.0f }, { 2, 2.1f }, { 3, 2.7f }, { 10, 4.6f }, { 11, 5.0f }, { 12, 6.0f }, { 13, 6.0f },
        { 15, 7.0f }, { -1, 0.0f }, { -3, -1.0f }, { INT_MIN, float(INT_MIN / 2) }, { INT_MAX, float(INT_MAX / 2) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::blurQualityFactor(c.quality), c.factor) << c.quality;
    for (int32_t quality = 0; quality < 40; ++quality)
        EXPECT_LE(platform::blurQualityFactor(quality), platform::blurQualityFactor(quality + 1)) << quality;
}

} // namespace
