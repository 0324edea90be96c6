#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace movie {
namespace {

using HitTree = testing::TreeBuilder;

TEST(DisplayHitTest, PointsFindTheTopmostTargetThroughMasksAndClipLayers)
{
    HitTree t;
    t.place(10, 1, 0, 0, "A");
    t.place(10, 2, 1000, 1000, "B");
    t.place(2, 3, 6000, 0, "clip", 5);
    t.place(10, 4, 6000, 0, "C");
    t.place(10, 6, 6000, 3000, "D");
    SObject* masked = t.place(10, 7, 0, 6000, "E");
    SObject* mask = t.place(2, 8, 0, 6000, "mask");
    ASSERT_TRUE(masked->setMask(mask));
    SObject* hidden = t.place(10, 9, 10000, 0, "H");
    hidden->clearFlags(SObject::visibleFlag);

    using Source = DisplayList::PointerSource;
    struct Case {
        int32_t x, y;
        Source source;
        const char* expected;
    };
    const Case cases[] = {
        { 200, 200, Source::Mouse, "A" },
        { 1500, 1500, Source::Mouse, "B" }, // both hold it: the later sibling wins
        { 500, 2500, Source::Mouse, "" },
        { 2020, 200, Source::Touch, "A" }, // one pixel off A: the 2-pixel touch proximity finds it
        { 2039, 200, Source::Touch, "A" },
        { 2050, 200, Source::Touch, "" }, // two and a half pixels off
        { 2001, 200, Source::Mouse, "" }, // a mouse pointer is where it says it is
        { 2020, 200, Source::Mouse, "" },
        { 6200, 200, Source::Mouse, "C" }, // inside the clip layer
        { 7500, 200, Source::Mouse, "" }, // C there is clipped away; the clip layer is no target
        { 6200, 3200, Source::Mouse, "D" }, // above the clip depth: not clipped
        { 200, 6200, Source::Mouse, "E" }, // inside the mask
        { 1500, 6200, Source::Mouse, "" }, // E there, but outside its mask
        { 10200, 200, Source::Mouse, "" }, // invisible
        { -100, 200, Source::Mouse, "" }, // outside the canvas
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.at(c.x, c.y, c.source), c.expected) << c.x << "," << c.y << " touch " << (c.source == Source::Touch);
}

TEST(DisplayHitTest, TheCacheAnswersRepeatedQueriesOnAnUnchangedList)
{
    HitTree t;
    SObject* a = t.place(10, 1, 0, 0, "A");
    t.list.clearChanged();
    uint64_t walks = t.list.hitWalkCount();
    EXPECT_EQ(t.list.hitTestPoint({ 200, 200 }, 0), a);
    EXPECT_EQ(t.list.hitTestPoint({ 200, 200 }, 0), a);
    EXPECT_EQ(t.list.hitWalkCount(), walks + 1);
    // Another kind, or a change, walks again.
    t.list.hitTestPoint({ 200, 200 }, 1);
    EXPECT_EQ(t.list.hitWalkCount(), walks + 2);
    a->markDirty(SObject::changedFlag);
    t.list.hitTestPoint({ 200, 200 }, 1);
    t.list.hitTestPoint({ 200, 200 }, 1);
    EXPECT_EQ(t.list.hitWalkCount(), walks + 4);
}

TEST(DisplayHitTest, ASmallNearbyTargetReplacesAMuchLargerExactOne)
{
    // R, an exact target, is 2000 twips wide and scaled in y; K, a 500-twip button, lies inside
    // it and the point is just outside K.
    struct Case {
        int32_t scaleY; // 16.16: the area ratio is 16 × scaleY
        int32_t x;
        bool kFirst;
        const char* expected;
    };
    const Case cases[] = {
        { 0x15000, 1010, false, "K" }, // ratio 21, distance 10
        { 0x14000, 1010, false, "R" }, // ratio exactly 20
        { 0x15000, 1020, false, "R" }, // distance 20
        { 0x15000, 1010, true, "R" }, // K placed before R is held back
    };
    for (const Case& c : cases) {
        HitTree t;
        SObject* r = t.place(10, c.kFirst ? 2 : 1, 0, 0, "R");
        t.place(11, c.kFirst ? 1 : 2, 500, 500, "K");
        foundation::MATRIX m;
        m.setScaleFixed(0x10000, c.scaleY);
        r->matrixForUpdate() = m;
        EXPECT_EQ(t.at(c.x, 700, DisplayList::PointerSource::Touch), c.expected)
            << c.scaleY << " " << c.x << " " << c.kFirst;
    }
}

// A scroll rectangle moves the content by its corner and nothing is hit outside its window.
TEST(DisplayHitTest, ScrollRectanglesMoveAndClipWhatIsHit)
{
    HitTree t;
    SObject* a = t.place(10, 1, 0, 0, "A");
    CacheSurface& surface = a->ensureCacheSurface();
    surface.cachingFlags |= CacheSurface::scrollRectBit;
    surface.scrollRect = { 1500, 2500, 0, 1000 };
    a->markDirty(SObject::changedFlag);
    struct Case {
        int32_t x, y;
        const char* expected;
    };
    const Case cases[] = {
        { 200, 200, "A" }, // content at 1700: inside A
        { 700, 200, "" }, // content at 2200: beyond A
        { 1500, 200, "" }, // A there unscrolled, but outside the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// What shows of a scrolled node is its window: its bounds in its parent are the window at the
// node's place, whatever its content's extent, and in its own space the window itself.
TEST(DisplayHitTest, BoundsOfAScrolledNodeAreItsWindow)
{
    HitTree t;
    SObject* a = t.place(10, 1, 3000, 400, "A");
    foundation::SRECT unscrolled = a->boundsInParent();
    ASSERT_FALSE(unscrolled.isEmpty());
    CacheSurface& surface = a->ensureCacheSurface();
    surface.cachingFlags |= CacheSurface::scrollRectBit;
    surface.scrollRect = { 1500, 2500, 100, 600 };
    a->markDirty(SObject::changedFlag);
    foundation::SRECT inParent = a->boundsInParent();
    EXPECT_EQ(inParent.xmin, 3000);
    EXPECT_EQ(inParent.xmax, 4000);
    EXPECT_EQ(inParent.ymin, 400);
    EXPECT_EQ(inParent.ymax, 900);
    foundation::MATRIX identity;
    identity.setIdentity();
    foundation::SRECT own = a->getBounds(identity, true, false);
    EXPECT_EQ(own.xmin, 1500);
    EXPECT_EQ(own.xmax, 2500);
    EXPECT_EQ(own.ymin, 100);
    EXPECT_EQ(own.ymax, 600);
    // A parent measures its scrolled child by the window too.
    SObject* parent = t.list.root();
    foundation::SRECT all = parent->getBounds(identity, true, false);
    EXPECT_EQ(all.xmax, 4000);
    EXPECT_EQ(all.ymax, 900);
}

TEST(DisplayHitTest, ShapesWalkSeesHiddenNodesOnlyWhenAsked)
{
    HitTree t;
    SObject* shape = t.place(1, 1, 0, 0, "shape");
    EXPECT_EQ(t.list.hitTestShapes({ 100, 100 }), shape);
    // Legacy shapes are drawn but never interactive targets.
    EXPECT_EQ(t.list.hitTestPoint({ 100, 100 }, 0), nullptr);
    shape->clearFlags(SObject::visibleFlag);
    EXPECT_EQ(t.list.hitTestShapes({ 100, 100 }), nullptr);
}

TEST(DisplayHitTest, EveryDisplayObjectUnderAPointIsCollected)
{
    HitTree t;
    auto below = std::make_shared<DisplayObject>();
    auto above = std::make_shared<DisplayObject>();
    SObject* first = t.place(1, 1, 0, 0, "below");
    SObject* second = t.place(2, 2, 0, 0, "above");
    t.place(3, 3, 5000, 0, "elsewhere");
    first->setDisplayObject(below);
    second->setDisplayObject(above);
    EXPECT_EQ(t.list.objectsUnderPoint({ 100, 100 }), (std::vector<DisplayObject*> { below.get(), above.get() }));
    EXPECT_EQ(t.list.objectsUnderPoint({ 1500, 1500 }), (std::vector<DisplayObject*> { below.get() }));
    // Resetting the list lets go of trackers and rebuild state, and keeps the tree.
    t.list.tracker(0).node = first->weak_from_this();
    t.list.tracker(0).state = 2;
    t.list.reset();
    EXPECT_EQ(t.list.tracker(0).state, 1);
    EXPECT_EQ(t.list.tracker(0).node.lock(), nullptr);
    EXPECT_EQ(first->displayList(), &t.list);
}

TEST(DisplayHitTest, ScriptVMSpritesAreTargetsForTheirContent)
{
    // The sprite at depth 5 of the display movie holds a 200-twip square at (1000, 0).
    struct Case {
        bool mouseEnabled;
        bool mouseChildren;
        bool hit;
    };
    const Case cases[] = {
        { true, true, true }, // through its shape
        { true, false, true }, // by its own geometry
        { false, true, false },
        { false, false, false },
    };
    for (const Case& c : cases) {
        testing::DisplayMovie loaded("display_display_v10");
        loaded.movie->setScriptVM(true);
        SObject* clip = loaded.root()->childAtDepth(5);
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(clip->isScriptVM());
        auto object = std::make_shared<DisplayObject>();
        object->kind = DisplayObject::Kind::Sprite;
        object->mouseEnabled = c.mouseEnabled;
        object->mouseChildren = c.mouseChildren;
        clip->setDisplayObject(object);
        SObject* hit = loaded.player.mainDisplayList().hitTestPoint({ 1100, 100 }, 0);
        EXPECT_EQ(hit, c.hit ? clip : nullptr) << c.mouseEnabled << c.mouseChildren;
        // A parent that keeps its children from the mouse hides the sprite.
        auto parent = std::make_shared<DisplayObject>();
        parent->mouseChildren = false;
        loaded.root()->setDisplayObject(parent);
        EXPECT_EQ(loaded.player.mainDisplayList().hitTestPoint({ 1100, 100 }, 1), nullptr);
    }
}

// A drawn path is hit by its own fill rule: two squares drawn the same way round overlap in a
// region that non-zero winding fills and even-odd leaves empty.
TEST(DisplayHitTest, DrawnPathsAreHitByTheirWinding)
{
    struct Case {
        int32_t winding;
        int32_t x, y;
        bool hit;
    };
    const Case cases[] = {
        { 2, 1500, 1500, true }, // the overlap, non-zero
        { 1, 1500, 1500, false }, // the overlap, even-odd
        { 2, 500, 500, true }, // one square only
        { 1, 500, 500, true },
        { 1, 2500, 2500, true },
        { 2, 3500, 500, false }, // outside both
    };
    const int32_t commands[] = { glimt::render::GraphicsPathBuffer::MoveTo, glimt::render::GraphicsPathBuffer::LineTo, glimt::render::GraphicsPathBuffer::LineTo,
        glimt::render::GraphicsPathBuffer::LineTo, glimt::render::GraphicsPathBuffer::LineTo, glimt::render::GraphicsPathBuffer::MoveTo, glimt::render::GraphicsPathBuffer::LineTo,
        glimt::render::GraphicsPathBuffer::LineTo, glimt::render::GraphicsPathBuffer::LineTo, glimt::render::GraphicsPathBuffer::LineTo };
    const double data[] = { 0, 0, 100, 0, 100, 100, 0, 100, 0, 0, 50, 50, 150, 50, 150, 150, 50, 150, 50, 50 };
    for (const Case& c : cases) {
        DisplayPlayer player(nullptr, nullptr);
        DisplayList& list = player.mainDisplayList();
        SObject* node = player.createSObject();
        node->setFlags(SObject::visibleFlag);
        node->matrixForUpdate().setIdentity();
        list.root()->linkAt(&list.root()->firstChildLink(), node);
        list.attachSubtree(node);
        glimt::render::GraphicsCommandList& drawing = node->ensureGraphicsCommandList();
        drawing.beginFill(0xFF0000, false, 100);
        drawing.drawPath(commands, 10, data, 20, c.winding);
        drawing.endFill();
        EXPECT_EQ(list.hitTestShapes({ c.x, c.y }), c.hit ? node : nullptr)
            << "winding " << c.winding << " at " << c.x << "," << c.y;
    }
}

TEST(DisplayHitTest, TwoClipLayersInARowTestOnlyTheFirstInTheSecondPass)
{
    // Buttons as clip layers, the second at the first depth above the first one's range: the
    // second pass tests the first and passes over the second.
    HitTree t;
    SObject* first = t.place(10, 1, 0, 0, "first", 2);
    t.place(10, 3, 0, 0, "second", 4);
    EXPECT_EQ(t.at(200, 200), "first");
    first->setClipDepth(0);
    EXPECT_EQ(t.at(200, 200), "second");
}

} // namespace
// A node with a 3D transform is hit where its projection shows it: one focal length deep,
// the 2000-twip square (placed at the canvas centre) shows half as large about the centre.
TEST(DisplayHitTest, ThreeDimensionalNodesAreHitWhereTheyAreProjected)
{
    HitTree t;
    t.list.setCanvasSize(400, 400);
    SObject* square = t.place(10, 1, 4000, 4000, "A");
    double focal = 4000 / std::tan(glimt::render::Projection3D::kDefaultFieldOfView * 3.14159265358979 / 360);
    NodeTransform3D deep;
    deep.matrix.setIdentity();
    deep.matrix.m[12] = 4000;
    deep.matrix.m[13] = 4000;
    deep.matrix.m[14] = float(focal);
    square->setTransform3D(&deep);
    struct Case {
        int32_t x, y;
        const char* expected;
    };
    const Case cases[] = {
        { 4100, 4100, "A" },
        { 4900, 4900, "A" },
        { 5200, 4500, "" }, // inside the flat square, outside its projection
        { 4500, 5200, "" },
        { 3900, 4500, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.at(c.x, c.y), c.expected) << c.x << "," << c.y;
    // Without the 3D transform the flat square is hit again.
    square->setTransform3D(nullptr);
    EXPECT_EQ(t.at(5200, 4500), "A");
}

// What the renderer cuts away in front of its near plane (a 64th of the focal length from the
// eye) is not hit either, however large its projection would be.
TEST(DisplayHitTest, ThreeDimensionalNodesAreNotHitInFrontOfTheNearPlane)
{
    HitTree t;
    t.list.setCanvasSize(400, 400);
    SObject* square = t.place(10, 1, 4000, 4000, "A");
    double focal = 4000 / std::tan(glimt::render::Projection3D::kDefaultFieldOfView * 3.14159265358979 / 360);
    struct Case {
        double depth; // times the focal length, towards the eye
        const char* expected;
    };
    const Case cases[] = {
        { 0.5, "A" }, // twice as large, in front of the near plane
        { 0.99, "" }, // a hundredth of the focal length from the eye
        { 2, "" }, // behind the eye
    };
    for (const Case& c : cases) {
        NodeTransform3D near;
        near.matrix.setIdentity();
        near.matrix.m[12] = 4000;
        near.matrix.m[13] = 4000;
        near.matrix.m[14] = float(-focal * c.depth);
        square->setTransform3D(&near);
        EXPECT_EQ(t.at(4100, 4100), c.expected) << c.depth;
    }
}

// A 3D node inside a turned 3D node, lifted towards the eye in its parent's space: it is hit
// where the two matrices composed project it (nested_hit_table.txt, from numpy), not where its
// own matrix under its parent's local flattening would put it.
TEST(DisplayHitTest, NestedThreeDimensionalNodesAreHitThroughTheirComposedMatrices)
{
    std::ifstream table("nested_hit_table.txt");
    ASSERT_TRUE(table) << "nested_hit_table.txt missing";
    HitTree t;
    t.list.setCanvasSize(400, 400);
    SObject* parent = t.place(1, 1, 0, 0, "P");
    SObject* child = t.place(3, 1, 0, 0, "C", 0, parent);
    NodeTransform3D lifted;
    lifted.matrix.setIdentity();
    lifted.matrix.m[14] = -3000;
    child->setTransform3D(&lifted);
    int points = 0;
    for (std::string line; std::getline(table, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "parent") {
            NodeTransform3D turned;
            for (float& v : turned.matrix.m)
                words >> v;
            parent->setTransform3D(&turned);
            continue;
        }
        int32_t x = 0, y = 0;
        words >> x >> y;
        ASSERT_TRUE(words) << line;
        ++points;
        EXPECT_EQ(t.list.hitTestShapes({ x, y }), kind == "hit" ? child : nullptr) << line;
    }
    EXPECT_EQ(points, 5);
}

} // namespace movie
