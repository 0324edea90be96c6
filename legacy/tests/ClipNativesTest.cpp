/*
 * Calls the clip and button natives by method number on a small tree of fake clips, then reads the
 * effect back from the fake nodes, the player's raised errors or the matching getter. The fixture
 * supplies the root clip, the player and the call helper, and its state lasts through a test, so
 * many case tables depend on the order of their rows. Two number conventions run through the
 * tests: a script depth is the internal depth minus 0x4000, and script coordinates are pixels
 * while nodes hold twentieths of a pixel.
 */
#include "ClipTestTree.h"
#include "PixelBitmap.h"

#include "legacy/natives/ClipSupport.h"
#include "legacy/runtime/LegacySound.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace legacytest;

namespace {

// Adds short names for the most used method numbers and for making script values. Tests pass the
// remaining method numbers as plain literals, and the same number means different methods in
// clipNatives and buttonNatives.
struct ClipNatives : ClipTreeFixture {
    enum : int64_t { kAttach = 0, kSwap = 1, kToGlobal = 2, kToLocal = 3, kHitTest = 4, kBounds = 5, kGetDepth = 10,
        kPlay = 12, kStop = 13, kNext = 14, kPrev = 15, kGotoPlay = 16, kGotoStop = 17, kDuplicate = 18, kRemove = 19,
        kNextDepth = 22, kAtDepth = 23, kRect = 26, kTransform = 419, kSetTransform = 420, kBlend = 500, kSetBlend = 501 };

    ScriptAtom n(double x) { return player.number(x); }
    ScriptAtom s(const char* text) { return player.string(text); }
    ScriptAtom clip(TreeClip* c) { return clipAtom(c); }
    // Flattens a bounds object to "xMin,xMax,yMin,yMax" so that one string comparison covers all
    // four members. A result that is no object gives "undefined", which keeps a refused target
    // apart from real bounds.
    std::string bounds(const ScriptAtom& value)
    {
        ScriptObject* object = value.getObject();
        if (!object)
            return "undefined";
        std::string text;
        for (const char* name : { "xMin", "xMax", "yMin", "yMax" })
            text += (text.empty() ? "" : ",") + player.text(player.member(object, name));
        return text;
    }
};

TEST_F(ClipNatives, DepthsAndChildrenByDepth)
{
    EXPECT_EQ(player.toNumber(call(clipNatives, kNextDepth, &root)), 0);
    TreeClip* first = root.add("first", 0x4000);
    EXPECT_EQ(player.toNumber(call(clipNatives, kGetDepth, first)), 0);
    TreeClip* low = root.add("low", 0x3FF0);
    // This child sits in the reserved range. It must not push the next free depth up, so the
    // answer below is 1, one past "first" at script depth 0. Its script object is made here so
    // that a later lookup cannot miss it merely for lacking one.
    player.timelineObject(root.add("reserved", 0x7EFFFFFD));
    EXPECT_EQ(player.toNumber(call(clipNatives, kNextDepth, &root)), 1);
    // 0x3FF0 lies 16 below 0x4000, so depths under the script zero come out negative.
    EXPECT_EQ(player.toNumber(call(clipNatives, kGetDepth, low)), -16);
    root.add("third", 0x4003);
    EXPECT_EQ(player.toNumber(call(clipNatives, kNextDepth, &root)), 4);
    // Lookup by depth reports only children that have a script object, so both are made before the
    // table runs. "third" is left without one for the last check.
    player.timelineObject(first);
    player.timelineObject(low);
    struct Case {
        ScriptAtom depth;
        TreeClip* found;
    };
    // Internal depth is the script depth plus 16384: 2130690045 becomes 0x7EFFFFFD, where
    // "reserved" sits, and 2147467263 becomes 0x7FFFFFFF, the largest 32-bit value.
    const Case cases[] = {
        { n(0), first },
        { n(-16), low },
        { s("-16"), low },
        { n(1), nullptr },
        { ScriptAtom(), nullptr },
        // Depths whose internal form reaches the reserved range find nothing, even where a child sits.
        { n(2130690045), nullptr },
        { n(2147467263), nullptr },
    };
    for (const Case& c : cases) {
        ScriptAtom found = call(clipNatives, kAtDepth, &root, { c.depth });
        EXPECT_EQ(found.toScriptThread(), c.found) << player.text(c.depth);
    }
    // A child whose script object was never made is not reported.
    EXPECT_EQ(call(clipNatives, kAtDepth, &root, { n(3) }).getType(), kTypeUndefined);
}

TEST_F(ClipNatives, SwapDepths)
{
    TreeClip* a = root.add("a", 0x4001);
    TreeClip* b = root.add("b", 0x4002);
    TreeClip* other = root.add("other", 0x4003);
    TreeClip* nephew = other->add("nephew", 0x4009);
    // A number moves the clip to that depth: 7 becomes 0x4007, which no sibling holds, so nothing
    // else moves.
    call(clipNatives, kSwap, a, { n(7) });
    EXPECT_EQ(a->node.internalDepth, 0x4007);
    // A clip name trades places: a takes b's 0x4002 and b receives the 0x4007 that a had just
    // reached. The expected values therefore depend on the numeric swap before it.
    call(clipNatives, kSwap, a, { s("b") });
    EXPECT_EQ(a->node.internalDepth, 0x4002);
    EXPECT_EQ(b->node.internalDepth, 0x4007);
    // A clip under another parent, a missing clip and a depth past the highest leave everything alone.
    for (const ScriptAtom& target : { s("other.nephew"), s("nothing"), n(2130690045) }) {
        call(clipNatives, kSwap, a, { target });
        EXPECT_EQ(a->node.internalDepth, 0x4002) << player.text(target);
    }
    EXPECT_EQ(nephew->node.internalDepth, 0x4009);
}

TEST_F(ClipNatives, RemoveOnlyScriptDepthsOfTheVersion)
{
    struct Case {
        int version;
        int32_t depth;
        bool removed;
    };
    // The rows sit on either side of each limit. Removal starts at 0x4000 in the tested version 9
    // content and ends after 0x103FFF for version 8, but after 0x7EFFFFEF for version 9. The same
    // depth 0x104000 is thus refused in one version and removed in the other.
    const Case cases[] = {
        { 9, 0x3FFF, false },
        { 9, 0x4000, true },
        { 8, 0x103FFF, true },
        { 8, 0x104000, false },
        { 9, 0x104000, true },
        { 9, 0x7EFFFFEF, true },
        { 9, 0x7EFFFFF0, false },
    };
    for (const Case& c : cases) {
        player.setContentVersion(c.version);
        // Starting each case with no children lets an empty list stand for "removed", and keeps a
        // refused clip from an earlier row out of the answer.
        root.children.clear();
        TreeClip* child = root.add("c", c.depth);
        call(clipNatives, kRemove, child);
        EXPECT_EQ(root.children.empty(), c.removed) << c.version << " " << c.depth;
    }
}

TEST_F(ClipNatives, AttachAndDuplicateWithInitObjects)
{
    ScriptObject* init = objectOf({ { "speed", n(4) }, { "label", s("x") } });
    // The arguments are symbol, new name, depth and init object. The init object's members must be
    // found on the new clip's script object, and the call must answer with the clip itself.
    ScriptAtom made = call(clipNatives, kAttach, &root, { s("Ball"), s("ball1"), n(2), player.object(init) });
    ASSERT_EQ(root.children.size(), 1u);
    TreeClip* ball = root.children[0];
    EXPECT_EQ(made.toScriptThread(), ball);
    EXPECT_STREQ(ball->instanceName(), "ball1");
    EXPECT_EQ(ball->node.internalDepth, 0x4002);
    EXPECT_EQ(player.text(player.member(player.timelineObject(ball), "speed")), "4");
    EXPECT_EQ(player.text(player.member(player.timelineObject(ball), "label")), "x");
    // An unknown symbol or too few arguments attach nothing.
    EXPECT_EQ(call(clipNatives, kAttach, &root, { s("Square"), s("sq"), n(3) }).getType(), kTypeUndefined);
    EXPECT_EQ(call(clipNatives, kAttach, &root, { s("Ball"), s("sq") }).getType(), kTypeUndefined);
    EXPECT_EQ(root.children.size(), 1u);

    // Duplicating takes no symbol, so name, depth and init object each move one place forward
    // compared with attaching. The copy joins the parent of the source, here the root.
    ScriptAtom copy = call(clipNatives, kDuplicate, ball, { s("ball2"), n(5), player.object(init) });
    ASSERT_EQ(root.children.size(), 2u);
    TreeClip* second = root.children[1];
    EXPECT_EQ(copy.toScriptThread(), second);
    EXPECT_EQ(second->copyOf, ball);
    EXPECT_EQ(second->node.internalDepth, 0x4005);
    EXPECT_EQ(player.text(player.member(player.timelineObject(second), "speed")), "4");
    // Duplicating onto an occupied depth replaces what was there.
    call(clipNatives, kDuplicate, ball, { s("ball3"), n(5) });
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_STREQ(root.children[1]->instanceName(), "ball3");
    // The two failed attach calls above are silent: they answer undefined without raising an
    // error.
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(ClipNatives, HitTestsAgainstStageBounds)
{
    // On the stage this box covers x 100 to 300 and y 0 to 100, which is 5 to 15 and 0 to 5 in
    // pixels. "near" starts exactly at its corner (300, 100), while "far" starts one unit further
    // right at 301.
    TreeClip* box = root.add("box", 0x4001);
    box->node.localBounds = { 0, 200, 0, 100 };
    box->node.offset = { 100, 0 };
    TreeClip* near = root.add("near", 0x4002);
    near->node.localBounds = { 300, 400, 100, 200 };
    TreeClip* far = root.add("far", 0x4003);
    far->node.localBounds = { 301, 400, 0, 100 };
    root.add("empty", 0x4004);
    struct Case {
        std::vector<ScriptAtom> args;
        bool hit;
    };
    // Edges count as inside: (5, 0) and (15, 5) are opposite corners and both hit. 15.05 pixels is
    // 301 units and misses, and 4.99 falls just short of the left edge. Touching boxes also hit,
    // which is why "near" does and "far" does not.
    const Case cases[] = {
        { { n(5), n(0) }, true },
        { { n(15), n(5) }, true },
        { { n(15.05), n(5) }, false },
        { { n(4.99), n(2) }, false },
        { { s("10"), s("2"), player.boolean(false) }, true },
        { { s("near") }, true },
        { { s("far") }, false },
        { { s("empty") }, false },
        { { s("missing") }, false },
        { {}, false },
    };
    for (const Case& c : cases) {
        ScriptAtom hit = call(clipNatives, kHitTest, box, c.args);
        EXPECT_EQ(hit.isTrue(), c.hit) << (c.args.empty() ? "" : player.text(c.args[0]));
        // The type is checked apart from the value because isTrue alone could not tell false from
        // undefined, as for a missing target or no arguments.
        EXPECT_EQ(hit.getType(), kTypeBoolean);
    }
    // The shape test needs the display list's rasteriser.
    EXPECT_FALSE(call(clipNatives, kHitTest, box, { n(5), n(0), player.boolean(true) }).isTrue());
    EXPECT_EQ(errorNames(), std::vector<std::string> { "1001 MovieClip.hitTest" });
}

TEST_F(ClipNatives, BoundsAndPointsBetweenSpaces)
{
    TreeClip* parent = root.add("parent", 0x4001);
    parent->node.offset = { 200, 400 };
    TreeClip* child = parent->add("child", 0x4001);
    child->node.offset = { 20, 20 };
    child->node.localBounds = { 0, 200, -100, 100 };
    TreeClip* empty = root.add("empty", 0x4002);
    // Without a target the bounds are in the child's own space: 0 to 200 and -100 to 100, divided
    // by 20.
    EXPECT_EQ(bounds(call(clipNatives, kBounds, child)), "0,10,-5,5");
    EXPECT_EQ(bounds(call(clipNatives, kRect, child)), "0,10,-5,5");
    // In the root's space both offsets add up: x starts at 0 + 20 + 200 = 220, or 11 pixels, and y
    // at -100 + 20 + 400 = 320, or 16. Against "parent" only the child's own offset of 20 counts,
    // giving 1 and -4.
    EXPECT_EQ(bounds(call(clipNatives, kBounds, child, { s("_level0") })), "11,21,16,26");
    EXPECT_EQ(bounds(call(clipNatives, kBounds, child, { s("parent") })), "1,11,-4,6");
    EXPECT_EQ(bounds(call(clipNatives, kBounds, child, { s("missing") })), "undefined");
    // A clip with nothing in it still answers with an object whose four members hold the same huge
    // number, unlike a missing target, which answers undefined.
    EXPECT_EQ(bounds(call(clipNatives, kBounds, empty)), "6710886.35,6710886.35,6710886.35,6710886.35");

    ScriptObject* point = objectOf({ { "x", n(1) }, { "y", n(2) } });
    // The object passed in is changed in place. x goes from 1 pixel to 20 + 20 + 200 = 240 units,
    // or 12 pixels; y from 2 to 40 + 20 + 400 = 460, or 23. The reverse call below must bring back
    // 1 and 2.
    call(clipNatives, kToGlobal, child, { player.object(point) });
    EXPECT_EQ(player.text(player.member(point, "x")), "12");
    EXPECT_EQ(player.text(player.member(point, "y")), "23");
    call(clipNatives, kToLocal, child, { player.object(point) });
    EXPECT_EQ(player.text(player.member(point, "x")), "1");
    EXPECT_EQ(player.text(player.member(point, "y")), "2");
    // A point whose x is text, or a second argument, leaves the point as it is.
    ScriptObject* textPoint = objectOf({ { "x", s("1") }, { "y", n(2) } });
    call(clipNatives, kToGlobal, child, { player.object(textPoint) });
    // y alone would be a valid number, yet it stays 2 instead of becoming 23: one bad member stops
    // the conversion of both.
    EXPECT_EQ(player.text(player.member(textPoint, "y")), "2");
    call(clipNatives, kToGlobal, child, { player.object(point), n(0) });
    EXPECT_EQ(player.text(player.member(point, "x")), "1");
}

TEST_F(ClipNatives, BlendModeNames)
{
    struct Case {
        ScriptAtom set;
        const char* read; // null: undefined
    };
    // Rows share one clip, so a refused value shows as the mode left by the row before. "Multiply"
    // leaves "hardlight" because names are case-sensitive, and 16, 0 and a boolean leave "layer".
    // "opaque" and 15 do replace the mode, but it then reads as undefined. An undefined value
    // resets to "normal".
    const Case cases[] = {
        { n(3), "multiply" },
        { s("opaque"), nullptr },
        { s("hardlight"), "hardlight" },
        { s("Multiply"), "hardlight" },
        { n(15), nullptr },
        { n(2), "layer" },
        { n(16), "layer" },
        { n(0), "layer" },
        { player.boolean(true), "layer" },
        { ScriptAtom(), "normal" },
        { s("screen"), "screen" },
    };
    for (const Case& c : cases) {
        call(clipNatives, kSetBlend, &root, { c.set });
        ScriptAtom read = call(clipNatives, kBlend, &root);
        if (c.read)
            EXPECT_EQ(player.text(read), c.read) << player.text(c.set);
        else
            EXPECT_EQ(read.getType(), kTypeUndefined) << player.text(c.set);
    }
    // The last row left the mode at "screen", so setting it again changes nothing and must not
    // mark the node dirty.
    int marks = root.node.dirtyMarks;
    call(clipNatives, kSetBlend, &root, { s("screen") });
    EXPECT_EQ(root.node.dirtyMarks, marks);
}

TEST_F(ClipNatives, TimelineControl)
{
    TreeClip* target = root.add("target", 0x4001);
    call(clipNatives, kPlay, target);
    EXPECT_TRUE(target->playing);
    call(clipNatives, kStop, target);
    EXPECT_FALSE(target->playing);
    // Script frames count from 1 and the recorded ones from 0, so 3 is recorded as 2 and the text
    // "4" as 3. Frame 0 records nothing at all.
    call(clipNatives, kGotoPlay, target, { n(3) });
    EXPECT_TRUE(target->playing);
    call(clipNatives, kGotoStop, target, { s("4") });
    call(clipNatives, kGotoStop, target, { n(0) });
    EXPECT_FALSE(target->playing);
    // The node stands at frame 2 of 10.
    call(clipNatives, kNext, target);
    call(clipNatives, kPrev, target);
    // The last two entries are both relative to the node's frame 2: next asks for 3 and previous
    // for 1. The fake only notes the request and does not move, otherwise previous would have
    // asked for 2.
    EXPECT_EQ(target->frames, (std::vector<int32_t> { 2, 3, 3, 1 }));
}

TEST_F(ClipNatives, TransformObjects)
{
    TreeClip* source = root.add("source", 0x4001);
    TreeClip* target = root.add("target", 0x4002);
    ScriptAtom made = call(clipNatives, kTransform, source);
    ASSERT_NE(made.getObject(), nullptr);
    // The object handed out is tied to the clip it was read from, which it carries as a0.
    EXPECT_EQ(player.member(made.getObject(), "a0").toScriptThread(), source);

    // A real Transform object over the source copies its matrix and colour onto the target.
    ScriptObject* transform = player.newScriptObject(0);
    // The Transform is built before the source is changed below. The target still receives 60 and
    // 128, so the object refers to its clip and is read when it is assigned, not when it is made.
    player.invoke(transformNatives, 0, player.object(transform), { clip(source) }, true);
    source->node.hasMatrix = true;
    source->node.matrix.setIdentity(nullptr);
    source->node.matrix.tx = 60;
    source->node.color.redMultiplier = 128;
    call(clipNatives, kSetTransform, target, { player.object(transform) });
    EXPECT_EQ(target->node.matrix.tx, 60);
    EXPECT_EQ(target->node.color.redMultiplier, 128);
    EXPECT_EQ(target->node.scriptChanges, 1);
    call(clipNatives, kSetTransform, target, { player.object(player.newScriptObject(0)) });
    // An object that is no Transform is ignored, so the change count stays at the one real
    // assignment.
    EXPECT_EQ(target->node.scriptChanges, 1);
}

TEST_F(ClipNatives, FilterListsOfClipsAndButtons)
{
    // Content defines glimt.filters.BlurFilter; GlowFilter stays undefined.
    ScriptAtom blurClass;
    player.makeNativeFunction(1102, 0, true, &blurClass);
    ScriptObject* filters = player.newScriptObject(0);
    filters->setVariableByName("BlurFilter", blurClass, 0);
    player.member(player.global(), "glimt").getObject()->setVariableByName("filters", player.object(filters), 0);
    // Finds a native class by its number and runs its method 0 as a constructor on a new object.
    // The later calls with 2 and 3 go through the same handler to write and read a member.
    auto make = [&](uint32_t classNumber, std::vector<ScriptAtom> args) {
        return player.invoke(kNativeClassTable[findNativeClassRow(classNumber)].handler, 0,
            player.object(player.newScriptObject(0)), std::move(args), true);
    };
    ScriptAtom blur = make(1102, { n(8), n(2) });
    ScriptAtom glow = make(1103, { n(0xFF) });
    ScriptObject* list = arrayOf({ blur, player.object(player.newScriptObject(0)), glow });
    // The claimed length is far beyond the three real elements. Only the two filters may reach the
    // node: the plain object and the absent elements are passed over.
    list->setLength(1000000, false);
    TreeClip* target = root.add("target", 0x4001);
    call(clipNatives, 418, target, { player.object(list) });
    // The downcast holds only while the head of the list is a blur filter, so the count and the
    // kind are asserted before the first use.
    auto firstBlurX = [&] { return static_cast<glimt::render::BlurFilterImpl*>(target->node.filters.head())->blurX(); };
    ASSERT_EQ(target->node.filters.count(), 2);
    ASSERT_EQ(target->node.filters.head()->movieType(), glimt::render::FilterKind::Blur);
    EXPECT_EQ(firstBlurX(), 8);
    EXPECT_EQ(target->node.filters.tail()->movieType(), glimt::render::FilterKind::Glow);
    // The node keeps copies: changing the object afterwards leaves the node's filter alone.
    player.invoke(kNativeClassTable[findNativeClassRow(1102)].handler, 2, blur, { n(1) });
    EXPECT_EQ(firstBlurX(), 8);

    ScriptAtom read = call(clipNatives, 417, target);
    ASSERT_NE(read.getObject(), nullptr);
    ScriptAtom first;
    ScriptAtom second;
    read.getObject()->getElement(0, &first);
    read.getObject()->getElement(1, &second);
    EXPECT_EQ(first.getObject()->kind, kKindBlurFilter);
    // The object read back gets the prototype of the class that content defined under
    // glimt.filters, so scripts see it as an instance of that class. With no GlowFilter there, the
    // second element is just a plain object.
    EXPECT_EQ(first.getObject()->getPrototype(), player.member(blurClass.getObject(), "prototype").getObject());
    // 2 is the second constructor argument, so it has survived the way into the node and back out.
    EXPECT_EQ(player.text(player.invoke(kNativeClassTable[findNativeClassRow(1102)].handler, 3, first)), "2");
    EXPECT_EQ(second.getObject()->kind, kKindObject);
    // Buttons share the property; a non-array clears the list.
    TreeClip* button = root.add("button", 0x4002);
    // The kind is set by hand because the fixture makes ordinary clip objects, and button methods
    // act only on objects of the button kind.
    player.timelineObject(button)->kind = kKindButton;
    call(buttonNatives, 7, button, { player.object(arrayOf({ glow })) });
    EXPECT_EQ(button->node.filters.count(), 1);
    call(buttonNatives, 7, button, { n(3) });
    EXPECT_TRUE(button->node.filters.isEmpty());
    // A cleared list reads as an array of length 0, so the caller always has an object to work
    // with here.
    EXPECT_EQ(call(buttonNatives, 6, button).getObject()->getLength(), 0);
}

TEST_F(ClipNatives, DisplayPropertiesOfTheNode)
{
    TreeClip* clip = root.add("clip", 0x4001);
    TreeClip* maskClip = root.add("maskClip", 0x4002);
    clip->node.displayProperties = true;
    ScriptObject* badRect = objectOf({ { "x", player.object(player.newScriptObject(0)) }, { "y", n(0) },
        { "width", n(1) }, { "height", n(1) } });
    ScriptObject* rect = objectOf({ { "x", n(1) }, { "y", n(2) }, { "width", n(3) }, { "height", n(4) } });
    struct Case {
        int64_t setter;
        ScriptAtom value;
        const char* read; // by the getter, setter - 1
    };
    // Each row writes, then reads through the number one lower. Refused values do not keep the
    // previous one: -1 after 7 reads undefined, and so does the text "5" after a colour. 0x1123456
    // keeps its low 24 bits, 0x123456, which is 1193046.
    const Case cases[] = {
        { 201, n(5), "5" },
        { 201, s("7.9"), "7" },
        { 201, ScriptAtom(), "undefined" },
        { 201, n(-1), "undefined" },
        { 402, player.boolean(true), "true" },
        { 402, n(0), "false" },
        { 404, n(0x1123456), "1193046" },
        { 404, s("5"), "undefined" },
        { 406, player.object(rect), "1,2,3,4" },
        // The members are copied as numbers before the strict reader sees them.
        { 406, player.object(badRect), "0,0,1,1" },
        { 406, n(3), "undefined" },
    };
    for (const Case& c : cases) {
        call(clipNatives, c.setter, clip, { c.value });
        ScriptAtom read = call(clipNatives, c.setter - 1, clip);
        // Rectangles come back as objects and are flattened to a comma-separated list; everything
        // else is compared as plain text.
        std::string text = read.getObject() ? arguments(read) : player.text(read);
        EXPECT_EQ(text, c.read) << c.setter;
    }
    EXPECT_TRUE(clip->node.renderCache);
    EXPECT_TRUE(clip->node.flaggedByScript);
    // The last row cleared the rectangle with a 3, so it is set again. The node stores edges and
    // not sizes: x 1 plus width 3 is 4 pixels, or 80 units.
    call(clipNatives, 406, clip, { player.object(rect) });
    EXPECT_EQ(clip->node.scroll.xmax, 80);
    call(clipNatives, 503, clip, { player.boolean(true) });
    EXPECT_TRUE(clip->node.auxiliaryFlag8);
    // The return value says whether the target was understood. A missing clip answers false and
    // keeps the old mask, while undefined answers true and removes it.
    EXPECT_TRUE(call(clipNatives, 11, clip, { s("maskClip") }).isTrue());
    EXPECT_EQ(clip->node.mask, &maskClip->node);
    EXPECT_FALSE(call(clipNatives, 11, clip, { s("missing") }).isTrue());
    EXPECT_EQ(clip->node.mask, &maskClip->node);
    EXPECT_TRUE(call(clipNatives, 11, clip, { ScriptAtom() }).isTrue());
    EXPECT_EQ(clip->node.mask, nullptr);
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(ClipNatives, AttachBitmapDepthsAndSnapping)
{
    std::string log;
    ScriptAtom bitmap = player.object(pixelBitmapObject(player, 4, 4, &log));
    struct Case {
        std::vector<ScriptAtom> args;
        int32_t depth; // -1: nothing placed
        int snapping;
        bool smoothing;
    };
    // The arguments are bitmap, depth, snapping name and smoothing. Depth -16384 maps to internal
    // 0 and is the lowest accepted; -16385 would be -1 and places nothing. Snapping names ignore
    // case, and an absent or unknown name gives 2. Without a real bitmap or a depth nothing is
    // placed.
    const Case cases[] = {
        { { bitmap, n(3) }, 0x4003, 2, false },
        { { bitmap, n(-16384), s("ALWAYS") }, 0, 1, false },
        { { bitmap, n(1), s("Never"), player.boolean(true) }, 0x4001, 0, true },
        { { bitmap, n(1), s("sometimes") }, 0x4001, 2, false },
        { { bitmap, n(-16385) }, -1, 0, false },
        { { n(5), n(1) }, -1, 0, false },
        { { bitmap }, -1, 0, false },
    };
    for (const Case& c : cases) {
        root.node.placedBitmaps.clear();
        EXPECT_EQ(call(clipNatives, 25, &root, c.args).getType(), kTypeUndefined);
        // Stops the test here if the count is wrong, because the lines below index the first
        // entry.
        ASSERT_EQ(root.node.placedBitmaps.size(), c.depth < 0 ? 0u : 1u) << c.depth;
        if (c.depth < 0)
            continue;
        const auto& placed = root.node.placedBitmaps[0];
        EXPECT_EQ(placed.bitmap, bitmapOfScriptObject(bitmap.getObject()));
        EXPECT_EQ(placed.depth, c.depth);
        EXPECT_EQ(placed.pixelSnapping, c.snapping);
        EXPECT_EQ(placed.smoothing, c.smoothing);
    }
}

// A sound host that keeps what clips were given to play and plays only what it is told it can.
class AudioSourceHost final : public SoundHost {
public:
    SoundXform transformOf(ScriptThread*) const override { return {}; }
    void setTransform(ScriptThread*, const SoundXform&) override { }
    bool findExportedSound(ScriptThread*, const std::string&, LibrarySound*) override { return false; }
    bool soundCharacter(ScriptThread*, int32_t, LibrarySound*) override { return false; }
    void startSound(ScriptThread*, int32_t, double, int32_t, ScriptObject&) override { }
    uint64_t playedSamples(ScriptThread*, int32_t) const override { return 0; }
    void stopSounds(const std::string&) override { }
    void stopAccessibleSounds() override { }
    bool inaccessibleSoundPlaying() const override { return false; }
    LoadedSound* createLoadedSound(int32_t, bool, ScriptObject&) override { return nullptr; }
    LoadedSound* loadedSound(int32_t) override { return nullptr; }
    void unloadSound(int32_t) override { }
    // The request is noted before the answer is given, so a test can see what was asked even when
    // the host refuses.
    bool attachAudio(ScriptThread& timeline, const ClipAudioSource& source) override
    {
        attached.push_back({ &timeline, source });
        return plays;
    }

    std::vector<std::pair<ScriptThread*, ClipAudioSource>> attached;
    bool plays { true };
};

TEST_F(ClipNatives, BytesAndAudioSources)
{
    TreeClip* clip = root.add("clip", 0x4001);
    clip->bytesLoaded = 1200;
    clip->bytesTotal = 4096;
    EXPECT_EQ(player.text(call(clipNatives, 6, clip)), "1200");
    EXPECT_EQ(player.text(call(clipNatives, 7, clip)), "4096");

    // Without the player's sound only taking the sound away answers; every value that is neither
    // a microphone nor a NetStream of a connection takes it away.
    call(clipNatives, 8, clip, { ScriptAtom() });
    call(clipNatives, 8, clip, { player.object(player.newScriptObject(0)) });
    EXPECT_TRUE(errorNames().empty());
    AudioSourceHost host;
    player.setSoundHost(&host);
    // These objects have the right kind but no microphone or connected stream behind them. The
    // kind alone is not enough, so they must take the sound away just as a number does.
    ScriptObject* unknownMicrophone = player.newScriptObject(0);
    unknownMicrophone->kind = kKindMicrophone;
    ScriptObject* unknownStream = player.newScriptObject(0);
    unknownStream->kind = kKindNetStream;
    call(clipNatives, 8, clip, {});
    call(clipNatives, 8, clip, { n(3) });
    call(clipNatives, 8, clip, { player.object(unknownMicrophone) });
    call(clipNatives, 8, clip, { player.object(unknownStream) });
    ASSERT_EQ(host.attached.size(), 4u);
    for (const auto& [timeline, source] : host.attached) {
        EXPECT_EQ(timeline, clip);
        // A default-made source stands for "no sound". All four calls, including the one without
        // arguments, must deliver exactly that to the clip.
        EXPECT_EQ(source, ClipAudioSource {});
    }
    // A host that cannot do what it is asked says so through 1001.
    host.plays = false;
    call(clipNatives, 8, clip, {});
    EXPECT_EQ(errorNames(), (std::vector<std::string> { "1001 MovieClip.attachAudio" }));
    // The host is a local of this test while the player belongs to the fixture and outlives it, so
    // the pointer must be taken back before the test returns.
    player.setSoundHost(nullptr);
}

TEST_F(ClipNatives, UnbuiltMethodsRaiseNotImplemented)
{
    struct Case {
        int64_t method;
        const char* name;
    };
    // A node without these features answers with error 1001 and the script name of the member.
    // Method 503 has no member name of its own and reports only the class.
    const Case cases[] = {
        { 6, "MovieClip.getBytesLoaded" },
        { 7, "MovieClip.getBytesTotal" },
        { 11, "MovieClip.setMask" },
        { 20, "MovieClip.startDrag" },
        { 21, "MovieClip.stopDrag" },
        { 201, "MovieClip.tabIndex" },
        { 301, "MovieClip._lockroot" },
        { 402, "MovieClip.cacheAsBitmap" },
        { 404, "MovieClip.opaqueBackground" },
        { 406, "MovieClip.scrollRect" },
        { 503, "MovieClip" },
    };
    for (const Case& c : cases) {
        // A new player for each row keeps the error list to a single entry. The call record is
        // filled by hand because the call helper works on the fixture's player, and args must stay
        // alive while the record points into it.
        TestPlayer fresh;
        TreeClip level("", nullptr, 0);
        fresh.setLevel(0, &level);
        fresh.timelineObject(&level);
        ScriptAtom self;
        self.initClip(&level);
        std::vector<ScriptAtom> args { fresh.number(1) };
        NativeCallInfo info { &fresh, &level, 1, args.data(), false, ScriptAtom(), self, c.method, 0, nullptr };
        clipNatives(info);
        EXPECT_EQ(info.result.getType(), kTypeUndefined) << c.method;
        ASSERT_EQ(fresh.raisedErrors().size(), 1u) << c.method;
        EXPECT_EQ(fresh.raisedErrors()[0].number, 1001);
        EXPECT_EQ(fresh.raisedErrors()[0].name, c.name);
        // The level is declared after the player and is destroyed first, so its script objects are
        // detached while both still exist.
        level.detachObjects();
    }
    // Unknown method ids do nothing.
    EXPECT_EQ(call(clipNatives, 9, &root).getType(), kTypeUndefined);
    // This looks at the fixture's own player, which the rows above never used, so it covers only
    // the unknown method.
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(ClipNatives, ButtonsTakeTabIndexDepthGridAndBlendMode)
{
    ScriptAtom constructor;
    player.makeNativeFunction(105, 0, true, &constructor);
    ScriptObject* prototype = player.member(constructor.getObject(), "prototype").getObject();
    ScriptObject* plain = player.newScriptObject(0);
    plain->setVariableByName("__proto__", player.object(prototype), 0);
    player.invoke(buttonNatives, 0, player.object(plain), {}, true);
    EXPECT_EQ(plain->kind, kKindButton);
    ScriptVariable* tabIndex = prototype->findVariableByName("tabIndex");
    ASSERT_NE(tabIndex, nullptr);
    // tabIndex must be found on the prototype as an accessor property, so that button objects
    // share it and do not each hold a plain value.
    EXPECT_TRUE(tabIndex->getFlags() & kVarHasProperty);

    TreeClip* button = root.add("button", 0x4006);
    ScriptObject* object = player.timelineObject(button);
    object->kind = kKindButton;
    EXPECT_EQ(player.toNumber(call(buttonNatives, 3, button)), 6);
    call(buttonNatives, 11, button, { s("add") });
    EXPECT_EQ(player.text(call(buttonNatives, 10, button)), "add");
    ScriptAtom rect = player.object(objectOf({ { "x", n(1) }, { "y", n(2) }, { "width", n(3) }, { "height", n(4) } }));
    call(buttonNatives, 5, button, { rect });
    EXPECT_EQ(arguments(call(buttonNatives, 4, button)), "1,2,3,4");
    // The grid belongs to version 8 content; a clip that is no button is left alone.
    button->version = 7;
    EXPECT_EQ(call(buttonNatives, 4, button).getType(), kTypeUndefined);
    TreeClip* notButton = root.add("clip", 0x4007);
    EXPECT_EQ(call(buttonNatives, 3, notButton).getType(), kTypeUndefined);
}

} // namespace
