#include "foundation/numeric/CodecMaths.h"
#include "vm/core/MathUtils.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The codec's power function is the script language's Math.pow, also where the C library's
// pow answers otherwise (a base of 1 or -1 with a NaN or infinite exponent). Expected values
// from Node.js's Math.pow.
TEST(CodecPow, IsTheScriptPower)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double base;
        double exponent;
        double expected;
    };
    const Case cases[] = {
        { 1, nan, nan },
        { -1, infinity, nan },
        { 1, -infinity, nan },
        { 2, 10, 1024 },
        { -8, 1.0 / 3, nan },
        { 0, -1, infinity },
        { -0.0, -3, -infinity },
        { 2, 0.5, 1.4142135623730951 },
        { nan, 0, 1 },
    };
    for (const Case& c : cases) {
        double codec = codecPow(c.base, c.exponent);
        double script = pondrak::MathUtils::pow(c.base, c.exponent);
        EXPECT_EQ(std::memcmp(&codec, &script, sizeof codec), 0) << c.base << " ** " << c.exponent;
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(codec)) << c.base << " ** " << c.exponent;
        else
            EXPECT_EQ(codec, c.expected) << c.base << " ** " << c.exponent;
    }
}

} // namespace
