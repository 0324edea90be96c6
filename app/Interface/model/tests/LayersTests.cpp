/*
 * Checks the arithmetic behind drawing a vessel's contents: layer sizes and stacking, growth and
 * fading over frames, tints, label tags and flame particles. The functions under test keep no
 * state, so the animation tests feed each result back in as the next input until the step reports
 * that it is done. Heights go up the screen as negative y. Several tables also hold NaN, zero or
 * out-of-range rows, which must give a plain default instead of spreading into the drawing.
 */
#include "app/Interface/model/Layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace lab {
namespace {

// NaN equals nothing, itself included, so it serves as an input here and not as an expected value.
constexpr double kLayerNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Layers, TheBodyIsEightyFiveHighWhenFullAndRoundsHalvesUp)
{
    struct Case {
        double volume, capacity, height;
    };
    // The height is volume / capacity * 85, rounded. The rows with capacity 0 and -5 need a check
    // ahead of the division, which would otherwise give infinity and -170.
    const Case cases[] = {
        { 250, 250, 85 },
        { 125, 250, 43 }, // 42.5
        { 50, 100, 43 },
        { 0, 250, 0 },
        { 1, 250, 0 },    // 0.34
        { 1.5, 100, 1 },  // 1.275
        { 500, 250, 170 }, // an overfull vessel is not cut
        { 10, 0, 0 },     // a vessel of no capacity draws nothing
        { 10, -5, 0 },
        { kLayerNaN, 250, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layerBodyHeight(c.volume, c.capacity), c.height) << c.volume << " of " << c.capacity;
}

TEST(Layers, ATurnedGlassWidensTheBody)
{
    struct Case {
        bool testTube;
        double rotation, width;
    };
    // The base width, 40 for a test tube and 94.55 otherwise, is divided by the cosine of the
    // angle, whose sign makes no difference. From 60 degrees on the width stays at double, 94.55 /
    // 0.5 = 189.1, since the cosine runs to 0 at 90 and the quotient would grow without bound.
    const Case cases[] = {
        { false, 0, 94.55 },
        { true, 0, 40 },
        { false, -45, 94.55 / std::cos(std::numbers::pi / 4) },
        { true, 30, 40 / std::cos(std::numbers::pi / 6) },
        { false, -59.9, 94.55 / std::cos(59.9 / 180 * std::numbers::pi) },
        { false, -60, 189.1 },
        { false, -90, 189.1 },
        { true, -120, 80 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(layerBodyWidth(layerBaseWidth(c.testTube), c.rotation), c.width, 1e-9) << c.rotation;
}

TEST(Layers, PiecesStandOnEachOtherAndTheSurfaceOnTheMiddle)
{
    // Each piece starts where the one below ends: 0 - 3 = -3 for the middle, then -3 - 43 = -46
    // for the top.
    LayerPieces pieces = stackLayerPieces(0, 3, 43);
    EXPECT_EQ(pieces.middleY, -3);
    EXPECT_EQ(pieces.topY, -46);

    struct Case {
        bool testTube;
        double middle, y, scale;
        bool topWidth;
    };
    // A test tube's surface sits 14 higher than the middle's top, 43 + 14 = 57, and is scaled to
    // 0.3 instead of taking the top's width.
    const Case cases[] = {
        { false, 43, -43, 1, true },
        { true, 43, -57, 0.3, false },
        { false, 0, 0, 1, true },
        { true, 0, -14, 0.3, false },
    };
    for (const Case& c : cases) {
        SurfacePlace place = surfacePlace(c.middle, c.testTube);
        EXPECT_EQ(place.y, c.y) << c.testTube << " " << c.middle;
        EXPECT_EQ(place.scale, c.scale);
        EXPECT_EQ(place.takesTopWidth, c.topWidth);
    }
}

TEST(Layers, TheStackCountsSolidsLiquidsAndDissolvedLayersOnly)
{
    struct Case {
        bool alive;
        double state, mode, share;
    };
    // States 1, 2 and 4 take up height, the whole 43 in mode 2 and half of it, 21.5, in modes 0
    // and 1.
    const Case cases[] = {
        { true, 1, 2, 43 }, { true, 2, 2, 43 }, { true, 4, 2, 43 },  { true, 2, 1, 21.5 },
        { true, 2, 0, 21.5 }, { true, 3, 2, 0 }, { true, 0, 2, 0 },  { true, 5, 2, 0 },
        { false, 2, 2, 0 },  { true, kLayerNaN, 2, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layerStackShare(c.alive, c.state, 43, c.mode), c.share) << c.state << " mode " << c.mode;
}

// Each row: the target, then the volumes shown frame after frame until the growth ends.
TEST(Layers, GrowthMovesThirtyPercentOfTheWayPlusFive)
{
    struct Case {
        double from, target;
        std::vector<double> shown;
    };
    // The 5 is added to the target before the 30 percent is taken: from 0 to 100 the first step is
    // 0.3 * 105 = 31.5, the next 31.5 + 0.3 * 73.5 = 53.55. Aiming past the target lets the value
    // cross it; aiming at it would only creep closer. The crossing frame is shown as it is,
    // 100.76, and the frame after it sets 100 and ends.
    const Case cases[] = {
        { 0, 100, { 31.5, 53.55, 68.985, 79.7895, 87.35265, 92.646855, 96.3527985, 98.94695895, 100.762871265, 100 } },
        { 50, 60, { 54.5, 57.65, 59.855, 61.3985, 60 } },
        { 40, 40, { 40 } },
        { 40, 30, { 30 } }, // a shrinking layer snaps
    };
    for (const Case& c : cases) {
        double shown = c.from;
        size_t frames = 0;
        for (;;) {
            GrowthStep step = growthStep(shown, c.target);
            // The loop has no other bound, so this must be fatal: it stops a growth that never
            // ends and keeps the index below inside the row.
            ASSERT_LT(frames, c.shown.size()) << c.target;
            EXPECT_NEAR(step.shown, c.shown[frames], 1e-9) << c.target << " frame " << frames;
            shown = step.shown;
            ++frames;
            if (step.done)
                break;
        }
        EXPECT_EQ(frames, c.shown.size()) << c.target;
    }
}

TEST(Layers, ARiseOfMoreThanTenMillilitresAnimates)
{
    struct Case {
        double target, last;
        bool grows;
    };
    // The rise must be more than 10: 60 after 50 does not animate, 60.5 does. With no last volume
    // (NaN) nothing animates.
    const Case cases[] = {
        { 60, 50, false }, { 60.5, 50, true }, { 40, 50, false }, { 100, kLayerNaN, false }, { 11, 0, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(growthStarts(c.target, c.last), c.grows) << c.target << " after " << c.last;
}

TEST(Layers, FadesInByKind)
{
    struct Case {
        FadeKind kind;
        double step;
        int frames; // from 0 until the alpha is set to 1
    };
    // The frame after the crossing sets the alpha: 34 steps of 0.03 reach 1.02, and the 35th frame
    // makes it 1.
    const Case cases[] = {
        { FadeKind::Mixing, 0.03, 35 },
        { FadeKind::Dissolved, 0.006, 168 },
        { FadeKind::Plain, 0.04, 26 },
    };
    for (const Case& c : cases) {
        double alpha = 0;
        EXPECT_NEAR(fadeInStep(alpha, c.kind).alpha, c.step, 1e-12);
        int frames = 0;
        for (FadeStep step { 0, false }; !step.done; ++frames) {
            step = fadeInStep(alpha, c.kind);
            alpha = step.alpha;
        }
        EXPECT_EQ(frames, c.frames) << c.step;
        // Exact equality holds because the last frame assigns 1 rather than adding another step.
        EXPECT_EQ(alpha, 1);
    }
}

TEST(Layers, ADissolvedSubstanceDeepensUpToSaturation)
{
    struct Case {
        double volume, water, solubility, alpha;
    };
    // The alpha grows with the share of saturation: 18 in 100 of water at solubility 36 is 0.18 /
    // 0.36, half of 0.8. Solubility 0 must be caught before it divides.
    const Case cases[] = {
        { 1, 100, 36, 0.8 * (0.01 / 0.36) },
        { 18, 100, 36, 0.4 },
        { 36, 100, 36, 0.8 },
        { 72, 100, 36, 0.8 },
        { 5, 100, 0, 0.8 }, // an insoluble one shows its full colour
    };
    for (const Case& c : cases)
        EXPECT_NEAR(dissolvedAlpha(0.8, c.volume, c.water, c.solubility), c.alpha, 1e-12) << c.volume;
}

TEST(Layers, TintsOfGasLiquidAndFlame)
{
    EXPECT_EQ(gasTintAlpha(0xFFFFFF), 0);
    EXPECT_EQ(gasTintAlpha(0xFFFF00), 0.2);
    EXPECT_EQ(gasTintAlpha(0), 0.2);
    // The smaller of the two alphas wins; they are not multiplied.
    EXPECT_EQ(liquidColourAlpha(0.6, 1), 0.6);
    EXPECT_EQ(liquidColourAlpha(0.6, 0.3), 0.3);
    EXPECT_EQ(flameAlpha(1.7), 1);
    EXPECT_EQ(flameAlpha(0.4), 0.4);
}

TEST(Labels, NamesOfTenCharactersOrMoreAreSmaller)
{
    struct Case {
        size_t length;
        double size;
    };
    const Case cases[] = { { 0, 15 }, { 9, 15 }, { 10, 11 }, { 25, 11 } };
    for (const Case& c : cases)
        EXPECT_EQ(labelNameSize(c.length), c.size) << c.length;
}

TEST(Labels, StatesOtherThanOneToFourAreBlack)
{
    const double colours[4] = { 0x111111, 0x222222, 0x333333, 0x444444 };
    struct Case {
        double state;
        uint32_t colour;
    };
    // States count from 1 and must be whole: 1.5 is not cut down to 1, and NaN must not become an
    // index.
    const Case cases[] = {
        { 1, 0x111111 }, { 2, 0x222222 }, { 3, 0x333333 }, { 4, 0x444444 },
        { 0, 0 }, { 5, 0 }, { 1.5, 0 }, { kLayerNaN, 0 }, { -1, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(labelTextColour(labelStateColour(c.state, colours)), c.colour) << c.state;
}

TEST(Labels, TagsStackUpwardOverlappingByFive)
{
    struct Case {
        std::vector<double> heights; // from the highest layer index down
        std::vector<double> ys;
        double sum;
        bool board;
        double middle, top;
    };
    // Each tag adds its height less 5: 40 and 30 give 35 + 25 = 60. The board then takes 60 + 8 =
    // 68 as its middle height and -(60 + 3) = -63 as its top.
    const Case cases[] = {
        { {}, {}, 0, false, 0, 0 },
        { { 40 }, { 0 }, 35, true, 43, -38 },
        { { 40, 40, 40 }, { 0, -35, -70 }, 105, true, 113, -108 },
        { { 40, 30 }, { 0, -35 }, 60, true, 68, -63 },
        { { 5 }, { 0 }, 0, false, 0, 0 }, // a tag no taller than the overlap sizes no board
    };
    for (const Case& c : cases) {
        LabelStack stack = stackLabels(c.heights);
        EXPECT_EQ(stack.ys, c.ys) << c.heights.size();
        EXPECT_EQ(stack.sum, c.sum);
        EXPECT_EQ(stack.sizesBoard, c.board);
        EXPECT_EQ(stack.boardMiddleHeight, c.middle);
        EXPECT_EQ(stack.boardTopY, c.top);
    }
}

TEST(Flames, ParticlesSpreadOverWholeUnitsStepsAndOpacities)
{
    struct Case {
        double across, tall, opaque;
        FlameParticle particle;
    };
    // x is across * 8 rounded, less 4: 0.0625 gives 0.5, rounded to 1, so -3. The ends -4 and 4
    // therefore cover half as wide a range of inputs as the units between. scaleY moves in steps
    // of 0.05 from 0.9, while alpha is 0.2 + 0.8 * opaque, unrounded.
    const Case cases[] = {
        { 0, 0, 0, { -4, 0.9, 0.2 } },
        { 0.5, 0.5, 0.5, { 0, 1.4, 0.6 } },
        { 0.0625, 0.025, 0.25, { -3, 0.95, 0.4 } }, // halves round up
        { 0.999999, 0.999999, 0.999999, { 4, 1.9, 0.9999992 } },
        { 0.3, 0.51, 0.1, { -2, 1.4, 0.28 } },
    };
    for (const Case& c : cases) {
        FlameParticle p = flameParticle(c.across, c.tall, c.opaque);
        EXPECT_EQ(p.x, c.particle.x) << c.across;
        EXPECT_NEAR(p.scaleY, c.particle.scaleY, 1e-12) << c.tall;
        EXPECT_NEAR(p.alpha, c.particle.alpha, 1e-12) << c.opaque;
    }
}

} // namespace
} // namespace lab
