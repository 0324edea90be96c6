/*
 * Runs totalMemoryOf over a table of byte counts, from ordinary sizes to the limit, infinity, a
 * fraction, a negative and NaN.
 */
#include "api/system/SystemValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace api::system {
namespace {

TEST(SystemValues, TotalMemoryHoldsAtTheLargestUint)
{
    struct Case {
        double bytes;
        uint32_t read;
    };
    // The values 4294967295 and 4294967296 stand on both sides of the uint limit, and a double
    // holds both exactly, so no rounding blurs the edge.
    const Case cases[] = {
        { 0, 0 },
        { 4096, 4096 },
        { 1073741824.0, 1073741824u },
        { 4294967295.0, 4294967295u },
        { 4294967296.0, 4294967295u },
        { 17179869184.0, 4294967295u },
        { std::numeric_limits<double>::infinity(), 4294967295u },
        { 8191.5, 8191 },
        { -4096, 0 },
        { std::nan(""), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(totalMemoryOf(c.bytes), c.read) << c.bytes;
}

} // namespace
} // namespace api::system
