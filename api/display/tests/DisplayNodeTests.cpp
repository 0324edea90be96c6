#include "api/display/DisplayNodes.h"
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "api/display/tests/HeadlessStage.h"
#include "gc/GC.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"

#include <cmath>

namespace api::display::testing {
namespace {

// The display objects' nodes in the display list the renderer draws.
class ApiDisplayNodes : public ApiDisplayHoldingTest {
protected:
    movie::SObject* node(ScriptObject* object) { return events().displayNodes().nodeOf(object); }
    movie::DisplayPlayer& displayPlayer() { return events().displayNodes().player(); }
    Atom number(double value) { return core->doubleToAtom(value); }
    Atom index(int32_t value) { return pondrak::AvmCore::intToAtom(value); }
    // The names of a node's children, in drawing order (bottom first).
    std::string nodeNames(movie::SObject* parent)
    {
        std::string names;
        for (movie::SObject* child = parent->firstChild(); child; child = child->nextSibling())
            names += (names.empty() ? "" : " ") + child->name();
        return names;
    }
};

TEST_F(ApiDisplayNodes, EveryDisplayObjectHasANodeAndTheStageIsTheMainRoot)
{
    runClean([&] {
        ScriptObject* stage = make(ApiClass::Stage);
        ScriptObject* sprite = make(ApiClass::Sprite, "sprite");
        ScriptObject* clip = make(ApiClass::MovieClip, "clip");
        ASSERT_NE(node(stage), nullptr);
        EXPECT_EQ(node(stage), displayPlayer().mainDisplayList().root());
        for (ScriptObject* object : { sprite, clip }) {
            movie::SObject* n = node(object);
            ASSERT_NE(n, nullptr);
            EXPECT_NE(n, node(stage));
            EXPECT_EQ(n->parent(), nullptr);
            EXPECT_TRUE(n->isVisible());
            EXPECT_EQ(n->getDisplayObject()->kind, movie::DisplayObject::Kind::Sprite);
            EXPECT_EQ(n->getDisplayObject()->node, n);
            EXPECT_EQ(n->matrix().getA(), 1.0);
            EXPECT_EQ(n->matrix().getD(), 1.0);
        }
        EXPECT_EQ(node(sprite)->name(), "sprite");
        EXPECT_NE(node(sprite), node(clip));
        // A second stage made while the first lives gets a node of its own.
        ScriptObject* other = make(ApiClass::Stage);
        EXPECT_NE(node(other), node(stage));
    });
}

// Each row sets properties on a sprite added to the stage; the node's matrix is read back.
TEST_F(ApiDisplayNodes, PropertySettersMoveTheNodeMatrix)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> sets;
        double a, b, c, d;
        int32_t tx, ty;
    };
    const Case cases[] = {
        { "position", { { "x", 10.5 }, { "y", -3.25 } }, 1, 0, 0, 1, 210, -65 },
        // Cut to whole twips toward zero, as the stored value.
        { "position in part twips", { { "x", 1.234 }, { "y", -0.07 } }, 1, 0, 0, 1, 24, -1 },
        { "NaN keeps the position", { { "x", 5 }, { "x", std::nan("") } }, 1, 0, 0, 1, 100, 0 },
        { "scales", { { "scaleX", 2 }, { "scaleY", 0.5 } }, 2, 0, 0, 0.5, 0, 0 },
        { "quarter turn", { { "rotation", 90 } }, 0, 1, -1, 0, 0, 0 },
        { "turn and scale", { { "rotation", -90 }, { "scaleX", 3 }, { "x", 7 } }, 0, -3, 1, 0, 140, 0 },
        { "rotation past 180 wraps", { { "rotation", 270 } }, 0, -1, 1, 0, 0, 0 },
    };
    ScriptObject* stage = nullptr;
    runClean([&] { stage = hold(make(ApiClass::Stage)); });
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* sprite = make(ApiClass::Sprite, "sprite");
            call(stage, "addChild", { sprite->toAtom() });
            for (const auto& [property, value] : c.sets)
                set(sprite, property, number(value));
            movie::SObject* n = node(sprite);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->parent(), node(stage)) << c.what;
            EXPECT_EQ(n->displayList(), &displayPlayer().mainDisplayList()) << c.what;
            const foundation::MATRIX& m = n->matrix();
            EXPECT_NEAR(m.getA(), c.a, 1e-4) << c.what;
            EXPECT_NEAR(m.getB(), c.b, 1e-4) << c.what;
            EXPECT_NEAR(m.getC(), c.c, 1e-4) << c.what;
            EXPECT_NEAR(m.getD(), c.d, 1e-4) << c.what;
            EXPECT_EQ(m.tx, c.tx) << c.what;
            EXPECT_EQ(m.ty, c.ty) << c.what;
            // The getters answer from the node in whole twips.
            EXPECT_EQ(core->atomToNumber(get(sprite, "x")), c.tx / 20.0) << c.what;
            EXPECT_EQ(core->atomToNumber(get(sprite, "y")), c.ty / 20.0) << c.what;
            call(stage, "removeChild", { sprite->toAtom() });
        });
    }
}

TEST_F(ApiDisplayNodes, AlphaVisibleAndNameReachTheNode)
{
    runClean([&] {
        ScriptObject* sprite = make(ApiClass::Sprite, "first");
        movie::SObject* n = node(sprite);
        set(sprite, "alpha", number(0.5));
        EXPECT_EQ(n->colorTransform().alphaMultiplier, 128);
        // The getter keeps the value as given.
        EXPECT_EQ(core->atomToNumber(get(sprite, "alpha")), 0.5);
        set(sprite, "visible", pondrak::falseAtom);
        EXPECT_FALSE(n->isVisible());
        EXPECT_EQ(get(sprite, "visible"), pondrak::falseAtom);
        set(sprite, "visible", pondrak::trueAtom);
        EXPECT_TRUE(n->isVisible());
        set(sprite, "name", textAtom("renamed"));
        EXPECT_EQ(n->name(), "renamed");
    });
    // The errors stay: a null name is refused and the node keeps its name.
    ScriptObject* sprite = nullptr;
    Report report = run([&] {
        sprite = hold(make(ApiClass::Sprite, "kept"));
        set(sprite, "name", pondrak::nullStringAtom);
    });
    EXPECT_FALSE(report.completed());
    EXPECT_EQ(node(sprite)->name(), "kept");
}

TEST_F(ApiDisplayNodes, RemovedChildrenLeaveTheDisplayList)
{
    runClean([&] {
        ScriptObject* stage = make(ApiClass::Stage);
        ScriptObject* box = make(ApiClass::Sprite, "box");
        ScriptObject* inner = make(ApiClass::Sprite, "inner");
        call(stage, "addChild", { box->toAtom() });
        call(box, "addChild", { inner->toAtom() });
        movie::DisplayList* list = &displayPlayer().mainDisplayList();
        EXPECT_EQ(node(inner)->parent(), node(box));
        EXPECT_EQ(node(inner)->displayList(), list);

        call(stage, "removeChild", { box->toAtom() });
        EXPECT_EQ(node(box)->parent(), nullptr);
        EXPECT_TRUE(node(box)->hasFlag(movie::SObject::detachedFlag));
        EXPECT_EQ(nodeNames(node(stage)), "");
        // The subtree goes with it, off the list.
        EXPECT_EQ(node(inner)->parent(), node(box));
        EXPECT_NE(node(inner)->displayList(), list);

        // A node still referenced by script survives the collection of nodes.
        displayPlayer().collectNodes();
        EXPECT_FALSE(node(box)->isDestroyed());

        // Moved to another parent, the node moves too.
        ScriptObject* other = make(ApiClass::Sprite, "other");
        call(stage, "addChild", { other->toAtom() });
        call(other, "addChild", { inner->toAtom() });
        EXPECT_EQ(node(inner)->parent(), node(other));
        EXPECT_EQ(nodeNames(node(box)), "");
        EXPECT_EQ(node(inner)->displayList(), list);

        call(other, "removeChildAt", { index(0) });
        EXPECT_EQ(node(inner)->parent(), nullptr);
        call(other, "addChild", { inner->toAtom() });
        call(other, "removeChildren");
        EXPECT_EQ(node(inner)->parent(), nullptr);
    });
}

// Each row changes the order of a container's children; the nodes follow the script order.
TEST_F(ApiDisplayNodes, NodeOrderFollowsTheChildList)
{
    struct Case {
        const char* what;
        std::function<void(ScriptObject* box, ScriptObject* a, ScriptObject* b, ScriptObject* c, ScriptObject* d)> work;
        const char* order;
    };
    const Case cases[] = {
        { "added in order", [](auto, auto, auto, auto, auto) {}, "a b c" },
        { "addChildAt the bottom",
            [&](auto box, auto, auto, auto, auto d) { call(box, "addChildAt", { d->toAtom(), index(0) }); }, "d a b c" },
        { "addChildAt the middle",
            [&](auto box, auto, auto, auto, auto d) { call(box, "addChildAt", { d->toAtom(), index(2) }); }, "a b d c" },
        { "addChild again goes on top",
            [&](auto box, auto a, auto, auto, auto) { call(box, "addChild", { a->toAtom() }); }, "b c a" },
        { "setChildIndex down",
            [&](auto box, auto, auto, auto c, auto) { call(box, "setChildIndex", { c->toAtom(), index(0) }); }, "c a b" },
        { "swapChildren",
            [&](auto box, auto a, auto, auto c, auto) { call(box, "swapChildren", { a->toAtom(), c->toAtom() }); },
            "c b a" },
        { "swapChildrenAt",
            [&](auto box, auto, auto, auto, auto) { call(box, "swapChildrenAt", { index(0), index(1) }); }, "b a c" },
        { "removeChild in the middle",
            [&](auto box, auto, auto b, auto, auto) { call(box, "removeChild", { b->toAtom() }); }, "a c" },
        { "removeChildren to the end",
            [&](auto box, auto, auto, auto, auto) { call(box, "removeChildren", { index(1) }); }, "a" },
    };
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* box = make(ApiClass::Sprite, "box");
            ScriptObject* children[] = { make(ApiClass::Sprite, "a"), make(ApiClass::Sprite, "b"),
                make(ApiClass::Sprite, "c"), make(ApiClass::Sprite, "d") };
            for (int i = 0; i < 3; ++i)
                call(box, "addChild", { children[i]->toAtom() });
            c.work(box, children[0], children[1], children[2], children[3]);
            EXPECT_EQ(childNames(box), c.order) << c.what;
            EXPECT_EQ(nodeNames(node(box)), c.order) << c.what;
            for (movie::SObject* child = node(box)->firstChild(); child; child = child->nextSibling())
                EXPECT_EQ(child->depth(), movie::SObject::scriptDepth) << c.what;
        });
    }
}

// The nodes of collected objects go at the next sweep; a node whose object lives stays, on a
// list or off it.
TEST_F(ApiDisplayNodes, NodesOfCollectedObjectsAreFreed)
{
    ScriptObject* kept = nullptr;
    size_t before = displayPlayer().nodeCount();
    runClean([&] {
        kept = hold(make(ApiClass::Sprite, "kept"));
        // A listener makes the event system, a collector root, hold the sprite.
        listen(kept, "ping", "recordA");
        for (int i = 0; i < 50; ++i) {
            ScriptObject* loose = make(ApiClass::Sprite);
            // A detached child of a dropped parent goes with it.
            call(loose, "addChild", { make(ApiClass::Sprite)->toAtom() });
        }
    });
    EXPECT_EQ(displayPlayer().nodeCount(), before + 101);
    player->enter([&] { player->gc()->collect(false, true); });
    size_t freed = events().displayNodes().sweep();
    EXPECT_GT(freed, 0u);
    EXPECT_EQ(displayPlayer().nodeCount(), before + 101 - freed);
    ASSERT_NE(node(kept), nullptr);
    EXPECT_FALSE(node(kept)->isDestroyed());
    EXPECT_EQ(node(kept)->name(), "kept");
}

// The collector makes new objects where dropped ones were, so the table keeps its size while a
// script makes and drops objects: the nodes of the entries they replaced go at sweeps too.
TEST_F(ApiDisplayNodes, NodesOfObjectsMadeWhereCollectedOnesWereAreFreed)
{
    size_t before = displayPlayer().nodeCount();
    for (int round = 0; round < 40; ++round) {
        runClean([&] {
            for (int i = 0; i < 50; ++i)
                make(ApiClass::Sprite);
        });
        player->enter([&] { player->gc()->collect(false, true); });
    }
    // 2,000 sprites, at most 50 alive at once: no more nodes than a sweep's table holds.
    EXPECT_LT(displayPlayer().nodeCount(), before + 600);
}

// The errors come before any node moves.
TEST_F(ApiDisplayNodes, RefusedChangesLeaveTheNodes)
{
    ScriptObject* top = nullptr;
    ScriptObject* box = nullptr;
    runClean([&] {
        top = hold(make(ApiClass::Sprite, "top"));
        box = hold(make(ApiClass::Sprite, "box"));
        call(top, "addChild", { box->toAtom() });
    });
    EXPECT_FALSE(run([&] { call(box, "addChild", { top->toAtom() }); }).completed());
    EXPECT_FALSE(run([&] { call(box, "addChildAt", { top->toAtom(), index(3) }); }).completed());
    EXPECT_FALSE(run([&] { call(top, "setChildIndex", { box->toAtom(), index(1) }); }).completed());
    EXPECT_EQ(node(box)->parent(), node(top));
    EXPECT_EQ(node(top)->parent(), nullptr);
    EXPECT_EQ(nodeNames(node(top)), "box");
}

// A sprite made by script, holding a shape placed from a movie's library, drawn where the
// script puts it: the nodes are made in the display player of a movie played headless.
TEST_F(ApiDisplayNodes, ScriptPlacedSpriteIsDrawnWhereTheScriptPutsIt)
{
    HeadlessStage stage(events());
    ASSERT_TRUE(stage.loaded());
    // The red of the square at a pixel; white is the background.
    auto red = [&](int32_t x, int32_t y) {
        std::array<int, 4> p = stage.pixel(x, y);
        return p[0] > 200 && p[1] < 80 && p[2] < 80;
    };
    ScriptObject* sprite = nullptr;
    runClean([&] {
        ScriptObject* root = make(ApiClass::Stage);
        sprite = hold(make(ApiClass::Sprite, "holder"));
        call(root, "addChild", { sprite->toAtom() });
        // The library's 5-pixel square under the sprite's node.
        ASSERT_TRUE(stage.placeSquare(node(sprite)));
        set(sprite, "x", number(20));
        set(sprite, "y", number(10));
    });
    stage.render();
    EXPECT_TRUE(red(22, 12));
    EXPECT_FALSE(red(2, 2));
    EXPECT_FALSE(red(26, 12));

    // Moved, scaled and then hidden by script: drawn again each time.
    runClean([&] {
        set(sprite, "x", number(2));
        set(sprite, "scaleX", number(2));
    });
    stage.render();
    EXPECT_TRUE(red(10, 12));
    EXPECT_FALSE(red(22, 12));
    runClean([&] { set(sprite, "visible", pondrak::falseAtom); });
    stage.render();
    EXPECT_FALSE(red(10, 12));
}

} // namespace
} // namespace api::display::testing
