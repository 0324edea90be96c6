#include "render/software/tests/RenderTestNodes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace glimt::render;
using namespace glimt::render::testing;

namespace {

// A stage point in sub-pixels from pixels.
foundation::SPOINT devicePoint(double x, double y, int32_t factor = 4)
{
    return { static_cast<int32_t>(x * factor), static_cast<int32_t>(y * factor) };
}

std::vector<foundation::SPOINT> square(double x1, double y1, double x2, double y2, bool reversed = false)
{
    auto t = [](double v) { return static_cast<int32_t>(v * 20); };
    std::vector<foundation::SPOINT> p { { t(x1), t(y1) }, { t(x2), t(y1) }, { t(x2), t(y2) }, { t(x1), t(y2) } };
    if (reversed)
        std::reverse(p.begin(), p.end());
    return p;
}

} // namespace

TEST(RenderQuery, PixelBoundsAndConcatenatedMatrix)
{
    RenderFixture f(100, 100, 4);
    TestNode* parent = f.root.addChild();
    parent->moveTo(10, 0);
    TestNode* node = parent->addChild();
    // 0.25 to 10.75 pixels: sub-pixels 1 to 43 at factor 4.
    node->polygon({ { 5, 5 }, { 215, 5 }, { 215, 215 }, { 5, 215 } }, kRed);
    node->moveTo(-10, 0);
    EXPECT_EQ(f.renderer.pixelBounds(node), (foundation::SRECT { 0, 11, 0, 11 }));
    foundation::MATRIX m = f.renderer.concatenatedPixelMatrix(parent);
    EXPECT_NEAR(m.getA(), 1.0, 1e-6);
    EXPECT_EQ(m.tx, 200);
    EXPECT_EQ(m.ty, 0);
    EXPECT_EQ(f.renderer.concatenatedBounds(parent), (foundation::SRECT { 1, 43, 1, 43 }));
}

TEST(RenderQuery, HitTestsFollowOutlinesFillRulesMasksAndClipLayers)
{
    RenderFixture f(100, 100, 4);
    // A ring: even-odd leaves the hole empty, two same-direction contours fill it.
    TestNode* evenOdd = f.root.addChild(1);
    std::vector<foundation::SPOINT> ring = square(0, 0, 30, 30);
    std::vector<foundation::SPOINT> hole = square(10, 10, 20, 20);
    evenOdd->ring(ring, hole, kRed, kEvenOdd);
    TestNode* winding = f.root.addChild(2);
    winding->ring(square(50, 0, 80, 30), square(60, 10, 70, 20), kBlue, kNonZero);
    TestNode* reversedHole = f.root.addChild(7);
    reversedHole->ring(square(50, 50, 55, 55), square(51, 51, 54, 54, true), kBlue, kNonZero);
    // A clip layer at depth 3 over depth 4, holding only the left half of it.
    TestNode* layer = f.root.addChild(3);
    layer->rect(0, 50, 20, 80, kRed);
    layer->clipDepthValue = 4;
    TestNode* clipped = f.root.addChild(4);
    clipped->rect(0, 50, 40, 80, kBlue);
    // A masked node.
    TestNode* masked = f.root.addChild(5);
    masked->rect(60, 50, 100, 80, kBlue);
    TestNode* mask = f.root.addChild(6);
    mask->rect(60, 50, 70, 80, kRed);
    mask->usedAsMask = true;
    masked->maskNode = mask;
    f.renderer.render();

    struct Probe {
        double x, y;
        RenderNode* expected;
    };
    const Probe probes[] = {
        { 5, 5, evenOdd },
        { 15, 15, nullptr }, // the even-odd hole
        { 65, 15, winding }, // same-direction contours
        { 10, 60, clipped }, // inside the clip
        { 30, 60, nullptr }, // clipped away
        { 65, 60, masked },
        { 85, 60, nullptr }, // outside the mask
        { 95, 95, nullptr },
        { 52.5, 52.5, nullptr }, // a hole wound the other way
        { 50.5, 52.5, reversedHole },
    };
    for (const Probe& p : probes)
        EXPECT_EQ(f.renderer.hitTest(devicePoint(p.x, p.y)), p.expected) << p.x << "," << p.y;
}

// A scroll window moves what is under it by its corner and clips it: bounds, hits and pixels
// stop at the window, and its opaque background fills the window under the content.
TEST(RenderQuery, ScrollWindowsClipBoundsHitsAndPixels)
{
    RenderFixture f(100, 100, 4);
    TestNode* holder = f.root.addChild(1);
    holder->moveTo(20, 20);
    // The window: 10 to 30 pixels across, 0 to 20 down, in the holder's units.
    holder->scroll = { 200, 600, 0, 400 };
    holder->background = 0x0000FF;
    TestNode* inside = holder->addChild(1);
    inside->rect(0, 0, 25, 40, kRed);
    f.renderer.render();
    // The window is 20 x 20 pixels from (20, 20): sub-pixels 80 to 160 at factor 4.
    EXPECT_EQ(f.renderer.concatenatedBounds(holder), (foundation::SRECT { 80, 160, 80, 160 }));
    struct Probe {
        double x, y;
        RenderNode* expected;
        uint32_t colour;
    };
    // The content lands at 10 to 35 pixels across, 20 to 60 down.
    const Probe probes[] = {
        { 25, 25, inside, kRed },
        { 21, 39, inside, kRed },
        { 37, 30, nullptr, kBlue }, // the background beyond the content, inside the window
        { 15, 30, nullptr, 0xFFFFFFFF }, // content left of the window, clipped away
        { 25, 45, nullptr, 0xFFFFFFFF }, // content below the window, clipped away
        { 41, 30, nullptr, 0xFFFFFFFF },
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(f.renderer.hitTest(devicePoint(p.x, p.y)), p.expected) << p.x << "," << p.y;
        EXPECT_EQ(f.pixel(int32_t(p.x), int32_t(p.y)), p.colour) << p.x << "," << p.y;
    }
}

TEST(RenderQuery, NearHitsPickTheClosestNodeWithinTheRadius)
{
    RenderFixture f(200, 100, 4);
    TestNode* far = f.root.addChild(1);
    far->rect(0, 0, 10, 10, kRed);
    TestNode* close = f.root.addChild(2);
    close->rect(40, 0, 50, 10, kBlue);
    f.renderer.render();
    HitNearQuery query;
    foundation::SPOINT point = devicePoint(22, 5);
    query.init(point, 20 * 4, 20 * 4, { 0, 800, 0, 400 });
    EXPECT_EQ(f.renderer.hitTest(point, &query), nullptr);
    EXPECT_EQ(query.bestNode, far) << "13 pixels from a corner of the first, 19 from the second";
    query.init(devicePoint(32, 5), 20 * 4, 20 * 4, { 0, 800, 0, 400 });
    f.renderer.hitTest(devicePoint(32, 5), &query);
    EXPECT_EQ(query.bestNode, close);
    query.init(devicePoint(32, 5), 0, 0, { 0, 800, 0, 400 });
    f.renderer.hitTest(devicePoint(32, 5), &query);
    EXPECT_EQ(query.bestNode, nullptr) << "a radius of 0 finds nothing near";
}

// The near query offers the end points of an outline's pieces as each is drawn alone: inside
// a stroked rectangle's hole, near a corner, the nearest are the ends of the sides' own
// edges, not a corner of the one hole the painted outline goes round.
TEST(RenderQuery, NearHitsOfferTheEndsOfAStrokesPieces)
{
    RenderFixture f(100, 100, 4);
    TestNode* node = f.root.addChild();
    GraphicsCommandList& g = node->graphics();
    g.lineStyle(1, 0, false, 0, 768, 100);
    g.moveTo(20 * 20, 20 * 20);
    g.lineTo(60 * 20, 20 * 20);
    g.lineTo(60 * 20, 60 * 20);
    g.lineTo(20 * 20, 60 * 20);
    g.lineTo(20 * 20, 20 * 20);
    f.renderer.render();
    // The corner lies on a pixel's centre (sub-pixel 82), the stroke 2 sub-pixels either side.
    const foundation::SPOINT corner { 82, 82 };
    foundation::SPOINT point { corner.x + 8, corner.y + 8 };
    HitNearQuery query;
    query.init(point, 20 * 4, 20 * 4, { 0, 400, 0, 400 });
    EXPECT_EQ(f.renderer.hitTest(point, &query), nullptr);
    EXPECT_EQ(query.bestNode, node);
    const foundation::SPOINT sideEnds[] = { { corner.x, corner.y + 2 }, { corner.x + 2, corner.y } };
    EXPECT_TRUE(query.bestPoint == sideEnds[0] || query.bestPoint == sideEnds[1])
        << query.bestPoint.x << "," << query.bestPoint.y;
}
