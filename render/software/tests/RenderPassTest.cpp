#include "render/software/BandWorkerPool.h"
#include "render/software/tests/RenderTestNodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace glimt::render;
using namespace glimt::render::testing;

namespace {

// A busy scene: overlapping translucent polygons and ellipses spread over the stage.
void buildScene(TestNode& root, int count, int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(-10, width + 10), y(-10, height + 10), size(3, 60);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    for (int i = 0; i < count; ++i) {
        TestNode* node = root.addChild(i + 1);
        double cx = x(random), cy = y(random), r = size(random);
        uint32_t argb = colour(random) | (i % 3 == 0 ? 0x90000000u : 0xFF000000u);
        if (i % 4 == 0) {
            node->ellipse(cx - r, cy - r * 0.6, cx + r, cy + r * 0.6, argb);
            continue;
        }
        std::vector<foundation::SPOINT> points;
        int corners = 3 + i % 5;
        for (int k = 0; k < corners; ++k) {
            double angle = 6.283185307 * k / corners + 0.37 * i;
            points.push_back({ static_cast<int32_t>((cx + r * std::cos(angle)) * 20),
                static_cast<int32_t>((cy + r * 0.8 * std::sin(angle)) * 20) });
        }
        node->polygon(points, argb, i % 2 ? kEvenOdd : kNonZero);
    }
}

foundation::SRECT grownDeviceRect(double x1, double y1, double x2, double y2, int32_t factor)
{
    // Node bounds in sub-pixels grown by twice the factor, in device pixels.
    auto sub = [&](double v) { return static_cast<int32_t>(v * factor); };
    foundation::SRECT r { sub(x1) - 2 * factor, sub(x2) + 2 * factor, sub(y1) - 2 * factor, sub(y2) + 2 * factor };
    return shrinkByFactor(r, factor);
}

} // namespace

TEST(RenderPass, BandPaintingGivesTheSamePixelsAsOneBand)
{
    for (int32_t factor : { 1, 4, 16 }) {
        RenderFixture single(240, 180, factor);
        RenderFixture banded(240, 180, factor);
        buildScene(single.root, 120, 240, 180, 7);
        buildScene(banded.root, 120, 240, 180, 7);
        BandWorkerPool workers(15);
        banded.renderer.setBandWorkers(&workers, 1);
        single.renderer.render();
        banded.renderer.render();
        EXPECT_EQ(banded.renderer.surface().raster().lastBandCount(), 15) << factor;
        EXPECT_EQ(single.renderer.surface().raster().lastBandCount(), 0) << factor;
        EXPECT_TRUE(single.pixels() == banded.pixels()) << "factor " << factor;
    }
}

TEST(RenderPass, BandsOnlyAboveTheAreaAndRowThresholds)
{
    struct Case {
        int32_t size;
        int32_t processors;
        int32_t expectedBands;
    };
    // 70 x 70 = 4900 device pixels stays on the calling thread; 71 x 71 is cut; and a
    // band needs 8 sub-rows per processor.
    static const Case cases[] = {
        { 70, 1, 0 },
        { 71, 1, 3 },
        { 71, 36, 0 },
        { 71, 35, 3 },
    };
    for (const Case& c : cases) {
        RenderFixture f(c.size, c.size, 4);
        f.root.addChild()->rect(0, 0, c.size, c.size, kRed);
        BandWorkerPool workers(3);
        f.renderer.setBandWorkers(&workers, c.processors);
        f.renderer.render();
        EXPECT_EQ(f.renderer.surface().raster().lastBandCount(), c.expectedBands) << c.size << " " << c.processors;
    }
    // Three workers over 400 sub-rows at factor 4: bands of 100 rows, the calling thread
    // painting the last 100.
    RenderFixture f(100, 100, 4);
    f.root.addChild()->rect(0, 0, 100, 100, kRed);
    BandWorkerPool workers(3);
    f.renderer.setBandWorkers(&workers, 1);
    f.renderer.render();
    EXPECT_EQ(f.renderer.surface().raster().lastBandCount(), 3);
    EXPECT_EQ(f.renderer.surface().raster().lastBandHeight(), 100);
}

TEST(RenderPass, MovingANodeRepaintsItsOldAndNewBoundsOnly)
{
    RenderFixture f(200, 100, 4);
    TestNode* still = f.root.addChild(1);
    still->rect(150, 10, 190, 90, kBlue);
    TestNode* moving = f.root.addChild(2);
    moving->rect(0, 0, 20, 10, kRed);
    moving->moveTo(10, 10);
    f.renderer.render();
    ASSERT_EQ(f.renderer.paintedRects().size(), 1u);
    EXPECT_EQ(f.pixel(15, 15), kRed);
    f.renderer.clearPresentRegion();

    moving->moveTo(60, 50);
    foundation::SRECT present[4];
    int n = f.renderer.collectPresentRegion(present);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(present[0], grownDeviceRect(10, 10, 30, 20, 4));
    EXPECT_EQ(present[1], grownDeviceRect(60, 50, 80, 60, 4));
    f.renderer.clearPresentRegion();
    f.renderer.render();
    EXPECT_EQ(f.renderer.paintedRects().size(), 2u);
    EXPECT_EQ(f.pixel(15, 15), kWhite);
    EXPECT_EQ(f.pixel(65, 55), kRed);
    EXPECT_EQ(f.pixel(170, 50), kBlue);
    EXPECT_EQ(still->drawCount, 1) << "the untouched node is not drawn again";

    // Hiding invalidates the old bounds and adds none; nothing changed paints nothing.
    moving->setVisible(false);
    f.renderer.render();
    ASSERT_EQ(f.renderer.paintedRects().size(), 1u);
    EXPECT_EQ(f.renderer.paintedRects()[0], grownDeviceRect(60, 50, 80, 60, 4));
    EXPECT_EQ(f.pixel(65, 55), kWhite);
    f.renderer.render();
    EXPECT_TRUE(f.renderer.paintedRects().empty());
}

TEST(RenderPass, PresentRegionHoldsAtMostFourRectangles)
{
    RenderFixture f(400, 100, 2);
    f.renderer.render();
    f.renderer.clearPresentRegion();
    for (int i = 0; i < 5; ++i) {
        TestNode* node = f.root.addChild(i + 1);
        node->rect(i * 80, 10, i * 80 + 10, 20, kRed);
    }
    foundation::SRECT present[4];
    int n = f.renderer.collectPresentRegion(present);
    EXPECT_LE(n, 4);
    EXPECT_GE(n, 1);
    f.renderer.render();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.pixel(i * 80 + 5, 15), kRed) << i;
}

TEST(RenderPass, RefusedFrameRepaintsEverythingNextTime)
{
    RenderFixture f(50, 50, 4);
    f.root.addChild()->rect(0, 0, 50, 50, kRed);
    f.display.setRefuseFrames(true);
    f.renderer.render();
    EXPECT_TRUE(f.renderer.paintedRects().empty());
    f.display.setRefuseFrames(false);
    f.renderer.render();
    ASSERT_EQ(f.renderer.paintedRects().size(), 1u);
    EXPECT_EQ(f.renderer.paintedRects()[0], (foundation::SRECT { 0, 50, 0, 50 }));
    EXPECT_EQ(f.pixel(25, 25), kRed);
}

TEST(RenderPass, BackgroundColourPriorities)
{
    RenderFixture f(10, 10, 1);
    f.renderer.render();
    struct Step {
        int32_t colour;
        int32_t priority;
        int32_t expected;
        bool repaints;
    };
    // The first movie tag sets it; a later tag of the same priority cannot; a script's
    // colour (-1) always does; the same colour again repaints nothing.
    static const Step steps[] = {
        { int32_t(0xFF102030), 1, int32_t(0xFF102030), true },
        { int32_t(0xFF405060), 1, int32_t(0xFF102030), false },
        { int32_t(0xFF708090), -1, int32_t(0xFF708090), true },
        { int32_t(0xFF708090), -1, int32_t(0xFF708090), false },
    };
    for (const Step& s : steps) {
        f.renderer.setBackgroundColor(s.colour, s.priority);
        f.renderer.render();
        EXPECT_EQ(f.renderer.backgroundColor(), s.expected);
        EXPECT_EQ(!f.renderer.paintedRects().empty(), s.repaints) << std::hex << s.colour;
        EXPECT_EQ(f.pixel(5, 5), uint32_t(s.expected));
    }
}

TEST(RenderPass, TransparentStageStartsClear)
{
    RenderFixture f(20, 20, 4, 2);
    f.renderer.setTransparent(true);
    f.root.addChild()->rect(5, 5, 10, 10, 0x80FF0000);
    f.renderer.render();
    EXPECT_EQ(f.pixel(2, 2), 0u);
    // Half-transparent red, premultiplied.
    uint32_t p = f.pixel(7, 7);
    EXPECT_NEAR(int(p >> 24), 0x80, 1);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 0x80, 1);
}

TEST(RenderPass, RedrawOutlineFramesThePaintedArea)
{
    RenderFixture f(40, 40, 4);
    f.renderer.setShowRedrawRegions(true);
    f.root.addChild()->rect(10, 10, 20, 20, kBlue);
    f.renderer.render();
    EXPECT_EQ(f.pixel(0, 0), kRed);
    EXPECT_EQ(f.pixel(39, 20), kRed);
    EXPECT_EQ(f.pixel(5, 5), kWhite);
    EXPECT_EQ(f.pixel(15, 15), kBlue);
}

TEST(RenderPass, StageTransformFromFrameViewAndScaleMode)
{
    const foundation::SRECT frame { 0, 11000, 0, 8000 };
    struct Case {
        const char* name;
        foundation::SRECT view;
        uint32_t flags;
        bool version8;
        double a, d;
        int32_t tx, ty;
    };
    static const Case cases[] = {
        { "show all, same aspect", { 0, 1100, 0, 800 }, kShowAll, true, 0.4, 0.4, 0, 0 },
        { "show all, taller view", { 0, 1100, 0, 900 }, kShowAll, true, 0.4, 0.4, 0, 200 },
        { "exact fit", { 0, 1100, 0, 900 }, kExactFit, true, 0.4, 0.45, 0, 0 },
        { "no border", { 0, 1100, 0, 900 }, kNoBorder, true, 0.45, 0.45, -276, 0 },
        { "fixed show all", { 0, 1100, 0, 900 }, kShowAll, false, 26214 / 65536.0, 26214 / 65536.0, 0, 200 },
        { "no scale, top left", { 0, 1100, 0, 900 }, kNoScale | kStageAlignLeft | kStageAlignTop, true, 0.2, 0.2, 0,
            0 },
        { "empty view: the frame's size", { 0, 0, 0, 0 }, kShowAll, true, 0.2, 0.2, 0, 0 },
    };
    for (const Case& c : cases) {
        RenderFixture f(10, 10, 4);
        StageOptions options;
        options.version8Rules = c.version8;
        f.renderer.setStageTransform(frame, c.view, 2, c.flags, options);
        const foundation::MATRIX& m = f.renderer.stageMatrix();
        EXPECT_NEAR(m.getA(), c.a, 1e-6) << c.name;
        EXPECT_NEAR(m.getD(), c.d, 1e-6) << c.name;
        EXPECT_EQ(m.tx, c.tx) << c.name;
        EXPECT_EQ(m.ty, c.ty) << c.name;
        EXPECT_EQ(f.renderer.antialiasFactor(), 4);
        EXPECT_FALSE(f.renderer.setStageTransform(frame, c.view, 2, c.flags, options)) << "unchanged: " << c.name;
    }
}

TEST(RenderPass, ChangingTheAntialiasFactorRepaintsEverything)
{
    RenderFixture f(40, 40, 4);
    TestNode* node = f.root.addChild();
    node->ellipse(5, 5, 35, 35, kRed);
    TestNode* cached = f.root.addChild(2);
    cached->cached = true;
    cached->rect(0, 0, 4, 4, kBlue);
    f.renderer.render();
    foundation::SRECT frame { 0, 800, 0, 800 };
    ASSERT_TRUE(f.renderer.setStageTransform(frame, { 0, 40, 0, 40 }, 0, kExactFit));
    f.renderer.render();
    EXPECT_EQ(f.renderer.antialiasFactor(), 1);
    ASSERT_EQ(f.renderer.paintedRects().size(), 1u);
    EXPECT_EQ(f.renderer.paintedRects()[0], (foundation::SRECT { 0, 40, 0, 40 }));
    EXPECT_EQ(f.pixel(20, 20), kRed);
    EXPECT_EQ(f.pixel(2, 2), kBlue);
    EXPECT_EQ(f.pixel(5, 5), kWhite);
}

TEST(RenderPass, FocusFrameIsThreeAntialiasUnitsOutsideTheRectangle)
{
    RenderFixture f(60, 40, 4);
    TestNode* button = f.root.addChild();
    button->rect(0, 0, 20, 10, kBlue);
    button->moveTo(20, 15);
    f.renderer.render();
    f.renderer.setFocusRect(button, { 0, 400, 0, 200 });
    f.renderer.render();
    struct Probe {
        int x, y;
        uint32_t expected;
    };
    static const Probe probes[] = {
        { 17, 14, 0xFFFFFF00 }, // three pixels out, left
        { 42, 20, 0xFFFFFF00 }, // right
        { 30, 27, 0xFFFFFF00 }, // below
        { 16, 20, kWhite }, // four pixels out
        { 30, 20, kBlue }, // the node inside
    };
    for (const Probe& p : probes)
        EXPECT_EQ(f.pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
    f.renderer.setShowFocusRect(false);
    f.renderer.render();
    EXPECT_EQ(f.pixel(17, 14), kWhite);

    // A node of another tree has no frame here.
    TestNode stranger;
    f.renderer.setShowFocusRect(true);
    f.renderer.setFocusRect(&stranger, { 0, 400, 0, 200 });
    f.renderer.render();
    EXPECT_EQ(f.pixel(17, 14), kWhite);
}

TEST(RenderPass, RemovingADrawnSubtreeRepaintsWhereItWas)
{
    RenderFixture f(100, 50, 4);
    TestNode* group = f.root.addChild(1);
    group->rect(10, 10, 20, 20, kRed);
    group->addChild()->rect(60, 10, 70, 20, kBlue);
    f.renderer.render();
    EXPECT_EQ(f.pixel(65, 15), kBlue);
    f.renderer.invalidateRemoved(group);
    std::unique_ptr<TestNode> removed = f.root.removeChild(group);
    ASSERT_NE(removed, nullptr);
    f.renderer.render();
    EXPECT_EQ(f.pixel(15, 15), kWhite);
    EXPECT_EQ(f.pixel(65, 15), kWhite);
    ASSERT_EQ(f.renderer.paintedRects().size(), 1u);
    EXPECT_EQ(f.renderer.paintedRects()[0], (foundation::SRECT { 8, 72, 8, 22 }));
}

namespace {

enum class WindowPlacement { Straight, QuarterTurn, Tilted, OffGrid };

// A cached window of 40 x 30 pixels at (10, 12) over a striped and dotted picture larger
// than the window, scrolled to (x, y) pixels: straight, turned by a quarter, tilted, or at
// a position between pixels.
TestNode* buildScrolledWindow(TestNode& root, double x, double y, bool ownContent, WindowPlacement placement)
{
    TestNode* holder = root.addChild(1);
    holder->cached = true;
    foundation::MATRIX m {};
    m.format = foundation::MATRIX::fixedFormat;
    switch (placement) {
    case WindowPlacement::Straight:
        holder->moveTo(10, 12);
        break;
    case WindowPlacement::OffGrid:
        holder->moveTo(10.5, 12.25);
        break;
    case WindowPlacement::QuarterTurn:
        m.fixed = { 0, 0x10000, -0x10000, 0 };
        m.tx = 60 * 20;
        m.ty = 12 * 20;
        holder->setMatrix(m);
        break;
    case WindowPlacement::Tilted:
        m.fixed = { 61584, 22415, -22415, 61584 }; // 20 degrees
        m.tx = 30 * 20;
        m.ty = 12 * 20;
        holder->setMatrix(m);
        break;
    }
    holder->scroll = { int32_t(x * 20), int32_t((x + 40) * 20), int32_t(y * 20), int32_t((y + 30) * 20) };
    if (ownContent)
        holder->rect(0.25, 0.25, 3.5, 200, 0xFF208040);
    for (int i = 0; i < 12; ++i) {
        TestNode* stripe = holder->addChild(i + 1);
        stripe->rect(i * 9.25, 0, i * 9.25 + 4.5, 120, 0xFF000000u | (0x1F3050u * (i + 1) & 0xFFFFFF));
        TestNode* dot = holder->addChild(i + 20);
        dot->ellipse(i * 8.5, i * 7.25 + 3, i * 8.5 + 6.3, i * 7.25 + 9.1, 0x80FF2000u + i * 0x1300);
    }
    return holder;
}

} // namespace

// A cached window scrolled by whole pixels shifts its pixels and draws only the strip that
// came into view (and, when its edges cut through pixels, the far edge's line); the frames
// equal a fresh render of the same scene. A window whose node draws content of its own,
// that is tilted or that scrolls by part of a pixel is drawn again whole.
TEST(RenderPass, ScrollingACachedWindowShiftsItsPixels)
{
    struct Case {
        const char* name;
        double toX, toY;
        bool ownContent;
        WindowPlacement placement;
        bool shifted;
        // The pixel shift in the cache (device axes).
        int32_t dx, dy;
    };
    using P = WindowPlacement;
    static const Case cases[] = {
        { "right by 3", 3, 0, false, P::Straight, true, -3, 0 },
        { "up by 2", 0, -2, false, P::Straight, true, 0, 2 },
        { "diagonal", -5, 4, false, P::Straight, true, 5, -4 },
        { "quarter turn", 3, 0, false, P::QuarterTurn, true, 0, -3 },
        { "between pixels", 3, 0, false, P::OffGrid, true, -3, 0 },
        { "own content", 3, 0, true, P::Straight, false, 0, 0 },
        { "tilted", 3, 0, false, P::Tilted, false, 0, 0 },
        { "half a pixel", 0.5, 0, false, P::Straight, false, 0, 0 },
    };
    for (int32_t factor : { 1, 4 }) {
        for (const Case& c : cases) {
            // At factor 1 half a pixel is below the sub-pixel grid.
            if (factor == 1 && (c.toX != std::floor(c.toX) || c.placement == P::OffGrid))
                continue;
            SCOPED_TRACE(std::string(c.name) + " at factor " + std::to_string(factor));
            RenderFixture f(120, 100, factor);
            TestNode* holder = buildScrolledWindow(f.root, 0, 0, c.ownContent, c.placement);
            f.renderer.render();
            holder->scrollTo({ int32_t(c.toX * 20), int32_t((c.toX + 40) * 20), int32_t(c.toY * 20),
                int32_t((c.toY + 30) * 20) });
            f.renderer.render();
            const RenderSurface& surface = *holder->renderState().cacheSurface;
            int32_t width = surface.cacheWidth(), height = surface.cacheHeight();
            // Between pixels the strip takes one more line, and the far edge's line goes too.
            int32_t edge = c.placement == P::OffGrid ? 1 : 0;
            auto expected = [&](int32_t x, int32_t y) {
                if (!c.shifted)
                    return true;
                bool column = (c.dx > 0 && (x < c.dx + edge || (edge && x == width - 1)))
                    || (c.dx < 0 && (x >= width + c.dx - edge || (edge && x == 0)));
                bool row = (c.dy > 0 && (y < c.dy + edge || (edge && y == height - 1)))
                    || (c.dy < 0 && (y >= height + c.dy - edge || (edge && y == 0)));
                return column || row;
            };
            int wrong = 0, painted = 0;
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    int times = 0;
                    for (const foundation::SRECT& area : surface.paintedAreas)
                        times += x >= area.xmin && x < area.xmax && y >= area.ymin && y < area.ymax;
                    painted += times;
                    wrong += times != (expected(x, y) ? 1 : 0);
                }
            }
            EXPECT_EQ(wrong, 0) << painted << " pixels painted";
            RenderFixture fresh(120, 100, factor);
            buildScrolledWindow(fresh.root, c.toX, c.toY, c.ownContent, c.placement);
            fresh.renderer.render();
            EXPECT_EQ(f.pixels(), fresh.pixels());
        }
    }
}

namespace {

// An underlay whose bitmap and place the test sets between renders.
struct TestUnderlay final : RenderUnderlay {
    void underlayFrames(std::vector<Frame>& frames) override { frames.push_back({ frame, rect }); }
    glimt::bitmap::SBitmapCore* frame { nullptr };
    foundation::SRECT rect { foundation::SRECT::empty() };
};

// An overlay whose frames the test sets between renders.
struct TestOverlay final : RenderOverlay {
    void overlayFrames(std::vector<Frame>& out) override { out.insert(out.end(), frames.begin(), frames.end()); }
    std::vector<Frame> frames;
};

} // namespace

// The underlay lies over the background and beneath every node; its rectangle is painted again
// every render while it shows (a new frame in the same place), the old one when it moves, and
// everything it covered when it goes, with nothing else invalidated.
TEST(RenderPass, TheUnderlayLiesBeneathTheNodesAndRepaintsWhereItWas)
{
    RenderFixture fixture(40, 30);
    fixture.renderer.setBackgroundColor(static_cast<int32_t>(0xFF0000FF), -1);
    fixture.root.addChild(1)->rect(10, 0, 14, 30, 0xFF00FF00);
    glimt::bitmap::SBitmapCore frame;
    ASSERT_TRUE(frame.allocBits(glimt::bitmap::kBitmapFormat32, 2, 2, nullptr, false, true));
    frame.lockBits(true);
    std::fill_n(reinterpret_cast<uint32_t*>(frame.getBits()), 2, 0xFFFF0000u);
    std::fill_n(reinterpret_cast<uint32_t*>(frame.getBits() + frame.rowBytes()), 2, 0xFFFF0000u);
    frame.unlockBits();
    TestUnderlay underlay;
    underlay.frame = &frame;
    underlay.rect = { 4, 20, 2, 12 };
    fixture.renderer.setUnderlay(&underlay);
    fixture.renderer.render();
    EXPECT_EQ(fixture.pixel(5, 3), 0xFFFF0000u);
    EXPECT_EQ(fixture.pixel(12, 3), 0xFF00FF00u) << "the node stays on top";
    EXPECT_EQ(fixture.pixel(21, 3), 0xFF0000FFu);

    // Another frame in the same place: only its rectangle is painted.
    frame.lockBits(true);
    reinterpret_cast<uint32_t*>(frame.getBits())[0] = 0xFFFFFF00u;
    frame.unlockBits();
    fixture.renderer.render();
    ASSERT_EQ(fixture.paintedRectsCount(), 1u);
    EXPECT_EQ(fixture.renderer.paintedRects()[0].xmin, 4);
    EXPECT_EQ(fixture.renderer.paintedRects()[0].ymax, 12);
    EXPECT_EQ(fixture.pixel(5, 3), 0xFFFFFF00u);

    underlay.rect = { 24, 36, 14, 26 };
    fixture.renderer.render();
    EXPECT_EQ(fixture.pixel(5, 3), 0xFF0000FFu) << "the old place is repainted";
    EXPECT_EQ(fixture.pixel(30, 24), 0xFFFF0000u);

    fixture.renderer.setUnderlay(nullptr);
    fixture.renderer.render();
    EXPECT_EQ(fixture.pixel(30, 24), 0xFF0000FFu) << "gone";
    fixture.renderer.render();
    EXPECT_EQ(fixture.paintedRectsCount(), 0u);

    // A frame its owner frees once the next one is asked for (as a video sink does) is not
    // touched after the render that drew it.
    auto shown = std::make_unique<glimt::bitmap::SBitmapCore>();
    ASSERT_TRUE(shown->allocBits(glimt::bitmap::kBitmapFormat32, 2, 2, nullptr, false, true));
    underlay.frame = shown.get();
    fixture.renderer.setUnderlay(&underlay);
    fixture.renderer.render();
    shown.reset();
    underlay.frame = nullptr;
    fixture.renderer.render();
    EXPECT_EQ(fixture.pixel(30, 24), 0xFF0000FFu);
}

// The overlay lies above every node, composited over what they drew (a half-transparent pixel
// lets them through), stretched to its rectangle; where its frames were is painted again when
// they move or go.
TEST(RenderPass, TheOverlayLiesAboveTheNodesAndRepaintsWhereItWas)
{
    RenderFixture fixture(40, 30);
    fixture.renderer.setBackgroundColor(static_cast<int32_t>(0xFF0000FF), -1);
    fixture.root.addChild(1)->rect(10, 0, 14, 30, 0xFF00FF00);
    glimt::bitmap::SBitmapCore frame;
    ASSERT_TRUE(frame.allocBits(glimt::bitmap::kBitmapFormat32, 2, 1, nullptr, false, true));
    frame.hasAlpha = true;
    frame.lockBits(true);
    // Opaque red, then half-transparent red (premultiplied).
    reinterpret_cast<uint32_t*>(frame.getBits())[0] = 0xFFFF0000u;
    reinterpret_cast<uint32_t*>(frame.getBits())[1] = 0x80800000u;
    frame.unlockBits();
    TestOverlay overlay;
    overlay.frames.push_back({ &frame, { 8, 16, 2, 6 } });
    fixture.renderer.setOverlay(&overlay);
    fixture.renderer.render();
    struct Case {
        int32_t x, y;
        uint32_t pixel;
        const char* what;
    };
    const Case cases[] = {
        { 9, 3, 0xFFFF0000u, "opaque over the background" },
        { 11, 3, 0xFFFF0000u, "opaque over the node" },
        { 13, 3, 0xFF807F00u, "half over the node" },
        { 15, 5, 0xFF80007Fu, "half over the background" },
        { 11, 8, 0xFF00FF00u, "below it, the node" },
        { 20, 3, 0xFF0000FFu, "beside it, the background" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixture.pixel(c.x, c.y), c.pixel) << c.what;

    overlay.frames[0].deviceRect = { 24, 32, 14, 18 };
    fixture.renderer.render();
    EXPECT_EQ(fixture.pixel(9, 3), 0xFF0000FFu) << "the old place is repainted";
    EXPECT_EQ(fixture.pixel(25, 15), 0xFFFF0000u);

    // A frame without pixels shows nothing; an overlay taken away leaves nothing behind.
    overlay.frames.push_back({ nullptr, { 0, 4, 0, 4 } });
    fixture.renderer.render();
    EXPECT_EQ(fixture.pixel(1, 1), 0xFF0000FFu);
    fixture.renderer.setOverlay(nullptr);
    fixture.renderer.render();
    EXPECT_EQ(fixture.pixel(25, 15), 0xFF0000FFu) << "gone";
    fixture.renderer.render();
    EXPECT_EQ(fixture.paintedRectsCount(), 0u);
}

namespace {

// Telemetry that keeps the regions the renderer reports as text: the span's name, the bounds
// shifted by the surfaces entered and divided by the factor, and whether the node changed since
// its last report (the flag is cleared as a report ends).
class RecordingRegions final : public RenderTelemetry {
public:
    bool recordsRegions() const override { return true; }
    uint64_t regionSpanStart() override { return 0; }
    void pushSurfaceOffset(int32_t x, int32_t y) override
    {
        std::pair<int32_t, int32_t> top = m_offsets.empty() ? std::pair<int32_t, int32_t>() : m_offsets.back();
        m_offsets.emplace_back(top.first + x, top.second + y);
    }
    void popSurfaceOffset() override { m_offsets.pop_back(); }
    void writeNodeRegion(const char* spanName, uint64_t, RenderNode& node, const foundation::SRECT& bounds, int32_t factor) override
    {
        std::pair<int32_t, int32_t> top = m_offsets.empty() ? std::pair<int32_t, int32_t>() : m_offsets.back();
        bool modified = node.renderState().flags & RenderNodeState::kChangedSinceReport;
        if (modified)
            m_reported.push_back(&node);
        regions.push_back(std::string(spanName) + " " + std::to_string(node.depth()) + " "
            + text({ (bounds.xmin + top.first) / factor, (bounds.xmax + top.first) / factor, (bounds.ymin + top.second) / factor,
                (bounds.ymax + top.second) / factor })
            + (modified ? " modified" : ""));
    }
    void writeUpdateRegion(uint64_t, const foundation::SRECT& pixels) override { regions.push_back(".rend.update " + text(pixels)); }
    int32_t bitmapCreated(int32_t, int32_t) override { return 0; }
    void writeBitmapRegion(const char*, uint64_t, const foundation::SRECT&, int32_t) override { }
    void endRegionReport() override
    {
        EXPECT_TRUE(m_offsets.empty()) << "every surface entered was left";
        for (RenderNode* node : m_reported)
            node->renderState().flags &= ~RenderNodeState::kChangedSinceReport;
        m_reported.clear();
        ++reportsEnded;
    }

    static std::string text(const foundation::SRECT& r)
    {
        return std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," + std::to_string(r.ymax);
    }

    std::vector<std::string> regions;
    int reportsEnded { 0 };

private:
    std::vector<std::pair<int32_t, int32_t>> m_offsets;
    std::vector<RenderNode*> m_reported;
};

} // namespace

// A cache nested in a cache is reported where it lies on the stage (its surface's corner and
// its parent's added up), each cache after the content drawn into it; the stage's paint follows.
// A node is reported as changed once: a later pass that draws it again because a child changed
// reports it unchanged.
TEST(RenderPass, RegionsOfNestedCachesAndTheStagePaint)
{
    RenderFixture f(100, 60, 4);
    RecordingRegions regions;
    f.renderer.setTelemetry(&regions);
    TestNode* outer = f.root.addChild(1);
    outer->cached = true;
    outer->rect(0, 0, 40, 30, kBlue);
    outer->moveTo(20, 10);
    TestNode* inner = outer->addChild(2);
    inner->cached = true;
    inner->rect(0, 0, 10, 8, kRed);
    inner->moveTo(5, 4);
    f.renderer.render();
    EXPECT_EQ(f.pixel(27, 16), kRed);
    foundation::SRECT innerPixels = f.renderer.pixelBounds(inner);
    foundation::SRECT outerPixels = f.renderer.pixelBounds(outer);
    EXPECT_EQ(regions.regions,
        (std::vector<std::string> { ".rend.update.surface 2 " + RecordingRegions::text(innerPixels) + " modified",
            ".rend.update.surface 1 " + RecordingRegions::text(outerPixels) + " modified", ".rend.update 0,100,0,60" }));
    EXPECT_EQ(regions.reportsEnded, 1);

    regions.regions.clear();
    inner->setColourTransform(ColorTransform::identity());
    f.renderer.render();
    ASSERT_EQ(regions.regions.size(), 3u);
    EXPECT_EQ(regions.regions[0], ".rend.update.surface 2 " + RecordingRegions::text(innerPixels) + " modified");
    EXPECT_EQ(regions.regions[1], ".rend.update.surface 1 " + RecordingRegions::text(outerPixels));

    // Without telemetry the pass reports nothing and still draws.
    f.renderer.setTelemetry(nullptr);
    regions.regions.clear();
    inner->setColourTransform(std::nullopt);
    f.renderer.render();
    EXPECT_TRUE(regions.regions.empty());
    EXPECT_EQ(f.pixel(27, 16), kRed);
}
