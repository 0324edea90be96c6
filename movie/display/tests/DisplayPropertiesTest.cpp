/*
 * Writes properties to display nodes of a loaded movie and checks what the getters, the node's own
 * scale values and its matrix give back. Scale, rotation, width and height go through one indexed
 * setter, while position, alpha, visibility, blend mode, filters and caching have functions of
 * their own. Each test loads its own movie, so nothing carries over between tests. Within a test
 * the steps build on one another, so reordering them changes the expected numbers.
 */
#include "movie/display/DisplayProperties.h"
#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace movie {
namespace {

using testing::DisplayMovie;
namespace P = DisplayProperties;

TEST(DisplayProperties, RoundTrips)
{
    DisplayMovie loaded("display_display_v10");
    SObject* node = loaded.root()->childAtDepth(2);
    ASSERT_NE(node, nullptr);
    // The two values differ where storage is coarser than the input: positions are kept in
    // twentieths of a pixel, alpha in 256ths.
    struct Case {
        const char* property;
        double written;
        double read;
    };
    // Worked rows: 3.01 pixels is 60.2 twips, kept as 60 and read as 3. -0.025 is -0.5 twips,
    // which rounds to -1 and reads as -0.05. Alpha 33 is kept as 84, and 84 * 100 / 256 gives
    // 32.8125.
    const Case cases[] = {
        { "x", 10, 10 },
        { "x", 10.33, 10.35 }, // 206.6 twips: 207
        { "x", 10.325, 10.35 }, // 206.5: halves go away from zero
        { "x", -0.025, -0.05 },
        { "y", 3.01, 3 },
        { "y", -7.5, -7.5 },
        { "alpha", 50, 50 },
        { "alpha", 33, 32.8125 }, // 84.48 of 256: 84
        { "xscale", 150, 150 },
        { "yscale", -50, -50 },
        { "rotation", 30, 30 },
        { "visible", 0, 0 },
        { "visible", 1, 1 },
    };
    // The rows run in order on one node without a reset, so a later row starts from the scale and
    // alpha left by the earlier ones.
    for (const Case& c : cases) {
        std::string p = c.property;
        double read = 0;
        if (p == "x") {
            P::setX(*node, c.written);
            read = P::getX(*node);
        } else if (p == "y") {
            P::setY(*node, c.written);
            read = P::getY(*node);
        } else if (p == "alpha") {
            P::setAlpha(*node, c.written);
            read = P::getAlpha(*node);
        } else if (p == "xscale") {
            P::setScaleRotationProperty(*node, P::XScale, c.written);
            // Taken from the node rather than the matrix, whose four terms mix scale and rotation.
            read = node->scaleX();
        } else if (p == "yscale") {
            P::setScaleRotationProperty(*node, P::YScale, c.written);
            read = node->scaleY();
        } else if (p == "rotation") {
            P::setScaleRotationProperty(*node, P::Rotation, c.written);
            read = node->rotation();
        } else if (p == "visible") {
            P::setVisible(*node, c.written != 0);
            read = P::getVisible(*node);
        }
        EXPECT_DOUBLE_EQ(read, c.read) << c.property << " " << c.written;
    }
    node->setName("renamed");
    EXPECT_EQ(node->name(), "renamed");
}

TEST(DisplayProperties, ScaleAndRotationBuildOneMatrix)
{
    DisplayMovie loaded("display_display_v10");
    SObject* node = loaded.root()->childAtDepth(2);
    // Each change is a change the renderer must draw.
    for (int index : { P::XScale, P::Rotation }) {
        // Cleared on each pass, so a flag left by the scale change cannot stand in for the
        // rotation's.
        node->displayList()->clearChanged();
        P::setScaleRotationProperty(*node, index, index == P::XScale ? 200 : 90);
        EXPECT_TRUE(node->displayList()->isChanged()) << index;
    }
    // Version-8 rules store floats from the 16.16 tables.
    ASSERT_TRUE(node->matrix().isFloat());
    // Both changes add up: x scale 2 and y scale 1, turned by 90 degrees, give a = 2cos = 0, b =
    // 2sin = 2, c = -sin = -1 and d = cos = 0.
    EXPECT_NEAR(node->matrix().getA(), 0, 1e-4);
    EXPECT_NEAR(node->matrix().getB(), 2, 1e-4);
    EXPECT_NEAR(node->matrix().getC(), -1, 1e-4);
    EXPECT_NEAR(node->matrix().getD(), 0, 1e-4);
    // The translation is left alone.
    EXPECT_EQ(node->matrix().tx, 400);
    // NaN collapses the scale rather than spreading.
    P::setScaleRotationProperty(*node, P::XScale, std::nan(""));
    // A and B are the x axis's share of the matrix, so a zero x scale must clear both, whatever
    // the rotation.
    EXPECT_EQ(node->scaleX(), 0);
    EXPECT_EQ(node->matrix().getA(), 0);
    EXPECT_EQ(node->matrix().getB(), 0);
}

TEST(DisplayProperties, WidthAndHeightScaleToASize)
{
    DisplayMovie loaded("display_display_v10");
    SObject* node = loaded.root()->childAtDepth(2); // a 10-pixel square
    ASSERT_DOUBLE_EQ(P::getWidth(*node), 10);
    // The list's mark and the node's flag are cleared separately; the checks below look at the
    // node's flag alone.
    loaded.player.mainDisplayList().clearChanged();
    node->clearFlags(SObject::changedFlag);
    // The same width recomputes the matrix but changes nothing to draw.
    P::setScaleRotationProperty(*node, P::Width, 10);
    EXPECT_FALSE(node->hasFlag(SObject::changedFlag));
    P::setScaleRotationProperty(*node, P::Width, 25);
    EXPECT_TRUE(node->hasFlag(SObject::changedFlag));
    // The percentage comes from the unscaled size: 25 / 10 * 100 = 250. The y scale stays at 100,
    // since width works on x alone.
    EXPECT_DOUBLE_EQ(node->scaleX(), 250);
    EXPECT_DOUBLE_EQ(node->scaleY(), 100);
    EXPECT_DOUBLE_EQ(P::getWidth(*node), 25);
    P::setScaleRotationProperty(*node, P::Height, 5);
    EXPECT_DOUBLE_EQ(P::getHeight(*node), 5);
    // The node is not rotated, so changing the height leaves the measured width as it was.
    EXPECT_DOUBLE_EQ(P::getWidth(*node), 25);
    // Nothing to measure: the scale becomes 0.
    SObject* empty = loaded.player.createSObject();
    P::setScaleRotationProperty(*empty, P::Width, 30);
    EXPECT_EQ(empty->scaleX(), 0);
}

TEST(DisplayProperties, LegacyClipProperties)
{
    DisplayMovie loaded("display_display_v10");
    SObject* node = loaded.root()->childAtDepth(2);
    EXPECT_STREQ(P::getBlendMode(*node), "normal");
    EXPECT_TRUE(P::setBlendMode(*node, "multiply"));
    EXPECT_STREQ(P::getBlendMode(*node), "multiply");
    // An unknown name returns false and keeps the mode set before it.
    EXPECT_FALSE(P::setBlendMode(*node, "sparkle"));
    EXPECT_STREQ(P::getBlendMode(*node), "multiply");
    // A number written as a string is accepted too, and reads back as the mode's name.
    EXPECT_TRUE(P::setBlendMode(*node, "14"));
    EXPECT_STREQ(P::getBlendMode(*node), "hardlight");
    // Version 9 and later: script changes take the node from the timeline.
    EXPECT_TRUE(node->hasFlag(SObject::scriptControlledFlag));

    // A second node, so that the blend mode set above has no part in the caching results.
    SObject* other = loaded.root()->childAtDepth(1);
    EXPECT_FALSE(P::getCacheAsBitmap(*other));
    glimt::render::FilterList blur;
    blur.append(std::make_unique<glimt::render::BlurFilterImpl>());
    P::setFilters(*other, std::move(blur));
    // Caching reads as on while filters are set, although it was not requested; it goes off again
    // with them.
    EXPECT_TRUE(P::getCacheAsBitmap(*other));
    ASSERT_NE(P::getFilters(*other), nullptr);
    EXPECT_EQ(P::getFilters(*other)->count(), 1);
    // An empty list removes the filters: the getter then gives null, not a list with a count of 0.
    P::setFilters(*other, {});
    EXPECT_EQ(P::getFilters(*other), nullptr);
    EXPECT_FALSE(P::getCacheAsBitmap(*other));
    P::setCacheAsBitmap(*other, true);
    EXPECT_TRUE(P::getCacheAsBitmap(*other));
    EXPECT_TRUE(loaded.player.cachingPresent());
}

} // namespace
} // namespace movie
