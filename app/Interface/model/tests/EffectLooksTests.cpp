#include "app/Interface/model/EffectLooks.h"

#include <gtest/gtest.h>

#include <map>

namespace lab {
namespace {

// A random start among n frames: the ends come half as often as the frames between them, and a
// draw just under 1 reaches the last frame.
TEST(EffectLooks, RandomStartsCoverTheFramesWithHalfWeightedEnds)
{
    struct Case {
        double r, span, first, frame;
    };
    const Case cases[] = {
        { 0, 35, 1, 1 },
        { 0.0142, 35, 1, 1 },        // 0.497: still the first frame
        { 0.0143, 35, 1, 2 },        // 0.5005 rounds up
        { 0.99999, 35, 1, 36 },      // one after the smoke's loop point 35
        { 0.5, 10, 15, 20 },         // a bubble's skip
        { 0.04, 10, 0, 0 },          // the rising bubble may ask for frame 0
        { 0.96, 10, 0, 10 },
        { 0.5, 14, 15, 22 },         // the glow's flicker from frame 15
        { 0.99, 20, 30, 50 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(randomFrame(c.r, c.span, c.first), c.frame) << c.r << " " << c.span;

    std::map<double, int> hits;
    for (int i = 0; i < 1000; ++i)
        ++hits[randomFrame((i + 0.5) / 1000, 10, 1)];
    EXPECT_EQ(hits.size(), 11u);
    EXPECT_EQ(hits[1], 50);
    EXPECT_EQ(hits[6], 100);
    EXPECT_EQ(hits[11], 50);
}

TEST(EffectLooks, LooksSpanTheirRanges)
{
    struct Case {
        const char* look;
        double (*of)(double);
        double atZero, atHalf;
    };
    const Case cases[] = {
        { "smoke width", smokeWidth, 0.5, 0.75 },
        { "star width", starWidth, 0.5, 0.25 },
        { "star alpha", starAlpha, 0.2, 0.6 },
        { "burst width", burstWidth, 1, 0 }, // a draw of 0.5 makes the burst invisible
        { "precipitate aspect", precipitateAspect, 0.9, 1 },
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.of(0), c.atZero) << c.look;
        EXPECT_DOUBLE_EQ(c.of(0.5), c.atHalf) << c.look;
    }
    struct Tilt {
        double r, range, degrees;
    };
    const Tilt tilts[] = {
        { 0, 5, -2.5 }, { 0.5, 5, 0 }, { 0, 30, -15 }, { 0.75, 20, 5 },
    };
    for (const Tilt& t : tilts)
        EXPECT_DOUBLE_EQ(centredDraw(t.r, t.range), t.degrees) << t.r << " " << t.range;
}

// The foam narrows by 0.03 while wider than 1.5: placed at 1.52 it ends at 1.49 and stays.
TEST(EffectLooks, FoamNarrowsUntilNoWiderThanOneAndAHalf)
{
    struct Case {
        double placed, settled;
        int steps;
    };
    const Case cases[] = {
        { 1.52, 1.49, 1 },
        { 1.5, 1.5, 0 },
        { 1.2, 1.2, 0 },
        { 2.0, 1.49, 17 },
    };
    for (const Case& c : cases) {
        double width = c.placed;
        int steps = 0;
        for (int frame = 34; frame <= 65; ++frame) {
            double next = narrowedWidth(width);
            steps += next != width;
            width = next;
        }
        EXPECT_NEAR(width, c.settled, 1e-9) << c.placed;
        EXPECT_EQ(steps, c.steps) << c.placed;
    }
}

} // namespace
} // namespace lab
