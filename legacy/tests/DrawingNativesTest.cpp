/*
 * Calls the drawing natives on a clip and compares what they leave in its command list. Most tests
 * are tables: draw() empties the root clip's list, makes one call and has describe() turn the
 * result into text, so an expected empty text means that the call recorded nothing. Where the
 * content version matters, the row sets it before drawing. The last tests look at the clip itself
 * instead: its redraw marks, scale-nine grid, children and the links its drawing list holds.
 */
#include "ClipTestTree.h"
#include "PixelBitmap.h"

#include "legacy/natives/ClipSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace legacytest;
using glimt::render::CommandHead;
using glimt::render::DrawingCommand;
using glimt::render::GraphicsCommandList;

namespace {

std::string number(double x)
{
    char text[32];
    // Four decimals hide the tiny remainder that the cosine of a quarter turn leaves in a matrix.
    // Adding 0.0 turns a negative zero into plain zero, which %g would otherwise print as "-0".
    std::snprintf(text, sizeof(text), "%g", std::round(x * 10000) / 10000 + 0.0);
    return text;
}

// One line per recorded command, with the fields the natives decide.
std::string describe(const GraphicsCommandList& list)
{
    std::string text;
    list.forEach([&](const CommandHead& head) {
        if (!text.empty())
            text += "; ";
        switch (head.type) {
        case DrawingCommand::MoveTo:
        case DrawingCommand::LineTo: {
            auto point = GraphicsCommandList::read<glimt::render::PointCommand>(head);
            text += std::string(head.type == DrawingCommand::MoveTo ? "move " : "line ") + std::to_string(point.x) + ","
                + std::to_string(point.y);
            break;
        }
        case DrawingCommand::CurveTo: {
            auto curve = GraphicsCommandList::read<glimt::render::CurveToCommand>(head);
            text += "curve " + std::to_string(curve.controlX) + "," + std::to_string(curve.controlY) + ","
                + std::to_string(curve.anchorX) + "," + std::to_string(curve.anchorY);
            break;
        }
        case DrawingCommand::SolidFill: {
            auto fill = GraphicsCommandList::read<glimt::render::SolidFillCommand>(head);
            // The stored alpha is divided by 255 to read as a percentage: 12750 prints as 50. The
            // division drops any remainder.
            text += "fill " + hexText(fill.color) + " alpha " + std::to_string(fill.alpha / 255) + (fill.noFill ? " none" : "");
            break;
        }
        case DrawingCommand::GradientFill: {
            auto fill = GraphicsCommandList::read<glimt::render::GradientFillCommand>(head);
            const auto& g = *fill.gradient;
            const auto& m = *fill.matrix;
            text += std::string(fill.isLine ? "line " : "") + (fill.gradientType ? "linear" : "radial") + " n=" + std::to_string(g.count)
                + " flags=" + hexText(fill.flags);
            // Two stops are enough to check the conversion; n still tells how many were kept.
            for (int i = 0; i < g.count && i < 2; ++i)
                text += " " + hexText(g.colors[i]) + "/" + std::to_string(g.alphas[i]) + "/" + std::to_string(g.ratios[i]);
            // Without stops the matrix is left out, so the form without arguments prints as
            // "radial n=0 flags=0".
            if (g.count)
                text += " m=" + number(m.getA()) + "," + number(m.getB()) + "," + number(m.getC()) + "," + number(m.getD()) + ","
                    + std::to_string(m.tx) + "," + std::to_string(m.ty) + (m.isFloat() ? " float" : " fixed");
            break;
        }
        case DrawingCommand::LineStyle: {
            // The "none" mark comes from the command's head, not from the style that follows it.
            auto style = GraphicsCommandList::read<glimt::render::LineStyleCommand>(head);
            text += "style " + std::to_string(style.thickness) + " " + hexText(style.color) + " alpha "
                + std::to_string(style.alpha / 255) + " flags " + hexText(style.flags) + " miter " + std::to_string(style.miterLimit)
                + (head.extra0 ? " none" : "");
            break;
        }
        case DrawingCommand::BitmapFill: {
            auto fill = GraphicsCommandList::read<glimt::render::BitmapFillCommand>(head);
            const auto& m = *fill.matrix;
            // A fill without a link would print "unlinked". No expected text has that word, so the
            // rows also check that the fill carries its link.
            text += "bitmap m=" + number(m.getA()) + "," + number(m.getB()) + "," + number(m.getC()) + "," + number(m.getD())
                + "," + std::to_string(m.tx) + "," + std::to_string(m.ty) + (fill.repeat ? " repeat" : " clamp")
                + (fill.smooth ? " smooth" : "") + (fill.link ? "" : " unlinked");
            break;
        }
        case DrawingCommand::EndFill:
            text += "end";
            break;
        default:
            // A command the switch doesn't list still shows up in the text, so an unexpected one
            // makes the comparison fail.
            text += "other";
            break;
        }
    });
    return text;
}

struct DrawingNatives : ClipTreeFixture {
    // The method numbers by which drawingNatives tells its functions apart. The list skips 10,
    // which no test here calls.
    enum : int64_t { kCreate = 0, kFill = 1, kGradient = 2, kMove = 3, kLine = 4, kCurve = 5, kStyle = 6, kEnd = 7,
        kClear = 8, kLineGradient = 9, kBitmapFill = 11, kGrid = 12, kSetGrid = 13 };

    // Sets the player's version and the root's together, so that a row never runs with the two at
    // odds. The setting stays until it is changed, which is why the tables repeat it for each row.
    void useVersion(int version)
    {
        player.setContentVersion(version);
        player.setRootContentVersion(version);
    }
    std::string draw(int64_t method, std::vector<ScriptAtom> args)
    {
        // Without this the text would also hold the commands of earlier rows.
        root.node.drawing.clear();
        call(drawingNatives, method, &root, std::move(args));
        return describe(root.node.drawing);
    }
    ScriptAtom n(double x) { return player.number(x); }
    ScriptAtom s(const char* text) { return player.string(text); }
    ScriptAtom list(std::vector<double> values)
    {
        std::vector<ScriptAtom> atoms;
        for (double v : values)
            atoms.push_back(n(v));
        return player.object(arrayOf(atoms));
    }
};

TEST_F(DrawingNatives, PathCoordinatesBecomeTwips)
{
    double nan = std::nan("");
    struct Case {
        int64_t method;
        std::vector<double> args;
        const char* drawn;
    };
    // Pixels are multiplied by 20 and cut towards zero: 1.5 gives 30, 0.04 gives 0.8 and so 0, and
    // -0.06 gives -1.2 and so -1. NaN counts as 0, and 1e12 stops at the largest 32-bit integer. A
    // line with one coordinate or a curve with three records nothing.
    const Case cases[] = {
        { kMove, { 1.5, -2.25 }, "move 30,-45" },
        { kMove, { nan, 3 }, "move 0,60" },
        { kLine, { 0.04, 0.06 }, "line 0,1" },
        { kLine, { -0.06, 1e12 }, "line -1,2147483647" },
        { kLine, { 4 }, "" },
        { kCurve, { 1, 2, 3, 4 }, "curve 20,40,60,80" },
        { kCurve, { 1, 2, 3 }, "" },
    };
    for (const Case& c : cases) {
        std::vector<ScriptAtom> args;
        for (double x : c.args)
            args.push_back(n(x));
        EXPECT_EQ(draw(c.method, args), c.drawn) << c.method << " " << c.args.size();
    }
    // A text argument is a number as any other conversion reads it.
    EXPECT_EQ(draw(kMove, { s("2"), s("x") }), "move 40,0");
}

TEST_F(DrawingNatives, SolidFillsAndTheirAlphaRules)
{
    struct Case {
        int version;
        std::vector<ScriptAtom> args;
        const char* drawn;
    };
    // A missing colour, or a default atom in its place, gives the "none" form. A colour keeps its
    // low 24 bits, so 0x1123456 becomes 123456. Alpha prints as whole percent and is held to 0 to
    // 100: 50.9 gives 50, 250 gives 100 and -3 gives 0.
    const Case cases[] = {
        { 10, {}, "fill ffffff alpha 100 none" },
        { 10, { ScriptAtom() }, "fill ffffff alpha 100 none" },
        { 10, { n(0xFF0000) }, "fill ff0000 alpha 100" },
        { 10, { n(0x1123456), n(50.9) }, "fill 123456 alpha 50" },
        { 10, { n(255), n(250) }, "fill ff alpha 100" },
        { 10, { n(255), n(-3) }, "fill ff alpha 0" },
        { 7, { n(255), s("40.7") }, "fill ff alpha 40" },
    };
    for (const Case& c : cases) {
        useVersion(c.version);
        EXPECT_EQ(draw(kFill, c.args), c.drawn) << c.drawn;
    }
}

TEST_F(DrawingNatives, GradientsReadTheirArraysAndMatrixForms)
{
    // A side of 1638.4 pixels means scale 1. The translation is the centre of the box in twips:
    // (10 + 819.2) * 20 = 16584 and (20 + 819.2) * 20 = 16784.
    ScriptAtom box = player.object(objectOf({ { "matrixType", s("box") }, { "x", n(10) }, { "y", n(20) },
        { "w", n(1638.4) }, { "h", n(1638.4) }, { "r", n(0) } }));
    // A quarter turn moves the scales off the diagonal: the width's 1 goes to b and the height's
    // 3276.8 / 1638.4 = 2 goes to c, negated. The centre is 819.2 * 20 = 16384 across and 1638.4 *
    // 20 = 32768 down.
    ScriptAtom turnedBox = player.object(objectOf({ { "matrixType", s("box") }, { "x", n(0) }, { "y", n(0) },
        { "w", n(1638.4) }, { "h", n(3276.8) }, { "r", n(M_PI / 2) } }));
    // Every member but r is there; the one gap is enough for the gradient to be refused.
    ScriptAtom boxWithoutR = player.object(
        objectOf({ { "matrixType", s("box") }, { "x", n(0) }, { "y", n(0) }, { "w", n(10) }, { "h", n(10) } }));
    // Has all the letters of the three-by-three form and still draws nothing: once matrixType is
    // present it must be exactly "box", and there is no falling back to the letters.
    ScriptAtom otherType = player.object(objectOf({ { "matrixType", s("Box") }, { "a", n(1) }, { "b", n(0) },
        { "d", n(0) }, { "e", n(1) }, { "g", n(0) }, { "h", n(0) } }));
    // Here a and e are divided by 1638.4, so 16384 gives scale 10, and g and h are the translation
    // in pixels: 100 * 20 = 2000 and 50 * 20 = 1000.
    ScriptAtom threeByThree = player.object(objectOf(
        { { "a", n(16384) }, { "b", n(0) }, { "d", n(0) }, { "e", n(16384) }, { "g", n(100) }, { "h", n(50) } }));
    ScriptAtom withoutE = player.object(
        objectOf({ { "a", n(16384) }, { "b", n(0) }, { "d", n(0) }, { "g", n(100) }, { "h", n(50) } }));
    // In this form a to d are taken as they are, and just the translation is converted: 5 * 20 =
    // 100 and 6 * 20 = 120.
    ScriptAtom plain = player.object(objectOf(
        { { "a", n(2) }, { "b", n(0) }, { "c", n(0) }, { "d", n(3) }, { "tx", n(5) }, { "ty", n(6) } }));
    // The second colour has a bit above the low 24, which is dropped, so it prints as ff.
    ScriptAtom colors = list({ 0xFF0000, 0x10000FF });
    // Percentages become bytes: 100 gives 255, and 50 gives 127.5, cut to 127.
    ScriptAtom alphas = list({ 100, 50 });
    ScriptAtom ratios = list({ 0, 255 });
    const char* boxDrawn = "linear n=2 flags=0 ff0000/255/0 ff/127/255 m=1,0,0,1,16584,16784 float";
    struct Case {
        int version;
        std::vector<ScriptAtom> args;
        const char* drawn;
    };
    // The same box gives a float matrix under version 10 and a fixed one under version 7. A
    // refused gradient records nothing at all: the type is matched with its case, the three arrays
    // must have the same length, a ratio may not pass 255, and a matrix that is no object isn't
    // replaced by a default. A missing or undefined type is not refused but gives the gradient
    // without stops.
    const Case cases[] = {
        { 10, { s("linear"), colors, alphas, ratios, box }, boxDrawn },
        { 10, { s("linear"), colors, alphas, ratios, turnedBox },
            "linear n=2 flags=0 ff0000/255/0 ff/127/255 m=0,1,-2,0,16384,32768 float" },
        { 7, { s("linear"), colors, alphas, ratios, box },
            "linear n=2 flags=0 ff0000/255/0 ff/127/255 m=1,0,0,1,16584,16784 fixed" },
        { 10, { s("radial"), colors, alphas, ratios, threeByThree },
            "radial n=2 flags=0 ff0000/255/0 ff/127/255 m=10,0,0,10,2000,1000 float" },
        { 10, { s("linear"), colors, alphas, ratios, plain },
            "linear n=2 flags=0 ff0000/255/0 ff/127/255 m=2,0,0,3,100,120 float" },
        { 10, { s("linear"), colors, alphas, ratios, withoutE }, "" },
        { 10, { s("linear"), colors, alphas, ratios, boxWithoutR }, "" },
        { 10, { s("linear"), colors, alphas, ratios, otherType }, "" },
        { 10, { s("Linear"), colors, alphas, ratios, box }, "" },
        { 10, { s("linear"), colors, list({ 100 }), ratios, box }, "" },
        { 10, { s("linear"), colors, alphas, ratios, n(3) }, "" },
        { 10, { s("linear"), colors, alphas, list({ 0, 256 }), box }, "" },
        { 10, {}, "radial n=0 flags=0" },
        { 10, { ScriptAtom(), n(1) }, "radial n=0 flags=0" },
        // Spread, interpolation and the focal point, from version 8 only.
        { 7, { s("linear"), colors, alphas, ratios, box, s("reflect") }, "" },
        { 10, { s("linear"), colors, alphas, ratios, box, s("reflect"), s("linearRGB") },
            "linear n=2 flags=a00 ff0000/255/0 ff/127/255 m=1,0,0,1,16584,16784 float" },
        { 10, { s("linear"), colors, alphas, ratios, box, s("repeat"), s("rgb"), n(0.5) },
            "linear n=2 flags=1000 ff0000/255/0 ff/127/255 m=1,0,0,1,16584,16784 float" },
        { 10, { s("radial"), colors, alphas, ratios, box, s("pad"), s("rgb"), n(-0.5) },
            "radial n=2 flags=181 ff0000/255/0 ff/127/255 m=1,0,0,1,16584,16784 float" },
        { 10, { s("radial"), colors, alphas, ratios, box, s("REFLECT"), s("rgb"), n(9) },
            "radial n=2 flags=ff ff0000/255/0 ff/127/255 m=1,0,0,1,16584,16784 float" },
        { 10, { s("linear"), colors, alphas, ratios, box, s("pad"), s("rgb"), n(0), n(0) }, "" },
    };
    // In the radial rows the focal point is scaled by 255 into the low bits of the flags: -0.5
    // gives -127, which in nine bits is 512 - 127 = 385, or 181 in hex, and 9 is first held to 1
    // and gives ff. The linear row with 0.5 shows no such bits. "REFLECT" in capitals adds nothing
    // to the flags, just like "pad", and a ninth argument refuses the call.
    for (const Case& c : cases) {
        useVersion(c.version);
        EXPECT_EQ(draw(kGradient, c.args), c.drawn) << c.version << " " << c.args.size() << " " << c.drawn;
    }
    // The line gradient takes the same arguments.
    useVersion(10);
    // The stops and matrix must match the fill's exactly; the prefix comes from the command's
    // isLine field.
    EXPECT_EQ(draw(kLineGradient, { s("linear"), colors, alphas, ratios, box }), std::string("line ") + boxDrawn);
}

TEST_F(DrawingNatives, GradientColourCountsByVersion)
{
    std::vector<double> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(i);
    ScriptAtom box = player.object(objectOf({ { "matrixType", s("box") }, { "x", n(0) }, { "y", n(0) },
        { "w", n(1638.4) }, { "h", n(1638.4) }, { "r", n(0) } }));
    // Twenty colours are too many for either version. The surplus is cut off, to 8 under version 7
    // and to 16 under version 8, and the gradient is still drawn.
    for (auto [version, count] : { std::pair { 7, 8 }, std::pair { 8, 16 } }) {
        useVersion(version);
        std::string drawn = draw(kGradient, { s("linear"), list(twenty), list(twenty), list(twenty), box });
        EXPECT_EQ(drawn.substr(0, drawn.find(" flags")), "linear n=" + std::to_string(count)) << version;
    }
}

TEST_F(DrawingNatives, LineStylesByVersion)
{
    struct Case {
        int version;
        std::vector<ScriptAtom> args;
        const char* drawn;
    };
    // The width is cut to whole pixels before it becomes twips, so 3.9 gives 60 and not 78, and it
    // stops at 255 pixels, which is 5100. The miter limit is stored times 256: left out it is 3,
    // giving 768, 0.5 is raised to 1, giving 256, and 1000 ends at 65535. With a bevel joint it
    // stays 0 even though 5 was passed. Version 7 takes the width, colour and alpha and ignores
    // the rest.
    const Case cases[] = {
        { 10, {}, "style 20 0 alpha 100 flags 0 miter 0 none" },
        { 10, { n(3.9) }, "style 60 0 alpha 100 flags 0 miter 0" },
        { 10, { n(300), n(0xFF00FF), n(30) }, "style 5100 ff00ff alpha 30 flags 0 miter 0" },
        { 10, { n(1), n(0), n(100), player.boolean(true), s("none"), s("square"), s("miter") },
            "style 20 0 alpha 100 flags 2a7 miter 768" },
        { 10, { n(1), n(0), n(100), player.boolean(false), s("vertical"), s("none"), s("bevel"), n(5) },
            "style 20 0 alpha 100 flags 152 miter 0" },
        { 10, { n(1), n(0), n(100), player.boolean(false), s("horizontal"), s("round"), s("miter"), n(0.5) },
            "style 20 0 alpha 100 flags 24 miter 256" },
        { 10, { n(1), n(0), n(100), player.boolean(false), s("normal"), s("round"), s("miter"), n(1000) },
            "style 20 0 alpha 100 flags 20 miter 65535" },
        { 7, { n(1), n(0), n(100), player.boolean(true), s("none"), s("square"), s("miter") },
            "style 20 0 alpha 100 flags 0 miter 0" },
    };
    for (const Case& c : cases) {
        useVersion(c.version);
        EXPECT_EQ(draw(kStyle, c.args), c.drawn) << c.drawn;
    }
}

TEST_F(DrawingNatives, EndFillClearAndRedraws)
{
    // These calls bypass draw(), so the three commands gather in one list.
    call(drawingNatives, kFill, &root, { n(0xFF) });
    call(drawingNatives, kMove, &root, { n(1), n(1) });
    call(drawingNatives, kEnd, &root);
    EXPECT_EQ(describe(root.node.drawing), "fill ff alpha 100; move 20,20; end");
    // One mark for each of the three calls, endFill included.
    EXPECT_EQ(root.node.dirtyMarks, 3);
    call(drawingNatives, kClear, &root);
    EXPECT_EQ(root.node.drawing.count(), 0);
    // Without a target timeline, or on a value that is no clip, nothing is drawn.
    std::vector<ScriptAtom> args { n(1), n(1) };
    // The second field, the target timeline, is null although the this value is the root clip.
    // That alone keeps the call from drawing.
    NativeCallInfo info { &player, nullptr, 2, args.data(), false, ScriptAtom(), clipAtom(&root), kMove, 0, nullptr };
    drawingNatives(info);
    EXPECT_EQ(root.node.drawing.count(), 0);
    EXPECT_EQ(player.invoke(drawingNatives, kMove, player.object(player.newScriptObject(0)), { n(1), n(1) }).getType(),
        kTypeUndefined);
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(DrawingNatives, ScaleNineGrid)
{
    ScriptAtom rect = player.object(objectOf({ { "x", n(10) }, { "y", n(20) }, { "width", n(30) }, { "height", n(40) } }));
    EXPECT_TRUE(call(drawingNatives, kSetGrid, &root, { rect }).isTrue());
    // The grid holds edges, not sizes, in twips: the right edge is (10 + 30) * 20 = 800 and the
    // bottom edge (20 + 40) * 20 = 1200.
    EXPECT_EQ(root.node.grid.xmin, 200);
    EXPECT_EQ(root.node.grid.xmax, 800);
    EXPECT_EQ(root.node.grid.ymin, 400);
    EXPECT_EQ(root.node.grid.ymax, 1200);
    EXPECT_EQ(arguments(call(drawingNatives, kGrid, &root)), "10,20,30,40");
    // An inverted rectangle, or anything else, clears the grid.
    ScriptAtom inverted = player.object(objectOf({ { "x", n(10) }, { "y", n(20) }, { "width", n(-30) }, { "height", n(40) } }));
    for (const ScriptAtom& value : { inverted, n(4) }) {
        // A good grid is set before each bad value, so the checks below show that a refused value
        // also removes the grid that was there.
        call(drawingNatives, kSetGrid, &root, { rect });
        EXPECT_FALSE(call(drawingNatives, kSetGrid, &root, { value }).isTrue());
        EXPECT_EQ(root.node.grid.xmin, kNoScaleNineGrid);
        EXPECT_EQ(call(drawingNatives, kGrid, &root).getType(), kTypeUndefined);
    }
}

TEST_F(DrawingNatives, CreateEmptyClipDepthsAndNames)
{
    struct Case {
        int rootVersion;
        std::vector<ScriptAtom> args;
        bool made;
        int32_t internalDepth;
        bool returned;
    };
    // The internal depth is the script depth plus 16384: 5 becomes 0x4005 and -16384 becomes 0. At
    // the top, 2130690044 gives 0x7EFFFFFC and one more is refused. A call without a depth makes
    // no clip.
    const Case cases[] = {
        { 10, { s("a"), n(5) }, true, 0x4005, true },
        { 10, { s("a"), n(-16384) }, true, 0, true },
        { 10, { s("a"), n(-16385) }, false, 0, false },
        // Content of version 5 and below may place clips under the script depths, and gets no result.
        { 5, { s("a"), n(-16385) }, true, -1, false },
        { 5, { s("a"), n(3) }, true, 0x4003, false },
        { 10, { s("a"), n(2130690045) }, false, 0, false },
        { 10, { s("a"), n(2130690044) }, true, 0x7EFFFFFC, true },
        { 10, { s("a") }, false, 0, false },
    };
    for (const Case& c : cases) {
        root.children.clear();
        // The root's version alone decides the rows here, so the player's own is left as it is.
        player.setRootContentVersion(c.rootVersion);
        ScriptAtom made = call(drawingNatives, kCreate, &root, c.args);
        // Stops the test on a wrong count, because children[0] is read further down.
        ASSERT_EQ(root.children.size(), c.made ? 1u : 0u) << c.internalDepth;
        // Whether a clip was made and whether it was returned are checked apart, since the version
        // 5 rows make one and return no clip.
        EXPECT_EQ(made.getType() == kTypeClip, c.returned) << c.internalDepth;
        if (!c.made)
            continue;
        EXPECT_STREQ(root.children[0]->instanceName(), "a");
        EXPECT_EQ(root.children[0]->node.internalDepth, c.internalDepth);
        if (c.returned)
            EXPECT_EQ(made.toScriptThread(), root.children[0]);
    }
}

TEST_F(DrawingNatives, BitmapFills)
{
    std::string log;
    ScriptAtom bitmap = player.object(pixelBitmapObject(player, 4, 4, &log));
    ScriptAtom matrix = player.object(
        objectOf({ { "a", n(2) }, { "b", n(0) }, { "c", n(0) }, { "d", n(1) }, { "tx", n(5) }, { "ty", n(6) } }));
    ScriptAtom disposed = player.object(pixelBitmapObject(player, 4, 4, &log));
    // The object stays valid as a value while its bitmap is gone, and a fill with it must record
    // nothing.
    bitmapOfScriptObject(disposed.getObject())->dispose();
    struct Case {
        std::vector<ScriptAtom> args;
        const char* drawn;
    };
    // One bitmap pixel covers 20 twips, so the fill without a matrix has scale 20, and a = 2 gives
    // 40. Left out, repeat is on and smoothing off. A matrix argument that is no object is
    // ignored, whereas a gradient is refused for it.
    const Case cases[] = {
        { { bitmap }, "bitmap m=20,0,0,20,0,0 repeat" },
        { { bitmap, matrix }, "bitmap m=40,0,0,20,100,120 repeat" },
        { { bitmap, n(1), player.boolean(false) }, "bitmap m=20,0,0,20,0,0 clamp" },
        { { bitmap, ScriptAtom(), player.boolean(true), player.boolean(true) }, "bitmap m=20,0,0,20,0,0 repeat smooth" },
        { { n(3) }, "" },
        { { disposed }, "" },
        { {}, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(kBitmapFill, c.args), c.drawn) << c.drawn;
    // The drawing list holds the bitmap's link until it is cleared.
    EXPECT_EQ(CountedLink::alive(), 0);
    call(drawingNatives, kBitmapFill, &root, { bitmap });
    EXPECT_EQ(CountedLink::alive(), 1);
    call(drawingNatives, kClear, &root);
    EXPECT_EQ(CountedLink::alive(), 0);
    EXPECT_TRUE(player.raisedErrors().empty());
}

} // namespace
