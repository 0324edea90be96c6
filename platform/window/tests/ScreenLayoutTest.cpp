/*
 * Checks the pure arithmetic behind a window's picture, with no window opened. The first test runs
 * a table of cases through computeLayout for a 640 by 480 surface and compares the source, the
 * destination and the bars left uncovered. The second feeds single values to the colour space
 * lookups and to textureFit.
 */
#include "platform/window/ScreenLayout.h"

#include <gtest/gtest.h>

using namespace platform::window;

TEST(ScreenLayout, LetterboxesAFullScreenSourceOntoTheScreen)
{
    // The first field alone marks the rectangle as unset; the zeros after it carry nothing.
    const LayoutRect unset { kUnsetSourceRect, 0, 0, 0 };
    struct Case {
        const char* name;
        bool fullScreen;
        int32_t screenWidth, screenHeight;
        // Rectangles list left, right, top, bottom, so { 128, 896, 0, 768 } is 768 wide.
        LayoutRect source;
        LayoutRect expectedSource, expectedDestination;
        int32_t bars;
        LayoutRect bar0, bar1;
    };
    // The smaller ratio sets the scale: for the square source 768/400 = 1.92 gives a width of 768,
    // and (1024 - 768) / 2 = 128 is left on each side.
    const Case cases[] = {
        { "windowed: the whole surface", false, 1024, 768, { 0, 400, 0, 300 }, { 0, 640, 0, 480 }, { 0, 640, 0, 480 }, 0, {}, {} },
        { "no source: the whole screen", true, 1024, 768, unset, { 0, 1024, 0, 768 }, { 0, 1024, 0, 768 }, 0, {}, {} },
        // 1024/400 = 2.56 is not below 768/300 = 2.56: the height limits and both bars are empty.
        { "same aspect", true, 1024, 768, { 0, 400, 0, 300 }, { 0, 400, 0, 300 }, { 0, 1024, 0, 768 }, 0, {}, {} },
        { "square source: bars left and right", true, 1024, 768, { 0, 400, 0, 400 }, { 0, 400, 0, 400 },
            { 128, 896, 0, 768 }, 2, { 0, 128, 0, 768 }, { 896, 1024, 0, 768 } },
        { "wide source: bars above and below", true, 768, 1024, { 0, 400, 0, 300 }, { 0, 400, 0, 300 },
            { 0, 768, 224, 800 }, 2, { 0, 768, 0, 224 }, { 0, 768, 800, 1024 } },
        // A source a pixel wider than the screen: the scaled height rounds to 99, one bar below.
        { "overhang", true, 100, 100, { 0, 101, 0, 100 }, { 0, 101, 0, 100 }, { 0, 100, 0, 99 }, 1, { 0, 100, 99, 100 }, {} },
    };
    for (const Case& c : cases) {
        ScreenLayout layout = computeLayout(640, 480, c.fullScreen, c.screenWidth, c.screenHeight, c.source);
        EXPECT_EQ(layout.source, c.expectedSource) << c.name;
        EXPECT_EQ(layout.destination, c.expectedDestination) << c.name;
        // A wrong count ends the test here, before bars that were not produced are compared.
        ASSERT_EQ(layout.barCount, c.bars) << c.name;
        if (c.bars > 0)
            EXPECT_EQ(layout.bars[0], c.bar0) << c.name;
        if (c.bars > 1)
            EXPECT_EQ(layout.bars[1], c.bar1) << c.name;
    }
}

TEST(ScreenLayout, ColourSpacesAndTextureSizes)
{
    EXPECT_EQ(colorSpaceCode(1, true), 17);
    EXPECT_EQ(colorSpaceCode(3, false), 3);
    EXPECT_EQ(colorSpaceCode(4, true), 5);
    EXPECT_EQ(colorSpaceCode(-1, false), 5);
    int32_t code = -1;
    // Index 8 is the last one accepted: 9 and -1 are refused below.
    ASSERT_TRUE(colorSpaceAt(8, code));
    EXPECT_EQ(code, 6);
    EXPECT_STREQ(colorSpaceName(code), "RGB");
    ASSERT_TRUE(colorSpaceAt(1, code));
    EXPECT_STREQ(colorSpaceName(code), "BT.601 full range");
    EXPECT_FALSE(colorSpaceAt(9, code));
    EXPECT_FALSE(colorSpaceAt(-1, code));
    EXPECT_STREQ(colorSpaceName(99), "Unknown");

    // Each side grows to a power of two, and u and v are the part used: 480/512 = 0.9375, 320/512
    // = 0.625. Sides that are already powers, 1 and 1024, stay.
    TextureFit fit = textureFit(480, 320);
    EXPECT_EQ(fit.width, 512);
    EXPECT_EQ(fit.height, 512);
    EXPECT_FLOAT_EQ(fit.u, 0.9375f);
    EXPECT_FLOAT_EQ(fit.v, 0.625f);
    fit = textureFit(1, 1024);
    EXPECT_EQ(fit.width, 1);
    EXPECT_EQ(fit.height, 1024);
}
