#include "app/Interface/model/Cleaning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lab {
namespace {

// The sweep's frames from nothing swept, the brush released at 595 (sweep_table.py 595): eight
// frames whatever the brush's start, ending at 1248.34176.
TEST(Cleaning, TheSweepTakesEightFramesAndEndsAt1248)
{
    struct Frame {
        double step, swept, brushX;
        bool done;
    };
    const Frame frames[] = {
        { 300.0, 300.0, 776.0, false },
        { 240.0, 540.0, 920.8, false },
        { 192.0, 732.0, 1036.6399999999999, false },
        { 153.60000000000002, 885.6, 1129.312, false },
        { 122.88, 1008.48, 1203.4496, false },
        { 98.304, 1106.784, 1262.75968, false },
        { 78.64319999999998, 1185.4272, 1310.2077439999998, false },
        { 62.91455999999999, 1248.34176, 1348.1661952, true },
    };
    double swept = 0, brush = kBrushRestX;
    for (const Frame& expected : frames) {
        SweepFrame frame = sweepFrame(swept, brush);
        EXPECT_EQ(frame.step, expected.step) << expected.swept;
        EXPECT_EQ(frame.swept, expected.swept);
        EXPECT_EQ(frame.brushX, expected.brushX);
        EXPECT_EQ(frame.done, expected.done);
        swept = frame.swept;
        brush = frame.brushX;
    }
}

// The debris follows the swept distance, not the brush: a brush released further right ends
// elsewhere (sweep_table.py 700) in as many frames, the steps unchanged.
TEST(Cleaning, TheBrushPathDependsOnItsStartButTheStepsDoNot)
{
    struct Case {
        double start, end;
    };
    const Case cases[] = {
        { 595, 1348.1661952 },
        { 700, 1365.782272 },
    };
    for (const Case& c : cases) {
        double swept = 0, brush = c.start, moved = 0;
        int count = 0;
        for (bool done = false; !done; ++count) {
            SweepFrame frame = sweepFrame(swept, brush);
            swept = frame.swept;
            brush = frame.brushX;
            moved += frame.step;
            done = frame.done;
        }
        EXPECT_EQ(count, 8) << c.start;
        EXPECT_EQ(brush, c.end) << c.start;
        EXPECT_EQ(moved, 1248.34176) << c.start;
    }
}

// Moves pass the pointer's travel only while the sponge is right of its press position; a
// release starts the sweep only right of the last step passed.
TEST(Cleaning, AWipePassesStepsOnlyToTheRight)
{
    struct Case {
        double sponge, pressSponge, pointer, lastPointer;
        bool passed;
        double step;
    };
    const Case cases[] = {
        { 610, 600, 310, 300, true, 10 },
        { 600, 600, 310, 300, false, 0 }, // not yet right of the press
        { 590, 600, 280, 300, false, 0 }, // a drag to the left
        { 700, 600, 290, 300, true, -10 }, // back a little while still right of the press
        { std::numeric_limits<double>::quiet_NaN(), 600, 310, 300, false, 0 },
    };
    for (const Case& c : cases) {
        WipeStep step = wipeStep(c.sponge, c.pressSponge, c.pointer, c.lastPointer);
        EXPECT_EQ(step.passed, c.passed) << c.sponge << " " << c.pointer;
        EXPECT_EQ(step.step, c.step) << c.sponge << " " << c.pointer;
    }
    // A drag right by 100 in steps of 10 passes ten steps whose sum is 100.
    double last = 300, total = 0;
    int passed = 0;
    for (int i = 1; i <= 10; ++i) {
        WipeStep step = wipeStep(600 + 10 * i, 600, 300 + 10 * i, last);
        ASSERT_TRUE(step.passed);
        total += step.step;
        last = 300 + 10 * i;
        ++passed;
    }
    EXPECT_EQ(passed, 10);
    EXPECT_EQ(total, 100);
    EXPECT_TRUE(releaseStartsSweep(301, 300));
    EXPECT_FALSE(releaseStartsSweep(300, 300)); // a press and release without a move
    EXPECT_FALSE(releaseStartsSweep(250, 300));
}

TEST(Cleaning, TheSpongeIsHeldToAThousandPixelsRightOfThePress)
{
    WipeBounds bounds = wipeBounds(595, 680);
    EXPECT_EQ(bounds.x, 595);
    EXPECT_EQ(bounds.y, 680);
    EXPECT_EQ(bounds.width, 1000);
    EXPECT_EQ(bounds.height, 0);
}

} // namespace
} // namespace lab
