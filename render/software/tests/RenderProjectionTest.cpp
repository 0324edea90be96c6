#include "render/software/tests/RenderTestNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace glimt::render;
using namespace glimt::render::testing;

namespace {

// Turned about the vertical axis, then moved by (x, y) twips.
foundation::MATRIX3D turnedAboutVertical(double degrees, float x, float y)
{
    foundation::MATRIX3D m {};
    m.setIdentity();
    m.rotateAxis(foundation::MatrixUpdate::Set, 1, degrees * 3.14159265358979 / 180);
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

foundation::MATRIX3D translation3D(float x, float y, float z)
{
    foundation::MATRIX3D m {};
    m.setIdentity();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// The four projected corners (pixels) of a square: a pixel a little inside each corner is
// covered, one a little outside is not.
void expectQuadAt(RenderFixture& f, const double corner[8], const std::string& line)
{
    double cx = (corner[0] + corner[2] + corner[4] + corner[6]) / 4;
    double cy = (corner[1] + corner[3] + corner[5] + corner[7]) / 4;
    for (int i = 0; i < 4; ++i) {
        double x = corner[2 * i], y = corner[2 * i + 1];
        double dx = cx - x, dy = cy - y, length = std::hypot(dx, dy);
        dx /= length;
        dy /= length;
        auto at = [&](double k) { return f.pixel(int32_t(std::floor(x + k * dx)), int32_t(std::floor(y + k * dy))); };
        EXPECT_EQ(at(2.0), kBlue) << "inside corner " << i << " of " << line;
        EXPECT_EQ(at(-1.5), kWhite) << "outside corner " << i << " of " << line;
    }
}

} // namespace

TEST(RenderProjection, StageProjectionValues)
{
    // A 550 x 400 stage at factor 4.
    Projection3D p = Projection3D::forViewport(11000, 8000, 4, Projection3D::kDefaultFieldOfView);
    EXPECT_EQ(p.halfWidth, 1100);
    EXPECT_EQ(p.halfHeight, 800);
    EXPECT_NEAR(p.focalLength, 1100 / std::tan(27.5 * 3.14159265358979 / 180), 0.01);
    EXPECT_NEAR(p.focalLength, 2113.1, 0.1);
    EXPECT_FLOAT_EQ(p.centreXSub, 1100);
    // Computing again changes nothing.
    p.compute(20000, 20000, 8);
    EXPECT_EQ(p.halfWidth, 1100);
    // A point at the centre stays; a point half the focal length deep moves two thirds in.
    double x, y;
    ASSERT_TRUE(p.project(1100, 800, 500, x, y));
    EXPECT_DOUBLE_EQ(x, 1100);
    ASSERT_TRUE(p.project(1100 + 300, 800, p.focalLength / 2, x, y));
    EXPECT_NEAR(x, 1100 + 200, 1e-3);
    EXPECT_FALSE(p.project(0, 0, -p.focalLength, x, y)) << "at the eye";
}

TEST(RenderProjection, FlatThreeDimensionalNodeDrawsAsItsTwoDimensionalSelf)
{
    RenderFixture flat(100, 80, 4);
    RenderFixture projected(100, 80, 4);
    for (RenderFixture* f : { &flat, &projected }) {
        TestNode* node = f->root.addChild();
        node->ellipse(10, 10, 60, 50, 0xC02060A0);
        node->addChild()->rect(30, 20, 80, 70, 0xFF00A040);
        if (f == &projected) {
            foundation::MATRIX3D m = translation3D(200, 100, 0);
            node->setMatrix3D(&m);
        } else {
            node->moveTo(10, 5);
        }
        f->renderer.render();
    }
    std::vector<uint32_t> a = flat.pixels(), b = projected.pixels();
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    }
    EXPECT_LE(worst, 2);
}

TEST(RenderProjection, DepthShrinksTowardsTheCentreWithoutRedrawingTheContent)
{
    RenderFixture f(100, 100, 4);
    TestNode* node = f.root.addChild();
    node->rect(30, 30, 70, 70, kBlue);
    foundation::MATRIX3D m = translation3D(0, 0, 0);
    node->setMatrix3D(&m);
    f.renderer.render();
    EXPECT_EQ(f.pixel(32, 50), kBlue);
    int draws = node->drawCount;
    // Depth of one focal length halves sizes about the stage centre (50, 50).
    Projection3D stage = Projection3D::forViewport(2000, 2000, 4, Projection3D::kDefaultFieldOfView);
    m = translation3D(0, 0, stage.focalLength / 0.2f);
    node->setMatrix3D(&m);
    f.renderer.render();
    EXPECT_EQ(node->drawCount, draws) << "the flat content is kept";
    // 30..70 becomes 40..60.
    EXPECT_EQ(f.pixel(32, 50), kWhite);
    EXPECT_EQ(f.pixel(38, 50), kWhite);
    EXPECT_EQ(f.pixel(41, 41), kBlue);
    EXPECT_EQ(f.pixel(50, 50), kBlue);
    EXPECT_EQ(f.pixel(59, 59), kBlue);
    EXPECT_EQ(f.pixel(61, 50), kWhite);

    // Behind the eye: nothing is drawn, nothing breaks.
    m = translation3D(0, 0, -stage.focalLength * 10);
    node->setMatrix3D(&m);
    f.renderer.render();
    EXPECT_EQ(f.pixel(50, 50), kWhite);
}

TEST(RenderProjection, RotationAboutTheVerticalAxisNarrowsTheNode)
{
    RenderFixture f(100, 100, 4);
    TestNode* node = f.root.addChild();
    node->rect(-20, -20, 20, 20, kBlue);
    foundation::MATRIX3D m = turnedAboutVertical(60, 1000, 1000);
    node->setMatrix3D(&m);
    f.renderer.render();
    foundation::SRECT bounds = node->renderState().deviceBounds;
    double width = (bounds.xmax - bounds.xmin) / 4.0;
    double height = (bounds.ymax - bounds.ymin) / 4.0;
    // About half as wide (cos 60), the near edge taller than the far one.
    EXPECT_GT(width, 18);
    EXPECT_LT(width, 25);
    EXPECT_GT(height, 40);
    EXPECT_EQ(f.pixel(50, 50), kBlue);
    EXPECT_EQ(f.pixel(35, 50), kWhite);
}

// A long bar turned 60 degrees about the vertical axis so that its right end reaches behind
// the eye: the part in front of the near plane is drawn, in perspective, and the part behind
// it is cut away (once the whole bar was left out).
TEST(RenderProjection, NodeReachingBehindTheEyeIsCutAtTheNearPlane)
{
    RenderFixture f(100, 100, 4);
    TestNode* node = f.root.addChild();
    node->rect(-200, -10, 200, 10, kBlue);
    foundation::MATRIX3D m = turnedAboutVertical(60, 1000, 1000);
    node->setMatrix3D(&m);
    f.renderer.render();
    // One end at depth -173 pixels, the other at +173; the focal length is 96 pixels.
    double z = m.m[2] * 4000 / 20;
    ASSERT_GT(std::fabs(z), 96) << "one end lies behind the eye";
    EXPECT_EQ(f.pixel(50, 50), kBlue);
    // The far end narrows towards the centre, the near end widens out of the stage.
    int farSide = z > 0 ? 90 : 10, nearSide = z > 0 ? 10 : 90;
    EXPECT_EQ(f.pixel(nearSide, 50), kBlue);
    EXPECT_EQ(f.pixel(nearSide, 40), kBlue) << "widened near the eye";
    EXPECT_EQ(f.pixel(farSide, 50), kWhite) << "the far end ends before the stage's edge";
    EXPECT_EQ(f.pixel(50, 30), kWhite);
    foundation::SRECT bounds = node->renderState().deviceBounds;
    EXPECT_FALSE(bounds.isEmpty());
    EXPECT_LE(bounds.xmax - bounds.xmin, CRaster::kMaxCoordinate);
}

// A mask pushed one focal length deep halves about the stage centre: it clips with the bounds
// of its projection (30..70 becomes 40..60), not with its flat self.
TEST(RenderProjection, MaskInPerspectiveClipsWithItsProjectedBounds)
{
    RenderFixture f(100, 100, 4);
    TestNode* masked = f.root.addChild(1);
    masked->rect(0, 0, 100, 100, kBlue);
    TestNode* mask = f.root.addChild(2);
    mask->rect(30, 30, 70, 70, kBlue);
    mask->usedAsMask = true;
    masked->maskNode = mask;
    Projection3D stage = Projection3D::forViewport(2000, 2000, 4, Projection3D::kDefaultFieldOfView);
    foundation::MATRIX3D m = translation3D(0, 0, stage.focalLength / 0.2f);
    mask->setMatrix3D(&m);
    f.renderer.render();
    struct Probe {
        int x, y;
        uint32_t expected;
    };
    const Probe probes[] = {
        { 50, 50, kBlue }, { 41, 41, kBlue }, { 58, 58, kBlue },
        { 35, 50, kWhite }, { 50, 35, kWhite }, { 65, 65, kWhite }, { 5, 5, kWhite },
    };
    for (const Probe& p : probes)
        EXPECT_EQ(f.pixel(p.x, p.y), p.expected) << p.x << ", " << p.y;
    // Wholly behind the eye: it hides everything it masks.
    m = translation3D(0, 0, -stage.focalLength * 10);
    mask->setMatrix3D(&m);
    markRenderChanged(masked);
    f.renderer.render();
    EXPECT_EQ(f.pixel(50, 50), kWhite);
}

TEST(RenderProjection, NearPlaneClipKeepsWhatLiesInFront)
{
    // w = u - 10 over a 40 x 20 rectangle: the plane w = 5 cuts it at u = 15.
    const double h[9] = { 1, 0, 0, 0, 1, 0, 1, 0, -10 };
    double out[2 * kMaxNearClippedCorners];
    ASSERT_EQ(clipToNearPlane(h, 40, 20, 5, out), 4);
    EXPECT_DOUBLE_EQ(out[0], 15);
    EXPECT_DOUBLE_EQ(out[2], 40);
    EXPECT_DOUBLE_EQ(out[6], 15);
    // A corner cut off: five corners.
    const double diagonal[9] = { 1, 0, 0, 0, 1, 0, 1, 1, 0 };
    EXPECT_EQ(clipToNearPlane(diagonal, 40, 20, 10, out), 5);
    // Wholly behind, and not finite.
    EXPECT_EQ(clipToNearPlane(h, 40, 20, 100, out), 0);
    const double broken[9] = { 1, 0, 0, 0, 1, 0, 0, 0, NAN };
    EXPECT_EQ(clipToNearPlane(broken, 40, 20, 1, out), 0);
    // Wholly in front: the rectangle as it is.
    const double ahead[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 50 };
    ASSERT_EQ(clipToNearPlane(ahead, 40, 20, 1, out), 4);
    EXPECT_DOUBLE_EQ(out[4], 40);
    EXPECT_DOUBLE_EQ(out[5], 20);
}

// An 80 x 80 square under 3D matrices on a 200 x 200 stage: its corners land where numpy's
// projection puts them (projection_table.txt), to within a pixel: a pixel a little inside
// each corner is covered and one a little outside is not.
TEST(RenderProjection, RotatedSquareCornersMatchNumpy)
{
    std::ifstream table("projection_table.txt");
    ASSERT_TRUE(table) << "projection_table.txt missing";
    int squares = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.rfind("square ", 0) != 0)
            continue;
        std::istringstream words(line.substr(7));
        foundation::MATRIX3D m {};
        for (float& v : m.m)
            words >> v;
        double corner[8];
        for (double& v : corner)
            words >> v;
        ASSERT_TRUE(words) << line;
        ++squares;
        RenderFixture f(200, 200, 4);
        TestNode* node = f.root.addChild();
        node->rect(-40, -40, 40, 40, kBlue);
        node->setMatrix3D(&m);
        f.renderer.render();
        expectQuadAt(f, corner, line);
    }
    EXPECT_EQ(squares, 4);
}

// A square on a 3D node inside a 3D node (with or without a 2D node between them): the
// matrices compose and the square is projected once, where numpy puts it
// (projection_table.txt). Hit tests and bounds go through the same projection.
TEST(RenderProjection, NestedNodesComposeTheirMatricesAndProjectOnce)
{
    std::ifstream table("projection_table.txt");
    ASSERT_TRUE(table) << "projection_table.txt missing";
    int cases = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.rfind("nested ", 0) != 0)
            continue;
        std::istringstream words(line.substr(7));
        foundation::MATRIX3D outer {}, inner {};
        for (float& v : outer.m)
            words >> v;
        std::string first;
        words >> first;
        bool between = first != "-";
        double b[6] {};
        if (between) {
            b[0] = std::stod(first);
            for (int i = 1; i < 6; ++i)
                words >> b[i];
        }
        for (float& v : inner.m)
            words >> v;
        double corner[8];
        for (double& v : corner)
            words >> v;
        ASSERT_TRUE(words) << line;
        ++cases;
        RenderFixture f(200, 200, 4);
        TestNode* parent = f.root.addChild();
        parent->setMatrix3D(&outer);
        TestNode* holder = parent;
        if (between) {
            holder = parent->addChild();
            foundation::MATRIX m {};
            m.setComponents(b[4], b[5], b[0], b[1], b[2], b[3]);
            holder->setMatrix(m);
        }
        TestNode* node = holder->addChild();
        node->rect(-40, -40, 40, 40, kBlue);
        node->setMatrix3D(&inner);
        f.renderer.render();
        expectQuadAt(f, corner, line);

        double cx = (corner[0] + corner[2] + corner[4] + corner[6]) / 4;
        double cy = (corner[1] + corner[3] + corner[5] + corner[7]) / 4;
        EXPECT_EQ(f.renderer.hitTest({ int32_t(cx * 4), int32_t(cy * 4) }), node) << line;
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (int i = 0; i < 4; ++i) {
            double x = corner[2 * i], y = corner[2 * i + 1];
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            // Just outside each corner nothing is hit.
            double ox = x + (x - cx) / std::hypot(x - cx, y - cy) * 1.5, oy = y + (y - cy) / std::hypot(x - cx, y - cy) * 1.5;
            EXPECT_EQ(f.renderer.hitTest({ int32_t(ox * 4), int32_t(oy * 4) }), nullptr) << "corner " << i << " of " << line;
        }
        // The bounds of the projection, in sub-pixels, for the node and for its ancestors.
        for (TestNode* asked : { node, parent }) {
            foundation::SRECT bounds = f.renderer.concatenatedBounds(asked);
            EXPECT_NEAR(bounds.xmin, x0 * 4, 1.5) << line;
            EXPECT_NEAR(bounds.xmax, x1 * 4, 1.5) << line;
            EXPECT_NEAR(bounds.ymin, y0 * 4, 1.5) << line;
            EXPECT_NEAR(bounds.ymax, y1 * 4, 1.5) << line;
        }
    }
    EXPECT_EQ(cases, 3);
}

// The same nested scene drawn twice: once built that way, once reached by taking the inner
// node out of 3D and putting it back, and by flattening it: what changes is repainted, and
// nothing of the old placement stays behind.
TEST(RenderProjection, NestedNodeLeavingAndEnteringThreeDimensionsRepaints)
{
    auto build = [](RenderFixture& f, bool innerIn3D) {
        TestNode* parent = f.root.addChild();
        parent->rect(-50, -50, 0, 0, 0xFF20A040);
        foundation::MATRIX3D outer = turnedAboutVertical(35, 2000, 2000);
        parent->setMatrix3D(&outer);
        TestNode* inner = parent->addChild();
        inner->rect(0, 0, 40, 40, kBlue);
        foundation::MATRIX3D m = translation3D(100, 200, 600);
        inner->setMatrix3D(innerIn3D ? &m : nullptr);
        inner->moveTo(5, 10);
        return inner;
    };
    for (bool startIn3D : { true, false }) {
        RenderFixture changed(200, 200, 4), fresh(200, 200, 4);
        TestNode* inner = build(changed, startIn3D);
        changed.renderer.render();
        foundation::MATRIX3D m = translation3D(100, 200, 600);
        inner->setMatrix3D(startIn3D ? nullptr : &m);
        changed.renderer.render();
        build(fresh, !startIn3D);
        fresh.renderer.render();
        EXPECT_EQ(changed.pixels(), fresh.pixels()) << (startIn3D ? "left 3D" : "entered 3D");
    }
}

// A 3D node wholly behind the eye draws nothing, its children neither (they were once drawn
// flat in its place).
TEST(RenderProjection, NodeBehindTheEyeHidesItsChildren)
{
    RenderFixture f(100, 100, 4);
    TestNode* node = f.root.addChild();
    node->rect(30, 30, 70, 70, kBlue);
    node->addChild()->rect(10, 10, 20, 20, kBlue);
    Projection3D stage = Projection3D::forViewport(2000, 2000, 4, Projection3D::kDefaultFieldOfView);
    foundation::MATRIX3D m = translation3D(0, 0, -stage.focalLength * 10);
    node->setMatrix3D(&m);
    f.renderer.render();
    EXPECT_EQ(f.pixel(50, 50), kWhite);
    EXPECT_EQ(f.pixel(15, 15), kWhite);
    EXPECT_EQ(f.renderer.hitTest({ 15 * 4, 15 * 4 }), nullptr);
}

// In a nested 3D chain a mask, or a clip layer, lies in its own plane like its siblings and
// clips with the bounds of its projection: the masked square shows inside those bounds and
// nothing of it outside. The bounds are those of the same node drawn as content.
TEST(RenderProjection, MasksAndClipLayersInANestedChainClipWhereTheyAreProjected)
{
    enum Role { Content, Mask, ClipLayer };
    auto build = [](RenderFixture& f, Role role) {
        TestNode* parent = f.root.addChild();
        foundation::MATRIX3D outer = turnedAboutVertical(35, 2000, 2000);
        parent->setMatrix3D(&outer);
        TestNode* clip = parent->addChild(role == ClipLayer ? 1 : 3);
        if (role == ClipLayer)
            clip->clipDepthValue = 5;
        TestNode* square = parent->addChild(2);
        square->rect(-60, -60, 60, 60, kBlue);
        foundation::MATRIX3D lifted = translation3D(0, 0, -200);
        square->setMatrix3D(&lifted);
        if (role == Mask) {
            clip->usedAsMask = true;
            square->maskNode = clip;
        }
        clip->rect(-20, -30, 25, 15, kRed);
        foundation::MATRIX3D tilted = turnedAboutVertical(-20, 200, 100);
        clip->setMatrix3D(&tilted);
        return std::make_pair(clip, square);
    };
    RenderFixture twin(200, 200, 4);
    TestNode* drawn = build(twin, Content).first;
    twin.renderer.render();
    foundation::SRECT bounds = twin.renderer.concatenatedBounds(drawn);
    ASSERT_FALSE(bounds.isEmpty());
    for (Role role : { Mask, ClipLayer }) {
        SCOPED_TRACE(role == Mask ? "mask" : "clip layer");
        RenderFixture f(200, 200, 4);
        auto [clip, square] = build(f, role);
        f.renderer.render();
        EXPECT_EQ(f.renderer.concatenatedBounds(clip), bounds);
        foundation::SRECT shown = f.renderer.concatenatedBounds(square);
        int inside = 0, outside = 0, wrong = 0;
        for (int32_t y = 0; y < 200; ++y) {
            for (int32_t x = 0; x < 200; ++x) {
                // Sub-pixels of the pixel's square; a pixel on a border is passed over.
                int32_t x0 = 4 * x, x1 = 4 * x + 4, y0 = 4 * y, y1 = 4 * y + 4;
                bool inClip = x0 >= bounds.xmin && x1 <= bounds.xmax && y0 >= bounds.ymin && y1 <= bounds.ymax;
                bool outClip = x1 <= bounds.xmin || x0 >= bounds.xmax || y1 <= bounds.ymin || y0 >= bounds.ymax;
                bool inSquare = x0 >= shown.xmin + 8 && x1 <= shown.xmax - 8 && y0 >= shown.ymin + 8 && y1 <= shown.ymax - 8;
                if (outClip) {
                    outside += 1;
                    wrong += f.pixel(x, y) != kWhite;
                } else if (inClip && inSquare) {
                    inside += 1;
                    wrong += f.pixel(x, y) != kBlue;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inside, 100);
        EXPECT_GT(outside, 100);
    }
}
