// The drawing interface through late-bound script calls: what the calls record on the owner's
// node, the errors they raise, the drawing read back, and scripted drawings against the frames
// cairo draws for them (render/software/tests/graphics_scene_table.txt).
#include "api/display/DisplayNodes.h"
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "gc/GC.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/SObject.h"
#include "render/software/tests/ReferenceFrames.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace api::display::testing {
namespace {

using glimt::render::CommandHead;
using glimt::render::DrawingCommand;
using glimt::render::GraphicsCommandList;
using pondrak::AvmCore;

class SceneScript;

// Shared base of the drawing tests. Calls go in by script name with Atom arguments, and the
// results come out either through script properties or through `recorded`, which turns a node's
// native command list into text. A test can therefore compare what a script asked for with what
// the renderer will be given.
class ApiGraphics : public ApiDisplayHoldingTest {
    // The helpers below are protected, and SceneScript is a plain class rather than a fixture, so
    // it needs friendship to build its arguments with them.
    friend class SceneScript;

protected:
    movie::SObject* node(ScriptObject* object) { return events().displayNodes().nodeOf(object); }
    // A call with up to 9 arguments (lineStyle takes 8).
    Atom callLong(ScriptObject* object, const char* method, std::initializer_list<Atom> arguments)
    {
        // Slot 0 holds the receiver, so ten slots leave room for nine arguments. The count handed
        // to `callFunction` leaves the receiver out.
        Atom argv[10] = { object->toAtom() };
        EXPECT_LT(arguments.size(), std::size(argv));
        std::copy(arguments.begin(), arguments.end(), argv + 1);
        // The method is looked up by its public name on the object at run time, as late-bound
        // script code would do it, so a missing or misnamed method shows up here and not at
        // compile time.
        Atom function = toplevel()->getPublicProperty(object->toAtom(), text(method));
        return toplevel()->callFunction(function, int32_t(arguments.size()), argv);
    }
    ScriptObject* graphicsOf(ScriptObject* owner) { return objectOfAtom(get(owner, "graphics")); }
    Atom number(double value) { return core->doubleToAtom(value); }
    Atom integer(int32_t value) { return AvmCore::intToAtom(value); }

    ScriptObject* array(std::initializer_list<Atom> values)
    {
        auto* made = pondrak::ArrayObject::create(toplevel()->builtinClass(pondrak::BuiltinClassId::Array), 0);
        uint32_t i = 0;
        for (Atom value : values)
            made->setUintProperty(i++, value);
        return made;
    }
    // Takes any container that `std::size` accepts, both the initializer lists of the tests and
    // the `std::vector` of SceneScript. Values are double for the int kind too; storing them by
    // index leaves the conversion to the vector.
    template <typename Values> ScriptObject* vector(pondrak::BuiltinClassId kind, const Values& values)
    {
        // The first entry is only the receiver slot. The single counted argument is the length, so
        // all the elements exist before the loop fills them; an empty list gives a vector of
        // length 0.
        Atom argv[] = { pondrak::nullObjectAtom, AvmCore::uintToAtom(uint32_t(std::size(values))) };
        ScriptObject* made = objectOfAtom(toplevel()->builtinClass(kind)->construct(1, argv));
        uint32_t i = 0;
        for (double value : values)
            made->setUintProperty(i++, core->doubleToAtom(value));
        return made;
    }
    ScriptObject* ints(std::initializer_list<double> values)
    {
        return vector(pondrak::BuiltinClassId::VectorInt, values);
    }
    ScriptObject* numbers(std::initializer_list<double> values)
    {
        return vector(pondrak::BuiltinClassId::VectorDouble, values);
    }

    // The commands recorded on a node: "type:fields" words.
    std::string recorded(movie::SObject* n)
    {
        // "none" means there is no command list at all, either because the object has no node or
        // because the node has no graphics. A list that exists but holds no commands gives an
        // empty string instead, and some tests depend on the difference.
        const GraphicsCommandList* list = n ? n->graphics() : nullptr;
        if (!list)
            return "none";
        std::string out;
        list->forEach([&](const CommandHead& head) {
            std::ostringstream word;
            switch (head.type) {
            case DrawingCommand::SolidFill: {
                // Colour is printed in hex and alpha in decimal on a scale where 25500 is full, so
                // an alpha of 0.5 reads 12750. The `noFill` flag is shown as a trailing "marker".
                auto c = GraphicsCommandList::read<glimt::render::SolidFillCommand>(head);
                word << "fill:" << std::hex << c.color << std::dec << "," << c.alpha << (c.noFill ? ",marker" : "");
                break;
            }
            // Gradients, bitmaps, curves, paths and triangles are printed as bare words. Rows that
            // expect them check the kind and order of the commands, not their contents.
            case DrawingCommand::GradientFill:
                word << "gradient";
                break;
            case DrawingCommand::BitmapFill:
                word << "bitmap";
                break;
            case DrawingCommand::LineStyle: {
                auto c = GraphicsCommandList::read<glimt::render::LineStyleCommand>(head);
                // A non-zero `extra0` on a line style means that no line is drawn. The flags are
                // in hex, the thickness and miter limit in decimal.
                word << "line:" << (head.extra0 ? "none," : "") << c.thickness << "," << std::hex << c.flags << std::dec
                     << "," << c.miterLimit;
                break;
            }
            case DrawingCommand::MoveTo: {
                // On a move, `extra0` changes the meaning: the word becomes "break" and the
                // coordinates are left out. The tests expect such a break ahead of each path and
                // triangle command.
                auto c = GraphicsCommandList::read<glimt::render::PointCommand>(head);
                word << (head.extra0 ? "break" : "move:")
                     << (head.extra0 ? "" : std::to_string(c.x) + "," + std::to_string(c.y));
                break;
            }
            case DrawingCommand::LineTo: {
                auto c = GraphicsCommandList::read<glimt::render::PointCommand>(head);
                // Shares the "line:" prefix with line styles. The field count tells them apart:
                // "line:21,-50" is a point, while "line:40,2a7,640" is a style.
                word << "line:" << c.x << "," << c.y;
                break;
            }
            case DrawingCommand::CurveTo:
                word << "curve";
                break;
            case DrawingCommand::EndFill:
                word << "end";
                break;
            case DrawingCommand::DrawPath:
                word << "path";
                break;
            case DrawingCommand::DrawTriangles:
                word << "triangles";
                break;
            default:
                word << "other";
                break;
            }
            // Words are joined by one space with none in front, so the expected strings can be
            // compared exactly.
            out += (out.empty() ? "" : " ") + word.str();
        });
        return out;
    }
};

TEST_F(ApiGraphics, SpritesAndShapesKeepOneGraphics)
{
    runClean([&] {
        ScriptObject* sprite = make(ApiClass::Sprite);
        ScriptObject* shape = make(ApiClass::Shape);
        EXPECT_NE(graphicsOf(sprite), nullptr);
        // Two reads of the property must give the very same object, not an equal one, since state
        // set through one reference has to be seen through the other.
        EXPECT_EQ(graphicsOf(sprite), graphicsOf(sprite));
        EXPECT_EQ(graphicsOf(shape), graphicsOf(shape));
        EXPECT_NE(graphicsOf(shape), graphicsOf(sprite));
        EXPECT_EQ(node(shape)->getDisplayObject()->kind, movie::DisplayObject::Kind::Shape);
        // Nothing is recorded until a call is made.
        EXPECT_EQ(recorded(node(shape)), "none");
    });
}

// Each row makes calls on a fresh sprite's graphics and reads the commands back.
TEST_F(ApiGraphics, CallsRecordCommandsInTwips)
{
    struct Case {
        const char* what;
        std::function<void(ScriptObject* g)> calls;
        const char* commands;
    };
    const double nan = std::nan("");
    // Lengths come back in twips, 20 to a pixel. In the first row `lineStyle` without arguments
    // still records a command, one that says "none". In the second, 300 pixels are held at 255,
    // and 255 * 20 = 5100.
    const Case cases[] = {
        { "no-line style", [&](ScriptObject* g) { call(g, "lineStyle"); }, "line:none,0,0,0" },
        { "thickness held at 255 pixels", [&](ScriptObject* g) { call(g, "lineStyle", { number(300) }); },
            "line:5100,0,0" },
        { "caps, joints and miter limit",
            [&](ScriptObject* g) {
                // A thickness of 2 pixels is 40 twips, and the miter limit is stored times 256:
                // 2.5 * 256 = 640. Hinting, scale mode, caps and joints all end up in the one
                // flags word.
                callLong(g, "lineStyle",
                    { number(2), integer(0), number(1), pondrak::trueAtom, textAtom("none"), textAtom("square"),
                        textAtom("miter"), number(2.5) });
            },
            "line:40,2a7,640" },
        { "alpha above 1 is 100 percent",
            [&](ScriptObject* g) {
                // An alpha of 2.0 is held at 1.0, which is recorded as 100 * 255 = 25500.
                call(g, "beginFill", { integer(0xFF0000), number(2.0) });
            },
            "fill:ff0000,25500" },
        { "0xFFFFFFFF keeps the marker",
            [&](ScriptObject* g) { call(g, "beginFill", { AvmCore::uintToAtom(0xFFFFFFFFu) }); },
            "fill:ffffff,25500,marker" },
        { "NaN position is 0",
            [&](ScriptObject* g) {
                // NaN is quietly taken as 0 here, and y is 5 * 20 = 100. Sizes are treated
                // differently: a NaN width is refused with an error in
                // BadArgumentsThrowTheirErrors.
                call(g, "moveTo", { number(nan), number(5) });
            },
            "move:0,100" },
        { "lineTo rounds to twips",
            [&](ScriptObject* g) {
                // 1.026 * 20 = 20.52 must give 21, which tells rounding from truncation, as that
                // would give 20. The negative value is exact: -2.5 * 20 = -50.
                call(g, "lineTo", { number(1.026), number(-2.5) });
            },
            "line:21,-50" },
        { "zero radii are a plain rectangle",
            [&](ScriptObject* g) {
                // The outline starts at the bottom right corner, 100 * 20 = 2000 and 50 * 20 =
                // 1000, and goes by the left side and the top back to it. No curve may appear when
                // the radii are zero.
                call(g, "drawRoundRect", { number(0), number(0), number(100), number(50), number(0) });
            },
            "move:2000,1000 line:0,1000 line:0,0 line:2000,0 line:2000,1000" },
        { "gradient alphas of another length",
            [&](ScriptObject* g) {
                // Two colours and two ratios but a single alpha. The whole fill is dropped without
                // an error and without leaving a command behind.
                call(g, "beginGradientFill",
                    { textAtom("linear"), array({ integer(0), integer(0xFFFFFF) })->toAtom(),
                        array({ number(1) })->toAtom(), array({ integer(0), integer(255) })->toAtom() });
            },
            "" },
        { "gradient ratio above 255",
            [&](ScriptObject* g) {
                // 256 is one past the highest ratio. The stop is not clamped to 255; the entire
                // gradient is left out.
                call(g, "beginGradientFill",
                    { textAtom("linear"), array({ integer(0), integer(0xFFFFFF) })->toAtom(),
                        array({ number(1), number(1) })->toAtom(), array({ integer(0), integer(256) })->toAtom() });
            },
            "" },
        { "radial gradient",
            [&](ScriptObject* g) {
                call(g, "beginGradientFill",
                    { textAtom("radial"), array({ integer(0), integer(0xFFFFFF) })->toAtom(),
                        array({ number(1), number(1) })->toAtom(), array({ integer(0), integer(255) })->toAtom() });
            },
            "gradient" },
        { "two whole triangles",
            [&](ScriptObject* g) {
                // Twelve numbers are six points, hence two triangles. Eight numbers, a triangle
                // and one spare point, raise an error in the next test.
                call(g, "drawTriangles", { numbers({ 0, 0, 1, 0, 0, 1, 2, 2, 3, 2, 2, 3 })->toAtom() });
            },
            "break triangles" },
        { "an empty path",
            [&](ScriptObject* g) {
                // With no path commands there is nothing to draw, and the two unused coordinates
                // are not an error.
                call(g, "drawPath", { ints({})->toAtom(), numbers({ 1, 2 })->toAtom() });
            },
            "" },
        { "a path",
            [&](ScriptObject* g) {
                // Command 1 is a move and 2 a line, each taking one point, so the two commands use
                // up exactly four numbers.
                call(g, "drawPath", { ints({ 1, 2 })->toAtom(), numbers({ 1, 2, 3, 4 })->toAtom() });
            },
            "break path" },
        { "complex round rectangle: oversized top radii halve, equal points are not joined",
            [&](ScriptObject* g) {
                // The top radii are 20 and 0 on a width of 10, and both top corners come out
                // rounded by 5 pixels. The left edge therefore stops at 0,100 and two curves
                // follow for each corner. The corners meet in the middle of the top edge, so no
                // line is recorded between them.
                callLong(g, "drawRoundRectComplex",
                    { number(0), number(0), number(10), number(10), number(20), number(0), number(0), number(0) });
            },
            "move:200,200 line:0,200 line:0,100 curve curve curve curve line:200,200" },
        { "circle",
            [&](ScriptObject* g) {
                // The start is the rightmost point, (10 + 5) * 20 = 300 by 10 * 20 = 200. Each
                // quarter is two curves and then a line to its end point: bottom, left, top and
                // back to the right.
                call(g, "drawCircle", { number(10), number(10), number(5) });
            },
            "move:300,200 curve curve line:200,300 curve curve line:100,200 curve curve line:200,100 curve curve "
            "line:300,200" },
        { "endFill and clear",
            [&](ScriptObject* g) {
                // `clear` removes the fill recorded before it, while the later `endFill` is
                // recorded even though no fill is open, so "end" is all that remains.
                call(g, "beginFill", { integer(1) });
                call(g, "clear");
                call(g, "endFill");
            },
            "end" },
    };
    for (const Case& c : cases) {
        // A new sprite for each row keeps the commands of one row out of the next.
        runClean([&] {
            ScriptObject* sprite = make(ApiClass::Sprite);
            c.calls(graphicsOf(sprite));
            std::string commands = recorded(node(sprite));
            // A call that records nothing may leave either no list or an empty one. Both count as
            // an empty result here.
            EXPECT_EQ(commands == "none" ? "" : commands, c.commands) << c.what;
        });
    }
}

// Each row spoils one thing in a call and names the error number it must raise. The refused call
// must also leave the drawing untouched, so the arguments have to be checked before anything is
// recorded.
TEST_F(ApiGraphics, BadArgumentsThrowTheirErrors)
{
    struct Case {
        const char* what;
        std::function<void(ScriptObject* g)> calls;
        const char* error;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        { "NaN width",
            [&](ScriptObject* g) {
                call(g, "drawRect", { number(0), number(0), number(nan), number(10) });
            },
            "2004" },
        { "NaN radius",
            [&](ScriptObject* g) {
                // The other three radii are valid; a single NaN among them is enough to refuse the
                // call.
                callLong(g, "drawRoundRectComplex",
                    { number(0), number(0), number(9), number(9), number(1), number(nan), number(1), number(1) });
            },
            "2004" },
        { "unknown gradient type",
            [&](ScriptObject* g) {
                // The alphas and ratios are null as well, yet the error must be the one for the
                // unknown type name.
                call(g, "beginGradientFill",
                    { textAtom("conic"), array({ integer(0) })->toAtom(), pondrak::nullObjectAtom,
                        pondrak::nullObjectAtom });
            },
            "2008" },
        { "null colors",
            [&](ScriptObject* g) {
                call(g, "beginGradientFill",
                    { textAtom("linear"), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom });
            },
            "2007" },
        { "null bitmap", [&](ScriptObject* g) { call(g, "beginBitmapFill", { pondrak::nullObjectAtom }); }, "2007" },
        { "odd path data",
            [&](ScriptObject* g) {
                // A move and a line need four numbers and only three are given.
                call(g, "drawPath", { ints({ 1, 2 })->toAtom(), numbers({ 1, 2, 3 })->toAtom() });
            },
            "2004" },
        { "unknown winding",
            [&](ScriptObject* g) {
                // The commands and data are the valid ones of the "a path" row, so only the
                // winding name can cause the error.
                call(g, "drawPath",
                    { ints({ 1, 2 })->toAtom(), numbers({ 1, 2, 3, 4 })->toAtom(), textAtom("sideways") });
            },
            "2008" },
        { "part of a triangle",
            [&](ScriptObject* g) {
                // Eight numbers are four points, one more than a whole triangle.
                call(g, "drawTriangles", { numbers({ 0, 0, 1, 0, 0, 1, 5, 5 })->toAtom() });
            },
            "2004" },
        { "unknown culling",
            [&](ScriptObject* g) {
                // The triangle is whole, and the null indices and texture coordinates are not what
                // is complained of; the culling name is.
                call(g, "drawTriangles",
                    { numbers({ 0, 0, 1, 0, 0, 1 })->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom,
                        textAtom("both") });
            },
            "2008" },
    };
    for (const Case& c : cases) {
        // Declared outside the run and held, because the node is read after the script call has
        // ended with its error.
        ScriptObject* sprite = nullptr;
        Report report = run([&] {
            sprite = hold(make(ApiClass::Sprite));
            c.calls(graphicsOf(sprite));
        });
        EXPECT_FALSE(report.completed()) << c.what;
        // The error number is looked for as text anywhere in the message, so the wording around it
        // may change.
        EXPECT_NE(report.message.find(c.error), std::string::npos) << c.what << ": " << report.message;
        // Nothing was drawn by the refused call.
        std::string commands = recorded(node(sprite));
        EXPECT_TRUE(commands == "none" || commands.empty()) << c.what << ": " << commands;
    }
}

// No shader has a program to fill with: shader fills and strokes record nothing, whichever way
// they come, and the drawing goes on.
TEST_F(ApiGraphics, ShaderFillsRecordNothing)
{
    ScriptObject* sprite = nullptr;
    runClean([&] {
        sprite = hold(make(ApiClass::Sprite));
        ScriptObject* g = graphicsOf(sprite);
        // Three ways to the same result: a fill, a stroke, and a shader fill object handed over as
        // graphics data.
        call(g, "beginShaderFill", { pondrak::nullObjectAtom });
        call(g, "lineShaderStyle", { pondrak::nullObjectAtom });
        call(g, "drawGraphicsData", { array({ make(ApiClass::GraphicsShaderFill)->toAtom() })->toAtom() });
    });
    std::string commands = recorded(node(sprite));
    EXPECT_TRUE(commands == "none" || commands.empty()) << commands;
}

TEST_F(ApiGraphics, DrawingsReadBackAsGraphicsData)
{
    runClean([&] {
        ScriptObject* sprite = make(ApiClass::Sprite);
        ScriptObject* g = graphicsOf(sprite);
        call(g, "beginFill", { integer(0xFF0000), number(0.5) });
        call(g, "drawRect", { number(1), number(2), number(3), number(4) });
        ScriptObject* data = objectOfAtom(call(g, "readGraphicsData"));
        ASSERT_NE(data, nullptr);
        // The script never calls `endFill`, yet the reading has a third object that closes the
        // fill.
        ASSERT_EQ(core->atomToInt32(get(data, "length")), 3);
        ScriptObject* fill = objectOfAtom(data->getUintProperty(0));
        ScriptObject* path = objectOfAtom(data->getUintProperty(1));
        ScriptObject* end = objectOfAtom(data->getUintProperty(2));
        EXPECT_TRUE(events().isInstanceOf(fill, ApiClass::GraphicsSolidFill));
        EXPECT_EQ(core->atomToNumber(get(fill, "color")), double(0xFF0000));
        EXPECT_NEAR(core->atomToNumber(get(fill, "alpha")), 0.5, 0.01);
        ASSERT_TRUE(events().isInstanceOf(path, ApiClass::GraphicsPath));
        EXPECT_EQ(string(get(path, "winding")), "evenOdd");
        ScriptObject* commands = objectOfAtom(get(path, "commands"));
        ScriptObject* points = objectOfAtom(get(path, "data"));
        // A rectangle is a move and four lines, the last one back to the start: five commands, the
        // first of them 1 and the last 2.
        EXPECT_EQ(core->atomToInt32(get(commands, "length")), 5);
        EXPECT_EQ(core->atomToInt32(commands->getUintProperty(0)), 1);
        EXPECT_EQ(core->atomToInt32(commands->getUintProperty(4)), 2);
        // Read-back data is in pixels, not twips. Index 2 is the x of the second point, which lies
        // on the right edge: 1 + 3 = 4.
        EXPECT_EQ(core->atomToNumber(points->getUintProperty(2)), 4.0);
        EXPECT_TRUE(events().isInstanceOf(end, ApiClass::GraphicsEndFill));

        // What was read draws the same commands again.
        ScriptObject* copy = make(ApiClass::Sprite);
        // The rectangle returns as one path command instead of separate moves and lines, and the
        // alpha of 0.5 is again 12750, so reading and redrawing keep the fill.
        call(graphicsOf(copy), "drawGraphicsData", { data->toAtom() });
        EXPECT_EQ(recorded(node(copy)), "fill:ff0000,12750 break path end");

        // copyFrom takes the whole list.
        ScriptObject* other = make(ApiClass::Shape);
        call(graphicsOf(other), "copyFrom", { g->toAtom() });
        EXPECT_EQ(recorded(node(other)), recorded(node(sprite)));
        // With recurse a child's drawing follows, in the parent's coordinates.
        ScriptObject* child = make(ApiClass::Shape);
        call(sprite, "addChild", { child->toAtom() });
        set(child, "x", number(10));
        // The child has a stroke and no fill, which makes its objects easy to tell from the
        // parent's.
        call(graphicsOf(child), "lineStyle", { number(1) });
        call(graphicsOf(child), "lineTo", { number(5), number(6) });
        // Without recursion the child is left out, so the count is the same three as before it was
        // added.
        EXPECT_EQ(
            core->atomToInt32(get(objectOfAtom(call(g, "readGraphicsData", { pondrak::falseAtom })), "length")), 3);
        ScriptObject* all = objectOfAtom(call(g, "readGraphicsData"));
        ASSERT_EQ(core->atomToInt32(get(all, "length")), 6) << "fill, path, end, stroke, path, stroke end";
        ScriptObject* childPath = objectOfAtom(all->getUintProperty(4));
        ASSERT_TRUE(events().isInstanceOf(childPath, ApiClass::GraphicsPath));
        // The child's first coordinate is its `lineTo` point moved by its position: 5 + 10 = 15.
        // An implied start at 0,0 written ahead of it would have given 10.
        EXPECT_EQ(core->atomToNumber(objectOfAtom(get(childPath, "data"))->getUintProperty(0)), 15.0);
        EXPECT_TRUE(events().isInstanceOf(objectOfAtom(all->getUintProperty(3)), ApiClass::GraphicsStroke));

        // Onto itself the drawing stays; from null it goes.
        call(g, "copyFrom", { g->toAtom() });
        // `other` still holds the copy taken from this sprite earlier, so it serves as the
        // reference. The comparison has to come before the next call, which empties `other`.
        EXPECT_EQ(recorded(node(sprite)), recorded(node(other)));
        call(graphicsOf(other), "copyFrom", { pondrak::nullObjectAtom });
        // "none" and not an empty string: copying from null must leave the node without a list, as
        // if nothing had ever been drawn.
        EXPECT_EQ(recorded(node(other)), "none");
    });
}

// The drawing lines of the reference table as script calls on a graphics object.
class SceneScript {
public:
    SceneScript(ApiGraphics& test, ScriptObject* graphics)
        : t(test)
        , g(graphics)
    {
    }

    // Plays one line of the table. Lines whose first word is not "draw" are skipped, as are
    // operations not known here, so a whole scene can be passed through line by line.
    void play(const std::string& line);

private:
    // Builds a plain script object with the six matrix properties, not an instance of a matrix
    // class; the fill calls get it late-bound. `m` must hold at least six values in the order of
    // the names.
    Atom matrix(const std::vector<double>& m)
    {
        Atom argv[] = { pondrak::nullObjectAtom };
        ScriptObject* object
            = objectOfAtom(t.toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv));
        const char* names[] = { "a", "b", "c", "d", "tx", "ty" };
        for (int i = 0; i < 6; ++i)
            t.set(object, names[i], t.number(m[i]));
        return object->toAtom();
    }
    // A board of 4 by 4 squares, each `cell` pixels wide. With a cell of 2 the bitmap is 8 by 8:
    // pixel 0,0 has the even sum 0 and gets the first colour, pixel 3,0 has 1 + 0 = 1 and gets the
    // second. Both colours are opaque.
    ScriptObject* checker(int32_t cell)
    {
        Atom argv[] = { pondrak::nullObjectAtom, AvmCore::intToAtom(4 * cell), AvmCore::intToAtom(4 * cell) };
        ScriptObject* bitmap = objectOfAtom(t.events().apiClass(ApiClass::BitmapData)->construct(2, argv));
        for (int32_t y = 0; y < 4 * cell; ++y) {
            for (int32_t x = 0; x < 4 * cell; ++x) {
                uint32_t colour = (x / cell + y / cell) % 2 == 0 ? 0xFF0000C0u : 0xFFE0E000u;
                t.call(bitmap, "setPixel32",
                    { AvmCore::intToAtom(x), AvmCore::intToAtom(y), AvmCore::uintToAtom(colour) });
            }
        }
        return bitmap;
    }

    // Only a reference, so the fixture must outlive the script object.
    ApiGraphics& t;
    ScriptObject* g;
};

void SceneScript::play(const std::string& line)
{
    std::istringstream words(line);
    std::string head, op;
    words >> head >> op;
    if (head != "draw")
        return;
    // The operands start after the operation name, so `args[0]` is the first operand in all the
    // branches below.
    std::vector<std::string> args;
    for (std::string word; words >> word;)
        args.push_back(word);
    // A line must supply every operand its operation reads: the index is not checked, and
    // `std::stod` throws on a word that is not a number.
    auto n = [&](size_t i) { return t.number(std::stod(args[i])); };
    // Colours are written in hex in the table and passed on as unsigned values.
    auto colour = [&](size_t i) { return AvmCore::uintToAtom(uint32_t(std::stoul(args[i], nullptr, 16))); };
    // Takes the operands from `from` up to but not including `to`.
    auto numbersFrom = [&](size_t from, size_t to) {
        std::vector<double> values;
        for (size_t i = from; i < to; ++i)
            values.push_back(std::stod(args[i]));
        return values;
    };
    if (op == "fill") {
        t.call(g, "beginFill", { colour(0), n(1) });
    } else if (op == "gradient") {
        ScriptObject* colours = t.array({});
        ScriptObject* alphas = t.array({});
        ScriptObject* ratios = t.array({});
        // Operands 0 and 1 are the gradient type and spread and 2 to 7 the matrix, so the stops
        // begin at 8.
        for (size_t i = 8; i < args.size(); ++i) {
            // A stop reads colour:alpha:ratio. In "ff0000:0.5:128" the colons are at 6 and 10, so
            // the alpha is the 3 characters from 7 and the ratio starts at 11.
            size_t first = args[i].find(':'), second = args[i].rfind(':');
            uint32_t at = uint32_t(i - 8);
            colours->setUintProperty(
                at, AvmCore::uintToAtom(uint32_t(std::stoul(args[i].substr(0, first), nullptr, 16))));
            alphas->setUintProperty(at, t.number(std::stod(args[i].substr(first + 1, second - first - 1))));
            ratios->setUintProperty(at, AvmCore::intToAtom(std::stoi(args[i].substr(second + 1))));
        }
        t.call(g, "beginGradientFill",
            { t.textAtom(args[0].c_str()), colours->toAtom(), alphas->toAtom(), ratios->toAtom(),
                matrix(numbersFrom(2, 8)), t.textAtom(args[1].c_str()) });
    } else if (op == "bitmap") {
        // The first operand is the cell size of the checkerboard, the second the repeat mode; any
        // word other than "repeat" turns repeating off.
        t.call(g, "beginBitmapFill",
            { checker(std::stoi(args[0]))->toAtom(), matrix(numbersFrom(2, 8)),
                args[1] == "repeat" ? pondrak::trueAtom : pondrak::falseAtom });
    } else if (op == "endfill") {
        t.call(g, "endFill");
    } else if (op == "line") {
        // The table gives thickness, colour, alpha, caps, joints and miter limit. Pixel hinting
        // and scale mode are fixed here, which is why operand 3 becomes the sixth argument.
        t.callLong(g, "lineStyle",
            { n(0), colour(1), n(2), pondrak::falseAtom, t.textAtom("normal"), t.textAtom(args[3].c_str()),
                t.textAtom(args[4].c_str()), n(5) });
    } else if (op == "noline") {
        t.call(g, "lineStyle");
    } else if (op == "move" || op == "lineto") {
        t.call(g, op == "move" ? "moveTo" : "lineTo", { n(0), n(1) });
    } else if (op == "curve") {
        t.call(g, "curveTo", { n(0), n(1), n(2), n(3) });
    } else if (op == "cubic") {
        t.call(g, "cubicCurveTo", { n(0), n(1), n(2), n(3), n(4), n(5) });
    } else if (op == "rect") {
        t.call(g, "drawRect", { n(0), n(1), n(2), n(3) });
    } else if (op == "path" || op == "triangles") {
        // A "/" separates the two lists; without one, `split` equals the operand count. For
        // "evenOdd 1 2 / 0 0 10 0" it is 3: the commands are operands 1 and 2, after the winding,
        // and the data the four numbers from 4 on.
        size_t split = std::find(args.begin(), args.end(), "/") - args.begin();
        size_t from = op == "path" ? 1 : 0;
        auto makeVector = [&](pondrak::BuiltinClassId kind, size_t a, size_t b) {
            return t.vector(kind, numbersFrom(a, b))->toAtom();
        };
        if (op == "path") {
            t.call(g, "drawPath",
                { makeVector(pondrak::BuiltinClassId::VectorInt, from, split),
                    makeVector(pondrak::BuiltinClassId::VectorDouble, split + 1, args.size()),
                    t.textAtom(args[0].c_str()) });
        } else {
            // Indices are optional: with no "/" null is passed, and the points are then used in
            // threes as they come.
            Atom indices = split < args.size() ? makeVector(pondrak::BuiltinClassId::VectorInt, split + 1, args.size())
                                               : pondrak::nullObjectAtom;
            t.call(g, "drawTriangles",
                { makeVector(pondrak::BuiltinClassId::VectorDouble, from, std::min(split, args.size())), indices });
        }
    } else if (op == "clear") {
        t.call(g, "clear");
    }
}

// Each scene is drawn by script into a sprite on the stage of a 40 x 40 movie, placed so that
// 40 x 40 windows of it make up the whole frame, which is compared with cairo's.
TEST_F(ApiGraphics, ScriptedDrawingsMatchCairoWithinPsnr)
{
    std::vector<glimt::render::testing::ReferenceScene> scenes
        = glimt::render::testing::readReferenceScenes(GLIMT_RENDER_TEST_DIR "/graphics_scene_table.txt");
    // A missing table would give no scenes, and the loop below would pass without comparing
    // anything.
    ASSERT_EQ(scenes.size(), 4u) << "graphics_scene_table.txt missing or short";
    std::ifstream file(GLIMT_APIDISPLAY_SQUARE_MOVIE, std::ios::binary);
    std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    for (const auto& scene : scenes) {
        // Collects the frame from its windows, one red-green-blue value per pixel in the layout of
        // the expected frame.
        std::vector<uint32_t> whole(scene.expected.size());
        for (int32_t top = 0; top < scene.height; top += 40) {
            // For a scene 100 pixels wide, `left` is 0, 40 and 80 but the last window starts at
            // 60, so columns 60 to 79 are simply written twice. A scene must be at least 40 pixels
            // each way for the start not to turn negative.
            for (int32_t left = 0; left < scene.width; left += 40) {
                // The window's last row and column stay within the scene.
                int32_t x0 = std::min(left, scene.width - 40), y0 = std::min(top, scene.height - 40);
                movie::HeadlessMoviePlayer::Options options;
                options.antialiasFactor = 4;
                movie::HeadlessMoviePlayer headless(options);
                std::string error;
                ASSERT_TRUE(headless.load(bytes, &error)) << error;
                headless.playFrame();
                // The player has to be lent before the stage and sprite are made, so that their
                // nodes belong to this movie and are drawn by its render.
                events().displayNodes().usePlayer(&headless.displayPlayer());
                runClean([&] {
                    ScriptObject* stage = make(ApiClass::Stage);
                    ScriptObject* sprite = make(ApiClass::Sprite);
                    call(stage, "addChild", { sprite->toAtom() });
                    set(sprite, "x", number(-x0));
                    set(sprite, "y", number(-y0));
                    // The entire scene is drawn for each window. The sprite's negative offset
                    // brings scene pixel x0,y0 to the window's corner, and only the part over the
                    // movie's 40 by 40 pixels is read.
                    SceneScript script(*this, graphicsOf(sprite));
                    for (const std::string& line : scene.lines)
                        script.play(line);
                });
                // The script calls only record commands; pixels appear with this render, so it
                // must follow the script.
                headless.render();
                std::vector<uint8_t> rgba = headless.display().rgba();
                for (int32_t y = 0; y < 40; ++y) {
                    for (int32_t x = 0; x < 40; ++x) {
                        // Four bytes to a pixel, row by row: at a width of 40, pixel 3,2 starts at
                        // byte (2 * 40 + 3) * 4 = 332.
                        size_t at = (size_t(y) * size_t(headless.width()) + size_t(x)) * 4;
                        // Alpha is dropped and the bytes are packed with red highest, so e0, 20,
                        // 20 becomes 0xe02020. The window offset turns the position into one in
                        // the scene.
                        whole[size_t(y + y0) * scene.width + size_t(x + x0)]
                            = uint32_t(rgba[at]) << 16 | uint32_t(rgba[at + 1]) << 8 | rgba[at + 2];
                    }
                }
                // `headless` is destroyed at the end of this pass, so the nodes must let go of its
                // player first. The assertion on loading returns earlier, but at that point the
                // player has not been lent yet.
                events().displayNodes().usePlayer(nullptr);
            }
        }
        // The tolerance of the renderer's own reference scenes at factor 4.
        EXPECT_GE(glimt::render::testing::psnr(whole, scene.expected), 30.0) << scene.name;
    }
}

} // namespace
} // namespace api::display::testing
