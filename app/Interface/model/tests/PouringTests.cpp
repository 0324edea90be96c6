#include "app/Interface/model/Pouring.h"

#include <gtest/gtest.h>

#include <vector>

namespace lab {
namespace {

// The slider's height gives the tilt and the tilt the rate: nothing at or above 80 degrees,
// then a fiftieth of the excess a frame.
TEST(Pouring, SliderAngleAndPourRate)
{
    struct Case {
        double sliderY, angle;
        bool pours;
        double rate;
    };
    const Case cases[] = {
        { 0, 0, false, 0 },
        { -72, -79.2, false, 0 },
        { -72.7, -79.97, false, 0 },
        { -72.8, -80.08, true, 0.08 / 50 },
        { -73, -80.3, true, 0.006 },
        { -100, -110, true, 0.6 },
        { kPourSliderBottom, -119.9, true, 0.798 },
    };
    for (const Case& c : cases) {
        double angle = pourAngle(c.sliderY);
        EXPECT_NEAR(angle, c.angle, 1e-12) << c.sliderY;
        EXPECT_EQ(tiltPours(angle), c.pours) << c.sliderY;
        EXPECT_NEAR(pourRate(angle), c.rate, 1e-12) << c.sliderY;
    }
    EXPECT_EQ(kFunnelDrainRate, 0.2);
}

// Mixing the same substance: the mass-weighted mean, whichever side is warmer, so pouring a
// cold liquid into a warm one cools it and the heat of both together is kept.
TEST(Pouring, MixingKeepsTheHeatOfBothPortions)
{
    struct Case {
        double targetTemp, targetMass, addedTemp, addedMass, mixed;
    };
    const Case cases[] = {
        { 80, 100, 20, 100, 50 },   // equal masses meet halfway
        { 20, 100, 80, 100, 50 },   // the other way round
        { 25, 90, 25, 10, 25 },     // alike stays alike
        { 80, 30, 0, 10, 60 },      // a cold addition cools
        { -10, 1, 90, 99, 89 },     // a large addition nearly decides
        { 50, 0, 10, 5, 10 },       // an empty target takes the addition's temperature
        { 50, 20, 10, 0, 50 },      // nothing added changes nothing
    };
    for (const Case& c : cases) {
        double mixed = mixedTemperature(c.targetTemp, c.targetMass, c.addedTemp, c.addedMass);
        EXPECT_NEAR(mixed, c.mixed, 1e-9) << c.targetTemp << " " << c.targetMass << " + " << c.addedTemp << " " << c.addedMass;
        EXPECT_NEAR(mixed * (c.targetMass + c.addedMass), c.targetTemp * c.targetMass + c.addedTemp * c.addedMass, 1e-9);
    }
}

// The frames each motion takes: a released slider passes 0 on the tenth frame and rests on 0
// at the eleventh, the angle leaving the pouring range after the second; the body's lift and
// fall and the move to a goal 200 pixels away end on their goals.
TEST(Pouring, MotionsEndOnTheirGoalsInAFewFrames)
{
    struct Case {
        const char* motion;
        EaseStep (*step)(double);
        double from, goal;
        int frames;
    };
    const Case cases[] = {
        { "spring back", springBackStep, kPourSliderBottom, 0, 11 },
        { "lift", pourLiftStep, 0, -150, 9 },
        { "lower", pourLowerStep, -150, 0, 11 },
        { "approach right", [](double x) { return approachStep(x, 200); }, 0, 200, 9 },
        { "approach left", [](double x) { return approachStep(x, 0); }, 200, 0, 9 },
        { "already there", [](double x) { return approachStep(x, 200); }, 196, 200, 1 },
    };
    for (const Case& c : cases) {
        double value = c.from;
        int frames = 0;
        for (EaseStep s { value, false }; !s.done && frames < 100; ++frames) {
            s = c.step(value);
            value = s.value;
        }
        EXPECT_EQ(value, c.goal) << c.motion;
        EXPECT_EQ(frames, c.frames) << c.motion;
    }

    std::vector<double> slider;
    for (EaseStep s { kPourSliderBottom, false }; !s.done;) {
        s = springBackStep(s.value);
        slider.push_back(s.value);
    }
    ASSERT_EQ(slider.size(), 11u);
    EXPECT_TRUE(tiltPours(pourAngle(slider[0])));
    EXPECT_FALSE(tiltPours(pourAngle(slider[1])));
    EXPECT_LT(slider[8], 0);
    EXPECT_GT(slider[9], 0);
    EXPECT_EQ(slider[10], 0);
}

} // namespace
} // namespace lab
