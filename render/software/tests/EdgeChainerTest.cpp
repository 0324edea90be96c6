// Outlines collected from a drawing and chained back into path commands: fill order, edges
// shared by two fills, centre lines stored out of order, outlined strokes.
#include "render/software/EdgeChainer.h"
#include "render/software/RenderNode.h"
#include "render/software/Stroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace glimt::render;

namespace {

foundation::CURVE line(foundation::SPOINT from, foundation::SPOINT to)
{
    foundation::CURVE curve;
    curve.setLine(from, to);
    return curve;
}

foundation::CURVE curve(foundation::SPOINT from, foundation::SPOINT control, foundation::SPOINT to)
{
    // The flag is cleared explicitly so that the segment counts as a curve whatever the three
    // points are, even when they lie on one line.
    foundation::CURVE c;
    c.set(from, control, to);
    c.isLine = false;
    return c;
}

// Runs the whole chaining pass with an identity matrix, so the points come out in the coordinates
// they were drawn in. Edges have to be added before chain() is called. The result holds pointers
// to fills, so the drawing must outlive any reading of them.
ChainedOutlines chainOutlines(NodeDrawing& drawing)
{
    ChainedOutlines out;
    foundation::MATRIX identity;
    identity.setIdentity();
    EdgeChainer chainer(identity, out);
    chainer.addEdges(drawing.list());
    chainer.chain();
    return out;
}

// The chained output as text: per fill "#order rule,width:" then "M x y", "L x y", "Q cx cy x y".
std::string chained(NodeDrawing& drawing)
{
    ChainedOutlines out = chainOutlines(drawing);
    std::ostringstream text;
    // Three cursors move at different speeds: i over the points, command over the drawing commands
    // and fill over the fills. A separator uses up a fill but no command.
    size_t command = 0, fill = 0;
    for (size_t i = 0; i < out.points.size();) {
        // A separator takes two points: the first is recognised by its x, the second carries the
        // winding rule in x and the width in y. Both are skipped together, otherwise the rule and
        // width would be read as a coordinate.
        if (out.points[i].x == ChainedOutlines::kSeparator) {
            text << (i ? " " : "") << "#" << out.fills[fill++]->orderKey << " " << out.points[i + 1].x << ","
                 << out.points[i + 1].y << ":";
            i += 2;
            continue;
        }
        int32_t code = out.commands[command++];
        text << " " << (code == 1 ? "M" : code == 2 ? "L" : "Q");
        // A curve owns two points, control then end, while a move or a line owns one. For "Q 50
        // -40 100 0" the cursor therefore advances by 2.
        size_t count = code == 3 ? 2 : 1;
        for (size_t k = 0; k < count; ++k)
            text << " " << out.points[i + k].x << " " << out.points[i + k].y;
        i += count;
    }
    // The loop is driven by the points alone, so these checks catch commands or fills left over at
    // the end, and make sure there is one matrix for each fill.
    EXPECT_EQ(command, out.commands.size());
    EXPECT_EQ(fill, out.fills.size());
    EXPECT_EQ(out.matrices.size(), out.fills.size());
    return text.str();
}

// Adds an opaque fill to the drawing. The red value does not show in the chained text; fills are
// told apart there by their order key, which the cases below expect to be 0 for the first added
// and 1 for the second.
RColor* solid(NodeDrawing& drawing, int red)
{
    RColor* fill = drawing.addFill();
    fill->setSolid(nullptr, red, 0, 0, 255);
    return fill;
}

} // namespace

TEST(EdgeChainer, ChainsEachFillInOrderWithSharedEdgesTurnedRound)
{
    struct Case {
        const char* what;
        std::function<void(NodeDrawing&)> draw;
        const char* expected;
    };
    const Case cases[] = {
        { "a rectangle of one fill: move and four lines",
            [](NodeDrawing& d) {
                RColor* red = solid(d, 255);
                EdgeBuilder& areas = d.edges(kTwoFill);
                areas.setFill(red);
                areas.addSegment(line({ 0, 0 }, { 100, 0 }));
                areas.addSegment(line({ 100, 0 }, { 100, 50 }));
                areas.addSegment(line({ 100, 50 }, { 0, 50 }));
                areas.addSegment(line({ 0, 50 }, { 0, 0 }));
            },
            "#0 1,0: M 0 0 L 100 0 L 100 50 L 0 50 L 0 0" },
        { "edges stored out of order still close one loop; a curve keeps its control",
            [](NodeDrawing& d) {
                RColor* red = solid(d, 255);
                EdgeBuilder& areas = d.edges(kTwoFill);
                areas.setFill(red);
                // The loop starts with the edge stored first, at 100 50, and then follows matching
                // end points: 0 50 leads to the third edge, 0 0 to the curve, and 100 0 to the
                // last.
                areas.addSegment(line({ 100, 50 }, { 0, 50 }));
                areas.addSegment(curve({ 0, 0 }, { 50, -40 }, { 100, 0 }));
                areas.addSegment(line({ 0, 50 }, { 0, 0 }));
                areas.addSegment(line({ 100, 0 }, { 100, 50 }));
            },
            "#0 1,0: M 100 50 L 0 50 L 0 0 Q 50 -40 100 0 L 100 50" },
        { "an edge between two fills goes to each, turned round for the second",
            [](NodeDrawing& d) {
                RColor* left = solid(d, 255);
                RColor* right = solid(d, 128);
                EdgeBuilder& areas = d.edges(kTwoFill);
                areas.setFill(left);
                areas.addSegment(line({ 50, 50 }, { 0, 50 }));
                areas.addSegment(line({ 0, 50 }, { 0, 0 }));
                areas.addSegment(line({ 0, 0 }, { 50, 0 }));
                areas.setFill(right);
                areas.addSegment(line({ 50, 0 }, { 100, 0 }));
                areas.addSegment(line({ 100, 0 }, { 100, 50 }));
                areas.addSegment(line({ 100, 50 }, { 50, 50 }));
                areas.setFill(left, right);
                // Neither fill's loop closes without this edge. The left one uses it as stored,
                // from 50 0 to 50 50; the right one ends at 50 50 and needs it the other way,
                // giving the final "L 50 0".
                areas.addSegment(line({ 50, 0 }, { 50, 50 }));
            },
            "#0 1,0: M 50 50 L 0 50 L 0 0 L 50 0 L 50 50 #1 1,0: M 50 0 L 100 0 L 100 50 L 50 50 L 50 0" },
        { "fills come out by order key, not by their place in the list",
            [](NodeDrawing& d) {
                RColor* first = solid(d, 255);
                RColor* second = solid(d, 128);
                // The keys are set against the order of adding, so the fill added second, with key
                // 3, must be written before the one with key 7.
                first->orderKey = 7;
                second->orderKey = 3;
                EdgeBuilder& areas = d.edges(kEvenOdd);
                areas.setFill(first);
                // The temporary vector lives until the end of the full statement, so its data
                // stays valid during the call. Three points give three edges, as the polygon is
                // closed back to its first point.
                areas.addPolygon(std::vector<foundation::SPOINT> { { 0, 0 }, { 10, 0 }, { 10, 10 } }.data(), 3);
                areas.setFill(second);
                areas.addPolygon(std::vector<foundation::SPOINT> { { 20, 0 }, { 30, 0 }, { 30, 10 } }.data(), 3);
            },
            "#3 1,0: M 20 0 L 30 0 L 30 10 L 20 0 #7 1,0: M 0 0 L 10 0 L 10 10 L 0 0" },
        { "a hole is a second subpath of the same fill",
            [](NodeDrawing& d) {
                RColor* red = solid(d, 255);
                EdgeBuilder& areas = d.edges(kTwoFill);
                areas.setFill(red);
                areas.addPolygon(std::vector<foundation::SPOINT> { { 0, 0 }, { 90, 0 }, { 90, 90 }, { 0, 90 } }.data(), 4);
                // The triangle shares no point with the square, so chaining cannot continue into
                // it and a second move is written under the same separator.
                areas.addPolygon(std::vector<foundation::SPOINT> { { 30, 30 }, { 60, 30 }, { 60, 60 } }.data(), 3);
            },
            "#0 1,0: M 0 0 L 90 0 L 90 90 L 0 90 L 0 0 M 30 30 L 60 30 L 60 60 L 30 30" },
        { "an open stroke stored last to first starts at its first point, with its width",
            [](NodeDrawing& d) {
                RColor* ink = solid(d, 255);
                Stroker stroker(d.edges(kNonZero), 0, 0, 1);
                stroker.begin(40, ink);
                // The segments arrive out of order: the middle, the end, then the start.
                stroker.addSegment(line({ 10, 0 }, { 20, 10 }));
                stroker.addSegment(line({ 20, 10 }, { 30, 0 }));
                // Only 0 0 has no segment ending at it, so the path starts there although this
                // segment is stored last. The rule is 2 and the width 40, as passed to begin().
                stroker.addSegment(line({ 0, 0 }, { 10, 0 }));
                stroker.end();
            },
            "#0 2,40: M 0 0 L 10 0 L 20 10 L 30 0" },
        { "a closed centre line is one loop from the segment stored first",
            [](NodeDrawing& d) {
                RColor* ink = solid(d, 255);
                Stroker stroker(d.edges(kNonZero), 0, 0, 1);
                stroker.begin(20, ink);
                stroker.addSegment(line({ 0, 0 }, { 10, 0 }));
                stroker.addSegment(line({ 10, 0 }, { 10, 10 }));
                // Here every point has a segment ending at it, so there is no free start and the
                // loop begins at the segment stored first.
                stroker.addSegment(line({ 10, 10 }, { 0, 0 }));
                stroker.end();
            },
            "#0 2,20: M 0 0 L 10 0 L 10 10 L 0 0" },
    };
    for (const Case& c : cases) {
        NodeDrawing drawing;
        // Collecting is switched on before anything is drawn, and each case gets a new drawing, so
        // order keys start again from 0.
        drawing.setCollectingOutlines(true);
        c.draw(drawing);
        EXPECT_EQ(chained(drawing), c.expected) << c.what;
    }
}

// Only plain strokes of solid fills are kept as centre lines; caps, joins, hinting or a
// gradient make the stroke an outline of non-zero loops, never turned round.
TEST(EdgeChainer, StrokesWithStylesOrPaintsAreChainedAsOutlines)
{
    // One stroke setup: the style flags, whether the paint is a gradient, and whether the stroker
    // is expected to keep the centre line instead of building an outline.
    struct Case {
        const char* what;
        uint16_t flags;
        bool gradient;
        bool centreLine;
    };
    const Case cases[] = {
        { "plain solid", 0, false, true },
        { "square caps", Stroker::kStartCapSquare | Stroker::kEndCapSquare, false, false },
        { "miter joins", Stroker::kJoinMiter, false, false },
        { "pixel hinting", Stroker::kPixelHinting, false, false },
        { "gradient paint", 0, true, false },
    };
    for (const Case& c : cases) {
        NodeDrawing drawing;
        drawing.setCollectingOutlines(true);
        RColor* ink = drawing.addFill();
        if (c.gradient) {
            // Zero initialisation leaves the first ratio at 0, so setting the second to 255 makes
            // a ramp from opaque black to opaque white.
            GradientStops stops {};
            stops.count = 2;
            stops.ratios[1] = 255;
            stops.colours[0] = 0xFF000000;
            stops.colours[1] = 0xFFFFFFFF;
            foundation::MATRIX identity;
            identity.setIdentity();
            ink->setGradient(nullptr, true, 0, 0, identity, identity, stops);
        } else {
            ink->setSolid(nullptr, 0, 0, 0, 255);
        }
        Stroker stroker(drawing.edges(kNonZero), c.flags, 3 << 8, 1);
        stroker.begin(200, ink);
        // The same open right angle is stroked in every case, so differences in the result come
        // only from the flags and the paint.
        stroker.addSegment(line({ 0, 0 }, { 1000, 0 }));
        stroker.addSegment(line({ 1000, 0 }, { 1000, 1000 }));
        stroker.end();
        EXPECT_EQ(stroker.keepsCentreLine(), c.centreLine) << c.what;
        ChainedOutlines out = chainOutlines(drawing);
        ASSERT_EQ(out.fills.size(), 1u) << c.what;
        // Guards the reads of points[1] below, the second half of the separator, which holds rule
        // and width.
        ASSERT_GE(out.points.size(), 2u);
        EXPECT_EQ(out.points[1].x, 2) << c.what << ": strokes are chained with non-zero winding";
        // A centre line needs its width, 200, to be drawn later. An outline already has the
        // thickness in its shape, so its width is 0.
        EXPECT_EQ(out.points[1].y, c.centreLine ? 200 : 0) << c.what;
        // A kept centre line is one move and two lines, the commands 1, 2, 2. An outline must show
        // at least two moves, since its pieces are not joined into a single loop.
        size_t moves = std::count(out.commands.begin(), out.commands.end(), int32_t(ChainedOutlines::kMoveTo));
        if (c.centreLine)
            EXPECT_EQ(out.commands, (std::vector<int32_t> { 1, 2, 2 })) << c.what;
        else
            EXPECT_GT(moves, 1u) << c.what << ": the outline's pieces are loops of their own";
    }
}
