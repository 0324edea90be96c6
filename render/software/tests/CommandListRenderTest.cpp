// Drawing command lists turned into fills and edges, and drawings against cairo
// (graphics_scene_table.txt, written by make_graphics_scene_table.py with pycairo).
#include "render/software/CommandListRenderer.h"
#include "bitmap/tests/ShaderAssembler.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/tests/CodedBitmapLink.h"
#include "render/software/tests/GraphicsSceneCalls.h"
#include "render/software/tests/ProgramShader.h"
#include "render/software/tests/ReferenceFrames.h"
#include "render/software/tests/RenderTestNodes.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

using namespace glimt::render;
using namespace glimt::render::testing;

namespace {

// What one list draws at factor 4 under the identity (twips to sub-pixels at 4 / 20).
struct Drawn {
    size_t fills;
    size_t evenOddEdges;
    size_t nonZeroEdges;
};

void drawAtFactor4(const glimt::render::GraphicsCommandList& list, NodeDrawing& out, CommandListMode mode)
{
    DrawRequest request;
    request.matrix.format = foundation::MATRIX::floatFormat;
    request.matrix.setComponents(0, 0, 0.2, 0, 0, 0.2);
    request.colourTransform = ColorTransform::identity();
    request.factor = 4;
    drawCommandList(list, request, out, mode);
}

Drawn draw(const glimt::render::GraphicsCommandList& list, CommandListMode mode = CommandListMode::Content)
{
    NodeDrawing out;
    drawAtFactor4(list, out, mode);
    return { out.fills().size(), out.edges(kEvenOdd).edgeCount(), out.edges(kNonZero).edgeCount() };
}

void path(
    glimt::render::GraphicsCommandList& list, std::vector<int32_t> commands, std::vector<double> data, int32_t winding = 1)
{
    list.drawPath(commands.data(), int32_t(commands.size()), data.data(), int32_t(data.size()), winding);
}

TEST(CommandListRender, EmptyDrawingsMakeNoFills)
{
    glimt::render::GraphicsCommandList empty;
    EXPECT_EQ(draw(empty).fills, 0u);
    // A fill with only moves, or an empty path, has no edges and so no fill.
    glimt::render::GraphicsCommandList moves;
    moves.beginFill(0xFF0000, false, 100);
    moves.moveTo(100, 100);
    moves.moveTo(200, 300);
    path(moves, {}, {});
    moves.endFill();
    EXPECT_EQ(draw(moves).fills, 0u);
}

TEST(CommandListRender, FillsCloseAndStrokesStayOpen)
{
    // move, line, line with a fill and no end fill: closed at the end of the list.
    glimt::render::GraphicsCommandList open;
    open.beginFill(0xFF0000, false, 100);
    open.moveTo(0, 0);
    open.lineTo(400, 0);
    open.lineTo(400, 400);
    Drawn filled = draw(open);
    EXPECT_EQ(filled.fills, 1u);
    EXPECT_EQ(filled.evenOddEdges, 2u) << "the top edge is flat; the diagonal closes it";

    // A line with no move starts from the origin.
    glimt::render::GraphicsCommandList origin;
    origin.lineStyle(2, 0, false, 0, 768, 100);
    origin.lineTo(400, 400);
    Drawn stroked = draw(origin);
    EXPECT_EQ(stroked.fills, 1u);
    EXPECT_GT(stroked.nonZeroEdges, 0u);

    // A no-line style ends the stroke: what follows is not stroked.
    glimt::render::GraphicsCommandList ended;
    ended.lineStyle(2, 0, false, 0, 768, 100);
    ended.moveTo(0, 0);
    ended.lineTo(400, 0);
    ended.lineStyle(0, 0, true, 0, 768, 100);
    ended.lineTo(400, 400);
    glimt::render::GraphicsCommandList single;
    single.lineStyle(2, 0, false, 0, 768, 100);
    single.moveTo(0, 0);
    single.lineTo(400, 0);
    EXPECT_EQ(draw(ended).nonZeroEdges, draw(single).nonZeroEdges);

    // In mask mode strokes produce no edges.
    EXPECT_EQ(draw(origin, CommandListMode::Mask).nonZeroEdges, 0u);
}

TEST(CommandListRender, PathsOpenFillsOnlyBetweenTwoSegments)
{
    // move, line, move: a stroke but no fill.
    glimt::render::GraphicsCommandList lone;
    lone.beginFill(0xFF0000, false, 100);
    lone.lineStyle(1, 0, false, 0, 768, 100);
    path(lone, { 1, 2, 1 }, { 0, 0, 20, 20, 40, 0 });
    Drawn drawnLone = draw(lone);
    EXPECT_EQ(drawnLone.evenOddEdges, 0u);
    EXPECT_GT(drawnLone.nonZeroEdges, 0u);
    EXPECT_EQ(drawnLone.fills, 1u) << "the stroke's fill only";

    // move, line, line: a closed fill.
    glimt::render::GraphicsCommandList pair;
    pair.beginFill(0xFF0000, false, 100);
    path(pair, { 1, 2, 2 }, { 0, 0, 20, 0, 20, 20 });
    EXPECT_EQ(draw(pair).evenOddEdges, 2u);
    EXPECT_EQ(draw(pair).fills, 1u);

    // A second path of the same winding continues the first one's fill; another winding
    // starts a new one.
    glimt::render::GraphicsCommandList same;
    same.beginFill(0xFF0000, false, 100);
    path(same, { 1, 2, 2 }, { 0, 0, 20, 0, 20, 20 });
    path(same, { 1, 2, 2 }, { 40, 0, 60, 0, 60, 20 });
    EXPECT_EQ(draw(same).fills, 1u);
    glimt::render::GraphicsCommandList other;
    other.beginFill(0xFF0000, false, 100);
    path(other, { 1, 2, 2 }, { 0, 0, 20, 0, 20, 20 });
    path(other, { 1, 2, 2 }, { 40, 0, 60, 0, 60, 20 }, 2);
    Drawn two = draw(other);
    EXPECT_EQ(two.fills, 2u);
    EXPECT_EQ(two.evenOddEdges, 2u);
    EXPECT_EQ(two.nonZeroEdges, 2u);
}

TEST(CommandListRender, TrianglesCullAndNeedABitmapForUvt)
{
    // One triangle each way round: on the device (y down) the first turns negatively.
    const double vertices[] = { 0, 0, 10, 0, 0, 10, 0, 0, 0, 10, 10, 0 };
    struct Case {
        int32_t culling;
        size_t fills;
    };
    const Case cases[] = { { 0, 2 }, { 1, 1 }, { -1, 1 } };
    for (const Case& c : cases) {
        glimt::render::GraphicsCommandList list;
        list.beginFill(0xFF0000, false, 100);
        list.drawTriangles(vertices, 12, nullptr, 0, nullptr, 0, c.culling);
        EXPECT_EQ(draw(list).fills, c.fills) << "culling " << c.culling;
    }
    // A flat triangle has no cross product: culled either way.
    const double flat[] = { 0, 0, 10, 10, 20, 20 };
    glimt::render::GraphicsCommandList line;
    line.beginFill(0xFF0000, false, 100);
    line.drawTriangles(flat, 6, nullptr, 0, nullptr, 0, 1);
    EXPECT_EQ(draw(line).fills, 0u);

    // uvt values with a solid fill draw nothing; with a bitmap fill each triangle gets a
    // bitmap of its own.
    const double uvt[] = { 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0 };
    glimt::render::GraphicsCommandList solid;
    solid.beginFill(0xFF0000, false, 100);
    solid.drawTriangles(vertices, 12, nullptr, 0, uvt, 12, 0);
    EXPECT_EQ(draw(solid).fills, 0u);
    CheckerBitmap checker(2);
    glimt::render::GraphicsCommandList textured;
    foundation::MATRIX identity;
    identity.setIdentity();
    textured.beginBitmap(&checker, identity, true, false, false);
    textured.drawTriangles(vertices, 12, nullptr, 0, uvt, 12, 0);
    EXPECT_EQ(draw(textured).fills, 2u);

    // An index out of range ends the walk at its triangle.
    const int32_t indices[] = { 0, 1, 2, 0, 1, 9, 3, 4, 5 };
    glimt::render::GraphicsCommandList indexed;
    indexed.beginFill(0xFF0000, false, 100);
    indexed.drawTriangles(vertices, 12, indices, 9, nullptr, 0, 0);
    EXPECT_EQ(draw(indexed).fills, 1u);
}

TEST(CommandListRender, LineFillChangesTheStrokeNotTheFill)
{
    // A gradient line style between two segments: the fill subpath stays open across it and
    // is closed once, and the stroke restarts with the new paint.
    int32_t ratios[2] = { 0, 255 };
    int32_t alphas[2] = { 100, 100 };
    uint32_t colours[2] = { 0xFF0000, 0x0000FF };
    foundation::MATRIX identity;
    identity.setIdentity();
    glimt::render::GraphicsCommandList list;
    list.beginFill(0x00FF00, false, 100);
    list.lineStyle(2, 0, false, 0, 768, 100);
    list.moveTo(0, 0);
    list.lineTo(400, 0);
    list.beginGradient(1, 2, ratios, alphas, colours, identity, 0, true);
    list.lineTo(400, 400);
    list.lineTo(0, 400);
    Drawn drawn = draw(list);
    // The fill, the first stroke's colour and the gradient stroke.
    EXPECT_EQ(drawn.fills, 3u);
    EXPECT_EQ(drawn.evenOddEdges, 2u);
}

// The stroke edges a list draws, as (x1, y1, cx, cy, x2, y2, direction, line).
std::vector<std::array<int32_t, 8>> strokeEdges(const glimt::render::GraphicsCommandList& list)
{
    NodeDrawing out;
    drawAtFactor4(list, out, CommandListMode::Content);
    std::vector<std::array<int32_t, 8>> edges;
    for (REdge* e = out.edges(kNonZero).list(nullptr).edges; e; e = e->next)
        edges.push_back({ e->x1, e->y1, e->cx, e->cy, e->x2, e->y2, e->direction, e->isLine });
    return edges;
}

TEST(CommandListRender, StrokesOneAfterAnotherOutlineAsEachAlone)
{
    // Open and closed paths in styles whose caps, joins and widths differ from the stroke
    // before: drawn in one list, each outline is the one it has alone.
    struct Stroke {
        int32_t pixels;
        uint16_t flags;
        bool closed;
    };
    const Stroke strokes[] = {
        { 1, 0, false }, // round caps of a thin width
        { 3, 0, false }, // round caps of another width
        { 1, 0, true }, // hinted corners that miss each other: caps again
        { 2, 0x0140, false }, // no caps
        { 3, 0x0280 | 0x0020, false }, // square caps, miter joins
        { 2, 0x0010, true }, // bevel joins, closed
        { 1, 0x0001, false }, // pixel hinting
        { 3, 0, false }, // the round caps of the second stroke again
    };
    auto drawStroke = [](glimt::render::GraphicsCommandList& list, const Stroke& s, int32_t at) {
        list.lineStyle(s.pixels, 0, false, s.flags, 768, 100);
        list.moveTo(at + 17, 23);
        list.lineTo(at + 437, 31);
        list.curveTo(at + 611, 251, at + 423, 419);
        list.lineTo(at + 17, 23 + (s.closed ? 0 : 301));
        if (s.closed)
            list.lineTo(at + 17, 23);
    };
    glimt::render::GraphicsCommandList together;
    std::vector<std::array<int32_t, 8>> expected;
    int32_t at = 0;
    for (const Stroke& s : strokes) {
        drawStroke(together, s, at);
        glimt::render::GraphicsCommandList alone;
        drawStroke(alone, s, at);
        std::vector<std::array<int32_t, 8>> own = strokeEdges(alone);
        EXPECT_FALSE(own.empty());
        expected.insert(expected.end(), own.begin(), own.end());
        at += 1000;
    }
    EXPECT_EQ(strokeEdges(together), expected);
}

TEST(CommandListRender, ScenesMatchCairoWithinPsnr)
{
    std::vector<ReferenceScene> scenes = readReferenceScenes("graphics_scene_table.txt");
    ASSERT_EQ(scenes.size(), 4u) << "graphics_scene_table.txt missing or short";
    struct Case {
        int32_t factor;
        double minimumPsnr;
    };
    // The tolerance of the other reference scenes: edge pixels differ by the sub-pixel grid.
    static const Case cases[] = { { 4, 30.0 }, { 16, 40.0 } };
    for (const ReferenceScene& scene : scenes) {
        ASSERT_EQ(scene.expected.size(), size_t(scene.width) * scene.height) << scene.name;
        for (const Case& c : cases) {
            // The bitmaps outlive the list that holds them.
            std::vector<std::unique_ptr<CheckerBitmap>> bitmaps;
            RenderFixture f(scene.width, scene.height, c.factor);
            TestNode* node = f.root.addChild(1);
            for (const std::string& line : scene.lines)
                playSceneLine(line, node->graphics(), bitmaps);
            f.renderer.render();
            std::vector<uint32_t> frame = f.pixels();
            EXPECT_GE(psnr(frame, scene.expected), c.minimumPsnr) << scene.name << " at factor " << c.factor;
        }
    }
}

// A bitmap fill's link may go with the list (clear, the node's end) while the node's last
// drawing still samples its pixels: the drawing holds them until it is freed.
TEST(CommandListRender, BitmapPixelsOutliveTheirLink)
{
    struct OwnedChecker final : glimt::render::BitmapDataLink {
        CheckerBitmap checker { 2 };
        int count { 0 };
        void retain() override { ++count; }
        void release() override
        {
            if (--count == 0)
                delete this;
        }
        std::shared_ptr<glimt::bitmap::SBitmapCore> pixels() override { return checker.pixels(); }
    };
    RenderFixture f(16, 16, 4);
    TestNode* node = f.root.addChild(1);
    foundation::MATRIX scale;
    scale.setIdentity();
    scale.setScaleFloat(20, 20);
    node->graphics().beginBitmap(new OwnedChecker, scale, true, false, false);
    node->graphics().moveTo(0, 0);
    node->graphics().lineTo(320, 0);
    node->graphics().lineTo(320, 320);
    node->graphics().lineTo(0, 320);
    f.renderer.render();
    EXPECT_EQ(f.pixel(0, 0) & 0xFFFFFF, 0x0000C0u);
    node->graphics().clear();
    f.renderer.render();
    EXPECT_EQ(f.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

// One node drawn again frame after frame from differing lists (more fills, fewer, other kinds,
// none) paints each frame as a node drawing that list the first time.
TEST(CommandListRender, RedrawnListsPaintAsDrawnAfresh)
{
    int32_t ratios[2] = { 0, 255 };
    int32_t alphas[2] = { 100, 40 };
    foundation::MATRIX box;
    box.setIdentity();
    box.setScaleFloat(0.3f, 0.3f);
    auto squares = [&](glimt::render::GraphicsCommandList& g, int count, bool gradient, int32_t shift) {
        // Each frame's gradient differs from the last one's.
        uint32_t colours[2] = { 0xFF0000 ^ uint32_t(shift * 0x030507), 0x0000FF };
        for (int i = 0; i < count; ++i) {
            int32_t x = shift + 90 * (i % 6), y = 13 + 90 * (i / 6);
            if (gradient && i % 2)
                g.beginGradient(0, 2, ratios, alphas, colours, box, 0, false);
            else
                g.beginFill(0x102030 * (i + 1), false, i % 3 ? 100 : 50);
            if (i % 4 == 1)
                g.lineStyle(1 + i % 3, 0x00FF00, false, i % 8 == 1 ? 0x0140 : 0, 768, 100);
            g.moveTo(x, y);
            g.lineTo(x + 130, y);
            g.curveTo(x + 170, y + 60, x + 130, y + 120);
            g.lineTo(x, y + 120);
            g.lineTo(x, y);
            g.lineStyle(0, 0, true, 0, 768, 100);
            g.endFill();
        }
    };
    struct Frame {
        int count;
        bool gradient;
        int32_t shift;
    };
    const Frame frames[] = { { 30, true, 7 }, { 4, false, 23 }, { 0, false, 0 }, { 36, false, 11 }, { 30, true, 7 },
        { 12, true, 49 } };
    RenderFixture redrawn(32, 32, 4);
    TestNode* node = redrawn.root.addChild(1);
    for (const Frame& frame : frames) {
        node->graphics().clear();
        squares(node->graphics(), frame.count, frame.gradient, frame.shift);
        redrawn.renderer.render();
        RenderFixture fresh(32, 32, 4);
        squares(fresh.root.addChild(1)->graphics(), frame.count, frame.gradient, frame.shift);
        fresh.renderer.render();
        EXPECT_EQ(redrawn.pixels(), fresh.pixels()) << frame.count << " shapes from " << frame.shift;
    }
}

// A drawing changed after a frame is drawn again; a cleared one leaves the stage blank.
TEST(CommandListRender, ChangesAndClearReachTheNextFrame)
{
    RenderFixture f(32, 32, 4);
    TestNode* node = f.root.addChild(1);
    node->graphics().beginFill(0xFF0000, false, 100);
    node->graphics().moveTo(0, 0);
    node->graphics().lineTo(200, 0);
    node->graphics().lineTo(200, 200);
    node->graphics().lineTo(0, 200);
    f.renderer.render();
    EXPECT_EQ(f.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(f.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);
    node->graphics().clear();
    node->graphics().beginFill(0x0000FF, false, 100);
    node->graphics().moveTo(300, 300);
    node->graphics().lineTo(600, 300);
    node->graphics().lineTo(600, 600);
    node->graphics().lineTo(300, 600);
    f.renderer.render();
    EXPECT_EQ(f.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(f.pixel(20, 20) & 0xFFFFFF, 0x0000FFu);
    node->graphics().clear();
    f.renderer.render();
    EXPECT_EQ(f.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);
}

} // namespace

namespace {

using CodedBitmap = glimt::render::testing::CodedBitmapLink;

std::vector<double> numbersAfter(const std::string& line)
{
    std::istringstream words(line);
    std::string head;
    words >> head;
    std::vector<double> out;
    for (double v; words >> v;)
        out.push_back(v);
    return out;
}

} // namespace

// A tilted square drawn as two triangles whose corners carry depths: every texel inside is
// the one perspective-correct interpolation reaches (projection_table.txt, from numpy); the
// affine map of each triangle misses most of them by several texels.
TEST(CommandListRender, TrianglesWithDepthSampleInPerspective)
{
    std::ifstream table("projection_table.txt");
    ASSERT_TRUE(table) << "projection_table.txt missing";
    std::vector<double> vertices, uvt;
    struct Texel {
        int32_t x, y, u, v;
    };
    std::vector<Texel> texels;
    for (std::string line; std::getline(table, line);) {
        if (line.rfind("vertices ", 0) == 0)
            vertices = numbersAfter(line);
        else if (line.rfind("uvt ", 0) == 0)
            uvt = numbersAfter(line);
        else if (line.rfind("texel ", 0) == 0) {
            std::vector<double> n = numbersAfter(line);
            texels.push_back({ int32_t(n[0]), int32_t(n[1]), int32_t(n[2]), int32_t(n[3]) });
        }
    }
    ASSERT_EQ(vertices.size(), 8u);
    ASSERT_EQ(uvt.size(), 12u);
    ASSERT_GT(texels.size(), 25u);
    CodedBitmap coded(64);
    const int32_t indices[] = { 0, 1, 2, 0, 2, 3 };
    struct Case {
        const char* name;
        int32_t uvtCount;
        bool exact;
    };
    // Without t values the same triangles map affinely.
    const Case cases[] = { { "uvt", 12, true }, { "uv only", 8, false } };
    for (const Case& c : cases) {
        std::vector<double> values = uvt;
        if (c.uvtCount == 8)
            values = { uvt[0], uvt[1], uvt[3], uvt[4], uvt[6], uvt[7], uvt[9], uvt[10] };
        RenderFixture f(80, 80, 4);
        TestNode* node = f.root.addChild(1);
        foundation::MATRIX identity;
        identity.setIdentity();
        node->graphics().beginBitmap(&coded, identity, false, false, false);
        node->graphics().drawTriangles(vertices.data(), 8, indices, 6, values.data(), c.uvtCount, 0);
        f.renderer.render();
        int wrong = 0;
        for (const Texel& t : texels) {
            uint32_t p = f.pixel(t.x, t.y);
            int32_t u = int32_t((p >> 16) & 0xFF) / 4, v = int32_t((p >> 8) & 0xFF) / 4;
            if (u != t.u || v != t.v)
                ++wrong;
            if (c.exact)
                EXPECT_TRUE(u == t.u && v == t.v) << "pixel " << t.x << "," << t.y << " texel " << u << "," << v
                                                  << " expected " << t.u << "," << t.v;
        }
        if (!c.exact)
            EXPECT_GT(wrong, int(texels.size()) / 3) << c.name;
    }
}

// Depths that are not positive have no image: those triangles draw nothing, the rest do.
TEST(CommandListRender, TrianglesWithBadDepthsDrawNothing)
{
    CodedBitmap coded(8);
    const double vertices[] = { 0, 0, 10, 0, 0, 10, 20, 0, 30, 0, 20, 10 };
    const double uvt[] = { 0, 0, 1, 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1, 1, 0, -1, 0, 1, 1 };
    glimt::render::GraphicsCommandList list;
    foundation::MATRIX identity;
    identity.setIdentity();
    list.beginBitmap(&coded, identity, false, false, false);
    list.drawTriangles(vertices, 12, nullptr, 0, uvt, 18, 0);
    EXPECT_EQ(draw(list).fills, 1u);
}

namespace {

void drawSquare(glimt::render::GraphicsCommandList& graphics, int32_t twips)
{
    graphics.moveTo(0, 0);
    graphics.lineTo(twips, 0);
    graphics.lineTo(twips, twips);
    graphics.lineTo(0, twips);
    graphics.lineTo(0, 0);
}

uint32_t channelOf(double value)
{
    return uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

} // namespace

// A shader fill runs its program at every device pixel's sample: the centre of the pixel seen
// through the fill's matrix (pixels at scale 20, half size at scale 40), the colour transform
// applied after; with no program the fill draws nothing, and band workers paint the same.
TEST(CommandListRender, ShaderFillsRunTheirProgramAtPixelSamples)
{
    struct Case {
        double twipsPerUnit;
        std::optional<ColorTransform> transform;
    };
    ColorTransform halfRed = ColorTransform::identity();
    halfRed.redMultiplier = 128;
    halfRed.calcFlags();
    const Case cases[] = { { 20, std::nullopt }, { 40, std::nullopt }, { 20, halfRed } };
    for (const Case& c : cases) {
        ProgramShader shader(coordinateColours());
        RenderFixture f(16, 16, 4);
        TestNode* node = f.root.addChild(1);
        node->setColourTransform(c.transform);
        foundation::MATRIX matrix;
        matrix.setIdentity();
        matrix.setScaleFloat(c.twipsPerUnit, c.twipsPerUnit);
        node->graphics().beginShader(&shader, matrix, false);
        drawSquare(node->graphics(), 320);
        f.renderer.render();
        EXPECT_GE(shader.references, 1);
        double unit = 20 / c.twipsPerUnit;
        for (int32_t y = 0; y < 16; y += 3) {
            for (int32_t x = 0; x < 16; x += 5) {
                uint32_t red = channelOf((x + 0.5) * unit / 16);
                if (c.transform)
                    red = red * 128 >> 8;
                uint32_t expected = 0xFF000000u | red << 16 | channelOf((y + 0.5) * unit / 16) << 8 | 128;
                EXPECT_EQ(f.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF) << c.twipsPerUnit << " at " << x << "," << y;
            }
        }
    }
    ProgramShader none(nullptr);
    RenderFixture f(16, 16, 4);
    foundation::MATRIX matrix;
    matrix.setIdentity();
    TestNode* node = f.root.addChild(1);
    node->graphics().beginShader(&none, matrix, false);
    drawSquare(node->graphics(), 320);
    f.renderer.render();
    EXPECT_EQ(f.pixel(5, 5) & 0xFFFFFF, kWhite & 0xFFFFFF);
}

// A program that samples its input picture in slot 1 at its own coordinates shows the picture
// one to one, in one band or in several.
TEST(CommandListRender, ShaderFillsReadTheirInputsAlsoInBands)
{
    using glimt::bitmap::ShaderOp;
    glimt::bitmap::testing::ShaderAssembler copy(8);
    copy.coordinate(ShaderOp::CoordinateX, 0, 0).coordinate(ShaderOp::CoordinateY, 1, 0).sample(4, 0, 1, 1, false);
    std::vector<uint32_t> picture(96 * 96);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
    ProgramShader shader(copy.output(4).nextGroup().program(), picture, 96);
    glimt::render::BandWorkerPool pool(3);
    std::vector<uint32_t> frames[2];
    for (int banded = 0; banded < 2; ++banded) {
        RenderFixture f(96, 96, 4);
        if (banded)
            f.renderer.setBandWorkers(&pool, 4);
        foundation::MATRIX matrix;
        matrix.setIdentity();
        matrix.setScaleFloat(20, 20);
        TestNode* node = f.root.addChild(1);
        node->graphics().beginShader(&shader, matrix, false);
        drawSquare(node->graphics(), 96 * 20);
        f.renderer.render();
        frames[banded] = f.pixels();
        for (uint32_t& pixel : frames[banded])
            pixel |= 0xFF000000u;
    }
    EXPECT_EQ(frames[0], picture);
    EXPECT_EQ(frames[1], frames[0]);
}

// Thin outlines at factor 4: long horizontal and vertical sides of widths of an odd number of
// pixels are centred on pixels, and a rectangle's corners move once for the two sides that
// share them, so every corner is joined and a path back at its start closes without caps.
// Miter joins give the whole pixel box cairo strokes for the same rectangle on pixel centres.
TEST(CommandListRender, ThinOutlinesJoinAtEveryCornerAndCloseWithoutCaps)
{
    struct Case {
        const char* name;
        int32_t pixels;
        uint16_t flags;
        // The rectangle's corners in twips, in drawing order from the first; the path
        // returns to the first.
        std::vector<std::array<int32_t, 2>> corners;
        bool viaPath;
    };
    const uint16_t miter = 0x0020, bevel = 0x0010, round = 0, hinted = 0x0001;
    const std::vector<std::array<int32_t, 2>> clockwise { { 80, 80 }, { 240, 80 }, { 240, 240 }, { 80, 240 } };
    const std::vector<std::array<int32_t, 2>> anticlockwise { { 240, 240 }, { 240, 80 }, { 80, 80 }, { 80, 240 } };
    const std::vector<std::array<int32_t, 2>> halfPixels { { 90, 250 }, { 90, 90 }, { 250, 90 }, { 250, 250 } };
    const Case cases[] = {
        { "clockwise, miter", 1, miter, clockwise, false },
        { "anticlockwise from another corner, miter", 1, miter, anticlockwise, false },
        { "on pixel centres, miter", 1, miter, halfPixels, false },
        { "drawPath, miter", 1, miter, clockwise, true },
        { "three pixels wide, miter", 3, miter, clockwise, false },
        { "round joins", 1, round, clockwise, false },
        { "round joins, drawPath", 1, round, anticlockwise, true },
        { "bevel joins", 1, bevel, halfPixels, false },
        { "pixel hinting, miter", 1, hinted | miter, clockwise, false },
        { "pixel hinting, round joins", 1, hinted | round, anticlockwise, false },
    };
    for (const Case& c : cases) {
        RenderFixture f(16, 16, 4);
        TestNode* node = f.root.addChild(1);
        glimt::render::GraphicsCommandList& list = node->graphics();
        list.lineStyle(c.pixels, 0, false, c.flags, 768, 100);
        if (c.viaPath) {
            std::vector<double> data;
            for (size_t i = 0; i <= c.corners.size(); ++i) {
                data.push_back(c.corners[i % c.corners.size()][0] / 20.0);
                data.push_back(c.corners[i % c.corners.size()][1] / 20.0);
            }
            path(list, { 1, 2, 2, 2, 2 }, data);
        } else {
            list.moveTo(c.corners[0][0], c.corners[0][1]);
            for (size_t i = 1; i <= c.corners.size(); ++i)
                list.lineTo(c.corners[i % c.corners.size()][0], c.corners[i % c.corners.size()][1]);
        }
        f.renderer.render();
        std::vector<uint32_t> frame = f.pixels();
        // The sides' pixels: 4 and 12 for one pixel, 3 to 5 and 11 to 13 for three.
        int32_t reach = c.pixels / 2;
        auto inSide = [&](int32_t v) { return std::abs(v - 4) <= reach || std::abs(v - 12) <= reach; };
        auto inBox = [&](int32_t v) { return v >= 4 - reach && v <= 12 + reach; };
        auto corner = [&](int32_t v) { return v == 4 - reach || v == 12 + reach; };
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                int32_t grey = int32_t(frame[size_t(y) * 16 + size_t(x)] & 0xFF);
                bool ring = inBox(x) && inBox(y) && (inSide(x) || inSide(y));
                bool outerCorner = corner(x) && corner(y);
                if (!ring || ((c.flags & 0x30) == miter && ring))
                    EXPECT_EQ(grey, ring ? 0 : 255) << c.name << " at " << x << "," << y;
                else if (outerCorner)
                    EXPECT_LT(grey, 128) << c.name << ": the join at " << x << "," << y;
                else
                    EXPECT_EQ(grey, 0) << c.name << " at " << x << "," << y;
            }
        }
    }
}
