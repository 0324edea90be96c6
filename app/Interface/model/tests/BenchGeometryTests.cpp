/*
 * Checks the bench's geometry against tables of worked values: heat by height, the look at a
 * depth, and the names and sizes of vessels. The functions take plain values, so no row depends on
 * an earlier one, and most expectations print the row's input to identify a failure.
 */
#include "app/Interface/model/BenchGeometry.h"

#include <gtest/gtest.h>

namespace lab {
namespace {

// A lit heater's heat into its vessel by the vertical distance between the two views.
TEST(BenchGeometry, HeaterHeatFallsOffWithTheDistanceFromTheBestHeight)
{
    struct Case {
        double maxCap, heaterY, vesselY, heat;
    };
    // Here d is heaterY - 163 - vesselY: 600 - 163 - 264 gives 173, and 437 - 163 - 437 gives
    // -163.
    const Case cases[] = {
        { 500, 600, 437, 500 }, // d = 0: the full flame
        { 500, 600, 264, 184 }, // d = 173
        { 500, 600, -163, 0 },  // d = 600
        { 1000, 600, 337, 717 }, // a burner at d = 100
        { 500, 437, 437, 206 }, // d = -163: as far below as above
        { 800, 500, 337, 800 }, // a heater of neither type keeps 800
    };
    for (const Case& c : cases)
        EXPECT_EQ(heaterHeat(c.maxCap, c.heaterY, c.vesselY), c.heat) << c.maxCap << " " << c.heaterY << " " << c.vesselY;
}

// The depth look at the heights the views are tested at.
TEST(BenchGeometry, DepthLookOfSupportsAndVessels)
{
    struct Case {
        double y, scale, vesselBlur, supportBlur;
    };
    // Scale runs from 0.7 at y 274 to 1.1 at 768, so 644.5 lies three quarters along and gives
    // 1.0. At 250 it is about 0.0194 below 0.7; the vessel blurs by four times that, the support
    // by four times its distance below 0.9.
    const Case cases[] = {
        { 274, 0.7, 0, 0.8 },
        { 250, 0.7 - 24.0 / 494 * 0.4, 24.0 / 494 * 0.4 * 4, (0.2 + 24.0 / 494 * 0.4) * 4 },
        { 644.5, 1.0, 0, 0 },
        { 768, 1.1, 0.5, 0 },
    };
    for (const Case& c : cases) {
        DepthLook vessel = vesselDepthLook(512, c.y);
        DepthLook support = supportDepthLook(768, c.y);
        EXPECT_NEAR(vessel.scale, c.scale, 1e-12) << c.y;
        EXPECT_NEAR(vessel.blur, c.vesselBlur, 1e-12) << c.y;
        EXPECT_NEAR(support.blur, c.supportBlur, 1e-12) << c.y;
        EXPECT_EQ(vessel.pan, 0);
        EXPECT_EQ(support.pan, 0.5);
        // Darkening starts below scale 0.9: a scale of 0.7 gives -0.2, while 1.0 and 1.1 give 0.
        EXPECT_NEAR(vessel.brightness, c.scale < 0.9 ? c.scale - 0.9 : 0, 1e-12) << c.y;
    }
    EXPECT_DOUBLE_EQ(tiltFactor(16), 1);
    EXPECT_DOUBLE_EQ(tiltFactor(17), 1.2);
    EXPECT_DOUBLE_EQ(tiltFactor(68), 1.44);
}

TEST(BenchGeometry, VesselPrefixesAndSizes)
{
    EXPECT_EQ(vesselPrefix("Beaker2", "en"), "Beaker(100mL)");
    EXPECT_EQ(vesselPrefix("TT", "zh"), "试管");
    // An unlisted language falls back to the English name, whereas an unlisted vessel type gives
    // an empty prefix.
    EXPECT_EQ(vesselPrefix("TT", "fr"), "Test tube");
    EXPECT_EQ(vesselPrefix("Retort", "en"), "");
    struct Case {
        const char* type;
        bool setsSmall, isSmall, isSmallOpen;
        int hitFrame;
    };
    // The flags are independent: Beaker1 has setsSmall without isSmall, and Awl2 has isSmallOpen
    // without either. The unknown Retort expects the same values as Beaker2.
    const Case cases[] = {
        { "Beaker2", false, false, false, 0 },
        { "Beaker1", true, false, false, 1 },
        { "Awl2", false, false, true, 0 },
        { "TT", true, true, true, 2 },
        { "Bowl", true, true, false, 3 },
        { "Funnel", true, false, false, 1 },
        { "Retort", false, false, false, 0 },
    };
    for (const Case& c : cases) {
        VesselSize size = vesselSize(c.type);
        EXPECT_EQ(size.setsSmall, c.setsSmall) << c.type;
        EXPECT_EQ(size.isSmall, c.isSmall) << c.type;
        EXPECT_EQ(size.isSmallOpen, c.isSmallOpen) << c.type;
        EXPECT_EQ(size.hitFrame, c.hitFrame) << c.type;
    }
}

} // namespace
} // namespace lab
