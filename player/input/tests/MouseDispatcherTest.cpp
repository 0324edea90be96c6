#include "player/input/MouseDispatcher.h"
#include "player/input/GlobalToLocal.h"

#include "InputTestTree.h"

#include <gtest/gtest.h>

using namespace inputtest;
using foundation::SPOINT;
using foundation::SRECT;

namespace {

// stage > R > { S > K, T, M (trackAsMenu), E (a text field that keeps pointer input away) }.
struct MouseFixture {
    MouseFixture()
    {
        auto r = scene.add("R", nullptr, box(0, 0, 4000, 4000));
        auto s = scene.add("S", r, box(0, 0, 800, 800));
        scene.add("K", s, box(100, 100, 300, 300));
        scene.add("T", r, box(1000, 0, 1800, 800));
        scene.add("M", r, box(0, 1000, 500, 1500))->menu = true;
        scene.add("E", r, box(1000, 1000, 1500, 1500))->suppress = true;
    }
    // Pointer positions of the nodes.
    static SPOINT at(char node)
    {
        switch (node) {
        case 'K':
            return { 200, 200 };
        case 'S':
            return { 600, 600 };
        case 'T':
            return { 1200, 200 };
        case 'M':
            return { 200, 1200 };
        case 'E':
            return { 1200, 1200 };
        case 'R':
            return { 3000, 3000 };
        default:
            return { 9000, 9000 }; // nothing: the stage
        }
    }

    TreeScene scene;
    TestHost host;
    RecordingListener listener;
    MouseDispatcher mouse { host, listener };
};

// One input: the kind, the node it happens over, the time passed before it.
struct Step {
    MouseInput kind;
    char node;
    int32_t waitMs;
};

std::string run(MouseFixture& f, std::initializer_list<Step> steps)
{
    for (const Step& step : steps) {
        f.host.now += step.waitMs;
        SPOINT p = MouseFixture::at(step.node);
        f.mouse.dispatchMouseEvent(f.scene, step.kind, p.x, p.y, -1);
    }
    return f.listener.take();
}

constexpr MouseInput kMove = MouseInput::Move;
constexpr MouseInput kDown = MouseInput::Press;
constexpr MouseInput kUp = MouseInput::Release;

} // namespace

TEST(InputMouse, ClicksDoubleClicksAndReleaseOutside)
{
    struct Case {
        const char* name;
        int version;
        bool doubleClickEnabled;
        std::initializer_list<Step> steps;
        const char* expected;
    };
    const Case cases[] = {
        { "single click", 16, false, { { kDown, 'K', 0 }, { kUp, 'K', 0 } }, "mouseDown@K#-1 mouseUp@K click@K" },
        { "double click at 499 ms", 16, true,
            { { kDown, 'K', 0 }, { kUp, 'K', 0 }, { kDown, 'K', 200 }, { kUp, 'K', 299 } },
            "mouseDown@K#-1 mouseUp@K click@K mouseDown@K#-1 mouseUp@K#2 doubleClick@K" },
        { "second click at 500 ms", 16, true,
            { { kDown, 'K', 0 }, { kUp, 'K', 0 }, { kDown, 'K', 200 }, { kUp, 'K', 300 } },
            "mouseDown@K#-1 mouseUp@K click@K mouseDown@K#-1 mouseUp@K click@K" },
        { "no double click when not enabled", 16, false,
            { { kDown, 'K', 0 }, { kUp, 'K', 0 }, { kDown, 'K', 10 }, { kUp, 'K', 10 } },
            "mouseDown@K#-1 mouseUp@K click@K mouseDown@K#-1 mouseUp@K click@K" },
        { "a third quick click is a single click", 16, true,
            { { kDown, 'K', 0 }, { kUp, 'K', 0 }, { kDown, 'K', 10 }, { kUp, 'K', 10 }, { kDown, 'K', 10 },
                { kUp, 'K', 10 } },
            "mouseDown@K#-1 mouseUp@K click@K mouseDown@K#-1 mouseUp@K#2 doubleClick@K mouseDown@K#-1 mouseUp@K "
            "click@K" },
        { "release outside from version 16", 16, false, { { kDown, 'K', 0 }, { kUp, 'T', 0 } },
            "mouseDown@K#-1 mouseUp@T releaseOutside@K" },
        { "no release outside at version 15", 15, false, { { kDown, 'K', 0 }, { kUp, 'T', 0 } },
            "mouseDown@K#-1 mouseUp@T" },
        { "trackAsMenu takes the click", 15, false, { { kDown, 'K', 0 }, { kUp, 'M', 0 } },
            "mouseDown@K#-1 mouseUp@M click@M" },
        { "suppressing text field: nothing at all", 16, false, { { kDown, 'E', 0 }, { kUp, 'E', 0 } }, "" },
    };
    for (const Case& c : cases) {
        MouseFixture f;
        f.host.version = c.version;
        f.scene.find("K")->doubleClicks = c.doubleClickEnabled;
        EXPECT_EQ(run(f, c.steps), c.expected) << c.name;
    }
}

TEST(InputMouse, MoveBetweenClicksPreventsDoubleClick)
{
    MouseFixture f;
    f.scene.find("K")->doubleClicks = true;
    run(f, { { kMove, 'K', 0 } });
    EXPECT_EQ(run(f, { { kDown, 'K', 0 }, { kUp, 'K', 0 }, { kMove, 'K', 20 }, { kDown, 'K', 20 }, { kUp, 'K', 20 } }),
        "mouseDown@K#-1 mouseUp@K click@K mouseMove@K mouseDown@K#-1 mouseUp@K click@K");
}

TEST(InputMouse, RollOverAndOutOrder)
{
    struct Case {
        int version;
        std::initializer_list<Step> steps;
        const char* expected;
    };
    const Case cases[] = {
        // From nothing: roll over from the target outward, never the outermost entry (the stage).
        { 10, { { kMove, 'K', 0 } }, "mouseMove@K rollOver@K rollOver@S rollOver@R mouseOver@K" },
        // Child K of S to S's sibling T: only the differing part of the ancestry rolls.
        { 10, { { kMove, 'K', 0 }, { kMove, 'T', 0 } },
            "mouseMove@K rollOver@K rollOver@S rollOver@R mouseOver@K mouseMove@T mouseOut@K<T rollOut@K<T "
            "rollOut@S<T rollOver@T<K mouseOver@T<K" },
        // Version 9: a new chain rolls over outermost first when the over target changes.
        { 9, { { kMove, 'T', 0 }, { kMove, 'K', 0 } },
            "mouseMove@T rollOver@T rollOver@R mouseOver@T mouseMove@K mouseOut@T<K rollOut@T<K rollOver@S<T "
            "rollOver@K<T mouseOver@K<T" },
        // Onto the bare stage: roll out innermost first from version 10, outermost first below.
        { 10, { { kMove, 'K', 0 }, { kMove, '-', 0 } },
            "mouseMove@K rollOver@K rollOver@S rollOver@R mouseOver@K mouseMove@stage mouseOut@K rollOut@K rollOut@S "
            "rollOut@R" },
        { 9, { { kMove, 'K', 0 }, { kMove, '-', 0 } },
            "mouseMove@K rollOver@K rollOver@S rollOver@R mouseOver@K mouseMove@stage mouseOut@K rollOut@R rollOut@S "
            "rollOut@K" },
        // The same node twice: nothing beyond the move.
        { 10, { { kMove, 'T', 0 }, { kMove, 'T', 0 } }, "mouseMove@T rollOver@T rollOver@R mouseOver@T mouseMove@T" },
    };
    for (const Case& c : cases) {
        MouseFixture f;
        f.host.version = c.version;
        EXPECT_EQ(run(f, c.steps), c.expected) << c.version;
    }
}

TEST(InputMouse, PausedAndRemovedOverTarget)
{
    MouseFixture f;
    f.host.isPaused = true;
    EXPECT_FALSE(f.mouse.dispatchMouseEvent(f.scene, kMove, 200, 200, -1));
    EXPECT_EQ(f.listener.take(), "");
    EXPECT_EQ(f.scene.hitTests, 0);
    f.host.isPaused = false;
    run(f, { { kMove, 'K', 0 } });
    // K leaves the display list while a script still holds it: the chain saved at its removal rolls
    // out on the next re-evaluation.
    auto k = f.scene.find("K");
    f.mouse.saveRollChain({ k, f.scene.find("S"), f.scene.find("R"), f.scene.root });
    k->onStage = false;
    f.scene.remove("K");
    EXPECT_EQ(run(f, { { MouseInput::Reevaluate, 'S', 0 } }), "mouseOut@K<S rollOut@K<S mouseOver@S<K");
    // A collected over target reads as none: the next node rolls over as from nothing.
    run(f, { { kMove, 'T', 0 } });
    auto t = f.scene.find("T");
    f.scene.remove("T");
    t.reset();
    EXPECT_EQ(run(f, { { MouseInput::Reevaluate, 'S', 0 } }), "rollOver@S rollOver@R mouseOver@S");
}

TEST(InputMouse, DragBoundsToTwipsWithClamping)
{
    struct Case {
        int hasBounds;
        int32_t left, top, right, bottom;
        SRECT expected;
    };
    const int32_t edge = SRECT::emptyValue - 1;
    const Case cases[] = {
        { 1, 100, 50, 10, 200, { 200, 2000, 1000, 4000 } }, { 1, -5, -5, 5, 5, { -100, 100, -100, 100 } },
        { 2, 100, 50, 10, 200, SRECT::empty() }, // only exactly 1 counts
        { 0, 1, 1, 2, 2, SRECT::empty() },
        { 1, 2147483647, 0, -2147483647 - 1, 0, { -edge, edge, 0, 0 } }, // pixels beyond the twip range
        { 1, 6710887, 0, 6710886, 0, { 134217720, edge, 0, 0 } }, // the unbounded marker stays free
    };
    for (const Case& c : cases) {
        SRECT r = dragBoundsFromPixels(c.hasBounds, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(r, c.expected) << c.left << " " << c.top << " " << c.right << " " << c.bottom;
    }
}

TEST(InputMouse, DragFollowsThePointerAndStopsAtTheBounds)
{
    MouseFixture f;
    auto t = f.scene.find("T");
    f.mouse.setPointerPosition({ 1200, 200 });
    f.mouse.startDrag(f.scene, t, 0, 1, 0, 0, 50, 50); // 0..1000 twips
    EXPECT_TRUE(t->flags & kDraggedFlag);
    SPOINT p { 1700, 200 }; // 500 twips right
    f.mouse.dragMove(&p);
    EXPECT_EQ(t->matrixValue.tx, 500);
    p = { 2700, 200 }; // another 1000: held at the edge, the point pulled back with the node
    f.mouse.dragMove(&p);
    EXPECT_EQ(t->matrixValue.tx, 1000);
    EXPECT_EQ(p.x, 2200);
    p = { 2100, 200 }; // the reversal moves the node at once
    f.mouse.dragMove(&p);
    EXPECT_EQ(t->matrixValue.tx, 900);

    // Lock centre: the registration point jumps to the pointer.
    f.mouse.startDrag(f.scene, t, 1, 0, 0, 0, 0, 0);
    EXPECT_TRUE(t->flags & kLockCenterFlag);
    p = { 333, 444 };
    f.mouse.dragMove(&p);
    EXPECT_EQ(t->matrixValue.tx, 333);
    EXPECT_EQ(t->matrixValue.ty, 444);

    // Stopping updates the drop target with the dragged node left out of the hit test.
    t->box = box(0, 0, 4000, 4000);
    f.mouse.setPointerPosition({ 200, 200 });
    f.mouse.stopDrag();
    EXPECT_EQ(nameOf(t->dropTarget), "K");
    EXPECT_EQ(t->dropPath, "/K");
    EXPECT_TRUE(t->flags & kHitTestableFlag);
    EXPECT_EQ(f.mouse.drag().node, nullptr);
}

TEST(InputMouse, GlobalToLocalThroughParentsAndSingularMatrix)
{
    MouseFixture f;
    auto r = f.scene.find("R");
    auto s = f.scene.find("S");
    r->matrixValue.setScaleFixed(0x20000, 0x20000); // x2
    s->matrixValue.tx = 100;
    SPOINT p { 500, 300 };
    globalToLocal(*s, &f.scene, &p, true, 9);
    EXPECT_EQ(p, (SPOINT { 150, 150 }));

    // A node scaled to nothing: no inverse, the point stays.
    s->matrixValue.setScaleFixed(0, 0x10000);
    p = { 500, 300 };
    globalToLocal(*s, &f.scene, &p, true, 9);
    EXPECT_EQ(p, (SPOINT { 500, 300 }));

    // Off the display list, the parents count only at API level 9.
    s->matrixValue.setIdentity();
    s->matrixValue.tx = 100;
    s->onList = false;
    p = { 500, 300 };
    globalToLocal(*s, &f.scene, &p, false, 1);
    EXPECT_EQ(p, (SPOINT { 500, 300 }));
    globalToLocal(*s, &f.scene, &p, false, 9);
    EXPECT_EQ(p, (SPOINT { 150, 150 }));
}
