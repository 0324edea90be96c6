/*
 * Checks how drawing calls become compact records, how their bounds are kept, and what comes out
 * when they are replayed. A typical test records a few calls into a list, then inspects the
 * records through a visitor, or replays them into a small sink or builder that writes down what it
 * is sent. Moves, lines and curves are given in twips, while line thickness, paths and triangles
 * are given in pixels and scaled by 20 when recorded, so expected values mix both units. The cubic
 * tests compare against a table of reference curves, and the path buffer tests check storage
 * growth and where a walk stops.
 */
#include "render/commands/GraphicsCommandList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace glimt::render {
namespace {

// A reference cubic: its four control points, the exact integer box, and 33 points on the curve,
// of which samples[32] is the end point.
struct CubicCase {
    foundation::SPOINT controls[4];
    foundation::SRECT bounds;
    foundation::FloatPoint samples[33];
};

const CubicCase cubicCases[] = {
#include "render/commands/tests/CubicReference.inc"
};

// Under this matrix device units equal twips, so tolerances and expected curves can be compared
// with the recorded numbers directly.
foundation::MATRIX identity()
{
    foundation::MATRIX m;
    m.setIdentity();
    return m;
}

// Collects the quadratics as (control, anchor) pairs. The start points are not stored: the first
// quadratic starts at controls[0] and each later one at the anchor before it. A fixedDepth of -1
// sets no fixed depth, so the tolerance decides, up to the limit of 5.
std::vector<std::pair<foundation::FloatPoint, foundation::FloatPoint>> approximate(
    const CubicCase& c, double tolerance, int fixedDepth = -1)
{
    foundation::FloatPoint points[4];
    for (int i = 0; i < 4; i++)
        points[i] = { float(c.controls[i].x), float(c.controls[i].y) };
    std::vector<std::pair<foundation::FloatPoint, foundation::FloatPoint>> quads;
    GraphicsCommandList::approximateCubic(
        points, identity(), tolerance, fixedDepth, [&](foundation::FloatPoint control, foundation::FloatPoint anchor) {
            quads.push_back({ control, anchor });
        });
    return quads;
}

TEST(GraphicsCommandList, CubicBoundsMatchTheExactCurve)
{
    for (const CubicCase& c : cubicCases) {
        foundation::FloatPoint points[4];
        for (int i = 0; i < 4; i++)
            points[i] = { float(c.controls[i].x), float(c.controls[i].y) };
        // The box must match exactly, rounding included. The pointer difference puts the row
        // number of the failing cubic in the message.
        EXPECT_EQ(GraphicsCommandList::cubicBounds(points), c.bounds) << "cubic " << &c - cubicCases;
    }
}

TEST(GraphicsCommandList, QuadraticsStayCloseToTheCubic)
{
    for (double tolerance : { 1.0, 4.0 }) {
        for (const CubicCase& c : cubicCases) {
            auto quads = approximate(c, tolerance);
            ASSERT_GE(quads.size(), 1u);
            // Each level of splitting doubles the count, so the depth limit of 5 allows at most
            // 2^5 = 32 quadratics.
            ASSERT_LE(quads.size(), 32u);
            // Sample the chain of quadratics densely.
            std::vector<foundation::FloatPoint> chain;
            foundation::FloatPoint start = { float(c.controls[0].x), float(c.controls[0].y) };
            for (auto& [control, anchor] : quads) {
                // Both ends are sampled, giving 65 points for each quadratic, so the joints
                // between neighbours are in the chain as well.
                for (int i = 0; i <= 64; i++) {
                    double t = i / 64.0, u = 1 - t;
                    chain.push_back({ float(u * u * start.x + 2 * u * t * control.x + t * t * anchor.x),
                        float(u * u * start.y + 2 * u * t * control.y + t * t * anchor.y) });
                }
                start = anchor;
            }
            // After the loop start holds the last anchor, which must land on the cubic's end
            // exactly and not merely within the tolerance.
            EXPECT_EQ(start.x, c.samples[32].x);
            double worst = 0;
            // The distance is measured from the cubic to the chain: each reference sample takes
            // its nearest chain point, and the largest of those distances is kept.
            for (const foundation::FloatPoint& sample : c.samples) {
                double best = 1e300;
                for (const foundation::FloatPoint& p : chain)
                    best = std::min(best, std::hypot(double(p.x) - sample.x, double(p.y) - sample.y));
                worst = std::max(worst, best);
            }
            // The split stops once the quadratic's point at one third lies within 2 × tolerance
            // of the cubic's control; the curves then stay within a few tolerances, unless the
            // depth limit stopped the split first.
            double limit = quads.size() == 32 ? 40.0 : 4 * tolerance + 2;
            // The limit works out as 4 × 1 + 2 = 6 for tolerance 1 and 4 × 4 + 2 = 18 for
            // tolerance 4. A full 32 quadratics means the depth may have ended the split, hence
            // the looser 40.
            EXPECT_LE(worst, limit) << "cubic " << &c - cubicCases << " tolerance " << tolerance << " quads "
                                    << quads.size();
        }
    }
}

TEST(GraphicsCommandList, CubicSplitDepths)
{
    // Controls at one third and two thirds of the chord: one quadratic.
    CubicCase straight = { { { 0, 0 }, { 100, 0 }, { 200, 0 }, { 300, 0 } }, {}, {} };
    // With a control at x = 150, the quadratic's point at one third is 4/9 × 150 + 1/9 × 300 =
    // 100. That is the cubic's first control itself, so even a tolerance of 0.01 asks for no
    // split.
    EXPECT_EQ(approximate(straight, 0.01).size(), 1u);
    // A fixed depth splits exactly that often; tolerance 0 splits to the depth limit.
    const CubicCase& loop = cubicCases[2];
    EXPECT_EQ(approximate(loop, 1000.0, 0).size(), 1u);
    // Depth n gives 2^n quadratics: depth 3 gives 8, and with no fixed depth the limit of 5 gives
    // 32. Tolerance 0 keeps the distance test from ending the split early.
    EXPECT_EQ(approximate(loop, 0.0, 3).size(), 8u);
    EXPECT_EQ(approximate(loop, 0.0).size(), 32u);
}

TEST(GraphicsCommandList, AppendClampsAndBounds)
{
    GraphicsCommandList list(nullptr, 10);
    // Both values lie above their range: 300 pixels is held to 255, stored as 255 × 20 = 5100
    // twips, and 150 percent is held to 100, stored as 100 × 255 = 25500.
    list.lineStyle(300, 0x123456, false, 0, 0, 150);
    // Negative thickness and alpha become 0. With flag 0x20 (a mitred join) the miter limit of 1
    // is raised to 256, while the first style, without that flag, keeps its limit of 0.
    list.lineStyle(-1, 0x123456, false, 0x20, 1, -5);
    std::vector<LineStyleCommand> styles;
    list.forEach([&](const CommandHead& head) {
        if (head.type == DrawingCommand::LineStyle) {
            LineStyleCommand command;
            // The visitor receives only the head, but the head is the start of the whole record,
            // so copying the size of the full command from its address brings the other fields
            // along.
            memcpy(&command, &head, sizeof(command));
            styles.push_back(command);
        }
    });
    // Stops the test here if a style is absent, because the lines below index both entries.
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(styles[0].thickness, 5100);
    EXPECT_EQ(styles[0].alpha, 25500);
    EXPECT_EQ(styles[0].miterLimit, 0);
    EXPECT_EQ(styles[1].thickness, 0);
    EXPECT_EQ(styles[1].alpha, 0);
    EXPECT_EQ(styles[1].miterLimit, 256);
    EXPECT_EQ(list.maxMiter(), 256);
    EXPECT_TRUE(list.exactBoundsPending());

    // More than 16 colours records nothing.
    int32_t ratios[17] = {};
    int32_t alphas[17] = {};
    uint32_t colors[17] = {};
    EXPECT_FALSE(list.beginGradient(1, 17, ratios, alphas, colors, identity(), 0, false));
    // The count of 2 is now allowed, so the refusal comes from the ratio alone: 256 does not fit
    // the byte a gradient record keeps for it.
    ratios[0] = 256;
    EXPECT_FALSE(list.beginGradient(1, 2, ratios, alphas, colors, identity(), 0, false));
    // Only the two line styles are in the list; neither refused gradient left a partial record.
    EXPECT_EQ(list.count(), 2);

    GraphicsCommandList lines(nullptr, 10);
    lines.lineStyle(2, 0, false, 0, 0, 100);
    lines.moveTo(0, 0);
    lines.lineTo(1000, 0);
    lines.curveTo(1000, 1000, 0, 1000);
    // The rectangles are written as xmin, xmax, ymin, ymax. The edge bounds follow the path itself
    // and leave the line's width out.
    EXPECT_EQ(lines.edgeBounds(), (foundation::SRECT { 0, 1000, 0, 1000 }));
    // Version 8 and later: grown by half the 40-twip line.
    EXPECT_EQ(lines.bounds(), (foundation::SRECT { -20, 1020, -20, 1020 }));
    // A curve leaves the pen at its anchor, not at its control point.
    EXPECT_EQ(lines.pen(), (foundation::SPOINT { 0, 1000 }));

    // Version 7: the edge bounds are the stroke bounds, grown by the whole width.
    GraphicsCommandList old(nullptr, 7);
    old.lineStyle(2, 0, false, 0, 0, 100);
    // There is no move before this line, so it starts from the initial pen at 0,0. Its flat box is
    // grown by the full 40 twips on each side.
    old.lineTo(1000, 0);
    EXPECT_EQ(old.bounds(), (foundation::SRECT { -40, 1040, -40, 40 }));
    EXPECT_EQ(old.edgeBounds(), old.bounds());
}

// A point command is a 4-byte head and two 4-byte coordinates, 3 words in all. The 101 commands
// need 303 words, which passes the first 280 and causes one growth, by 140 to 420.
TEST(GraphicsCommandList, BufferGrowsByHalves)
{
    GraphicsCommandList list;
    list.moveTo(0, 0);
    EXPECT_EQ(list.capacityWords(), 280u);
    for (int i = 0; i < 100; i++)
        list.lineTo(i, i);
    EXPECT_EQ(list.capacityWords(), 420u);
    EXPECT_EQ(list.count(), 101);
}

// Keeps curves in the order the replay sends them, so a test can find a closing edge by its index.
// Windings are ignored through the base class's empty setWinding.
class RecordingSink final : public DrawingReplaySink {
public:
    void fillCurve(const foundation::CURVE& curve, const CommandHead*) override { fills.push_back(curve); }
    void beginStroke(const LineStyleCommand&, const CommandHead*, int32_t width) override { widths.push_back(width); }
    void strokeCurve(const foundation::CURVE& curve) override { strokes.push_back(curve); }
    void endStroke() override { }
    std::vector<foundation::CURVE> fills;
    std::vector<foundation::CURVE> strokes;
    std::vector<int32_t> widths;
};

TEST(GraphicsCommandList, ReplayClosesFills)
{
    // Three sides and an end fill: the fourth side closes the square.
    GraphicsCommandList square;
    square.beginFill(0xFF0000, false, 100);
    square.moveTo(0, 0);
    square.lineTo(100, 0);
    square.lineTo(100, 100);
    square.lineTo(0, 100);
    square.endFill();
    RecordingSink sink;
    square.replay(identity(), sink);
    // Three recorded lines and one added edge. The count is asserted first because the next lines
    // read index 3.
    ASSERT_EQ(sink.fills.size(), 4u);
    EXPECT_EQ(sink.fills[3].anchor1, (foundation::SPOINT { 0, 100 }));
    EXPECT_EQ(sink.fills[3].anchor2, (foundation::SPOINT { 0, 0 }));
    EXPECT_TRUE(sink.strokes.empty());

    // With a line active the closing edge is stroked too.
    GraphicsCommandList stroked;
    stroked.lineStyle(1, 0, false, 0, 0, 100);
    stroked.beginFill(0xFF0000, false, 100);
    // The shape starts at the initial pen, 0,0. Two recorded lines and the closing edge from
    // 100,100 back to 0,0 make three curves, each sent once as fill and once as stroke.
    stroked.lineTo(100, 0);
    stroked.lineTo(100, 100);
    stroked.endFill();
    RecordingSink strokedSink;
    stroked.replay(identity(), strokedSink);
    EXPECT_EQ(strokedSink.fills.size(), 3u);
    EXPECT_EQ(strokedSink.strokes.size(), 3u);

    // A fill with noFill set ends the fill and starts none; noLine ends the line.
    GraphicsCommandList ended;
    ended.beginFill(0xFF0000, false, 100);
    ended.lineStyle(1, 0, false, 0, 0, 100);
    ended.lineTo(100, 0);
    // Ending the fill here draws its closing edge from 100,0 to 0,0 while the line style is still
    // active, so that edge is stroked too. Ending the line first would leave it unstroked.
    ended.beginFill(0, true, 100);
    ended.lineStyle(0, 0, true, 0, 0, 100);
    // Neither a fill nor a line is active any more, so this line adds nothing to either count.
    ended.lineTo(100, 100);
    RecordingSink endedSink;
    ended.replay(identity(), endedSink);
    EXPECT_EQ(endedSink.strokes.size(), 2u); // the first line and the closing line of the fill
    EXPECT_EQ(endedSink.fills.size(), 2u);

    // A cubic replays as quadratics; the bounds walk sees them.
    GraphicsCommandList cubic;
    cubic.beginFill(0xFF, false, 100);
    // The y values 0, 400, 400, 0 peak halfway along the curve at 3/4 × 400 = 300, well short of
    // the controls. This is the 300 expected in both boxes below.
    cubic.cubicCurveTo(0, 400, 400, 400, 400, 0);
    cubic.endFill();
    RecordingSink cubicSink;
    cubic.replay(identity(), cubicSink);
    // Even a single quadratic would give two fill curves, because the closing edge from 400,0 to
    // 0,0 is counted as well.
    EXPECT_GE(cubicSink.fills.size(), 2u);
    foundation::SRECT bounds = cubic.computeBounds(identity());
    // The replayed box is measured on the approximating quadratics, so it may be off by up to 2.
    // The recorded edge bounds must be exact.
    EXPECT_NEAR(bounds.ymax, 300, 2);
    EXPECT_EQ(cubic.edgeBounds(), (foundation::SRECT { 0, 400, 0, 300 }));
}

TEST(GraphicsCommandList, CopyDuplicatesOwnedData)
{
    // Counts references without destroying itself at zero. It starts at 1 for the test's own
    // reference and goes to 2 with the recorded fill, 3 with the copy, 2 once the first list is
    // deleted and 1 once the copy is cleared.
    struct Link final : BitmapDataLink {
        void retain() override { count++; }
        void release() override { count--; }
        int count { 1 };
    } link;
    int32_t ratios[2] = { 0, 255 };
    int32_t alphas[2] = { 100, 50 };
    uint32_t colors[2] = { 0xFF0000, 0x0000FF };
    auto* list = new GraphicsCommandList;
    ASSERT_TRUE(list->beginGradient(1, 2, ratios, alphas, colors, identity(), 0, false));
    list->beginBitmap(&link, identity(), true, false, false);
    list->moveTo(5, 5);
    list->lineTo(50, 50);
    EXPECT_EQ(link.count, 2);
    // The copy is a separately owned raw pointer that the caller must delete. It takes its own
    // reference to the link.
    GraphicsCommandList* copy = list->copy(nullptr);
    EXPECT_EQ(link.count, 3);
    EXPECT_EQ(copy->count(), list->count());
    EXPECT_EQ(copy->bounds(), list->bounds());
    // Deleting the first list before the copy is visited shows that the copy's records do not
    // depend on the first list's storage.
    delete list;
    EXPECT_EQ(link.count, 2);
    std::vector<DrawingCommand> types;
    copy->forEach([&](const CommandHead& head) { types.push_back(head.type); });
    EXPECT_EQ(types,
        (std::vector<DrawingCommand> { DrawingCommand::GradientFill, DrawingCommand::BitmapFill, DrawingCommand::MoveTo,
            DrawingCommand::LineTo }));
    // Clearing gives the reference back at once: the count is checked before the copy is deleted.
    copy->clear();
    EXPECT_EQ(link.count, 1);
    EXPECT_EQ(copy->count(), 0);
    EXPECT_TRUE(copy->bounds().isEmpty());
    delete copy;
}

} // namespace
} // namespace glimt::render

namespace glimt::render {
namespace {

// Writes each builder call as a short text, so a whole replay can be compared as a list of
// strings. A curve shows only its anchor, and the fill and stroke tables are kept for the last
// batch alone, since each endBatch overwrites them.
class RecordingBuilder final : public GpuPathBuilder {
public:
    void beginBatch() override { ops.push_back("begin"); }
    void endBatch(const std::vector<GPUPaint>& fills, const std::vector<GpuStroke>& strokes) override
    {
        ops.push_back("end " + std::to_string(fills.size()) + " " + std::to_string(strokes.size()));
        batches++;
        lastFills = fills;
        lastStrokes = strokes;
    }
    void setFill(int index, bool evenOdd) override
    {
        ops.push_back("fill " + std::to_string(index) + (evenOdd ? "" : " nz"));
    }
    void setStroke(int index) override { ops.push_back("stroke " + std::to_string(index)); }
    void moveTo(foundation::FloatPoint p) override { ops.push_back("move " + point(p)); }
    void lineTo(foundation::FloatPoint p) override { ops.push_back("line " + point(p)); }
    void curveTo(foundation::FloatPoint, foundation::FloatPoint p) override { ops.push_back("curve " + point(p)); }
    static std::string point(foundation::FloatPoint p)
    {
        // Coordinates are cut to whole numbers, so fractions do not show in the expected strings.
        return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    }
    int count(const std::string& prefix) const
    {
        int n = 0;
        // Searching backwards from position 0 can match only at the start of the string, so this
        // counts operations that begin with the prefix.
        for (const std::string& op : ops)
            n += op.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> ops;
    int batches { 0 };
    std::vector<GPUPaint> lastFills;
    std::vector<GpuStroke> lastStrokes;
};

TEST(GraphicsCommandList, GpuReplayClosesFillsAndBatches)
{
    GraphicsCommandList square;
    square.beginFill(0x112233, false, 50);
    square.moveTo(0, 0);
    square.lineTo(100, 0);
    square.lineTo(100, 100);
    square.endFill();
    RecordingBuilder builder;
    square.emitPaths(builder);
    // The list records only two lines. The third, back to 0,0, is added when the fill ends, and
    // must come before fill 0 switches the fill off. The last entry reports one fill and no
    // strokes.
    const std::vector<std::string> expected = { "begin", "move 0,0", "fill 1", "stroke 0", "stroke 0", "move 0,0",
        "line 100,0", "line 100,100", "line 0,0", "fill 0", "move 0,0", "end 1 0" };
    EXPECT_EQ(builder.ops, expected);
    ASSERT_EQ(builder.lastFills.size(), 1u);
    // 50 percent is stored as 50 × 255 = 12750; divided by 100 and cut to a whole number it is
    // 127, or 0x7F in the top byte.
    EXPECT_EQ(builder.lastFills[0].color, 0x7F112233u);

    // A new fill while a line is active starts a new batch.
    GraphicsCommandList lined;
    lined.lineStyle(1, 0xFF0000, false, 0x20 | 0x80, 512, 100);
    lined.beginFill(0x00FF00, false, 100);
    lined.lineTo(10, 10);
    lined.beginFill(0x0000FF, false, 100);
    lined.lineTo(20, 0);
    RecordingBuilder two;
    lined.emitPaths(two);
    // The line is active before the first fill, so both fills start a new batch, which with the
    // opening one makes three. The opening batch holds no path, but this builder counts it all the
    // same.
    EXPECT_EQ(two.batches, 3);
    // Stroke indices belong to one batch, so the line style set in the first batch has to be
    // entered again in the last one's table.
    ASSERT_EQ(two.lastStrokes.size(), 1u);
    // Flag 0x20 gives the mitred join and 0x80 the square start cap. The width of 1 pixel arrives
    // as 20 twips.
    EXPECT_EQ(two.lastStrokes[0].join, 2);
    EXPECT_EQ(two.lastStrokes[0].startCap, 2);
    EXPECT_EQ(two.lastStrokes[0].width, 20);
    EXPECT_EQ(two.lastStrokes[0].paint.color, 0xFFFF0000u);

    // Lines without fills: a new batch after 512 moves.
    GraphicsCommandList lines;
    lines.lineStyle(1, 0, false, 0, 0, 100);
    for (int i = 0; i < 600; i++) {
        lines.moveTo(i, 0);
        lines.lineTo(i, 10);
    }
    RecordingBuilder many;
    lines.emitPaths(many);
    // 600 moves pass the limit of 512 once, so there are two batches. The next check shows that no
    // line is lost or repeated at the split.
    EXPECT_EQ(many.batches, 2);
    EXPECT_EQ(many.count("line"), 600);
}

TEST(GraphicsCommandList, GPUPaintsFromFills)
{
    int32_t ratios[2] = { 0, 255 };
    int32_t alphas[2] = { 100, 100 };
    uint32_t colors[2] = { 0, 0xFFFFFF };
    foundation::MATRIX identityMatrix = identity();
    // The type is the recorded one (0 radial, 1 linear), while kind is the paint's (0 linear, 1
    // radial, 2 focal), so the two numberings run opposite ways for plain gradients.
    struct Case {
        int type;
        uint32_t flags;
        int kind;
        int spread;
        float focal;
    };
    // Flag 0x800 selects reflect (spread 2) and 0x1000 repeat (spread 1). The low 9 bits are a
    // signed focal position in 256ths: 0x1FF is 511 - 512 = -1, and 0x080 is 128, or 0.5. A focal
    // position other than 0 makes a radial gradient focal.
    const Case cases[] = {
        { 1, 0, 0, 0, 0 },
        { 0, 0, 1, 0, 0 },
        { 0, 0x800, 2, 2, 0 }, // a reflecting radial gradient is focal
        { 1, 0x1000, 0, 1, 0 },
        { 0, 0x1FF, 2, 0, -1 / 256.0f }, // focal -1 in 9 bits
        { 0, 0x080, 2, 0, 128 / 256.0f },
    };
    for (const Case& c : cases) {
        GraphicsCommandList list;
        ASSERT_TRUE(list.beginGradient(c.type, 2, ratios, alphas, colors, identityMatrix, c.flags, false));
        list.forEach([&](const CommandHead& head) {
            GPUPaint paint = GraphicsCommandList::paintFromFill(head);
            EXPECT_EQ(paint.kind, GPUPaint::Kind::Gradient);
            EXPECT_EQ(paint.gradientKind, c.kind) << "case " << &c - cases;
            EXPECT_EQ(paint.spread, c.spread) << "case " << &c - cases;
            EXPECT_FLOAT_EQ(paint.focalPoint, c.focal) << "case " << &c - cases;
        });
    }
}

// A paint is solid from its constructor and its colour setter; a gradient takes up to 16
// colours at their ratios as its own copy (kept after the list that recorded them is gone), and
// a gradient of more colours leaves the paint as it was.
TEST(GraphicsCommandList, GPUPaintsAreSolidOrGradientsOfSixteenColours)
{
    GPUPaint paint(0x80102030u);
    EXPECT_EQ(paint.kind, GPUPaint::Kind::Solid);
    EXPECT_EQ(paint.color, 0x80102030u);
    GradientRecord record {};
    record.count = 16;
    for (int i = 0; i < 16; ++i) {
        record.colors[i] = 0x010203u * uint32_t(i);
        record.alphas[i] = uint8_t(255 - i);
        // The last ratio is 15 × 17 = 255, the largest a byte can hold, so the 16 stops span the
        // full range without wrapping.
        record.ratios[i] = uint8_t(i * 17);
    }
    ASSERT_TRUE(paint.setGradient(1, record));
    EXPECT_EQ(paint.kind, GPUPaint::Kind::Gradient);
    EXPECT_EQ(paint.gradientKind, 1);
    record.count = 17;
    // Kind 0 differs from the kind 1 already set, so the later check for 1 shows that a refused
    // call writes nothing, not even the kind.
    EXPECT_FALSE(paint.setGradient(0, record));
    record.count = -1;
    EXPECT_FALSE(paint.setGradient(0, record));
    EXPECT_EQ(paint.gradientKind, 1);
    EXPECT_EQ(paint.gradient.count, 16);
    EXPECT_EQ(paint.gradient.colors[15], 0x010203u * 15);
    EXPECT_EQ(paint.gradient.ratios[15], 255);
    paint.setColour(0xFF00FF00u);
    EXPECT_EQ(paint.kind, GPUPaint::Kind::Solid);
    EXPECT_EQ(paint.color, 0xFF00FF00u);

    // Declared outside the block so that it outlives the list. The recorded command only points to
    // its gradient, so the paint must hold the colours by value to be readable afterwards.
    GPUPaint fromList;
    {
        GraphicsCommandList list;
        const int32_t ratios[3] = { 0, 100, 255 };
        const int32_t alphas[3] = { 100, 50, 0 };
        const uint32_t colors[3] = { 0xFF0000, 0x00FF00, 0x0000FF };
        ASSERT_TRUE(list.beginGradient(1, 3, ratios, alphas, colors, identity(), 0, false));
        list.forEach([&](const CommandHead& head) { fromList = GraphicsCommandList::paintFromFill(head); });
    }
    EXPECT_EQ(fromList.kind, GPUPaint::Kind::Gradient);
    ASSERT_EQ(fromList.gradient.count, 3);
    EXPECT_EQ(fromList.gradient.colors[1], 0x00FF00u);
    EXPECT_EQ(fromList.gradient.ratios[1], 100);
    EXPECT_EQ(fromList.gradient.alphas[2], 0);
}

TEST(GraphicsCommandList, DrawTrianglesAndPathsKeepTheirData)
{
    GraphicsCommandList list;
    const double vertices[] = { 0, 0, 10, 0, 0, 10 };
    const int32_t indices[] = { 0, 1, 2 };
    const double uvt[] = { 0, 0, 1, 0, 0, 1 };
    // The counts are of single values, so 6 means three vertices. Ten pixels become the 200 twips
    // of the bounds below.
    list.drawTriangles(vertices, 6, indices, 3, uvt, 6, 0);
    EXPECT_EQ(list.edgeBounds(), (foundation::SRECT { 0, 200, 0, 200 }));
    const int32_t commands[] = { 1, 2 };
    const double data[] = { 1, 1, 2, 2 };
    list.drawPath(commands, 2, data, 4, 2);
    // Same winding as the path just before it, so this one continues it and gets no move of its
    // own.
    list.drawPath(commands, 2, data, 4, 2);
    std::vector<DrawingCommand> types;
    list.forEach([&](const CommandHead& head) { types.push_back(head.type); });
    // Each begins with a pen-keeping move, but a draw path that continues one of its winding.
    EXPECT_EQ(types,
        (std::vector<DrawingCommand> { DrawingCommand::MoveTo, DrawingCommand::DrawTriangles, DrawingCommand::MoveTo,
            DrawingCommand::DrawPath, DrawingCommand::DrawPath }));
    // The move added at the end of each path goes to 0,0, so the pen does not stay at the last
    // given point, 40,40.
    EXPECT_EQ(list.pen(), (foundation::SPOINT { 0, 0 }));
}

} // namespace
} // namespace glimt::render

namespace glimt::render {
namespace {

TEST(GraphicsPathBuffer, ArraysGrowByAQuarterBeyondTheRequest)
{
    GraphicsPathBuffer buffer;
    EXPECT_EQ(buffer.ints().capacity(), 128);
    int32_t first = -1, end = -1;
    // Exactly fills the initial 128 entries, which must not cause growth.
    ASSERT_NE(buffer.appendInts(128, first, end), nullptr);
    EXPECT_EQ(buffer.ints().capacity(), 128);
    ASSERT_NE(buffer.appendInts(200, first, end), nullptr);
    EXPECT_EQ(first, 128);
    EXPECT_EQ(end, 328);
    // 328 asked, plus a quarter of it.
    EXPECT_EQ(buffer.ints().capacity(), 410);
    // A request beyond the limit is refused and changes nothing.
    EXPECT_FALSE(buffer.fits(GraphicsPathBuffer::maximumCapacity, 0, 0));
    // The 328 entries in use plus this request pass the limit. The append gives null and the
    // length stays as it was.
    EXPECT_EQ(buffer.appendInts(GraphicsPathBuffer::maximumCapacity, first, end), nullptr);
    EXPECT_EQ(buffer.ints().length(), 328);
    std::unique_ptr<GraphicsPathBuffer> copy = buffer.clone();
    EXPECT_EQ(copy->ints().length(), 328);
    // Clearing resets the length only. The clone has arrays of its own, so it still holds its 328
    // entries.
    buffer.clear();
    EXPECT_EQ(buffer.ints().length(), 0);
    EXPECT_EQ(copy->ints().length(), 328);
}

TEST(GraphicsPathBuffer, DrawPathStoresCommandsAndTwips)
{
    GraphicsCommandList list;
    const int32_t one[] = { 1 };
    const double single[] = { 3 };
    // One value is not a full coordinate pair, so the move has nothing to read. Nothing is
    // recorded, not even the leading move, and the path buffer is not created.
    list.drawPath(one, 1, single, 1, 1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.pathBuffer(), nullptr);

    const double pair[] = { 3, 4.5 };
    list.drawPath(one, 1, pair, 2, 1);
    const GraphicsPathBuffer* buffer = list.pathBuffer();
    ASSERT_NE(buffer, nullptr);
    // One command was given and a second, a move to 0,0, is added with its own coordinate pair.
    // That makes two ints and four coordinates.
    ASSERT_EQ(buffer->ints().length(), 2);
    EXPECT_EQ(buffer->ints().data()[0], 1);
    // The trailing move closes the last subpath.
    EXPECT_EQ(buffer->ints().data()[1], 1);
    ASSERT_EQ(buffer->coordinates().length(), 4);
    EXPECT_EQ(buffer->coordinates().data()[0], 60.0f);
    EXPECT_EQ(buffer->coordinates().data()[1], 90.0f);
    EXPECT_EQ(buffer->coordinates().data()[2], 0.0f);
    EXPECT_EQ(buffer->coordinates().data()[3], 0.0f);
}

// Each row walks one path at a content version; the codes and points visited are listed.
TEST(GraphicsPathBuffer, WalksStopAtBadCodesAndShortData)
{
    // The expected text lists each visited step as its code followed by its points in twips, for
    // example 2(40,40) for a line to 2,2 pixels.
    struct Case {
        const char* what;
        uint32_t version;
        std::vector<int32_t> commands;
        std::vector<double> data;
        std::string walked;
    };
    const Case cases[] = {
        { "move line curve", 13, { 1, 2, 3 }, { 1, 1, 2, 2, 3, 3, 4, 4 }, "1(20,20) 2(40,40) 3(60,60 80,80) 1(0,0)" },
        { "wide codes skip their first pair", 13, { 4, 5 }, { 9, 9, 1, 1, 9, 9, 2, 2 }, "1(20,20) 2(40,40) 1(0,0)" },
        { "cubic from version 13", 13, { 1, 6 }, { 0, 0, 1, 1, 2, 2, 3, 3 }, "1(0,0) 6(20,20 40,40 60,60) 1(0,0)" },
        // Before 13 the cubic is nothing and the next command reads its first pair.
        { "cubic skipped before 13", 12, { 1, 6, 2 }, { 0, 0, 1, 1, 2, 2, 3, 3 }, "1(0,0) 0() 2(20,20) 1(40,40)" },
        { "last command lacks data", 13, { 1, 3 }, { 0, 0 }, "1(0,0)" },
        { "code above 6 ends", 13, { 1, 7, 2 }, { 0, 0, 1, 1 }, "1(0,0)" },
        { "no operation", 13, { 0, 1 }, { 5, 5 }, "0() 1(100,100) 1(0,0)" },
    };
    // The added move at the end is read like any other command. In the version 12 row the skipped
    // cubic leaves pairs over, so that move takes 2,2 and shows as 1(40,40). In the row that lacks
    // data, the curve needs two pairs but only the added 0,0 remains, so the walk ends before the
    // added move.
    for (const Case& c : cases) {
        GraphicsCommandList list(nullptr, c.version);
        list.drawPath(c.commands.data(), int32_t(c.commands.size()), c.data.data(), int32_t(c.data.size()), 1);
        std::string walked;
        list.forEach([&](const CommandHead& head) {
            // The pen-keeping move recorded ahead of the path is a command of its own and has no
            // part in the walk.
            if (head.type != DrawingCommand::DrawPath)
                return;
            auto record = GraphicsCommandList::read<DrawPathCommand>(head);
            list.pathBuffer()->walkPath(record, c.version, [&](const GraphicsPathBuffer::PathStep& step) {
                walked += (walked.empty() ? "" : " ") + std::to_string(step.code) + "(";
                for (int i = 0; i < step.pairs; i++) {
                    // For the wide codes the points already start after the ignored pair, so the
                    // index runs from 0 for them as well.
                    walked += (i ? " " : "") + std::to_string(int(step.points[2 * i])) + ","
                        + std::to_string(int(step.points[2 * i + 1]));
                }
                walked += ")";
            });
        });
        EXPECT_EQ(walked, c.walked) << c.what;
    }
}

TEST(GraphicsPathBuffer, PathBoundsHoldCurveExtremesAndStrokes)
{
    GraphicsCommandList list;
    list.lineStyle(4, 0, false, 0, 0, 100);
    // A quadratic bulging to y = 5 pixels (control at 10).
    const int32_t commands[] = { 1, 3 };
    const double data[] = { 0, 0, 10, 10, 20, 0 };
    list.drawPath(commands, 2, data, 6, 2);
    // Halfway along, the curve's y is 2 × 1/4 × 10 = 5 pixels, or 100 twips. The control at 200
    // twips lies outside the box.
    EXPECT_EQ(list.edgeBounds(), (foundation::SRECT { 0, 400, 0, 100 }));
    // Half the 80-twip width around it.
    EXPECT_EQ(list.bounds(), (foundation::SRECT { -40, 440, -40, 140 }));
    EXPECT_EQ(list.pen(), (foundation::SPOINT { 0, 0 }));

    // Miter joins reach further: 80 × (768 + 256) / 512.
    EXPECT_EQ(GraphicsPathBuffer::strokeAllowance(80, 768), 160);
    // With no miter limit the reach is half the width, rounded up: 81 / 2 = 40.5 gives 41.
    EXPECT_EQ(GraphicsPathBuffer::strokeAllowance(81, 0), 41);
}

} // namespace
} // namespace glimt::render

namespace glimt::render {
namespace {

// Joins the operations into one string, so a test can search for a run of consecutive steps and
// ignore what surrounds it. Strokes and batch limits are left out so that they do not break up
// such a run.
class PathOps final : public GpuPathBuilder {
public:
    void beginBatch() override { }
    void endBatch(const std::vector<GPUPaint>&, const std::vector<GpuStroke>&) override { }
    void setFill(int index, bool evenOdd) override { ops += " fill" + std::to_string(index) + (evenOdd ? "" : "nz"); }
    void setStroke(int) override { }
    void moveTo(foundation::FloatPoint p) override { ops += " m" + point(p); }
    void lineTo(foundation::FloatPoint p) override { ops += " l" + point(p); }
    void curveTo(foundation::FloatPoint, foundation::FloatPoint p) override { ops += " c" + point(p); }
    static std::string point(foundation::FloatPoint p)
    {
        return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    }
    std::string ops;
};

TEST(GraphicsCommandList, GpuReplayWalksPathsAndTriangles)
{
    GraphicsCommandList list;
    list.beginFill(0xFF, false, 100);
    const int32_t commands[] = { 1, 2, 3 };
    const double data[] = { 1, 1, 2, 1, 3, 3, 1, 2 };
    // The eight values are four pairs: one for the move, one for the line and two for the curve,
    // whose anchor 1,2 becomes 20,40 twips. Winding 2 is the non-zero rule, which shows as nz.
    list.drawPath(commands, 3, data, 8, 2);
    const double vertices[] = { 0, 0, 1, 0, 0, 1 };
    // Without indices the vertices are taken in order, three to a triangle. The outline ends with
    // a line back to its first vertex.
    list.drawTriangles(vertices, 6, nullptr, 0, nullptr, 0, 0);
    PathOps builder;
    list.emitPaths(builder);
    // The path under its own winding, its closing move, then the even-odd rule again.
    EXPECT_NE(builder.ops.find("fill1nz m20,20 l40,20 c20,40 m0,0 fill1"), std::string::npos) << builder.ops;
    EXPECT_NE(builder.ops.find("m0,0 l20,0 l0,20 l0,0"), std::string::npos) << builder.ops;
}

} // namespace
} // namespace glimt::render

namespace glimt::render {
namespace {

// Exact bounds (measured by the replay once a mitred line exists) hold the bulk commands too.
TEST(GraphicsCommandList, ExactBoundsHoldPathsAndTriangles)
{
    GraphicsCommandList list;
    // Flag 0x20 with a miter limit of 3 × 256 makes this a mitred line, which is what marks the
    // exact bounds as pending.
    list.lineStyle(2, 0, false, 0x20, 3 * 256, 100);
    list.moveTo(0, 0);
    list.lineTo(100, 0);
    const int32_t commands[] = { 1, 2, 2 };
    const double data[] = { 50, 50, 60, 50, 60, 60 };
    list.drawPath(commands, 3, data, 6, 1);
    const double vertices[] = { 70, 0, 80, 0, 70, 90 };
    list.drawTriangles(vertices, 6, nullptr, 0, nullptr, 0, 0);
    ASSERT_TRUE(list.exactBoundsPending());
    list.updateExactBounds();
    // The path reaches only 60 pixels, or 1200 twips, so 1600 and 1800 can come only from the
    // triangle's 80 and 90 pixels. The checks are lower limits because strokes may reach further
    // out.
    EXPECT_GE(list.bounds().xmax, 1600);
    EXPECT_GE(list.bounds().ymax, 1800);
}

} // namespace
} // namespace glimt::render
