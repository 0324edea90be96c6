#include "media/streams/FrameRateMeter.h"

#include <gtest/gtest.h>

namespace media {
namespace {

// Pictures every 40 ms read 25 once sixteen have come; steps without a picture lower the rate as
// the time since the oldest grows; four seconds without one read 0 and start the count again.
TEST(FrameRateMeter, SixteenPicturesGiveTheRateAndAStallEndsIt)
{
    FrameRateMeter meter;
    uint32_t now = 1000;
    for (int i = 0; i < 15; ++i, now += 40)
        meter.sample(true, now);
    EXPECT_EQ(meter.rate(), 0);
    meter.sample(false, now);
    EXPECT_EQ(meter.rate(), 0);
    meter.sample(true, now);
    EXPECT_DOUBLE_EQ(meter.rate(), 25);
    // The oldest of the sixteen is 600 ms before the last: 16 pictures over 640 ms at the next
    // step without one.
    meter.sample(false, now + 40);
    EXPECT_DOUBLE_EQ(meter.rate(), 16000.0 / 640);
    meter.sample(false, now + 4000);
    EXPECT_DOUBLE_EQ(meter.rate(), 16000.0 / 4600);
    meter.sample(false, now + 4001);
    EXPECT_EQ(meter.rate(), 0);
    // Counting starts again: fifteen pictures are not enough.
    for (int i = 0; i < 15; ++i)
        meter.sample(true, now + 5000 + uint32_t(i) * 100);
    EXPECT_EQ(meter.rate(), 0);
    meter.sample(true, now + 6500);
    EXPECT_DOUBLE_EQ(meter.rate(), 10);
}

// Sixteen pictures stamped with one time give no rate rather than an infinite one.
TEST(FrameRateMeter, PicturesAtOneInstantKeepTheLastRate)
{
    FrameRateMeter meter;
    for (int i = 0; i < 40; ++i)
        meter.sample(true, 500);
    EXPECT_EQ(meter.rate(), 0);
    meter.sample(false, 500);
    EXPECT_EQ(meter.rate(), 0);
}

} // namespace
} // namespace media
