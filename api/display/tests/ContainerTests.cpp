/*
 * Builds small display trees out of script objects and checks what scripts see when they add,
 * remove, reorder and search children or set properties. The tests create objects with make,
 * change them with call and set, and compare results as text: child names joined by spaces, or the
 * lines the listeners recorded. Work that should fail goes through run, whose Report carries the
 * error number; the rest goes through runClean. Listeners must be attached after the setup whose
 * events are not wanted, and takeTrace is called between steps so that each comparison covers one
 * change. The last test leaves the script calls and walks the tree through DisplayTree itself.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"

#include <cmath>
#include <limits>

namespace api::display::testing {
namespace {

using Lines = std::vector<std::string>;

// Short forms for the atoms passed to script calls. Positions go in as integer atoms through index
// and property values as doubles through number, so a row shows which kind of value it hands over.
class ApiDisplayContainers : public ApiDisplayTest {
protected:
    Atom number(double value) { return core->doubleToAtom(value); }
    Atom index(int32_t value) { return pondrak::AvmCore::intToAtom(value); }
    std::string names(ScriptObject* container) { return childNames(container); }
};

// Each row builds on: stage > top > box > inner, box holding a and b; loose is on no list.
TEST_F(ApiDisplayContainers, ArgumentErrorsHaveTheirNumbers)
{
    // One misuse, or one permitted edge case, of a container method. An error of 0 means that the
    // work must run to its end.
    struct Case {
        const char* what;
        int32_t error;
        // Receives the whole tree, so that a row can pick its receiver and its argument. The rows
        // are generic lambdas that leave the objects they don't use unnamed.
        std::function<void(ScriptObject* top, ScriptObject* box, ScriptObject* inner, ScriptObject* loose,
            ScriptObject* stage)>
            work;
    };
    const Atom null = pondrak::nullObjectAtom;
    // The box holds a, inner and b at positions 0, 1 and 2, so its count is 3. Inserting at 3
    // appends and is allowed, while 4 is refused; removing at 3 or moving a child to 3 is refused,
    // because no child has that position. In the same way removeChildren without arguments accepts
    // an empty container, but the explicit range 0 to 0 is refused there. Null arguments give
    // 2007, objects that are not direct children 2025, and positions out of range 2006.
    const Case cases[] = {
        { "addChild null", 2007, [&](auto, auto box, auto, auto, auto) { call(box, "addChild", { null }); } },
        { "addChild itself", 2024, [&](auto, auto box, auto, auto, auto) { call(box, "addChild", { box->toAtom() }); } },
        { "addChild an ancestor", 2150,
            [&](auto top, auto, auto inner, auto, auto) { call(inner, "addChild", { top->toAtom() }); } },
        { "addChild the stage", 3783,
            [&](auto, auto box, auto, auto, auto stage) { call(box, "addChild", { stage->toAtom() }); } },
        { "addChildAt past the end", 2006,
            [&](auto, auto box, auto, auto loose, auto) { call(box, "addChildAt", { loose->toAtom(), index(4) }); } },
        { "addChildAt below 0", 2006,
            [&](auto, auto box, auto, auto loose, auto) { call(box, "addChildAt", { loose->toAtom(), index(-1) }); } },
        { "addChildAt the count appends", 0,
            [&](auto, auto box, auto, auto loose, auto) { call(box, "addChildAt", { loose->toAtom(), index(3) }); } },
        { "addChildAt 0 into an empty container", 0,
            [&](auto, auto, auto inner, auto loose, auto) { call(inner, "addChildAt", { loose->toAtom(), index(0) }); } },
        { "removeChild null", 2007, [&](auto, auto box, auto, auto, auto) { call(box, "removeChild", { null }); } },
        { "removeChild of a stranger", 2025,
            [&](auto, auto box, auto, auto loose, auto) { call(box, "removeChild", { loose->toAtom() }); } },
        { "removeChild of a grandchild", 2025,
            [&](auto top, auto, auto inner, auto, auto) { call(top, "removeChild", { inner->toAtom() }); } },
        { "removeChildAt the count", 2006, [&](auto, auto box, auto, auto, auto) { call(box, "removeChildAt", { index(3) }); } },
        { "removeChildren of nothing", 0, [&](auto, auto, auto inner, auto, auto) { call(inner, "removeChildren"); } },
        { "removeChildren 0 0 of nothing", 2006,
            [&](auto, auto, auto inner, auto, auto) { call(inner, "removeChildren", { index(0), index(0) }); } },
        { "removeChildren backwards", 2006,
            [&](auto, auto box, auto, auto, auto) { call(box, "removeChildren", { index(2), index(1) }); } },
        { "getChildAt below 0", 2006, [&](auto, auto box, auto, auto, auto) { call(box, "getChildAt", { index(-1) }); } },
        { "getChildIndex null", 2007, [&](auto, auto box, auto, auto, auto) { call(box, "getChildIndex", { null }); } },
        { "getChildIndex of a stranger", 2025,
            [&](auto, auto box, auto, auto loose, auto) { call(box, "getChildIndex", { loose->toAtom() }); } },
        { "setChildIndex to the count", 2006,
            [&](auto, auto box, auto inner, auto, auto) { call(box, "setChildIndex", { inner->toAtom(), index(3) }); } },
        { "setChildIndex of a stranger", 2025,
            [&](auto, auto box, auto, auto loose, auto) { call(box, "setChildIndex", { loose->toAtom(), index(0) }); } },
        { "getChildByName null", 2007,
            [&](auto, auto box, auto, auto, auto) { call(box, "getChildByName", { pondrak::nullStringAtom }); } },
        { "contains null", 2007, [&](auto, auto box, auto, auto, auto) { call(box, "contains", { null }); } },
        { "swapChildrenAt out of range", 2006,
            [&](auto, auto box, auto, auto, auto) { call(box, "swapChildrenAt", { index(0), index(9) }); } },
        { "swapChildren with a stranger", 2025,
            [&](auto, auto box, auto inner, auto loose, auto) { call(box, "swapChildren", { inner->toAtom(), loose->toAtom() }); } },
        { "name null", 2007, [&](auto, auto box, auto, auto, auto) { set(box, "name", pondrak::nullStringAtom); } },
    };
    // The tree is built anew for each row, because some rows change it: "addChildAt the count
    // appends" leaves four children in its box.
    for (const Case& c : cases) {
        Report report = run([&] {
            ScriptObject* stage = make(ApiClass::Stage, "stage");
            ScriptObject* top = make(ApiClass::Sprite, "top");
            ScriptObject* box = make(ApiClass::Sprite, "box");
            ScriptObject* inner = make(ApiClass::Sprite, "inner");
            // The stage is linked first and the box filled last, which fixes the positions the
            // rows count on. Only the last call, c.work, is meant to raise the error.
            call(stage, "addChild", { top->toAtom() });
            call(top, "addChild", { box->toAtom() });
            call(box, "addChild", { make(ApiClass::Sprite, "a")->toAtom() });
            call(box, "addChild", { inner->toAtom() });
            call(box, "addChild", { make(ApiClass::Sprite, "b")->toAtom() });
            // The stray sprite is made here and added nowhere, so as a child argument it is a
            // stranger to the box, yet a valid object to insert.
            c.work(top, box, inner, make(ApiClass::Sprite, "loose"), stage);
        });
        EXPECT_EQ(report.errorNumber, c.error) << c.what << ": " << report.message;
        // An error number of 0 is not taken as proof of success by itself; the report must also
        // say that the work completed.
        if (c.error == 0) {
            EXPECT_TRUE(report.completed()) << c.what << ": " << report.message;
        }
    }
}

TEST_F(ApiDisplayContainers, ReorderingKeepsTheExpectedOrder)
{
    // The steps build on each other: each expected order is the starting point of the next call,
    // so a step put in between changes all the strings after it.
    runClean([&] {
        ScriptObject* box = make(ApiClass::Sprite, "box");
        ScriptObject* a = make(ApiClass::Sprite, "a");
        ScriptObject* b = make(ApiClass::Sprite, "b");
        ScriptObject* c = make(ApiClass::Sprite, "c");
        for (ScriptObject* child : { a, b, c })
            call(box, "addChild", { child->toAtom() });
        EXPECT_EQ(names(box), "a b c");
        // The new position counts in the list without the moved child: taking a out of "a b c"
        // leaves "b c", and position 2 is then the end.
        call(box, "setChildIndex", { a->toAtom(), index(2) });
        EXPECT_EQ(names(box), "b c a");
        // A swap exchanges the two places and leaves what lies between them: b at 0 and a at 2
        // change over, c stays at 1.
        call(box, "swapChildren", { b->toAtom(), a->toAtom() });
        EXPECT_EQ(names(box), "a c b");
        // Swapping a position with itself is accepted and changes nothing.
        call(box, "swapChildrenAt", { index(1), index(1) });
        EXPECT_EQ(names(box), "a c b");
        // Adding a child it holds moves it to the top.
        call(box, "addChild", { a->toAtom() });
        EXPECT_EQ(names(box), "c b a");
        call(box, "addChildAt", { a->toAtom(), index(0) });
        EXPECT_EQ(names(box), "a c b");
        EXPECT_EQ(call(box, "getChildByName", { textAtom("b") }), b->toAtom());
        // An unknown name gives null and raises no error, unlike a null name.
        EXPECT_EQ(call(box, "getChildByName", { textAtom("zz") }), pondrak::nullObjectAtom);
        // A container counts as containing itself.
        EXPECT_EQ(call(box, "contains", { box->toAtom() }), pondrak::trueAtom);
        // With the end left out, the range runs from position 1 to the last child, so c and b both
        // go.
        call(box, "removeChildren", { index(1) });
        EXPECT_EQ(names(box), "a");
        EXPECT_EQ(get(c, "parent"), pondrak::nullObjectAtom);
    });
}

TEST_F(ApiDisplayContainers, MovingAChildSendsRemovalThenAddingEvents)
{
    runClean([&] {
        ScriptObject* stage = make(ApiClass::Stage, "stage");
        ScriptObject* from = make(ApiClass::Sprite, "from");
        ScriptObject* to = make(ApiClass::Sprite, "to");
        ScriptObject* child = make(ApiClass::Sprite, "child");
        ScriptObject* grandchild = make(ApiClass::Sprite, "grandchild");
        call(stage, "addChild", { from->toAtom() });
        call(from, "addChild", { child->toAtom() });
        call(child, "addChild", { grandchild->toAtom() });
        // The listeners come after the tree is linked, so building it leaves no lines in the
        // trace.
        for (const char* type : { "added", "removed", "addedToStage", "removedFromStage" }) {
            listen(child, type, "recordA");
            listen(grandchild, type, "recordB");
            // The bubbling ones reach the old and the new parent.
            listen(from, type, "recordC");
            // Both parents share one recorder; the object's name in the line tells them apart.
            listen(to, type, "recordC");
        }
        // to is on no list: the child leaves the stage.
        call(to, "addChild", { child->toAtom() });
        // A line holds the recorder's letter, the listening object and the event phase, 2 at the
        // target and 3 while bubbling. The first pair is the removal, which still bubbles to the
        // old parent. The second pair is the leaving of the stage, sent to the child and to the
        // grandchild without bubbling. The last pair is the adding, which bubbles to the new
        // parent. No stage event follows, since that parent is off the stage.
        EXPECT_EQ(takeTrace(),
            (Lines { "A child 2", "C from 3", "A child 2", "B grandchild 2", "A child 2", "C to 3" }));
        EXPECT_EQ(get(child, "stage"), pondrak::nullObjectAtom);
        call(stage, "addChild", { to->toAtom() });
        // Drops what was recorded while the new parent joined the stage, so that the comparison
        // below sees the later move alone.
        takeTrace();
        EXPECT_EQ(get(grandchild, "stage"), stage->toAtom());
        // The root is the topmost object below the stage, not the stage itself.
        EXPECT_EQ(get(grandchild, "root"), to->toAtom());
        // Within its parent a child moves silently.
        call(to, "addChildAt", { child->toAtom(), index(0) });
        // Neither a removal nor an adding is sent, although the move goes through addChildAt.
        EXPECT_EQ(takeTrace(), Lines {});
    });
}

TEST_F(ApiDisplayContainers, PropertiesRoundTripThroughScripts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* property;
        double value;
        double expected;
    };
    // Positions are cut to twentieths towards zero: 10.04 is 200.8 twentieths, kept as 200 and
    // read as 10, and -3.27 is -65.4, kept as -65 and read as -3.25. NaN sets a position to 0 but
    // leaves a scale at its former value, here the initial 1. Rotations read back above -180 and
    // up to 180, so 270 becomes -90 and both 540 and -180 become 180.
    const Case cases[] = {
        { "x", 10.04, 10.0 },
        { "x", -3.27, -3.25 },
        { "y", 7.5, 7.5 },
        { "x", nan, 0.0 },
        { "scaleX", 2.5, 2.5 },
        { "scaleY", -1.0, -1.0 },
        { "scaleX", nan, 1.0 },
        { "alpha", 0.25, 0.25 },
        { "rotation", 270.0, -90.0 },
        { "rotation", 540.0, 180.0 },
        { "rotation", -180.0, 180.0 },
        { "rotation", 45.0, 45.0 },
    };
    for (const Case& c : cases) {
        // A fresh sprite for each row keeps the initial values in place; the NaN scale row depends
        // on that.
        runClean([&] {
            ScriptObject* object = make(ApiClass::Sprite);
            set(object, c.property, number(c.value));
            EXPECT_DOUBLE_EQ(core->atomToNumber(get(object, c.property)), c.expected) << c.property << " " << c.value;
        });
    }
    runClean([&] {
        ScriptObject* object = make(ApiClass::Sprite);
        // Searching backwards from position 0 can match at the start alone, so this tests for a
        // prefix. The number after it is left open, since it may depend on how many objects were
        // made before.
        EXPECT_EQ(string(get(object, "name")).rfind("instance", 0), 0u);
        set(object, "name", textAtom("named"));
        EXPECT_EQ(string(get(object, "name")), "named");
        EXPECT_EQ(get(object, "visible"), pondrak::trueAtom);
        set(object, "visible", pondrak::falseAtom);
        EXPECT_EQ(get(object, "visible"), pondrak::falseAtom);
    });
}

// tabChildren is on by default; a change is announced by a bubbling "tabChildrenChange",
// an assignment of the value it has is not.
TEST_F(ApiDisplayContainers, TabChildrenChangesAreAnnounced)
{
    runClean([&] {
        ScriptObject* parent = make(ApiClass::Sprite, "parent");
        ScriptObject* box = make(ApiClass::Sprite, "box");
        call(parent, "addChild", { box->toAtom() });
        // The listener sits on the parent, so a line appears only if the event bubbles up from the
        // box.
        listen(parent, "tabChildrenChange", "recordA");
        EXPECT_EQ(get(box, "tabChildren"), pondrak::trueAtom);
        set(box, "tabChildren", pondrak::falseAtom);
        set(box, "tabChildren", pondrak::falseAtom);
        EXPECT_EQ(get(box, "tabChildren"), pondrak::falseAtom);
        set(box, "tabChildren", pondrak::trueAtom);
    });
    // Three assignments give two lines: true to false, and false back to true. The repeated false
    // adds none.
    EXPECT_EQ(takeTrace(), (Lines { "A parent 3", "A parent 3" }));
}

// stopAllMovieClips stops the container itself and every clip below it, through sprites that
// are not clips; clips beside the container keep playing.
TEST_F(ApiDisplayContainers, StopAllMovieClipsStopsTheWholeSubtree)
{
    runClean([&] {
        // Clips of several frames: a clip of one frame never plays.
        auto clip = [&](const char* name) {
            ScriptObject* made = make(ApiClass::MovieClip, name);
            // The frame count is written straight into the object's field, so no movie with a real
            // timeline has to be loaded.
            events().setField(made, Field::ClipTotalFrames, pondrak::AvmCore::intToAtom(3));
            return made;
        };
        ScriptObject* root = clip("root");
        ScriptObject* sprite = make(ApiClass::Sprite, "sprite");
        ScriptObject* deep = clip("deep");
        ScriptObject* direct = clip("direct");
        ScriptObject* beside = clip("beside");
        call(root, "addChild", { sprite->toAtom() });
        call(sprite, "addChild", { deep->toAtom() });
        call(root, "addChild", { direct->toAtom() });
        for (ScriptObject* playing : { root, deep, direct, beside }) {
            call(playing, "play");
            // All four must be playing first; otherwise the checks for stopped clips would pass
            // without showing anything.
            ASSERT_EQ(get(playing, "isPlaying"), pondrak::trueAtom) << string(get(playing, "name"));
        }
        call(root, "stopAllMovieClips");
        for (ScriptObject* stopped : { root, deep, direct })
            EXPECT_EQ(get(stopped, "isPlaying"), pondrak::falseAtom) << string(get(stopped, "name"));
        // This clip was never added to the root, so stopping the root's subtree must not reach it.
        EXPECT_EQ(get(beside, "isPlaying"), pondrak::trueAtom);
        // A sprite has no timeline of its own; its clips stop all the same.
        call(deep, "play");
        // The receiver is now the sprite. The clip below it was started again just before, so its
        // stopping is due to this call.
        call(sprite, "stopAllMovieClips");
        EXPECT_EQ(get(deep, "isPlaying"), pondrak::falseAtom);
    });
}

// A walk over a drawn tree (the check BitmapData.draw makes) steps over leaves, which hold no
// child list: a shape or a text field has no children, and the walk visits each object once.
TEST_F(ApiDisplayContainers, SubtreeWalksStepOverLeaves)
{
    runClean([&] {
        ScriptObject* root = make(ApiClass::Sprite, "root");
        ScriptObject* shape = make(ApiClass::Shape, "shape");
        ScriptObject* box = make(ApiClass::Sprite, "box");
        ScriptObject* text = make(ApiClass::TextField, "text");
        ScriptObject* last = make(ApiClass::Shape, "last");
        call(root, "addChild", { shape->toAtom() });
        call(root, "addChild", { box->toAtom() });
        call(box, "addChild", { text->toAtom() });
        call(root, "addChild", { last->toAtom() });
        // Works on the objects' tree directly, without a script call in between.
        DisplayTree tree(events());
        // Asking a leaf for its number of children must give 0, although it has no list to count.
        for (ScriptObject* leaf : { shape, text, last })
            EXPECT_EQ(tree.numChildren(leaf), 0) << string(get(leaf, "name"));
        std::string walked;
        // Depth first, parents before children. The text field is the last child of the box, so
        // the walk has to climb out of the box to reach the last shape. Passing the root each time
        // marks where the climb ends and null is returned.
        for (ScriptObject* next = root; next; next = tree.nextInSubtree(root, next))
            walked += string(get(next, "name")) + " ";
        EXPECT_EQ(walked, "root shape box text last ");
    });
}

} // namespace
} // namespace api::display::testing
