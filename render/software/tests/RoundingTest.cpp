// The raster's rounding of coordinates against the library's nearbyint it stands for.

#include "render/software/Rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

using namespace glimt::render;

// Ties go to the even neighbour as nearbyint rounds them, and a changed rounding mode is
// followed the same way: coordinates that land halfway between sub-pixels round as before.
TEST(Rounding, NearbyInt32RoundsAsNearbyint)
{
    const double values[] = { 0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994, 1234.5, -1234.5, 7.25,
        -7.75, 1e-300, 2147483646.5, -2147483647.5, 2147483646.9, -2147483647.9 };
    const int modes[] = { FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO };
    for (int mode : modes) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (double v : values)
            EXPECT_EQ(nearbyInt32(v), static_cast<int32_t>(std::nearbyint(v))) << v << " in mode " << mode;
    }
    std::fesetround(FE_TONEAREST);
}
