// The stillness of frames against the one before (whole blocks still or moving) and the activity
// level it reads as.

#include "media/capture/MotionMeter.h"

#include <gtest/gtest.h>

#include <vector>

namespace motion_meter_test {

using media::MotionMeter;

TEST(MotionMeter, ActivityLevelOfStillness)
{
    struct Case {
        int32_t stillness;
        int32_t level;
    };
    const Case cases[] = { { -1, 100 }, { 0, 100 }, { 39, 100 }, { 40, 100 }, { 41, 98 }, { 50, 83 }, { 90, 16 },
        { 99, 1 }, { 100, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(MotionMeter::activityLevel(c.stillness), c.level) << c.stillness;
}

// A 64 x 32 frame is eight blocks: a first frame measures nothing, the same frame is still,
// changing the left half moves half the blocks, a change below the level moves none, and a
// frame of another size starts again.
TEST(MotionMeter, StillnessOfBlocks)
{
    std::vector<uint8_t> frame(64 * 32 * 4, 100);
    MotionMeter meter;
    EXPECT_EQ(meter.measure(frame.data(), 64, 32), -1);
    EXPECT_EQ(meter.measure(frame.data(), 64, 32), 100);
    std::vector<uint8_t> half = frame;
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            for (int c = 0; c < 3; ++c)
                half[size_t(y * 64 + x) * 4 + size_t(c)] = 200;
        }
    }
    EXPECT_EQ(meter.measure(half.data(), 64, 32), 50);
    EXPECT_EQ(meter.measure(frame.data(), 64, 32), 50);
    std::vector<uint8_t> faint = frame;
    for (size_t i = 0; i < faint.size(); i += 4)
        faint[i + 2] = 110; // red +10: brightness +3
    EXPECT_EQ(meter.measure(faint.data(), 64, 32), 100);
    EXPECT_EQ(meter.measure(frame.data(), 32, 64), -1);
    // A single pixel changed by 255 in a block of 256 pixels stays below the level.
    std::vector<uint8_t> speck(32 * 64 * 4, 100);
    speck[0] = speck[1] = speck[2] = 255;
    EXPECT_EQ(meter.measure(speck.data(), 32, 64), 100);
}

} // namespace motion_meter_test
