// The filter chain of a cached node on the renderer's own path: the cache reaches as far as each
// filter's bounds on each side, and each filter runs over its own stage with the stage before
// as its input (where displacements wrap, clamp and place their map, and where shader
// coordinates start).

#include "bitmap/Canvas.h"
#include "bitmap/tests/ShaderAssembler.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/RenderSurface.h"
#include "render/software/tests/ProgramShader.h"
#include "render/software/tests/RenderTestNodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::render {
namespace {

using testing::RenderFixture;
using testing::TestNode;

// Leaves every pixel and reaches one pixel further on each side.
class CacheGrowingFilter final : public SurfaceFilter {
public:
    explicit CacheGrowingFilter(int32_t reach)
        : m_reach(reach)
    {
    }
    int32_t outset() const override { return m_reach; }
    void apply(uint8_t*, int32_t, int32_t, int32_t) override { ++runs; }

    int runs { 0 };

private:
    int32_t m_reach;
};

std::vector<uint32_t> cacheTableWords(std::istream& in)
{
    std::vector<uint32_t> out;
    std::string word;
    while (in >> word && word != ":")
        out.push_back(uint32_t(std::stoul(word, nullptr, 16)));
    return out;
}

std::shared_ptr<bitmap::Canvas> cacheTestCanvas(int32_t width, int32_t height, const std::vector<uint32_t>& words)
{
    auto canvas = std::make_shared<bitmap::MemoryCanvas>(nullptr, width, height, bitmap::kCanvasFormatPremultiplied32);
    EXPECT_TRUE(canvas->lock(nullptr));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(canvas->getBits() + size_t(y) * size_t(canvas->getRowBytes()), &words[size_t(y) * size_t(width)],
            size_t(width) * 4);
    canvas->unlock(0);
    return canvas;
}

// A transparent stage with the node drawn as rectangles of one colour each, rows of equal
// colours joined.
struct CacheContentPicture {
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> words;

    void drawInto(TestNode& node) const
    {
        for (int32_t row = 0; row < height; ++row) {
            for (int32_t column = 0; column < width;) {
                uint32_t colour = words[size_t(row * width + column)];
                int32_t end = column;
                while (end < width && words[size_t(row * width + end)] == colour)
                    ++end;
                node.rect(x + column, y + row, x + end, y + row + 1, colour);
                column = end;
            }
        }
    }
};

// cache_filter_table.txt comes from make_cache_filter_table.py: the chain's rules in Python.
// A displacement reads within the output of the filter before it, its map placed from that
// output's corner; the colour mode adds its margin of the largest move around it.
TEST(FilterCache, DisplacementsReadWithinTheirInputAndShowTheirMargin)
{
    std::ifstream in("cache_filter_table.txt");
    ASSERT_TRUE(in) << "cache_filter_table.txt";
    CacheContentPicture picture;
    std::shared_ptr<bitmap::Canvas> map;
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, colon;
        words >> kind;
        if (kind == "content") {
            words >> picture.x >> picture.y >> picture.width >> picture.height >> colon;
            picture.words = cacheTableWords(words);
            continue;
        }
        if (kind == "map") {
            int32_t width = 0, height = 0;
            words >> width >> height >> colon;
            map = cacheTestCanvas(width, height, cacheTableWords(words));
            continue;
        }
        ASSERT_EQ(kind, "displacement") << line;
        FilterRecord record;
        record.kind = FilterKind::DisplacementMap;
        record.displacement.map = map;
        int32_t mode = 0, grow = 0, x = 0, y = 0, width = 0, height = 0;
        std::string colour;
        words >> record.displacement.mapPointX >> record.displacement.mapPointY >> record.displacement.componentX
            >> record.displacement.componentY >> record.displacement.scaleX >> record.displacement.scaleY >> mode
            >> colour >> grow >> colon >> x >> y >> width >> height >> colon;
        record.displacement.mode = DisplacementMode(mode);
        record.displacement.color = uint32_t(std::stoul(colour, nullptr, 16));
        std::vector<uint32_t> expected = cacheTableWords(words);
        ASSERT_EQ(expected.size(), size_t(width) * size_t(height)) << line;
        // One thread, then bands over workers: the same pixels.
        for (int workers : { 0, 3 }) {
            BandWorkerPool pool(3);
            RenderFixture f(40, 36, 4, bitmap::kCanvasFormatPremultiplied32);
            f.renderer.setTransparent(true);
            if (workers)
                f.renderer.setBandWorkers(&pool, workers + 1);
            std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
            CacheGrowingFilter growing(1);
            TestNode* node = f.root.addChild(1);
            picture.drawInto(*node);
            node->filterList.push_back(filter.get());
            if (grow)
                node->filterList.push_back(&growing);
            f.renderer.render();
            int mismatches = 0;
            for (int32_t py = 0; py < 36; ++py) {
                for (int32_t px = 0; px < 40; ++px) {
                    bool inside = px >= x && px < x + width && py >= y && py < y + height;
                    uint32_t want = inside ? expected[size_t((py - y) * width + (px - x))] : 0;
                    uint32_t got = f.pixel(px, py);
                    if (got != want && ++mismatches <= 3)
                        ADD_FAILURE() << line.substr(0, 60) << " workers " << workers << " at " << px << "," << py
                                      << ": " << std::hex << got << " want " << want;
                }
            }
            EXPECT_EQ(mismatches, 0) << line.substr(0, 60);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 10);
}

// The cache reaches past the content only where the filters' output does: a drop shadow
// towards the lower right grows it to the right and down, a shader filter by its four
// extensions, a blur on every side by its own reach in each direction, and a chain by each
// filter in turn.
TEST(FilterCache, TheCacheGrowsByEachFiltersOwnBounds)
{
    struct Case {
        const char* what;
        std::vector<FilterRecord> records;
        foundation::SRECT expected; // cache edges relative to the content's 10 x 10 pixels
    };
    FilterRecord shadow;
    shadow.kind = FilterKind::DropShadow;
    FilterRecord blur;
    blur.kind = FilterKind::Blur;
    blur.blurX = 8;
    blur.blurY = 2;
    FilterRecord shader;
    shader.kind = FilterKind::Shader;
    shader.extension = { 3, 0, 1, 5 };
    FilterRecord innerGlow;
    innerGlow.kind = FilterKind::Glow;
    innerGlow.inner = true;
    innerGlow.distance = 0;
    const Case cases[] = {
        // Blur 4, quality 1: lrint(5 x 0.5) = 2 around the object moved by (2, 2).
        { "drop shadow", { shadow }, { 0, 14, 0, 14 } },
        // lrint(8 + 1) >> 1 = 4 across, lrint(2 + 1) >> 1 = 1 down.
        { "blur 8 by 2", { blur }, { -4, 14, -1, 11 } },
        { "shader 3 0 1 5", { shader }, { -3, 10, -1, 15 } },
        { "inner glow", { innerGlow }, { 0, 10, 0, 10 } },
        { "shadow, then blur", { shadow, blur }, { -4, 18, -1, 15 } },
    };
    for (const Case& c : cases) {
        RenderFixture f(60, 60, 4);
        std::vector<std::unique_ptr<BitmapFilterImpl>> filters;
        TestNode* node = f.root.addChild(1);
        node->rect(20, 20, 30, 30, 0xFF204060);
        for (const FilterRecord& record : c.records) {
            filters.push_back(BitmapFilterImpl::fromRecord(record));
            node->filterList.push_back(filters.back().get());
        }
        f.renderer.render();
        ASSERT_TRUE(node->renderState().cacheSurface) << c.what;
        const RenderSurface& surface = *node->renderState().cacheSurface;
        EXPECT_EQ(surface.origin.x, 20 + c.expected.xmin) << c.what;
        EXPECT_EQ(surface.origin.y, 20 + c.expected.ymin) << c.what;
        EXPECT_EQ(surface.cacheWidth(), c.expected.xmax - c.expected.xmin) << c.what;
        EXPECT_EQ(surface.cacheHeight(), c.expected.ymax - c.expected.ymin) << c.what;
    }
}

// A shader filter's coordinates start at its input's corner: a program that samples its input
// at (x0 + 0.5, y0 + 0.5) fills its whole output (the input grown by the extensions) with
// that input pixel, whatever the filters around it add to the cache. Negative extensions
// shrink the output inside the input, and the input outside the output is still read, as
// bitmap data reads its whole source.
TEST(FilterCache, ShaderCoordinatesStartAtTheInputsCorner)
{
    using bitmap::ShaderOp;
    struct Case {
        const char* what;
        int32_t growBefore;
        int32_t growAfter;
        float sampleAt;
        std::array<int32_t, 4> extension;
    };
    const Case cases[] = {
        { "alone", 0, 0, 1.5f, { 3, 1, 2, 0 } },
        { "after a filter reaching 2 further", 2, 0, 3.5f, { 3, 1, 2, 0 } },
        { "before a filter reaching 4 further", 0, 4, 1.5f, { 3, 1, 2, 0 } },
        { "shrunk past the pixel it samples", 0, 0, 1.5f, { -3, -1, -2, 0 } },
        { "shrunk on two sides, grown on two", 2, 0, 3.5f, { -4, 2, 1, -3 } },
    };
    const uint32_t corner = 0xFF102030, marked = 0xFFC08040;
    for (const Case& c : cases) {
        bitmap::testing::ShaderAssembler sampler(8);
        sampler.constant(0, c.sampleAt).constant(1, c.sampleAt).sample(4, 0, 1, 1, false);
        FilterRecord record;
        record.kind = FilterKind::Shader;
        record.program = sampler.output(4).nextGroup().program();
        ASSERT_TRUE(record.program);
        record.extension = c.extension;
        RenderFixture f(50, 50, 4, bitmap::kCanvasFormatPremultiplied32);
        f.renderer.setTransparent(true);
        std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
        CacheGrowingFilter before(c.growBefore), after(c.growAfter);
        TestNode* node = f.root.addChild(1);
        // The content's pixel (1, 1) is the marked one.
        node->rect(20, 20, 30, 30, corner);
        node->rect(21, 21, 22, 22, marked);
        if (c.growBefore)
            node->filterList.push_back(&before);
        node->filterList.push_back(filter.get());
        if (c.growAfter)
            node->filterList.push_back(&after);
        f.renderer.render();
        // The shader's input is the content grown by the filter before; its output that grown
        // by the extensions.
        int32_t x0 = 20 - c.growBefore - c.extension[0], x1 = 30 + c.growBefore + c.extension[1];
        int32_t y0 = 20 - c.growBefore - c.extension[2], y1 = 30 + c.growBefore + c.extension[3];
        int mismatches = 0;
        for (int32_t y = 0; y < 50; ++y) {
            for (int32_t x = 0; x < 50; ++x) {
                uint32_t want = x >= x0 && x < x1 && y >= y0 && y < y1 ? marked : 0;
                if (f.pixel(x, y) != want && ++mismatches <= 3)
                    ADD_FAILURE() << c.what << " at " << x << "," << y << ": " << std::hex << f.pixel(x, y);
            }
        }
        EXPECT_EQ(mismatches, 0) << c.what;
    }
}

} // namespace
} // namespace glimt::render

namespace glimt::render {
namespace {

// Filters run at the stage's scale: blurs of b pixels as max((b - 1) x scale + 1, 1),
// distances and displacements times the scale, so a node drawn on a stage scaled 2 times shows what the same node
// drawn twice as large shows with those sizes.
TEST(FilterCache, FiltersRunAtTheStagesScale)
{
    struct Case {
        const char* what;
        FilterRecord scaled;
        FilterRecord large;
    };
    auto blur = [](double size, int32_t passes) {
        FilterRecord r;
        r.kind = FilterKind::Blur;
        r.blurX = size;
        r.blurY = size;
        r.passes = passes;
        return r;
    };
    auto shadow = [](FilterKind kind, double size, double distance) {
        FilterRecord r;
        r.kind = kind;
        r.blurX = size;
        r.blurY = size;
        r.distance = distance;
        r.angle = 0.5235987755982988;
        r.colour = 0xFF2040C0;
        return r;
    };
    // A map of one colour, so that resampling it to the scaled size leaves it the same.
    auto displacement = [](int32_t side, int32_t point, float scale) {
        FilterRecord r;
        r.kind = FilterKind::DisplacementMap;
        r.displacement.map = cacheTestCanvas(side, side, std::vector<uint32_t>(size_t(side * side), 0xFFE03010u));
        r.displacement.mapPointX = point;
        r.displacement.mapPointY = point / 2;
        r.displacement.componentX = kChannelRed;
        r.displacement.componentY = kChannelGreen;
        r.displacement.scaleX = scale;
        r.displacement.scaleY = scale / 3;
        r.displacement.mode = DisplacementMode::Color;
        r.displacement.color = 0xFF30A050;
        return r;
    };
    const Case cases[] = {
        // (4 - 1) x 2 + 1 = 7.
        { "blur", blur(4, 2), blur(7, 2) },
        // The map twice as large at twice the point, its moves twice as far.
        { "displacement", displacement(8, 4, 5.5f), displacement(16, 8, 11) },
        { "drop shadow", shadow(FilterKind::DropShadow, 3, 4), shadow(FilterKind::DropShadow, 5, 8) },
        { "bevel", shadow(FilterKind::Bevel, 2.5, 3), shadow(FilterKind::Bevel, 4, 6) },
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> frames[2];
        for (int large = 0; large < 2; ++large) {
            RenderFixture f(90, 90, 4, bitmap::kCanvasFormatPremultiplied32);
            f.renderer.setTransparent(true);
            f.renderer.setStageScale(large ? 1.0 : 2.0, 0, 0);
            std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(large ? c.large : c.scaled);
            TestNode* node = f.root.addChild(1);
            double k = large ? 2 : 1;
            node->rect(10 * k, 10 * k, 30 * k, 25 * k, 0xFFC03020);
            node->rect(14 * k, 14 * k, 20 * k, 18 * k, 0x80204080);
            node->filterList.push_back(filter.get());
            f.renderer.render();
            frames[large] = f.pixels();
        }
        int differing = 0;
        for (size_t i = 0; i < frames[0].size(); ++i)
            differing += frames[0][i] != frames[1][i];
        EXPECT_EQ(differing, 0) << c.what;
        EXPECT_NE(frames[0][size_t(45 * 90 + 45)], frames[0][0]) << c.what << ": nothing drawn";
    }
}

} // namespace
} // namespace glimt::render

namespace glimt::render {
namespace {

// A shader filter over a large output cuts its rows into bands over the workers, each band
// with an interpreter of its own: the frame is the one a single thread draws.
TEST(FilterCache, ShaderFilterRowsRunInBands)
{
    // The input one pixel to the right and one row down, red and blue swapped.
    FilterRecord record;
    record.kind = FilterKind::Shader;
    record.program = testing::swappedNeighbour(1);
    ASSERT_TRUE(record.program);
    record.extension = { 2, 3, 1, 4 };
    std::vector<uint32_t> frames[2];
    for (int workers : { 0, 7 }) {
        BandWorkerPool pool(7);
        RenderFixture f(120, 100, 4, bitmap::kCanvasFormatPremultiplied32);
        f.renderer.setTransparent(true);
        if (workers)
            f.renderer.setBandWorkers(&pool, workers + 1);
        std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
        TestNode* node = f.root.addChild(1);
        // 90 x 80 pixels of stripes, well above the 4,000 pixels that make bands.
        for (int32_t i = 0; i < 16; ++i)
            node->rect(10 + 5 * i, 10, 15 + 5 * i, 90, 0xFF000000u | uint32_t(i * 15) << 16 | uint32_t(255 - i * 9));
        node->rect(30, 30, 60, 40, 0x80402000);
        node->filterList.push_back(filter.get());
        f.renderer.render();
        frames[workers ? 1 : 0] = f.pixels();
    }
    EXPECT_EQ(frames[1], frames[0]);
    // Stripe 0's blue (255), swapped into red, read one pixel to the left of where it lies.
    EXPECT_EQ(frames[0][size_t(50 * 120 + 12)], 0xFFFF0000u);
}

// A filtered cache moved by a fraction of a pixel, its content unchanged, is placed again at
// the whole pixel the move leads to without drawing or filtering it again; a change of its
// content draws and filters it again.
TEST(FilterCache, AMoveByAFractionOfAPixelPlacesTheFilteredCacheAgain)
{
    RenderFixture f(80, 60, 4, bitmap::kCanvasFormatPremultiplied32);
    f.renderer.setTransparent(true);
    FilterRecord blur;
    blur.kind = FilterKind::Blur;
    blur.blurX = 5;
    blur.blurY = 3;
    std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(blur);
    CacheGrowingFilter counting(0);
    TestNode* node = f.root.addChild(1);
    node->rect(0, 0, 20, 12, 0xFF2060A0);
    node->rect(4.5, 3.25, 9, 7, 0xC0C04000);
    node->filterList.push_back(filter.get());
    node->filterList.push_back(&counting);
    node->moveTo(20, 20);
    f.renderer.render();
    ASSERT_EQ(counting.runs, 1);
    std::vector<uint32_t> first = f.pixels();
    auto shifted = [&first](int32_t dx, int32_t dy) {
        std::vector<uint32_t> out(first.size(), 0);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (x - dx >= 0 && x - dx < 80 && y - dy >= 0 && y - dy < 60)
                    out[size_t(y * 80 + x)] = first[size_t((y - dy) * 80 + x - dx)];
        return out;
    };
    struct Move {
        double x, y;
        int32_t dx, dy;
    };
    const Move moves[] = { { 20.5, 20.25, 0, 0 }, { 23.75, 21.5, 3, 1 }, { 26, 19, 6, -1 }, { 17.25, 24.75, -3, 4 } };
    for (const Move& m : moves) {
        node->moveTo(m.x, m.y);
        f.renderer.render();
        EXPECT_EQ(counting.runs, 1) << m.x << "," << m.y;
        EXPECT_EQ(f.pixels(), shifted(m.dx, m.dy)) << m.x << "," << m.y;
    }
    // New content is drawn at the place the node has now, and filtered again.
    node->rect(1, 1, 2, 2, 0xFF000000);
    markRenderChanged(node);
    f.renderer.render();
    EXPECT_EQ(counting.runs, 2);
    EXPECT_NE(f.pixels(), shifted(-3, 4));
}

// On a stage scaled 2 times a displacement reads its map resampled to the scaled size; that
// copy is kept, and made again once the map's pixels changed, so the node drawn again shows
// the new map as a new filter would.
TEST(FilterCache, AScaledMapFollowsTheMapsNewPixels)
{
    auto fill = [](bitmap::Canvas& map, uint32_t colour) {
        ASSERT_TRUE(map.lock(nullptr));
        for (int32_t y = 0; y < map.height(); ++y)
            std::fill_n(
                reinterpret_cast<uint32_t*>(map.getBits() + ptrdiff_t(map.getRowBytes()) * y), map.width(), colour);
        map.unlock(0);
    };
    auto record = [](std::shared_ptr<bitmap::Canvas> map) {
        FilterRecord r;
        r.kind = FilterKind::DisplacementMap;
        r.displacement.map = std::move(map);
        r.displacement.mapPointX = 3;
        r.displacement.mapPointY = 2;
        r.displacement.componentX = kChannelRed;
        r.displacement.componentY = kChannelGreen;
        r.displacement.scaleX = 6;
        r.displacement.scaleY = -4;
        r.displacement.mode = DisplacementMode::Clamp;
        return r;
    };
    auto draw = [](TestNode& node) {
        node.rect(10, 10, 30, 25, 0xFFC03020);
        node.rect(14, 14, 20, 18, 0x80204080);
        node.rect(22, 12, 24, 23, 0xFF10F0F0);
    };
    const uint32_t before = 0xFFE03010, after = 0xFF10E0A0;
    std::vector<uint32_t> frames[3];
    auto map = cacheTestCanvas(9, 7, std::vector<uint32_t>(63, before));
    {
        RenderFixture f(90, 90, 4, bitmap::kCanvasFormatPremultiplied32);
        f.renderer.setTransparent(true);
        f.renderer.setStageScale(2.0, 0, 0);
        std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record(map));
        TestNode* node = f.root.addChild(1);
        draw(*node);
        node->filterList.push_back(filter.get());
        f.renderer.render();
        frames[0] = f.pixels();
        fill(*map, after);
        map->notePixelsChanged();
        // The same content drawn again: only the map differs.
        draw(*node);
        markRenderChanged(node);
        f.renderer.render();
        frames[1] = f.pixels();
    }
    {
        RenderFixture f(90, 90, 4, bitmap::kCanvasFormatPremultiplied32);
        f.renderer.setTransparent(true);
        f.renderer.setStageScale(2.0, 0, 0);
        std::unique_ptr<BitmapFilterImpl> filter
            = BitmapFilterImpl::fromRecord(record(cacheTestCanvas(9, 7, std::vector<uint32_t>(63, after))));
        TestNode* node = f.root.addChild(1);
        draw(*node);
        node->filterList.push_back(filter.get());
        f.renderer.render();
        frames[2] = f.pixels();
    }
    EXPECT_NE(frames[0], frames[2]);
    EXPECT_EQ(frames[1], frames[2]);
}

// A change below a node with filters that read only around each pixel draws and filters only
// the parts the change reaches: the frame is the one a whole redraw gives, and a child far
// from the change is not drawn again. The same for blurs (quality 1 to 3, and one wider than
// the part, held to half the stage's width), shadows, an inner glow, a bevel, a convolution,
// a colour matrix and displacements that clamp, ignore or show a colour (a pixel moves at most
// as far as the map's largest channel distance allows), alone and chained (each filter over its
// own stage of the part, the reaches adding up). A displacement that wraps reads across the
// whole input, and a shader may sample anywhere: both run whole, and the frame is still right.
TEST(FilterCache, AChangeBelowReRunsTheFilterOverItsPartsOnly)
{
    auto blur = [](double x, double y, int32_t passes) {
        FilterRecord r;
        r.kind = FilterKind::Blur;
        r.blurX = x;
        r.blurY = y;
        r.passes = passes;
        return r;
    };
    auto shadow = [](FilterKind kind, bool inner, double distance) {
        FilterRecord r;
        r.kind = kind;
        r.blurX = 5;
        r.blurY = 3.5;
        r.inner = inner;
        r.distance = distance;
        r.angle = 0.6;
        r.colour = 0xFF2040C0;
        r.shadowColour = 0xFF802010;
        r.passes = 2;
        return r;
    };
    FilterRecord convolution;
    convolution.kind = FilterKind::Convolution;
    convolution.matrixX = 3;
    convolution.matrixY = 5;
    convolution.kernel = { 1, 0, 1, 2, 1, 0, 1, 4, 1, 0, 2, 1, 1, 1, 1 };
    convolution.divisor = 17;
    FilterRecord matrix;
    matrix.kind = FilterKind::ColorMatrix;
    matrix.matrix[1] = 0.5f;
    matrix.matrix[19] = 20;
    // A map over the whole node whose red and green wander up to 40 from 128.
    std::vector<uint32_t> mapWords(size_t(200) * 100);
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            uint32_t red = uint32_t(88 + (x * 7 + y * 3) % 81), green = uint32_t(88 + (x * 5 + y * 11) % 81);
            mapWords[size_t(y) * 200 + size_t(x)] = 0xFF000000u | red << 16 | green << 8;
        }
    }
    std::shared_ptr<bitmap::Canvas> map = cacheTestCanvas(200, 100, mapWords);
    auto displacement = [&map](DisplacementMode mode) {
        FilterRecord r;
        r.kind = FilterKind::DisplacementMap;
        r.displacement.map = map;
        r.displacement.mapPointX = 5;
        r.displacement.mapPointY = -3;
        r.displacement.componentX = kChannelRed;
        r.displacement.componentY = kChannelGreen;
        r.displacement.scaleX = 37.5;
        r.displacement.scaleY = -21;
        r.displacement.mode = mode;
        r.displacement.color = 0x80C02040;
        return r;
    };
    FilterRecord farSampling;
    farSampling.kind = FilterKind::Shader;
    farSampling.program = testing::swappedNeighbour(-30);
    struct Case {
        const char* what;
        std::vector<FilterRecord> records;
        // Whether only the parts the change reaches are drawn again.
        bool inParts { true };
    };
    const Case cases[] = {
        { "blur 6 by 3", { blur(6, 3, 1) } },
        { "blur 4.5, quality 3", { blur(4.5, 4.5, 3) } },
        { "blur 40 by 2", { blur(40, 2, 2) } },
        { "drop shadow", { shadow(FilterKind::DropShadow, false, 6) } },
        { "inner glow", { shadow(FilterKind::Glow, true, 0) } },
        { "bevel", { shadow(FilterKind::Bevel, false, 4) } },
        { "convolution", { convolution } },
        { "colour matrix", { matrix } },
        { "colour matrix, then blur 6 by 3", { matrix, blur(6, 3, 1) } },
        { "blur 4.5 quality 3, then drop shadow", { blur(4.5, 4.5, 3), shadow(FilterKind::DropShadow, false, 6) } },
        { "convolution, inner glow, bevel",
            { convolution, shadow(FilterKind::Glow, true, 0), shadow(FilterKind::Bevel, false, 4) } },
        { "blur 40 by 2, then convolution", { blur(40, 2, 2), convolution } },
        { "displacement, clamped", { displacement(DisplacementMode::Clamp) } },
        { "displacement, ignored", { displacement(DisplacementMode::Ignore) } },
        { "displacement with its colour", { displacement(DisplacementMode::Color) } },
        { "blur 4.5 quality 3, then displacement, clamped",
            { blur(4.5, 4.5, 3), displacement(DisplacementMode::Clamp) } },
        { "displacement, wrapped", { displacement(DisplacementMode::Wrap) }, false },
        { "shader sampling 30 rows up", { farSampling }, false },
    };
    // Far apart (what the small one's change reaches never touches the large one), or over
    // the large one.
    auto build = [](TestNode& root, const std::vector<FilterRecord>& records,
                     std::vector<std::unique_ptr<BitmapFilterImpl>>& filters, TestNode*& still, TestNode*& moving,
                     double x, double y) {
        TestNode* node = root.addChild(1);
        for (const FilterRecord& record : records) {
            filters.push_back(BitmapFilterImpl::fromRecord(record));
            node->filterList.push_back(filters.back().get());
        }
        still = node->addChild(1);
        still->rect(0, 0, 30, 40, 0xFFC03020).rect(8, 6, 20, 30, 0x80204080);
        still->moveTo(20, 30);
        moving = node->addChild(2);
        moving->rect(0, 0, 12, 9, 0xFF10A0F0).rect(3, 2, 6, 5, 0x60FF8000);
        moving->moveTo(x, y);
        // Holds the cache's size and place while the small one moves.
        node->addChild(3)->rect(195, 95, 196, 96, 0xFF00FF00);
    };
    for (const Case& c : cases) {
        for (bool far : { true, false }) {
            std::vector<uint32_t> frames[2];
            int stillDraws = 0, stillDrawsBefore = 0;
            for (int whole = 0; whole < 2; ++whole) {
                RenderFixture f(220, 110, 4, bitmap::kCanvasFormatPremultiplied32);
                f.renderer.setTransparent(true);
                std::vector<std::unique_ptr<BitmapFilterImpl>> filters;
                TestNode *still = nullptr, *moving = nullptr;
                build(f.root, c.records, filters, still, moving, far ? 150 : 40, far ? 60 : 50);
                if (!whole) {
                    f.renderer.render();
                    stillDrawsBefore = still->drawCount;
                }
                // Moved by whole and part pixels, its colour changed.
                moving->moveTo(far ? 155.25 : 43.75, far ? 57.5 : 52.25);
                moving->rect(1, 1, 4, 8, 0xFFFFFFFF);
                markRenderChanged(moving);
                f.renderer.render();
                frames[whole] = f.pixels();
                if (!whole)
                    stillDraws = still->drawCount;
            }
            int differing = 0;
            for (size_t i = 0; i < frames[0].size(); ++i)
                differing += frames[0][i] != frames[1][i];
            EXPECT_EQ(differing, 0) << c.what << (far ? " far" : " near");
            if (far && c.inParts)
                EXPECT_EQ(stillDraws, stillDrawsBefore) << c.what << ": the far child was drawn again";
            if (far && !c.inParts)
                EXPECT_GT(stillDraws, stillDrawsBefore) << c.what << ": drawn in parts";
        }
    }
}

} // namespace
} // namespace glimt::render
