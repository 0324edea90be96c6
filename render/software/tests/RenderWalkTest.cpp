/*
 * Renders small node trees and checks exact pixels, together with counters that tell which work
 * was done and which was skipped. A typical test builds nodes under the fixture's root, calls
 * render() and probes the frame; several then change a node and render again to see what is
 * redrawn and what is reused. InvertFilter and SpanRecordingTelemetry are called back by the
 * renderer and record those calls. They are handed over as plain pointers, so they must outlive
 * the renders that use them. The scale-nine mapping is also tested directly, without a frame.
 */
#include "bitmap/BitmapCache.h"
#include "bitmap/tests/ShaderAssembler.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/ShaderBlend.h"
#include "render/software/tests/RenderTestNodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace glimt::render;
using namespace glimt::render::testing;

namespace {

// The largest difference over the four 8-bit channels, alpha included: 0xFF804000 against
// 0xFF7F4002 gives 2. The casts to int come before the subtraction because an unsigned one would
// wrap when b's channel is larger.
int maxChannelDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

// Adds an identity-transformed invert filter that spreads by a given outset.
class InvertFilter final : public SurfaceFilter {
public:
    explicit InvertFilter(int32_t outset)
        : m_outset(outset)
    {
    }
    int32_t outset() const override { return m_outset; }
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override
    {
        ++calls;
        lastWidth = width;
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(rowBytes) * y);
            for (int32_t x = 0; x < width; ++x) {
                uint32_t alpha = row[x] >> 24;
                // Premultiplied: each channel becomes alpha - channel.
                uint32_t r = alpha - ((row[x] >> 16) & 0xFF), g = alpha - ((row[x] >> 8) & 0xFF),
                         b = alpha - (row[x] & 0xFF);
                // No channel goes below zero, since a premultiplied channel is at most its alpha.
                // 0xFF204060 becomes 0xFFDFBF9F, and a fully transparent pixel stays 0, so the
                // margin added by the outset stays clear.
                row[x] = alpha << 24 | r << 16 | g << 8 | b;
            }
        }
    }
    // Tests read this to tell a filter that ran again from a cached result that was reused.
    int calls { 0 };
    int32_t lastWidth { 0 };

private:
    int32_t m_outset;
};

// Telemetry that wants no regions and keeps the renderer's spans as their names, in the order
// they closed.
class SpanRecordingTelemetry final : public RenderTelemetry {
public:
    bool recordsRegions() const override { return false; }
    uint64_t regionSpanStart() override { return 0; }
    void pushSurfaceOffset(int32_t, int32_t) override { }
    void popSurfaceOffset() override { }
    void writeNodeRegion(const char*, uint64_t, RenderNode&, const foundation::SRECT&, int32_t) override { }
    void writeUpdateRegion(uint64_t, const foundation::SRECT&) override { }
    int32_t bitmapCreated(int32_t, int32_t) override { return 0; }
    void writeBitmapRegion(const char*, uint64_t, const foundation::SRECT&, int32_t) override { }
    void endRegionReport() override { }
    bool openRenderSpan(uint64_t& start) override
    {
        // The start value is a running count from 1 instead of a clock, which keeps the test
        // independent of time. It lets closeRenderSpan check that the value handed back is no
        // later than the last one given out.
        start = ++opened;
        return recording;
    }
    void closeRenderSpan(const char* name, uint64_t start) override
    {
        EXPECT_LE(start, opened);
        spans.push_back(name);
    }

    bool recording { true };
    uint64_t opened { 0 };
    std::vector<std::string> spans;
};

} // namespace

// The profiler times the renderer's work: the pass's calculation, the cache of a filtered node
// drawn again with its filter run, and the paint of the pass; a cache that need not be drawn
// again is not timed, and nothing is timed while the session does not record.
TEST(RenderWalk, TheRenderersWorkIsTimed)
{
    RenderFixture f(40, 40, 4);
    SpanRecordingTelemetry telemetry;
    f.renderer.setTelemetry(&telemetry);
    InvertFilter invert(3);
    TestNode* node = f.root.addChild(1);
    node->rect(10, 10, 20, 20, 0xFF204060);
    node->filterList.push_back(&invert);
    f.renderer.render();
    // A name is added when its span closes, so the filter's run stands before the cached surface's
    // update that it belongs to.
    EXPECT_EQ(telemetry.spans,
        (std::vector<std::string> {
            ".rend.calc", ".rend.surface.filter", ".rend.update.cached.surface", ".rend.paintbits" }));

    telemetry.spans.clear();
    // Forces a repaint while the node itself is unchanged, so its cache still holds and only the
    // calculation and the paint are timed.
    f.renderer.invalidateAll();
    f.renderer.render();
    EXPECT_EQ(telemetry.spans, (std::vector<std::string> { ".rend.calc", ".rend.paintbits" }));

    telemetry.spans.clear();
    telemetry.recording = false;
    // The move gives the next pass something to do, so the empty list comes from recording being
    // off and not from an idle renderer.
    node->moveTo(1, 1);
    f.renderer.render();
    EXPECT_TRUE(telemetry.spans.empty());
    // The telemetry is declared after the fixture and so destroyed before it; detaching it leaves
    // the renderer without a pointer to a destroyed object.
    f.renderer.setTelemetry(nullptr);
}

TEST(RenderWalk, MaskShowsContentOnlyInsideTheUnionOfItsShapes)
{
    RenderFixture f(60, 40, 4);
    TestNode* content = f.root.addChild(1);
    content->rect(0, 0, 60, 40, kBlue);
    TestNode* mask = f.root.addChild(2);
    // The two rectangles overlap from (10, 10) to (15, 15). Combining them by even-odd would open
    // a hole there, which the probe at (12, 12) would show as white.
    mask->rect(5, 5, 15, 15, kRed).rect(10, 10, 25, 20, kRed);
    TestNode* part = mask->addChild();
    part->rect(40, 5, 50, 35, kRed);
    // Two separate settings: usedAsMask keeps the node from being drawn as content, while maskNode
    // on the content says what clips it.
    mask->usedAsMask = true;
    content->maskNode = mask;
    f.renderer.render();
    struct Probe {
        int x, y;
        uint32_t expected;
    };
    static const Probe probes[] = {
        { 7, 7, kBlue }, // first shape
        { 20, 15, kBlue }, // second shape
        { 12, 12, kBlue }, // where they overlap: still inside once
        { 45, 30, kBlue }, // the mask's child
        { 30, 30, kWhite }, // outside every shape
        { 2, 2, kWhite },
    };
    for (const Probe& p : probes)
        EXPECT_EQ(f.pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
    for (uint32_t pixel : f.pixels())
        EXPECT_NE(pixel, kRed) << "a mask is never drawn as content";
}

// A mask of axis-aligned rectangles, each within the outermost, clips as that one rectangle,
// sub-pixel edges and all: its pixels are those the mask's shapes give when a shape sticking
// out (away from them) makes the mask clip through its shapes. A rotated mask clips through
// its shapes too.
TEST(RenderWalk, ARectangularMaskClipsAsItsRectangle)
{
    // Rectangular is the outer rectangle with a child inside it, Ragged adds a shape that sticks
    // out, and Rotated turns the mask by one degree so that its edges are no longer axis-aligned.
    enum class Mask { Rectangular, Ragged, Rotated };
    auto render = [](Mask kind, int32_t& rectangular) {
        auto f = std::make_unique<RenderFixture>(40, 30, 4);
        TestNode* content = f->root.addChild(1);
        content->rect(0, 0, 40, 30, kBlue);
        TestNode* mask = f->root.addChild(2);
        // At factor 4 these edges fall on whole sub-pixels: 5.5 is sub-column 22 and 4.25 is
        // sub-row 17. Pixel column 5 is therefore half covered.
        mask->rect(5.5, 4.25, 20.5, 20.75, kRed);
        mask->addChild()->rect(10, 10, 20, 15, kRed);
        if (kind == Mask::Ragged)
            mask->addChild()->rect(30, 22, 36, 28, kRed);
        if (kind == Mask::Rotated) {
            foundation::MATRIX turned;
            turned.setIdentity();
            turned.setRotationDegrees(1);
            mask->setMatrix(turned);
        }
        mask->usedAsMask = true;
        content->maskNode = mask;
        f->renderer.render();
        // The count is taken right after the render, so it tells which way of clipping this one
        // frame used.
        rectangular = f->renderer.rectangularMasksPainted();
        return f;
    };
    // Starts at a value no count can have, so a result that was never written cannot pass for 0 or
    // 1.
    int32_t rectangular = -1;
    std::unique_ptr<RenderFixture> plain = render(Mask::Rectangular, rectangular);
    EXPECT_EQ(rectangular, 1);
    std::unique_ptr<RenderFixture> ragged = render(Mask::Ragged, rectangular);
    EXPECT_EQ(rectangular, 0);
    render(Mask::Rotated, rectangular);
    EXPECT_EQ(rectangular, 0);
    EXPECT_EQ(plain->pixel(12, 12), kBlue);
    EXPECT_EQ(plain->pixel(2, 2), kWhite);
    EXPECT_EQ(plain->pixel(25, 10), kWhite);
    // Column 5 is half inside the mask, so it has to be a mix of blue and white. A mask rounded to
    // whole pixels would give one or the other.
    uint32_t edge = plain->pixel(5, 10);
    EXPECT_NE(edge, kBlue);
    EXPECT_NE(edge, kWhite);
    for (int32_t y = 0; y < 30; ++y) {
        // Stops at x = 28, short of the extra shape that begins at x = 30 in the ragged mask,
        // where the two frames are meant to differ.
        for (int32_t x = 0; x < 28; ++x)
            ASSERT_EQ(plain->pixel(x, y), ragged->pixel(x, y)) << x << "," << y;
    }
}

TEST(RenderWalk, NestedMasksIntersect)
{
    RenderFixture f(40, 20, 2);
    TestNode* outer = f.root.addChild(1);
    TestNode* inner = outer->addChild(1);
    inner->rect(0, 0, 40, 20, kGreen);
    TestNode* outerMask = f.root.addChild(2);
    outerMask->rect(0, 0, 20, 20, kRed);
    outerMask->usedAsMask = true;
    // This mask is a child of the node that the outer mask clips, and it clips its sibling inner.
    TestNode* innerMask = outer->addChild(2);
    innerMask->rect(10, 0, 40, 20, kRed);
    innerMask->usedAsMask = true;
    outer->maskNode = outerMask;
    inner->maskNode = innerMask;
    f.renderer.render();
    // The outer mask covers x from 0 to 20 and the inner one from 10 to 40, so only 10 to 20 is in
    // both. The probes at 5 and 30 each lie in just one of them.
    EXPECT_EQ(f.pixel(5, 10), kWhite);
    EXPECT_EQ(f.pixel(15, 10), kGreen);
    EXPECT_EQ(f.pixel(30, 10), kWhite);
}

TEST(RenderWalk, ClipLayerClipsSiblingsUpToItsClipDepth)
{
    RenderFixture f(50, 10, 4);
    TestNode* layer = f.root.addChild(5);
    layer->rect(0, 0, 25, 10, kRed);
    // The layer sits at depth 5 and clips the siblings above it up to and including depth 8.
    layer->clipDepthValue = 8;
    for (int depth : { 6, 7, 8, 9 }) {
        TestNode* sibling = f.root.addChild(depth);
        // Each sibling gets its own 12 pixel column: depths 6, 7, 8 and 9 start at x = 0, 12, 24
        // and 36. The layer ends at x = 25, so depth 8 is nearly all cut away.
        int x = (depth - 6) * 12;
        sibling->rect(x, 0, x + 12, 10, depth == 9 ? kGreen : kBlue);
    }
    f.renderer.render();
    EXPECT_EQ(f.pixel(5, 5), kBlue); // depth 6, inside the clip
    EXPECT_EQ(f.pixel(17, 5), kBlue); // depth 7, inside
    EXPECT_EQ(f.pixel(30, 5), kWhite); // depth 8, outside the clip
    EXPECT_EQ(f.pixel(40, 5), kGreen); // depth 9 is not clipped
    for (uint32_t pixel : f.pixels())
        EXPECT_NE(pixel, kRed) << "the clip layer itself is not painted";
}

TEST(RenderWalk, ClipLayerOutsideTheDirtyAreaSkipsWhatItClips)
{
    RenderFixture f(100, 20, 4);
    TestNode* layer = f.root.addChild(1);
    layer->rect(0, 0, 10, 10, kRed);
    layer->clipDepthValue = 3;
    TestNode* clipped = f.root.addChild(2);
    clipped->rect(0, 0, 100, 20, kBlue);
    // Depth 4 is past the layer's clip depth of 3, so this node can be painted outside the clip.
    TestNode* other = f.root.addChild(4);
    other->rect(80, 0, 90, 10, kGreen);
    f.renderer.render();
    int drawsBefore = clipped->drawCount;
    // The node goes from x 80..90 to 70..80, so neither its old nor its new place touches the
    // layer's 10 x 10 square. The clipped node spans the whole display and does meet the repainted
    // area; only its clip lets it be skipped.
    other->moveTo(-10, 5);
    f.renderer.render();
    EXPECT_EQ(clipped->drawCount, drawsBefore) << "no edges for a clipped node outside its clip's area";
    EXPECT_EQ(f.pixel(75, 12), kGreen);
    EXPECT_EQ(f.pixel(5, 5), kBlue);
}

TEST(RenderWalk, ColourTransformsConcatenateAndAlphaZeroDrawsNothing)
{
    RenderFixture f(30, 10, 1);
    TestNode* parent = f.root.addChild(1);
    ColorTransform half = ColorTransform::identity();
    half.redMultiplier = 128;
    // The flags are worked out from the fields, so this comes after the last field is set and
    // before the transform is handed to the node.
    half.calcFlags();
    parent->setColourTransform(half);
    TestNode* child = parent->addChild(1);
    ColorTransform plus = ColorTransform::identity();
    plus.blueOffset = 100;
    plus.calcFlags();
    child->setColourTransform(plus);
    child->rect(0, 0, 10, 10, 0xFFFF0000);
    TestNode* invisible = f.root.addChild(2);
    ColorTransform clear = ColorTransform::identity();
    clear.alphaMultiplier = 0;
    clear.calcFlags();
    invisible->setColourTransform(clear);
    invisible->rect(10, 0, 30, 10, kGreen);
    f.renderer.render();
    // Both transforms act on the red fill. The parent's 128, with 256 as one, halves red from 255
    // to 0x7F, and the child's offset of 100 puts 0x64 into blue, which the parent leaves as it
    // is.
    EXPECT_EQ(f.pixel(5, 5), 0xFF7F0064u);
    EXPECT_EQ(f.pixel(20, 5), kWhite);
    // A white pixel alone could also come from drawing with zero alpha; the count and the flag
    // show that the node was left out before any drawing.
    EXPECT_EQ(invisible->drawCount, 0);
    EXPECT_TRUE(invisible->renderState().flags & RenderNodeState::kNotDrawn);
}

TEST(RenderWalk, BlendModeAppliesToTheNodesFills)
{
    RenderFixture f(20, 10, 1);
    // A stage that is not white is needed here: multiplying by white would leave the fill's colour
    // unchanged and look the same as normal blending.
    f.renderer.setBackgroundColor(int32_t(0xFF8080FF), -1);
    TestNode* node = f.root.addChild(1);
    node->rect(0, 0, 10, 10, 0xFFFF8000);
    node->blend = kBlendMultiply;
    f.renderer.render();
    // Multiply: (255 x 128, 128 x 128, 0 x 255) / 255 per channel.
    EXPECT_LE(maxChannelDifference(f.pixel(5, 5), 0xFF804000u), 1);
    EXPECT_EQ(f.pixel(15, 5), 0xFF8080FFu);
}

// The shader blend mode runs the node's blend shader with what lies below (texture 1) and the
// node's own pixels (texture 2): here each premultiplied channel's minimum. Banded paints
// give the same pixels; a node in the mode without a shader blends normally.
TEST(RenderWalk, BlendShaderRunsOverTheNodesPixels)
{
    using glimt::bitmap::ShaderOp;
    glimt::bitmap::testing::ShaderAssembler smaller(16);
    // Registers 0 and 1 hold the coordinates, 4 to 7 the sample of what lies below and 8 to 11 the
    // node's own. The loop puts the four minimums into 12 to 15, and the output starts at 12.
    smaller.coordinate(ShaderOp::CoordinateX, 0, 0)
        .coordinate(ShaderOp::CoordinateY, 1, 0)
        .sample(4, 0, 1, 1, false)
        .sample(8, 0, 1, 2, false);
    for (uint32_t channel = 0; channel < 4; ++channel)
        smaller.op(ShaderOp::Minimum, 12 + channel, 4 + channel, 8 + channel);
    ShaderBlend blend(smaller.output(12).nextGroup().program());
    // 0xFFRRGGBB stripes below, a half-transparent square over them.
    auto channelMinimum = [](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= std::min(a >> shift & 0xFF, b >> shift & 0xFF) << shift;
        return out;
    };
    // Declared outside the loop, so the worker pool outlives the renderer that is given its
    // address.
    BandWorkerPool pool(3);
    std::vector<uint32_t> frames[2];
    // The first round paints without workers and the second with them; the frames are compared
    // whole at the end.
    for (int banded = 0; banded < 2; ++banded) {
        RenderFixture f(64, 48, 1, 2);
        if (banded)
            f.renderer.setBandWorkers(&pool, 4);
        TestNode* below = f.root.addChild(1);
        below->rect(0, 0, 32, 48, 0xFF30C060);
        below->rect(32, 0, 64, 48, 0xFFE01080);
        TestNode* over = f.root.addChild(2);
        over->rect(16, 8, 48, 40, 0x80804020);
        over->blend = kBlendShader;
        over->shader = &blend;
        f.renderer.render();
        // Saved before the shader is taken away below, so that extra render does not enter the
        // comparison of the two frames.
        frames[banded] = f.pixels();
        // The square over its stripes; the premultiplied square is 0x80402010.
        EXPECT_LE(maxChannelDifference(f.pixel(20, 20), channelMinimum(0xFF30C060, 0x80402010)), 1) << banded;
        // Here the minimum takes from both sides: red 0x40 from the node against 0xE0, green 0x10
        // from the stripe against 0x20, blue 0x10 and alpha 0x80 from the node, giving 0x80401010.
        EXPECT_LE(maxChannelDifference(f.pixel(40, 20), channelMinimum(0xFFE01080, 0x80402010)), 1) << banded;
        EXPECT_EQ(f.pixel(4, 4), 0xFF30C060u) << banded;
        // Without its shader the node is drawn over the stripes.
        if (banded) {
            over->shader = nullptr;
            // Writing the shader field directly does not go through a setter, so the node has to
            // be marked for the next render to take the change up.
            markRenderChanged(over);
            f.renderer.render();
            // Source over with alpha 0x80 keeps 127/255 of the stripe: red is 64 + 48 x 127/255,
            // about 88 or 0x58, and green is 32 + 192 x 127/255, about 127 or 0x7F.
            EXPECT_LE(maxChannelDifference(f.pixel(20, 20), 0xFF587F40u), 1);
        }
    }
    EXPECT_EQ(frames[1], frames[0]);
}

TEST(RenderWalk, CacheAsBitmapMatchesDirectDrawingAtWholePixels)
{
    auto build = [](TestNode& root, bool cached) {
        TestNode* group = root.addChild(1);
        group->cached = cached;
        // The outline has fractional edges and a translucent colour, so a cache placed off the
        // sub-pixel grid or blended wrongly shows up in the comparison.
        group->ellipse(3.3, 2.6, 37.1, 27.9, 0xC0FF4000);
        TestNode* child = group->addChild(1);
        child->polygon({ { 100, 100 }, { 700, 140 }, { 300, 560 } }, 0xFF2040C0, kEvenOdd);
        group->moveTo(7, 5);
        return group;
    };
    RenderFixture direct(60, 45, 4);
    RenderFixture cached(60, 45, 4);
    build(direct.root, false);
    TestNode* group = build(cached.root, true);
    direct.renderer.render();
    cached.renderer.render();
    // Without a cache surface the test would compare two direct drawings and pass for nothing.
    ASSERT_NE(group->renderState().cacheSurface, nullptr);
    std::vector<uint32_t> a = direct.pixels(), b = cached.pixels();
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, maxChannelDifference(a[i], b[i]));
    // Two levels are allowed because translucent content is rounded once in the cache and again
    // when the cache is blended into the frame.
    EXPECT_LE(worst, 2);

    // A whole-pixel move places the cache again without drawing its content again.
    int draws = group->drawCount;
    group->moveTo(9, 6);
    cached.renderer.render();
    EXPECT_EQ(group->drawCount, draws);
    static_cast<TestNode*>(direct.root.firstChild())->moveTo(9, 6);
    direct.renderer.render();
    a = direct.pixels();
    b = cached.pixels();
    worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, maxChannelDifference(a[i], b[i]));
    EXPECT_LE(worst, 2);
    // A sub-pixel move draws it again.
    group->moveTo(9.5, 6);
    cached.renderer.render();
    EXPECT_GT(group->drawCount, draws);
}

TEST(RenderWalk, FilteredSurfaceGrowsByTheOutsetAndRunsTheFilter)
{
    RenderFixture f(40, 40, 4);
    InvertFilter invert(3);
    TestNode* node = f.root.addChild(1);
    node->rect(10, 10, 20, 20, 0xFF204060);
    node->filterList.push_back(&invert);
    f.renderer.render();
    EXPECT_EQ(invert.calls, 1);
    // The 10 pixel square plus the outset of 3 on either side.
    EXPECT_EQ(invert.lastWidth, 16);
    EXPECT_EQ(f.pixel(15, 15), 0xFFDFBF9Fu);
    // Lies inside the margin, which starts at 7, but outside the square. The filter leaves
    // transparent pixels transparent, so the white stage shows through.
    EXPECT_EQ(f.pixel(8, 8), kWhite);
    // Unchanged: the filter does not run again.
    f.renderer.invalidateAll();
    f.renderer.render();
    EXPECT_EQ(invert.calls, 1);
    EXPECT_EQ(f.pixel(15, 15), 0xFFDFBF9Fu);
}

TEST(RenderWalk, ScaleNineKeepsTheBordersAndStretchesTheCentre)
{
    RenderFixture f(100, 40, 1);
    TestNode* node = f.root.addChild(1);
    // A 20 x 20 pixel square with a blue inner part and 5 pixel red borders, grid on the
    // border lines, scaled 4 times wide.
    node->rect(0, 0, 20, 20, kRed);
    node->rect(5, 5, 15, 15, kBlue);
    node->grid = { 100, 300, 100, 300 };
    foundation::MATRIX m {};
    // The scale is 16.16 fixed point: 4 << 16 is 4.0 across and 1 << 16 is 1.0 down. The offsets
    // are in twips, so 200 is 10 pixels.
    m.fixed = { 4 << 16, 0, 0, 1 << 16 };
    m.tx = 200;
    m.ty = 200;
    m.format = foundation::MATRIX::fixedFormat;
    node->setMatrix(m);
    f.renderer.render();
    // Borders stay 5 pixels wide: the blue centre starts at x = 10 + 5 and ends at 10 + 75.
    EXPECT_EQ(f.pixel(13, 20), kRed);
    // Under plain scaling the left border would be 20 pixels wide and reach x = 30, and this probe
    // would be red.
    EXPECT_EQ(f.pixel(16, 20), kBlue);
    EXPECT_EQ(f.pixel(83, 20), kBlue);
    // The probes at 83 and 86 stand on either side of the right border line at x = 85, and the
    // next two on either side of the square's end at x = 90.
    EXPECT_EQ(f.pixel(86, 20), kRed);
    EXPECT_EQ(f.pixel(89, 20), kRed);
    EXPECT_EQ(f.pixel(91, 20), kWhite);
}

TEST(RenderWalk, ScaleNineMappingIsRefusedWhereItCannotHold)
{
    foundation::MATRIX identity {};
    identity.setIdentity();
    foundation::MATRIX rotated {};
    rotated.setRotationFixed(30 << 16);
    foundation::MATRIX shrunk {};
    // 0x2000 is 1/8 in 16.16 fixed point, so the 400 twip width shrinks to 50 while the height is
    // kept.
    shrunk.fixed = { 0x2000, 0, 0, 0x10000 };
    shrunk.tx = shrunk.ty = 0;
    shrunk.format = foundation::MATRIX::fixedFormat;
    foundation::SRECT bounds { 0, 400, 0, 400 };
    struct Case {
        const char* name;
        foundation::SRECT grid;
        foundation::MATRIX matrix;
        bool built;
    };
    const Case cases[] = {
        { "plain", { 100, 300, 100, 300 }, identity, true },
        { "zero border", { 0, 300, 100, 300 }, identity, false },
        { "inverted grid", { 300, 100, 100, 300 }, identity, false },
        { "rotated", { 100, 300, 100, 300 }, rotated, false },
        { "borders overlap", { 100, 300, 100, 300 }, shrunk, true },
    };
    for (const Case& c : cases) {
        // A new mapping for each case, so that nothing built for one case carries over to the
        // next.
        Scale9Mapping mapping;
        EXPECT_EQ(buildScale9Mapping(mapping, c.grid, bounds, c.matrix, identity), c.built) << c.name;
    }
    // Borders that meet shrink together: 400 twips wide at 1/8 leaves 50, split 25 and 25.
    Scale9Mapping mapping;
    ASSERT_TRUE(buildScale9Mapping(mapping, { 100, 300, 100, 300 }, bounds, shrunk, identity));
    // The borders are 100 twips each and ask for 200 where only 50 are left, so each gets 25 and
    // the centre has no width.
    EXPECT_EQ(mapping.mapPoint({ 100, 0 }).x, 25);
    EXPECT_EQ(mapping.mapPoint({ 400, 0 }).x, 50);
}

TEST(RenderWalk, BlendedGroupsAreCompositedAsOneLayer)
{
    RenderFixture f(30, 10, 1);
    f.renderer.setBackgroundColor(int32_t(0xFF8080FF), -1);
    TestNode* group = f.root.addChild(1);
    group->blend = kBlendMultiply;
    group->addChild(1)->rect(0, 0, 20, 10, 0xFFFF8000);
    group->addChild(2)->rect(10, 0, 30, 10, 0xFF00FF00);
    f.renderer.render();
    // Where the children overlap only the upper one is multiplied with the stage.
    EXPECT_LE(maxChannelDifference(f.pixel(5, 5), 0xFF804000u), 1);
    // In the overlap the green child hides the orange one before the group meets the stage, so
    // green is 0xFF x 0x80 / 0xFF = 0x80. Multiplying each child in turn would give 0x40, because
    // the orange one would already have darkened the stage.
    EXPECT_LE(maxChannelDifference(f.pixel(15, 5), 0xFF008000u), 1);
    EXPECT_LE(maxChannelDifference(f.pixel(25, 5), 0xFF008000u), 1);

    // An alpha-mode child of a layer group cuts the group's alpha where it draws.
    RenderFixture g(20, 10, 1);
    TestNode* layer = g.root.addChild(1);
    layer->blend = kBlendLayer;
    layer->addChild(1)->rect(0, 0, 20, 10, kBlue);
    TestNode* cut = layer->addChild(2);
    // Black at alpha 0x80: in alpha mode only the alpha counts, and it leaves the layer about half
    // opaque here.
    cut->rect(10, 0, 20, 10, 0x00000000 | 0x80000000);
    cut->blend = kBlendAlpha;
    g.renderer.render();
    EXPECT_EQ(g.pixel(5, 5), kBlue);
    // Half of the blue over the white stage: blue is 0x80 + 0x7F and stays 0xFF, while red comes
    // only from the white showing through, 0xFF - 0x80 = 0x7F.
    uint32_t mixed = g.pixel(15, 5);
    EXPECT_NEAR(int(mixed & 0xFF), 0xFF, 1);
    EXPECT_NEAR(int((mixed >> 16) & 0xFF), 0x7F, 2) << std::hex << mixed;
}

TEST(RenderWalk, HugeAndDegenerateOutlinesRenderOrAreRefused)
{
    RenderFixture f(64, 64, 4);
    std::vector<foundation::SPOINT> many;
    for (int i = 0; i < 100000; ++i) {
        double angle = 6.283185307 * i / 100000;
        // Radii alternate between 20 and 30 pixels, in twips, around pixel (32, 32). This makes a
        // star of 100000 nearly radial edges that still fits the 64 pixel display.
        double radius = (i % 2 ? 30 : 20) * 20;
        many.push_back({ static_cast<int32_t>(640 + radius * std::cos(angle)),
            static_cast<int32_t>(640 + radius * std::sin(angle)) });
    }
    f.root.addChild(1)->polygon(many, kRed);
    f.root.addChild(2)->polygon({ { 0, 0 }, { 0, 0 }, { 0, 0 } }, kBlue);
    // Each coordinate fits in 32 bits, but the differences do not: 2000000000 - (-2000000000) is
    // 4000000000, past the signed limit of 2147483647.
    f.root.addChild(3)->polygon({ { -2000000000, 5 }, { 2000000000, 7 }, { 5, 2000000000 } }, kGreen);
    // Two points enclose no area, like the three equal points above.
    f.root.addChild(4)->polygon({ { 100, 100 }, { 1000, 100 } }, kBlue);
    f.renderer.render();
    EXPECT_EQ(f.paintedRectsCount(), 1u);
    EXPECT_NE(f.pixel(32, 32), kWhite);
}

TEST(RenderWalk, CachedSurfacesAreAccountedAndPurgedInTheBitmapCache)
{
    // Declared before the fixture, so it is destroyed after the renderer that is given its
    // address.
    glimt::bitmap::BitmapCache bitmapCache;
    RenderFixture f(60, 40, 4);
    f.renderer.setBitmapCache(&bitmapCache);
    TestNode* group = f.root.addChild();
    group->cached = true;
    group->rect(10, 10, 30, 25, kBlue);
    f.renderer.render();
    // The reference is used again after the purge, so the surface object has to live on while its
    // pixels are dropped.
    RenderSurface& surface = *group->renderState().cacheSurface;
    // The rectangle is 20 x 15 pixels at 4 bytes each, 1200 bytes, with no margin because there is
    // no filter.
    EXPECT_EQ(bitmapCache.totalBytes(SurfaceCacheItem::kCategory), 20u * 15u * 4u);
    std::vector<uint32_t> before = f.pixels();

    // Asks for far more than the 1200 bytes held, so the only cached surface has to go.
    EXPECT_GT(bitmapCache.purgeBytes(1 << 30), 0u);
    EXPECT_EQ(bitmapCache.totalBytes(SurfaceCacheItem::kCategory), 0u);
    EXPECT_EQ(surface.cacheBitmap(), nullptr);
    f.renderer.invalidateAll();
    f.renderer.render();
    EXPECT_NE(surface.cacheBitmap(), nullptr) << "purged pixels are made and drawn again";
    // Comparing inside EXPECT_TRUE keeps a failure from printing the pixels of both frames.
    EXPECT_TRUE(f.pixels() == before);
    EXPECT_EQ(bitmapCache.totalBytes(SurfaceCacheItem::kCategory), 20u * 15u * 4u);

    // A surface no longer cached leaves the bitmap cache.
    group->cached = false;
    // The cached field was written directly, so the node is marked by hand for the renderer to
    // look at it again.
    markRenderChanged(group);
    f.renderer.render();
    EXPECT_EQ(bitmapCache.totalBytes(SurfaceCacheItem::kCategory), 0u);
    EXPECT_EQ(f.pixel(20, 20), kBlue);
}

// A change below a cached node draws only the parts of the cache it reaches: the frame is the
// one a whole redraw gives, and a child the change does not reach is not drawn again.
TEST(RenderWalk, AChangeBelowACacheDrawsOnlyItsParts)
{
    auto build = [](TestNode& root, TestNode*& still, TestNode*& moving) {
        TestNode* group = root.addChild(1);
        group->cached = true;
        still = group->addChild(1);
        still->ellipse(0, 0, 30, 22, 0xC0FF4000).rect(5, 5, 12, 30, 0xFF2040C0);
        // This child ends at x = 34, well away from the moving one, which stays between x = 60 and
        // 73 before and after the change. No part that is redrawn reaches it.
        still->moveTo(4, 3);
        moving = group->addChild(2);
        moving->rect(0, 0, 9, 7, 0xFF10A0F0).ellipse(2, 1, 8, 6, 0x80FFFF00);
        moving->moveTo(60, 20);
        // Holds the cache's size and place while the small one moves.
        group->addChild(3)->rect(90, 40, 91, 41, kGreen);
    };
    std::vector<uint32_t> frames[2];
    int stillDraws = 0, stillDrawsBefore = 0;
    for (int whole = 0; whole < 2; ++whole) {
        RenderFixture f(100, 50, 4);
        TestNode *still = nullptr, *moving = nullptr;
        build(f.root, still, moving);
        // Only the first round renders before the change, so only it updates an existing cache.
        // The second applies the same change before its first render and draws everything from
        // nothing, which gives the reference frame.
        if (!whole) {
            f.renderer.render();
            stillDrawsBefore = still->drawCount;
        }
        // A fractional position puts the edges on other sub-pixels, so leftovers of the old
        // drawing or a misplaced part would change the frame.
        moving->moveTo(63.25, 17.5);
        moving->rect(1, 1, 3, 6, kRed);
        markRenderChanged(moving);
        f.renderer.render();
        frames[whole] = f.pixels();
        // Read inside the loop because the nodes belong to this round's fixture and go away with
        // it.
        if (!whole)
            stillDraws = still->drawCount;
    }
    EXPECT_TRUE(frames[0] == frames[1]);
    EXPECT_EQ(stillDraws, stillDrawsBefore);
}

TEST(RenderWalk, MovingAnAncestorByWholePixelsOnlyPlacesCachesAgain)
{
    RenderFixture f(80, 40, 4);
    TestNode* parent = f.root.addChild();
    TestNode* cached = parent->addChild();
    cached->cached = true;
    cached->ellipse(2, 2, 20, 14, kBlue);
    f.renderer.render();
    int draws = cached->drawCount;
    parent->moveTo(30, 10);
    f.renderer.render();
    EXPECT_EQ(cached->drawCount, draws);
    // The ellipse's centre at (11, 8) moves by (30, 10) to here, and the next probe checks that
    // the old place was cleared.
    EXPECT_EQ(f.pixel(41, 18), kBlue);
    EXPECT_EQ(f.pixel(11, 8), kWhite);
    // The ancestor's colour transform reaches the placed cache.
    ColorTransform half = ColorTransform::identity();
    half.alphaMultiplier = 128;
    half.calcFlags();
    parent->setColourTransform(half);
    f.renderer.render();
    // With alpha 128 of 256, half of the blue lies over white: red and green show the white's
    // share, about 0x7F, and blue stays 0xFF.
    EXPECT_LE(maxChannelDifference(f.pixel(41, 18), 0xFF7F7FFFu), 1);
}

TEST(RenderWalk, NodesTooLargeToCacheAreDrawnDirectly)
{
    RenderFixture f(40, 40, 4);
    TestNode* huge = f.root.addChild();
    huge->cached = true;
    // 5000 x 5000 pixels: each side allowed, the area not.
    huge->rect(0, 0, 5000, 5000, kBlue);
    TestNode* small = f.root.addChild(2);
    small->rect(30, 30, 40, 40, kRed);
    f.renderer.render();
    // The refusal must not lose the node: the pixel checked next has to be blue although no
    // surface was made.
    EXPECT_EQ(huge->renderState().cacheSurface, nullptr);
    EXPECT_EQ(f.pixel(10, 10), kBlue);
    EXPECT_EQ(f.pixel(35, 35), kRed);
    // A modest one beside it is cached.
    TestNode* modest = f.root.addChild(3);
    modest->cached = true;
    modest->rect(0, 0, 20, 20, kGreen);
    f.renderer.render();
    EXPECT_NE(modest->renderState().cacheSurface, nullptr);
    // This pixel was blue in the render before, so green shows that the cached node's pixels
    // reached the frame.
    EXPECT_EQ(f.pixel(10, 10), kGreen);
}
