// The activity state of a camera's frames: motion at or above the motion level makes it active at
// once, a still picture makes it inactive once the timeout has passed since the last motion, and
// stopping ends it at once; a motion level of 100 measures without evaluating.
#include "media/capture/CameraActivity.h"

#include <gtest/gtest.h>

namespace media {
namespace {

using Change = CameraActivity::Change;

TEST(CameraActivity, MotionLevelAndTimeoutDecideTheState)
{
    struct Step {
        int32_t now;
        int32_t stillness;
        int32_t level;
        Change change;
    };
    // Motion level 50, timeout 2000: stillness 50 reads 83, a still picture reads 0.
    const Step steps[] = {
        { 0, 100, 0, Change::None },
        { 100, 50, 83, Change::Started },
        { 200, 50, 83, Change::None },
        { 300, 100, 0, Change::None },
        { 2199, 100, 0, Change::None },
        { 2200, 100, 0, Change::Stopped },
        { 2300, 100, 0, Change::None },
        { 2400, -1, 100, Change::Started },
    };
    CameraActivity activity;
    EXPECT_EQ(activity.level(), -1);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(activity.evaluate(step.stillness, 50, 2000, step.now), step.change);
        EXPECT_EQ(activity.level(), step.level);
    }
    EXPECT_TRUE(activity.active());
    EXPECT_EQ(activity.stop(), Change::Stopped);
    EXPECT_EQ(activity.level(), -1);
    EXPECT_EQ(activity.stop(), Change::None);
}

TEST(CameraActivity, MotionLevel100MeasuresWithoutEvaluating)
{
    CameraActivity activity;
    EXPECT_EQ(activity.evaluate(0, 100, 0, 10), Change::None);
    EXPECT_EQ(activity.level(), 100);
    EXPECT_FALSE(activity.active());
}

TEST(CameraActivity, CurrentFpsCountsTheFramesShownToATenth)
{
    CameraActivity activity;
    activity.start();
    // A frame every 30 ms: 33.3 frames a second.
    for (uint64_t now = 1000; now <= 2000; now += 30)
        activity.frameShown(now, 30);
    EXPECT_DOUBLE_EQ(activity.currentFps(), 33.3);
    activity.start();
    EXPECT_EQ(activity.currentFps(), 0);
}

} // namespace
} // namespace media
