/*
 * Checks the visual properties of display objects in two ways: by reading them back through
 * scripts, and by rendering a headless stage and comparing pixels. Most display tests create the
 * HeadlessStage first, then use placeSquare to give a sprite's node a red square of 5 by 5 pixels,
 * the known content from which the expected sizes, bounds and colours follow. Scripts set the
 * properties, and the node is looked at directly where the stored form matters. The matrix and
 * colour arithmetic needs no stage and is compared as text. Refused values go through run and are
 * recognised by the error number in the message.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "api/display/tests/HeadlessStage.h"

#include "gc/GC.h"
#include "movie/display/SObject.h"
#include "vm/library/Array/ArrayNatives.h"

#include <cmath>
#include <functional>

namespace api::display::testing {
namespace {

// The size, mask, blend, caching and transform properties of display objects, read back
// and drawn by the render pass.
class ApiDisplayEffects : public ApiDisplayTest {
protected:
    // The display node behind a script object. The tests use it to place content and to look at
    // stored values that the script getters convert.
    movie::SObject* node(ScriptObject* object) { return events().displayNodes().nodeOf(object); }
    Atom number(double value) { return core->doubleToAtom(value); }
    double numberOf(Atom value) { return core->atomToNumber(value); }
    // A new instance of a library class with its constructor's arguments.
    ScriptObject* construct(ApiClass cls, std::initializer_list<Atom> arguments)
    {
        // Slot 0 is the receiver's place and stays null; the arguments start at slot 1. The count
        // handed to construct leaves slot 0 out, so at most nine arguments fit.
        Atom argv[10] = { pondrak::nullObjectAtom };
        std::copy(arguments.begin(), arguments.end(), argv + 1);
        return objectOfAtom(events().apiClass(cls)->construct(int32_t(arguments.size()), argv));
    }
    // The same call as construct for plain numbers, which covers rectangles, points, matrices and
    // colour transforms.
    ScriptObject* numbers(ApiClass cls, std::initializer_list<double> values)
    {
        // The numbers go straight onto the stack, where the collector sees them.
        Atom argv[10] = { pondrak::nullObjectAtom };
        // Counted up before each store, so the first value lands in slot 1 and the final count is
        // the number of arguments: six values fill slots 1 to 6 and leave 6.
        int32_t count = 0;
        for (double value : values)
            argv[++count] = number(value);
        return objectOfAtom(events().apiClass(cls)->construct(count, argv));
    }
    // "x y width height" of a Rectangle, or "null".
    std::string rectText(Atom value)
    {
        ScriptObject* rect = objectOfAtom(value);
        if (!rect)
            return "null";
        // Ample for four numbers: %g prints at most six significant digits. Whole values come out
        // without a decimal point, which is why expected texts read like "10 10 5 5".
        char text[128];
        std::snprintf(text, sizeof text, "%g %g %g %g", numberOf(get(rect, "x")), numberOf(get(rect, "y")),
            numberOf(get(rect, "width")), numberOf(get(rect, "height")));
        return text;
    }
    // Gives "none" for a run that completed, so a search for an error number fails with a readable
    // text when nothing was refused.
    std::string errorOf(const Report& report) { return report.completed() ? "none" : report.message; }
};

// Each row builds a sprite holding the library's red square at (10, 10), changes it by
// script, and reads pixels of the render.
TEST_F(ApiDisplayEffects, PropertiesAreDrawnByTheRenderPass)
{
    HeadlessStage stage(events());
    ASSERT_TRUE(stage.loaded());
    using Setup = std::function<void(ScriptObject * holder, ScriptObject * other)>;
    // A pixel of the rendered stage and the colour expected there, as six lower-case hex digits.
    struct Probe {
        int32_t x, y;
        const char* colour;
    };
    // The setup changes the two sprites; the probes are read after the render that follows it.
    struct Case {
        const char* what;
        Setup setup;
        std::vector<Probe> probes;
    };
    // The colour of the placed square.
    const char* red = "e02020";
    // The colour of the stage where nothing is drawn.
    const char* white = "ffffff";
    // Unchanged, the square covers 10 to 15 both ways, so 12 lies inside and 16 outside. A width
    // of 10 doubles the scale and moves the right edge to 20; a height of 15 moves the lower edge
    // to 25. Difference over white subtracts each channel from ff: e0 gives 1f and 20 gives df.
    // Scrolling by (2, 1) with a 2 by 3 window puts that content point at (10, 10) and shows 10 to
    // 12 across and 10 to 13 down; a quarter turn swings the window to 7 to 10 across and 10 to 12
    // down.
    const Case cases[] = {
        { "as placed", [](auto, auto) {}, { { 12, 12, red }, { 16, 12, white }, { 8, 12, white } } },
        { "width doubles it", [&](auto holder, auto) { set(holder, "width", number(10)); },
            { { 18, 12, red }, { 21, 12, white }, { 12, 16, white } } },
        { "height triples it", [&](auto holder, auto) { set(holder, "height", number(15)); },
            { { 12, 23, red }, { 12, 26, white }, { 16, 12, white } } },
        { "difference over white", [&](auto holder, auto) { set(holder, "blendMode", textAtom("difference")); },
            { { 12, 12, "1fdfdf" }, { 16, 12, white } } },
        { "opaque draws as normal", [&](auto holder, auto) { set(holder, "blendMode", textAtom("opaque")); },
            { { 12, 12, red } } },
        { "cached as a bitmap", [&](auto holder, auto) { set(holder, "cacheAsBitmap", pondrak::trueAtom); },
            { { 12, 12, red }, { 16, 12, white } } },
        { "colour transform",
            [&](auto holder, auto) {
                // Red is multiplied by 0 and blue gets 255 added: e0 becomes 00, the green 20
                // stays, and the blue 20 is clamped at ff.
                ScriptObject* colour = numbers(ApiClass::ColorTransform, { 0, 1, 1, 1, 0, 0, 255, 0 });
                set(objectOfAtom(get(holder, "transform")), "colorTransform", colour->toAtom());
            },
            { { 12, 12, "0020ff" }, { 16, 12, white } } },
        { "matrix",
            [&](auto holder, auto) {
                // The matrix replaces the position set before as well as the scale. The square
                // then covers 1 to 11, so (10, 10) is still red and (12, 12) is white.
                ScriptObject* matrix = numbers(ApiClass::Matrix, { 2, 0, 0, 2, 1, 1 });
                set(objectOfAtom(get(holder, "transform")), "matrix", matrix->toAtom());
            },
            { { 2, 2, red }, { 10, 10, red }, { 12, 12, white } } },
        { "masked by the other sprite", [&](auto holder, auto other) { set(holder, "mask", other->toAtom()); },
            { { 11, 12, white }, { 13, 12, red }, { 16, 12, white } } },
        { "mask taken away",
            [&](auto holder, auto other) {
                set(holder, "mask", other->toAtom());
                set(holder, "mask", pondrak::nullObjectAtom);
            },
            { { 11, 12, red }, { 13, 12, red }, { 16, 12, white } } },
        { "transform copied from the other",
            [&](auto holder, auto other) { set(holder, "transform", get(other, "transform")); },
            { { 11, 12, white }, { 16, 12, red } } },
        { "scrolled by (2, 1) and clipped to 2 x 3",
            [&](auto holder, auto) { set(holder, "scrollRect", numbers(ApiClass::Rectangle, { 2, 1, 2, 3 })->toAtom()); },
            { { 10, 10, red }, { 11, 12, red }, { 12, 10, white }, { 10, 13, white }, { 10, 9, white } } },
        { "scrolled and rotated a quarter turn",
            [&](auto holder, auto) {
                set(holder, "scrollRect", numbers(ApiClass::Rectangle, { 2, 1, 2, 3 })->toAtom());
                set(holder, "rotation", number(90));
            },
            { { 8, 10, red }, { 7, 11, red }, { 9, 10, red }, { 10, 10, white }, { 6, 10, white }, { 8, 12, white } } },
        { "opaque background in a window larger than the content",
            [&](auto holder, auto) {
                set(holder, "scrollRect", numbers(ApiClass::Rectangle, { 0, 0, 8, 8 })->toAtom());
                set(holder, "opaqueBackground", number(0x0000FF));
            },
            { { 12, 12, red }, { 16, 16, "0000ff" }, { 18, 12, white }, { 9, 12, white } } },
        { "opaque background under the content and its children",
            [&](auto holder, auto other) {
                // Moves the other sprite out of the root. Its position (12, 10) now counts from
                // the holder's (10, 10), and it has to be made visible, since the rows start with
                // it hidden.
                call(holder, "addChild", { other->toAtom() });
                set(other, "visible", pondrak::trueAtom);
                set(holder, "opaqueBackground", number(0x00FF00));
            },
            // The other square lands at (22, 20): the background spans (10, 10) to (27, 25).
            { { 12, 12, red }, { 18, 12, "00ff00" }, { 12, 22, "00ff00" }, { 23, 22, red }, { 28, 12, white },
                { 12, 26, white } } },
        { "a window moved after a frame repaints what it uncovers",
            [&](auto holder, auto) {
                set(holder, "scrollRect", numbers(ApiClass::Rectangle, { 2, 1, 2, 3 })->toAtom());
                // Draws one frame with the small window, which ends at (12, 13). The larger window
                // set next must repaint (13, 13), which that frame left white.
                stage.render();
                set(holder, "scrollRect", numbers(ApiClass::Rectangle, { 0, 0, 4, 4 })->toAtom());
            },
            { { 13, 13, red }, { 14, 12, white }, { 12, 14, white } } },
        { "a script shape in a sprite with a grid keeps the border's size",
            [&](auto holder, auto) {
                // Fills a rectangle 10 units high from the owner's top edge. The probes of this
                // row lie at 17 down, below the placed square, which ends at 15.
                auto rectangle = [&](ScriptObject* owner, uint32_t colour, double x, double width) {
                    ScriptObject* graphics = objectOfAtom(get(owner, "graphics"));
                    call(graphics, "beginFill", { number(colour) });
                    call(graphics, "drawRect", { number(x), number(0), number(width), number(10) });
                };
                // The holder's own drawing fills the full width, so blue shows wherever the
                // child's border strip is not.
                rectangle(holder, 0x0000FF, 0, 10);
                ScriptObject* border = make(ApiClass::Shape);
                // The strip covers 8 to 10, exactly the right border of the grid, whose middle
                // runs from 2 to 8. At twice the width the holder spans 10 to 30 and the border
                // keeps its 2 pixels, from 28 to 30. Plain scaling would start the strip at 26 and
                // turn the probe at 27 red.
                rectangle(border, 0xE02020, 8, 2);
                call(holder, "addChild", { border->toAtom() });
                set(holder, "scale9Grid", numbers(ApiClass::Rectangle, { 2, 2, 6, 6 })->toAtom());
                set(holder, "scaleX", number(2));
            },
            { { 11, 17, "0000ff" }, { 24, 17, "0000ff" }, { 27, 17, "0000ff" }, { 29, 17, red }, { 31, 17, white } } },
        { "a script shape's gradient in a sprite with a grid is placed with the shape's matrix",
            [&](auto holder, auto) {
                // A script Array of numbers, the form in which beginGradientFill takes its
                // colours, alphas and ratios.
                auto list = [&](std::initializer_list<double> values) {
                    auto* made = pondrak::ArrayObject::create(toplevel()->builtinClass(pondrak::BuiltinClassId::Array), 0);
                    uint32_t i = 0;
                    for (double value : values)
                        made->setUintProperty(i++, number(value));
                    return made->toAtom();
                };
                ScriptObject* shape = make(ApiClass::Shape);
                // A gradient is 1638.4 pixels wide before its matrix applies. Scaled by 0.001 it
                // shrinks to about 1.6 pixels around the origin, and beyond that the end colours
                // continue, which makes the step look hard.
                ScriptObject* graphics = objectOfAtom(get(shape, "graphics"));
                // A hard step from red to blue at the shape's origin.
                call(graphics, "beginGradientFill",
                    { textAtom("linear"), list({ 0xFF0000, 0x0000FF }), list({ 1, 1 }), list({ 0, 255 }),
                        numbers(ApiClass::Matrix, { 0.001, 0, 0, 0.001, 0, 0 })->toAtom() });
                // Reaches 8 to each side of the shape's origin, so the step lies in its middle and
                // both colours get 8 pixels.
                call(graphics, "drawRect", { number(-8), number(0), number(16), number(10) });
                set(shape, "x", number(12));
                // The holder stands at 10 and the shape at 12 within it, which puts the step at
                // 22. If it stayed at 10, the probe at 15 would be blue.
                call(holder, "addChild", { shape->toAtom() });
                set(holder, "scale9Grid", numbers(ApiClass::Rectangle, { 2, 2, 6, 6 })->toAtom());
            },
            // The shape spans 14 to 30 on the stage, the step at 22 (at 10 when the fill ignored
            // the shape's matrix).
            { { 15, 17, "ff0000" }, { 20, 17, "ff0000" }, { 24, 17, "0000ff" }, { 29, 17, "0000ff" }, { 31, 17, white } } },
        { "a window taken away shows everything again",
            [&](auto holder, auto) {
                set(holder, "scrollRect", numbers(ApiClass::Rectangle, { 2, 1, 2, 3 })->toAtom());
                // The frame drawn here shows a part of the square; after the window is gone, (14,
                // 14) must be red again.
                stage.render();
                set(holder, "scrollRect", pondrak::nullObjectAtom);
            },
            { { 14, 14, red }, { 12, 10, red }, { 15, 12, white } } },
    };
    // One stage stands for the main list while it lives: it is kept across the rows.
    ScriptObject* root = keptStage();
    // Each row gets its own two sprites, so no property carries over from the row before.
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* holder = make(ApiClass::Sprite, "holder");
            ScriptObject* other = make(ApiClass::Sprite, "other");
            call(root, "addChild", { holder->toAtom() });
            ASSERT_TRUE(stage.placeSquare(node(holder)));
            set(holder, "x", number(10));
            set(holder, "y", number(10));
            // The other sprite's square covers (12, 10) to (17, 15) when it is drawn.
            call(root, "addChild", { other->toAtom() });
            // The other sprite needs content even while hidden. In the mask row its square limits
            // the holder to where the two overlap, 12 to 15 across, so 11 turns white and 13 stays
            // red.
            ASSERT_TRUE(stage.placeSquare(node(other)));
            set(other, "x", number(12));
            set(other, "y", number(10));
            set(other, "visible", pondrak::falseAtom);
            // Both sprites are placed and positioned by now, so a setup starts from the same
            // picture each time.
            c.setup(holder, other);
            // The pixels come from this frame; a property set after it would not show in the
            // probes.
            stage.render();
            for (const Probe& probe : c.probes)
                EXPECT_EQ(stage.pixelText(probe.x, probe.y), probe.colour)
                    << c.what << " at " << probe.x << "," << probe.y;
            // Empties the shared stage, so the next row's picture holds its own sprites alone.
            call(root, "removeChildren");
        });
    }
    // Gives back the reference that keptStage holds, once no row needs the stage any more.
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

TEST_F(ApiDisplayEffects, SizeAndBlendModeReadBack)
{
    HeadlessStage stage(events());
    runClean([&] {
        ScriptObject* holder = make(ApiClass::Sprite, "holder");
        ASSERT_TRUE(stage.placeSquare(node(holder)));
        // The size is measured from the placed square, 5 pixels at scale 1.
        EXPECT_EQ(numberOf(get(holder, "width")), 5);
        set(holder, "width", number(20));
        EXPECT_EQ(numberOf(get(holder, "width")), 20);
        // Setting the width works through the scale: 20 over 5 gives 4. The height keeps its own
        // scale and stays at 5.
        EXPECT_EQ(numberOf(get(holder, "scaleX")), 4);
        EXPECT_EQ(numberOf(get(holder, "height")), 5);
        // NaN changes nothing.
        set(holder, "height", number(std::nan("")));
        EXPECT_EQ(numberOf(get(holder, "height")), 5);
        EXPECT_EQ(string(get(holder, "blendMode")), "normal");
        set(holder, "blendMode", textAtom("opaque"));
        // The value is accepted without an error, but the getter has no name to give for it and
        // returns null.
        EXPECT_EQ(get(holder, "blendMode"), pondrak::nullStringAtom);
        set(holder, "blendMode", textAtom("hardlight"));
        EXPECT_EQ(string(get(holder, "blendMode")), "hardlight");
        // The node stores the mode as a number, 14 for hardlight.
        EXPECT_EQ(node(holder)->blendMode(), 14);
    });
    struct Case {
        const char* value;
        const char* error;
    };
    // Names are matched with their case, so "Normal" is refused although "normal" is a mode, and a
    // number written as text is no name either. Null has an error number of its own.
    const Case refused[] = {
        { "Normal", "Error #2008" },
        { "3", "Error #2008" },
        { "", "Error #2008" },
        { nullptr, "Error #2007" },
    };
    for (const Case& c : refused) {
        ScriptObject* sprite = nullptr;
        // A valid mode is set first, so the refused value meets a sprite that already has a mode
        // other than the initial one.
        Report report = run([&] {
            sprite = make(ApiClass::Sprite);
            set(sprite, "blendMode", textAtom("multiply"));
            set(sprite, "blendMode", c.value ? textAtom(c.value) : pondrak::nullStringAtom);
        });
        EXPECT_NE(errorOf(report).find(c.error), std::string::npos)
            << (c.value ? c.value : "null") << ": " << errorOf(report);
    }
}

// A scrolled sprite measures as its window, and what lies in it maps through the scroll.
TEST_F(ApiDisplayEffects, BoundsAndPointsOfAScrolledSpriteFollowItsWindow)
{
    HeadlessStage stage(events());
    runClean([&] {
        // The stage sits at the origin, so bounds measured against it are stage coordinates.
        ScriptObject* root = make(ApiClass::Stage);
        ScriptObject* holder = make(ApiClass::Sprite, "holder");
        call(root, "addChild", { holder->toAtom() });
        ASSERT_TRUE(stage.placeSquare(node(holder)));
        set(holder, "x", number(10));
        set(holder, "y", number(10));
        EXPECT_EQ(rectText(call(holder, "getBounds", { root->toAtom() })), "10 10 5 5");
        set(holder, "scrollRect", numbers(ApiClass::Rectangle, { 2, 1, 20, 3 })->toAtom());
        // The window decides the size even where it is larger than the content: 20 across although
        // the square has 5, and 3 down although it has 5.
        EXPECT_EQ(rectText(call(holder, "getBounds", { root->toAtom() })), "10 10 20 3");
        EXPECT_EQ(rectText(call(holder, "getRect", { root->toAtom() })), "10 10 20 3");
        // In the sprite's own coordinates the window starts at the scroll offset, not at 0.
        EXPECT_EQ(rectText(call(holder, "getBounds", { holder->toAtom() })), "2 1 20 3");
        // The content point (2, 1) shows at the window's corner.
        ScriptObject* global = objectOfAtom(call(holder, "localToGlobal", { numbers(ApiClass::Point, { 2, 1 })->toAtom() }));
        // The scroll offset is taken off before the position is added: 2 - 2 + 10 across and 1 - 1
        // + 10 down.
        EXPECT_EQ(numberOf(get(global, "x")), 10);
        EXPECT_EQ(numberOf(get(global, "y")), 10);
    });
}

TEST_F(ApiDisplayEffects, RectanglesAndBackgroundsAreKeptInWholeUnits)
{
    HeadlessStage stage(events());
    runClean([&] {
        ScriptObject* sprite = make(ApiClass::Sprite);
        EXPECT_EQ(rectText(get(sprite, "scrollRect")), "null");
        // The edges are rounded before the width is taken.
        set(sprite, "scrollRect", numbers(ApiClass::Rectangle, { 0.4, 0, 10.4, 10 })->toAtom());
        // The left edge 0.4 rounds to 0 and the right edge 10.8 to 11, which makes 11. Rounding
        // the width 10.4 by itself would give 10.
        EXPECT_EQ(rectText(get(sprite, "scrollRect")), "0 0 11 10");
        set(sprite, "scrollRect", numbers(ApiClass::Rectangle, { 5, 5, -3, 2 })->toAtom());
        // A negative width becomes 0 while the position is kept; the result is an empty window,
        // not null.
        EXPECT_EQ(rectText(get(sprite, "scrollRect")), "5 5 0 2");
        set(sprite, "scrollRect", pondrak::nullObjectAtom);
        EXPECT_EQ(rectText(get(sprite, "scrollRect")), "null");

        EXPECT_EQ(get(sprite, "opaqueBackground"), pondrak::nullObjectAtom);
        set(sprite, "opaqueBackground", number(0x12345678));
        // The top byte is dropped, so 24 bits of colour remain.
        EXPECT_EQ(numberOf(get(sprite, "opaqueBackground")), 0x345678);
        set(sprite, "opaqueBackground", pondrak::undefinedAtom);
        // Undefined takes the background away, and the getter then gives null, as before the first
        // assignment.
        EXPECT_EQ(get(sprite, "opaqueBackground"), pondrak::nullObjectAtom);

        // A grid inside the content's bounds is laid out and stored in twips.
        ScriptObject* holder = make(ApiClass::Sprite);
        ASSERT_TRUE(stage.placeSquare(node(holder)));
        EXPECT_EQ(rectText(get(holder, "scale9Grid")), "null");
        set(holder, "scale9Grid", numbers(ApiClass::Rectangle, { 1, 1, 3, 3 })->toAtom());
        EXPECT_EQ(rectText(get(holder, "scale9Grid")), "1 1 3 3");
        // A pixel is 20 twips: the left edge 1 is stored as 20, and the right edge 1 + 3 as 80.
        EXPECT_EQ(node(holder)->aux().scale9Grid.xmin, 20);
        EXPECT_EQ(node(holder)->aux().scale9Grid.xmax, 80);
        set(holder, "scale9Grid", pondrak::nullObjectAtom);
        // The node marks a missing grid by an empty rectangle, which the getter turns into null.
        EXPECT_TRUE(node(holder)->aux().scale9Grid.isEmpty());
    });
    // A grid whose borders fall outside the content is refused, and stays stored.
    ScriptObject* holder = nullptr;
    Report report = run([&] {
        holder = make(ApiClass::Sprite);
        // Keeps the sprite alive beyond the run, since its node is read afterwards. The reference
        // is taken before the setter raises its error, because nothing after that point is
        // reached.
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(holder));
        ASSERT_TRUE(stage.placeSquare(node(holder)));
        set(holder, "scale9Grid", numbers(ApiClass::Rectangle, { -1, 1, 3, 3 })->toAtom());
    });
    EXPECT_NE(errorOf(report).find("Error #2004"), std::string::npos) << errorOf(report);
    // Ends the test here if the node is gone, because the next line reads through it.
    ASSERT_NE(node(holder), nullptr);
    // The left edge -1 was stored as -20 although the setter raised an error, so a refused grid
    // still replaces the former one.
    EXPECT_EQ(node(holder)->aux().scale9Grid.xmin, -20);
    // Balances the reference taken inside the run.
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(holder));
}

TEST_F(ApiDisplayEffects, TransformReadsTheNodeAndItsAncestors)
{
    HeadlessStage stage(events());
    runClean([&] {
        ScriptObject* root = make(ApiClass::Stage);
        ScriptObject* outer = make(ApiClass::Sprite);
        ScriptObject* inner = make(ApiClass::Sprite);
        call(root, "addChild", { outer->toAtom() });
        call(outer, "addChild", { inner->toAtom() });
        ASSERT_TRUE(stage.placeSquare(node(inner)));
        set(outer, "x", number(10));
        set(outer, "scaleX", number(2));
        set(inner, "x", number(3));
        set(inner, "y", number(4));

        // Fetched once and used through the whole test. It stays tied to the sprite: later reads
        // show changes made after this line.
        ScriptObject* transform = objectOfAtom(get(inner, "transform"));
        ScriptObject* matrix = objectOfAtom(get(transform, "matrix"));
        // The object's own matrix alone, without the outer sprite's scale and position.
        EXPECT_EQ(string(call(matrix, "toString")), "(a=1, b=0, c=0, d=1, tx=3, ty=4)");
        ScriptObject* concatenated = objectOfAtom(get(transform, "concatenatedMatrix"));
        // The outer sprite's scale applies to the inner position: 2 * 3 + 10 = 16 across. Down
        // there is neither scale nor offset, so 4 stays.
        EXPECT_EQ(string(call(concatenated, "toString")), "(a=2, b=0, c=0, d=1, tx=16, ty=4)");
        // The square spans 16 to 26 across and 4 to 9 down on the stage.
        EXPECT_EQ(rectText(get(transform, "pixelBounds")), "16 4 10 5");

        // Multipliers keep 8.8 fixed point, offsets whole numbers.
        ScriptObject* colour = numbers(ApiClass::ColorTransform, { 0.5, 1, 1, 1, 10.7, 0, 0, -3.9 });
        set(objectOfAtom(get(outer, "transform")), "colorTransform", colour->toAtom());
        ScriptObject* read = objectOfAtom(get(objectOfAtom(get(outer, "transform")), "colorTransform"));
        EXPECT_EQ(numberOf(get(read, "redMultiplier")), 0.5);
        EXPECT_EQ(numberOf(get(read, "redOffset")), 10);
        EXPECT_EQ(numberOf(get(read, "alphaOffset")), -3);
        set(inner, "alpha", number(0.5));
        // Multipliers of parent and child are multiplied: red 0.5 * 1 and alpha 1 * 0.5. The
        // parent's red offset of 10 is kept, as the child adds none.
        ScriptObject* both = objectOfAtom(get(transform, "concatenatedColorTransform"));
        EXPECT_EQ(numberOf(get(both, "redMultiplier")), 0.5);
        EXPECT_EQ(numberOf(get(both, "alphaMultiplier")), 0.5);
        EXPECT_EQ(numberOf(get(both, "redOffset")), 10);

        // A matrix set through the transform is read back by the scale and rotation getters.
        set(transform, "matrix", numbers(ApiClass::Matrix, { 0, 3, -3, 0, 5, 6 })->toAtom());
        // The first column (0, 3) gives both values: its direction is 90 degrees and its length 3.
        // They are compared with a tolerance because they are computed from the matrix in floating
        // point.
        EXPECT_NEAR(numberOf(get(inner, "rotation")), 90, 1e-9);
        EXPECT_NEAR(numberOf(get(inner, "scaleX")), 3, 1e-6);
        EXPECT_EQ(numberOf(get(inner, "x")), 5);
    });
    struct Case {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    // Null is refused by the constructor and by the setters, unlike scrollRect or mask, where null
    // takes the value away.
    const Case refused[] = {
        { "Transform of null", [&] { construct(ApiClass::Transform, { pondrak::nullObjectAtom }); }, "Error #2007" },
        { "null matrix",
            [&] { set(objectOfAtom(get(make(ApiClass::Sprite), "transform")), "matrix", pondrak::nullObjectAtom); },
            "Error #2007" },
        { "null colorTransform",
            [&] {
                set(objectOfAtom(get(make(ApiClass::Sprite), "transform")), "colorTransform", pondrak::nullObjectAtom);
            },
            "Error #2007" },
        { "null transform", [&] { set(make(ApiClass::Sprite), "transform", pondrak::nullObjectAtom); }, "Error #2007" },
    };
    // Each piece of work has its own run, so one error does not keep the later rows from being
    // tried.
    for (const Case& c : refused)
        EXPECT_NE(errorOf(run(c.work)).find(c.error), std::string::npos) << c.what;
}

// Expected values worked by hand and checked with Python floats: m = (2, 1, -1, 3, 5, 7).
TEST_F(ApiDisplayEffects, MatrixAndColorTransformArithmetic)
{
    // The results are compared as text, so a double that differs in its last printed digit fails
    // the row.
    struct Case {
        const char* what;
        std::function<std::string()> work;
        const char* expected;
    };
    // Makes a new matrix on each call, because invert, concat and scale change their receiver.
    auto matrix = [&] { return numbers(ApiClass::Matrix, { 2, 1, -1, 3, 5, 7 }); };
    auto text = [&](ScriptObject* object) { return string(call(object, "toString")); };
    const Case cases[] = {
        { "default", [&] { return text(make(ApiClass::Matrix)); }, "(a=1, b=0, c=0, d=1, tx=0, ty=0)" },
        { "invert",
            [&] {
                // The determinant is 2 * 3 - 1 * -1 = 7. So a = 3/7, b = -1/7, c = 1/7, d = 2/7,
                // tx = (-1 * 7 - 3 * 5) / 7 = -22/7 and ty = (1 * 5 - 2 * 7) / 7 = -9/7.
                ScriptObject* m = matrix();
                call(m, "invert");
                return text(m);
            },
            "(a=0.42857142857142855, b=-0.14285714285714285, c=0.14285714285714285, d=0.2857142857142857, "
            "tx=-3.142857142857143, ty=-1.2857142857142858)" },
        { "concat",
            [&] {
                // The argument is applied after the receiver, so its scale also acts on the
                // translation: ty = 7 * 2 + 20 = 34, and tx = 5 + 10 = 15.
                ScriptObject* m = matrix();
                call(m, "concat", { numbers(ApiClass::Matrix, { 1, 0, 0, 2, 10, 20 })->toAtom() });
                return text(m);
            },
            "(a=2, b=2, c=-1, d=6, tx=15, ty=34)" },
        { "scale",
            [&] {
                // Scaling includes the translation: 5 * 2 = 10 and 7 * 3 = 21. The horizontal
                // factor acts on a, c and tx, the vertical one on b, d and ty.
                ScriptObject* m = matrix();
                call(m, "scale", { number(2), number(3) });
                return text(m);
            },
            "(a=4, b=3, c=-2, d=9, tx=10, ty=21)" },
        { "transformPoint",
            [&] {
                // x = 2 * 1 - 1 * 2 + 5 = 5 and y = 1 * 1 + 3 * 2 + 7 = 14.
                ScriptObject* p
                    = objectOfAtom(call(matrix(), "transformPoint", { numbers(ApiClass::Point, { 1, 2 })->toAtom() }));
                // The cast drops fractions, which suits this row because its exact results are
                // whole.
                return std::to_string(int(numberOf(get(p, "x")))) + " " + std::to_string(int(numberOf(get(p, "y"))));
            },
            "5 14" },
        { "deltaTransformPoint",
            [&] {
                // The same sums without the translation: 2 - 2 = 0 and 1 + 6 = 7.
                ScriptObject* p = objectOfAtom(
                    call(matrix(), "deltaTransformPoint", { numbers(ApiClass::Point, { 1, 2 })->toAtom() }));
                return std::to_string(int(numberOf(get(p, "x")))) + " " + std::to_string(int(numberOf(get(p, "y"))));
            },
            "0 7" },
        { "gradient box",
            [&] {
                // The box is measured against the gradient's 1638.4 units, so the scales are 1 and
                // 0.5. The translation is the centre of the box: 10 + 1638.4 / 2 = 829.2 and 20 +
                // 819.2 / 2 = 429.6.
                ScriptObject* m = make(ApiClass::Matrix);
                call(m, "createGradientBox", { number(1638.4), number(819.2), number(0), number(10), number(20) });
                return text(m);
            },
            "(a=1, b=0, c=0, d=0.5, tx=829.2, ty=429.6)" },
        { "colour concat",
            [&] {
                // The argument acts first and the receiver on its result: the red offset is 0.5 *
                // 20 + 10 = 20. The opposite order would give 2 * 10 + 20 = 40.
                ScriptObject* outer = numbers(ApiClass::ColorTransform, { 0.5, 1, 1, 1, 10, 0, 0, 0 });
                call(outer, "concat", { numbers(ApiClass::ColorTransform, { 2, 1, 1, 0.5, 20, 0, 0, 8 })->toAtom() });
                return text(outer);
            },
            "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=0.5, redOffset=20, greenOffset=0, "
            "blueOffset=0, alphaOffset=8)" },
        { "colour",
            [&] {
                // Setting a colour turns the three colour multipliers to 0 and leaves alpha alone.
                // The bytes 12, 34 and 56 become the offsets 18, 52 and 86, and the getter joins
                // them again: 0x123456 is 1193046.
                ScriptObject* colour = make(ApiClass::ColorTransform);
                set(colour, "color", number(0x123456));
                return text(colour) + " " + std::to_string(int(numberOf(get(colour, "color"))));
            },
            "(redMultiplier=0, greenMultiplier=0, blueMultiplier=0, alphaMultiplier=1, redOffset=18, greenOffset=52, "
            "blueOffset=86, alphaOffset=0) 1193046" },
    };
    for (const Case& c : cases) {
        runClean([&] { EXPECT_EQ(c.work(), c.expected) << c.what; });
    }
}

// accessibilityProperties keeps what it is given. cacheAsBitmapMatrix keeps a copy in whole
// twips of translation and hands out copies; a matrix that cannot be inverted is refused with
// ArgumentError 2004 and clears the kept one.
TEST_F(ApiDisplayEffects, CacheMatrixAndAccessibilityPropertiesAreKept)
{
    runClean([&] {
        ScriptObject* sprite = make(ApiClass::Sprite);
        EXPECT_EQ(get(sprite, "accessibilityProperties"), pondrak::nullObjectAtom);
        // A Point stands in for real accessibility properties: the setter takes it as it is, and
        // the getter returns the same object.
        ScriptObject* properties = make(ApiClass::Point);
        set(sprite, "accessibilityProperties", properties->toAtom());
        EXPECT_EQ(objectOfAtom(get(sprite, "accessibilityProperties")), properties);

        EXPECT_EQ(get(sprite, "cacheAsBitmapMatrix"), pondrak::nullObjectAtom);
        // The translation tests the conversion: 10.04 is 200.8 twips, cut to 200 and read as 10,
        // and NaN becomes 0. The other four values come back unchanged.
        ScriptObject* matrix = construct(ApiClass::Matrix,
            { number(2), number(0.5), number(0), number(3), number(10.04), number(std::nan("")) });
        set(sprite, "cacheAsBitmapMatrix", matrix->toAtom());
        ScriptObject* kept = objectOfAtom(get(sprite, "cacheAsBitmapMatrix"));
        // Neither the object that was set nor the one handed out before is returned, so a script
        // that changes its matrix does not change the kept one.
        EXPECT_NE(kept, matrix);
        EXPECT_NE(objectOfAtom(get(sprite, "cacheAsBitmapMatrix")), kept);
        std::string fields;
        for (const char* name : { "a", "b", "c", "d", "tx", "ty" })
            fields += string(get(kept, name)) + " ";
        EXPECT_EQ(fields, "2 0.5 0 3 10 0 ");
        set(sprite, "cacheAsBitmapMatrix", pondrak::nullObjectAtom);
        EXPECT_EQ(get(sprite, "cacheAsBitmapMatrix"), pondrak::nullObjectAtom);
    });
    ScriptObject* sprite = nullptr;
    Report report = run([&] {
        sprite = make(ApiClass::Sprite);
        // Holds the sprite across the two runs; the second reads what the failed assignment left
        // behind.
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(sprite));
        set(sprite, "cacheAsBitmapMatrix", construct(ApiClass::Matrix, {})->toAtom());
        set(sprite, "cacheAsBitmapMatrix",
            construct(ApiClass::Matrix, { number(1), number(2), number(2), number(4) })->toAtom());
    });
    // The first assignment stores a valid matrix, so there is something to clear. The second has
    // the determinant 1 * 4 - 2 * 2 = 0 and cannot be inverted.
    EXPECT_NE(errorOf(report).find("Error #2004"), std::string::npos) << errorOf(report);
    // Read in a run of its own, because the error ended the run before it.
    runClean([&] { EXPECT_EQ(get(sprite, "cacheAsBitmapMatrix"), pondrak::nullObjectAtom); });
    // Releases the sprite after its last use.
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(sprite));
}

} // namespace
} // namespace api::display::testing
