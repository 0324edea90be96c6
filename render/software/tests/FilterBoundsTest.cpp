#include "render/software/BitmapFilterImpl.h"

#include "bitmap/tests/ShaderAssembler.h"
#include "foundation/geometry/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::render {
namespace {

std::unique_ptr<bitmap::MemoryCanvas> canvasOfWords(int32_t width, int32_t height, const std::vector<uint32_t>& words)
{
    auto canvas = std::make_unique<bitmap::MemoryCanvas>(nullptr, width, height, bitmap::kCanvasFormatPremultiplied32);
    EXPECT_TRUE(canvas->lock(nullptr));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = canvas->getBits() + size_t(y) * size_t(canvas->getRowBytes());
        if (words.empty())
            std::memset(row, 0, size_t(width) * 4);
        else
            std::memcpy(row, &words[size_t(y) * size_t(width)], size_t(width) * 4);
    }
    canvas->unlock(0);
    return canvas;
}

uint32_t pixelOf(bitmap::Canvas& canvas, int32_t x, int32_t y)
{
    EXPECT_TRUE(canvas.lock(nullptr));
    uint32_t pixel = reinterpret_cast<const uint32_t*>(canvas.getBits() + size_t(y) * size_t(canvas.getRowBytes()))[x];
    canvas.unlock(0);
    return pixel;
}

// A filter applied as bitmap data applies one: the output's top-left lands at the destination
// point moved by the offset of the filter's bounds, and the filter is handed that place moved
// once more by the offset.
bool applyAt(SurfaceFilter& filter, bitmap::Canvas& source, const foundation::SRECT& sourceRect,
    bitmap::Canvas& destination, foundation::SPOINT point)
{
    foundation::SRECT clip { 0, source.width(), 0, source.height() };
    foundation::SRECT output;
    if (!filter.computeBounds(clip, sourceRect, output, 1, {}))
        return false;
    int32_t dx = output.xmin - sourceRect.xmin, dy = output.ymin - sourceRect.ymin;
    foundation::SRECT applied { point.x + 2 * dx, point.x + 2 * dx + output.xmax - output.xmin, point.y + 2 * dy,
        point.y + 2 * dy + output.ymax - output.ymin };
    return filter.applyToCanvas(&source, sourceRect, &destination, applied, clip, {}, {});
}

std::shared_ptr<bitmap::Canvas> redMap(int32_t width, int32_t height, uint32_t red)
{
    return canvasOfWords(width, height, std::vector<uint32_t>(size_t(width) * size_t(height), 0xFF000000u | red << 16));
}

// How far each filter moves existing pixels: a convolution spreads them by half its kernel, a
// shader filter's output reaches as far as its extension on each side, and a displacement
// moves them as far as its map can (the colour mode shows its colour there; other modes stay
// within clip, and within the source when it is the whole clip).
TEST(FilterBounds, EachFilterGrowsByHowFarItMovesPixels)
{
    struct Case {
        const char* what;
        FilterRecord record;
        foundation::SRECT source;
        foundation::SRECT clip;
        int32_t multiplier;
        foundation::SRECT expected;
    };
    auto convolution = [](int32_t columns, int32_t rows) {
        FilterRecord r;
        r.kind = FilterKind::Convolution;
        r.matrixX = columns;
        r.matrixY = rows;
        r.kernel.assign(size_t(columns) * size_t(rows), 1.0f);
        return r;
    };
    auto shader = [](std::array<int32_t, 4> extension) {
        FilterRecord r;
        r.kind = FilterKind::Shader;
        r.extension = extension;
        return r;
    };
    // A map whose red channel is 255 everywhere moves x by trunc(scale x 127 / 256).
    auto displacement = [](DisplacementMode mode, float scaleX) {
        FilterRecord r;
        r.kind = FilterKind::DisplacementMap;
        r.displacement.map = redMap(4, 4, 255);
        r.displacement.componentX = kChannelRed;
        r.displacement.componentY = kChannelBlue;
        r.displacement.scaleX = scaleX;
        r.displacement.scaleY = 1000;
        r.displacement.mode = mode;
        return r;
    };
    const foundation::SRECT whole { 0, 100, 0, 100 };
    const Case cases[] = {
        { "convolution 3 x 3", convolution(3, 3), whole, whole, 1, { -1, 101, -1, 101 } },
        { "convolution 5 x 2, twice", convolution(5, 2), whole, whole, 2, { -4, 104, -2, 102 } },
        { "convolution 4 x 1", convolution(4, 1), whole, whole, 1, { -2, 102, 0, 100 } },
        { "convolution 0 x 3", convolution(0, 3), whole, whole, 1, { 0, 100, -1, 101 } },
        { "shader 10 10 5 5", shader({ 10, 10, 5, 5 }), whole, whole, 1, { -10, 110, -5, 105 } },
        { "shader 3 0 0 7, twice", shader({ 3, 0, 0, 7 }), whole, whole, 2, { -6, 100, 0, 114 } },
        // 10 x 127 / 256 = 4.96: 4 pixels; the blue channel is 0 (128 from the middle) but
        // moves y by trunc(1000 x 128 / 256) = 500.
        { "displacement colour", displacement(DisplacementMode::Color, 10), whole, whole, 1,
            { -4, 104, -500, 600 } },
        { "displacement wrap, whole clip", displacement(DisplacementMode::Wrap, 10), whole, whole, 1, whole },
        { "displacement wrap, part of clip", displacement(DisplacementMode::Wrap, 10), { 20, 30, 20, 30 }, whole, 1,
            { 16, 34, 0, 100 } },
        { "displacement clamp, negative scale", displacement(DisplacementMode::Clamp, -30), { 20, 30, 20, 30 },
            { 0, 40, 0, 40 }, 1, { 6, 40, 0, 40 } },
    };
    for (const Case& c : cases) {
        std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(c.record);
        foundation::SRECT out {};
        ASSERT_TRUE(filter->computeBounds(c.clip, c.source, out, c.multiplier, {})) << c.what;
        EXPECT_EQ(out.xmin, c.expected.xmin) << c.what;
        EXPECT_EQ(out.xmax, c.expected.xmax) << c.what;
        EXPECT_EQ(out.ymin, c.expected.ymin) << c.what;
        EXPECT_EQ(out.ymax, c.expected.ymax) << c.what;
    }
}

// A displacement measures its map again once the map's pixels changed: a map that moved nothing
// and now moves pixels 4 to the right grows the colour mode's bounds by those 4 pixels.
TEST(FilterBounds, DisplacementMeasuresItsMapAgainAfterItsPixelsChange)
{
    std::shared_ptr<bitmap::Canvas> map = redMap(4, 4, 128);
    FilterRecord record;
    record.kind = FilterKind::DisplacementMap;
    record.displacement.map = map;
    record.displacement.componentX = kChannelRed;
    record.displacement.componentY = kChannelRed;
    record.displacement.scaleX = 10;
    record.displacement.scaleY = 0;
    record.displacement.mode = DisplacementMode::Color;
    std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
    const foundation::SRECT whole { 0, 100, 0, 100 };
    foundation::SRECT out {};
    ASSERT_TRUE(filter->computeBounds(whole, whole, out, 1, {}));
    EXPECT_EQ(out, whole);
    ASSERT_TRUE(map->lock(nullptr));
    for (int32_t y = 0; y < 4; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(map->getBits() + ptrdiff_t(map->getRowBytes()) * y), 4, 0xFFFF0000u);
    map->unlock(0);
    map->notePixelsChanged();
    ASSERT_TRUE(filter->computeBounds(whole, whole, out, 1, {}));
    EXPECT_EQ(out, (foundation::SRECT { -4, 104, 0, 100 }));
}

// The convolution of a whole bitmap covers it grown by half the kernel, each pixel summing the
// bitmap around it with its edge pixels repeated (or the filter's colour) past the edges.
// filter_bounds_table.txt comes from make_filter_bounds_table.py (scipy's correlate).
TEST(FilterBounds, ConvolutionFillsItsGrownBoundsAsScipyCorrelates)
{
    std::ifstream in("filter_bounds_table.txt");
    ASSERT_TRUE(in) << "filter_bounds_table.txt";
    auto hexWords = [](std::istream& words) {
        std::vector<uint32_t> out;
        std::string word;
        while (words >> word && word != ":")
            out.push_back(uint32_t(std::stoul(word, nullptr, 16)));
        return out;
    };
    std::string line;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> source;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, colon;
        words >> kind;
        if (kind == "source") {
            words >> width >> height >> colon;
            source = hexWords(words);
            continue;
        }
        ASSERT_EQ(kind, "convolution") << line;
        FilterRecord record;
        record.kind = FilterKind::Convolution;
        int clamp = 0, preserve = 0;
        std::string colour;
        words >> record.matrixX >> record.matrixY >> record.divisor >> clamp >> preserve >> colour >> colon;
        record.clamp = clamp;
        record.preserveAlpha = preserve;
        record.colour = uint32_t(std::stoul(colour, nullptr, 16));
        std::string element;
        while (words >> element && element != ":")
            record.kernel.push_back(std::stof(element));
        std::vector<uint32_t> expected = hexWords(words);
        int32_t hx = record.matrixX / 2, hy = record.matrixY / 2;
        int32_t outWidth = width + 2 * hx, outHeight = height + 2 * hy;
        ASSERT_EQ(expected.size(), size_t(outWidth) * size_t(outHeight)) << line.substr(0, 60);

        auto from = canvasOfWords(width, height, source);
        // The destination has a spare column and row on every side, which stay transparent.
        auto into = canvasOfWords(outWidth + 2, outHeight + 2, {});
        std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
        ASSERT_TRUE(applyAt(*filter, *from, { 0, width, 0, height }, *into, { hx + 1, hy + 1 }));
        for (int32_t y = 0; y < outHeight + 2; ++y) {
            for (int32_t x = 0; x < outWidth + 2; ++x) {
                bool inside = x >= 1 && y >= 1 && x <= outWidth && y <= outHeight;
                uint32_t want = inside ? expected[size_t(y - 1) * size_t(outWidth) + size_t(x - 1)] : 0;
                ASSERT_EQ(pixelOf(*into, x, y), want) << line.substr(0, 40) << " at " << x << ", " << y;
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

// A displacement of part of a bitmap places its map at the map point in the bitmap's own
// coordinates, and what its bounds reach beyond the source rectangle shows the bitmap there.
TEST(FilterBounds, DisplacementMapLiesInTheBitmapsCoordinates)
{
    const int32_t width = 8, height = 6;
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            words.push_back(0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8);
    }
    auto source = canvasOfWords(width, height, words);
    FilterRecord record;
    record.kind = FilterKind::DisplacementMap;
    // Red 192 with scale 4 moves by 64 x 4 / 256 = 1 pixel exactly: each pixel under the map
    // shows its right neighbour.
    record.displacement.map = redMap(2, 2, 192);
    record.displacement.mapPointX = 3;
    record.displacement.mapPointY = 2;
    record.displacement.componentX = kChannelRed;
    record.displacement.scaleX = 4;
    std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
    const foundation::SRECT part { 2, 8, 1, 6 };
    foundation::SRECT bounds;
    ASSERT_TRUE(filter->computeBounds({ 0, width, 0, height }, part, bounds, 1, {}));
    EXPECT_EQ(bounds.xmin, 1);
    EXPECT_EQ(bounds.xmax, 8);
    EXPECT_EQ(bounds.ymin, 1);
    EXPECT_EQ(bounds.ymax, 6);
    auto destination = canvasOfWords(width, height, {});
    // At the source rectangle's own place, so both share coordinates.
    ASSERT_TRUE(applyAt(*filter, *source, part, *destination, { 2, 1 }));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bool underMap = x >= 3 && x < 5 && y >= 2 && y < 4;
            bool covered = x >= 1 && y >= 1;
            uint32_t want = !covered ? 0 : words[size_t(y) * width + size_t(underMap ? x + 1 : x)];
            EXPECT_EQ(pixelOf(*destination, x, y), want) << x << ", " << y;
        }
    }
}

// A displacement of part of a bitmap reads from the whole bitmap (its clip), wrapping and
// clamping at the bitmap's edges: red 176 with scale 4 moves by 48 x 1024 / 256 = 192 / 256
// pixel, too little to grow the bounds, yet the last pixel of the part mixes in the bitmap's
// pixel beyond it.
TEST(FilterBounds, DisplacementOfAPartReadsTheWholeBitmap)
{
    const int32_t width = 8;
    std::vector<uint32_t> words;
    for (uint32_t x = 0; x < uint32_t(width); ++x)
        words.push_back(0xFF000000u | (x * 30) << 16 | (200 - x * 20));
    auto source = canvasOfWords(width, 1, words);
    for (DisplacementMode mode : { DisplacementMode::Wrap, DisplacementMode::Clamp, DisplacementMode::Ignore }) {
        FilterRecord record;
        record.kind = FilterKind::DisplacementMap;
        record.displacement.map = redMap(width, 1, 176);
        record.displacement.componentX = kChannelRed;
        record.displacement.scaleX = 4;
        record.displacement.mode = mode;
        std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
        auto destination = canvasOfWords(width, 1, {});
        ASSERT_TRUE(applyAt(*filter, *source, { 1, 5, 0, 1 }, *destination, { 1, 0 }));
        for (int32_t x = 1; x < 5; ++x) {
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t mixed = 64 * ((words[size_t(x)] >> shift) & 0xFF) + 192 * ((words[size_t(x + 1)] >> shift) & 0xFF);
                want |= ((mixed >> 8) & 0xFF) << shift;
            }
            EXPECT_EQ(pixelOf(*destination, x, 0), want) << int(mode) << " at " << x;
        }
    }
}

// A map value of 255 with scale 10 moves a pixel by 127 x 2560 / 256 = 1270 / 256 pixels:
// 4 whole and 246 / 256, mixing the pixels 4 and 5 along (10 and 246 parts of 256).
TEST(FilterBounds, DisplacementMovesBySubPixels)
{
    std::vector<uint32_t> row;
    for (uint32_t x = 0; x < 8; ++x)
        row.push_back(0xFF000000u | (x * 30) << 16 | (200 - x * 20));
    FilterRecord record;
    record.kind = FilterKind::DisplacementMap;
    record.displacement.map = redMap(1, 1, 255);
    record.displacement.componentX = kChannelRed;
    record.displacement.scaleX = 10;
    std::vector<uint32_t> pixels = row;
    BitmapFilterImpl::fromRecord(record)->apply(reinterpret_cast<uint8_t*>(pixels.data()), 8 * 4, 8, 1);
    uint32_t red = (10 * 120 + 246 * 150) >> 8, blue = (10 * 120 + 246 * 100) >> 8;
    EXPECT_EQ(pixels[0], 0xFF000000u | red << 16 | blue);
    // Outside the map the row stays.
    EXPECT_TRUE(std::equal(pixels.begin() + 1, pixels.end(), row.begin() + 1));
}

// In the colour mode the bounds grow by the largest move and what they reach beyond the
// bitmap shows the filter's colour.
TEST(FilterBounds, DisplacementColourModeShowsItsColourAroundTheBitmap)
{
    auto source = canvasOfWords(4, 4, std::vector<uint32_t>(16, 0xFF102030));
    FilterRecord record;
    record.kind = FilterKind::DisplacementMap;
    record.displacement.map = redMap(4, 4, 128);
    record.displacement.componentX = kChannelRed;
    record.displacement.scaleX = 4;
    record.displacement.mode = DisplacementMode::Color;
    record.displacement.color = 0xFF405060;
    // The map moves nothing (128): the bounds do not grow, the bitmap is copied.
    std::unique_ptr<BitmapFilterImpl> still = BitmapFilterImpl::fromRecord(record);
    auto destination = canvasOfWords(6, 6, {});
    ASSERT_TRUE(applyAt(*still, *source, { 0, 4, 0, 4 }, *destination, { 1, 1 }));
    EXPECT_EQ(pixelOf(*destination, 0, 0), 0u);
    EXPECT_EQ(pixelOf(*destination, 1, 1), 0xFF102030u);
    // Red 255 moves by 1: a column of the colour on each side of the bitmap.
    record.displacement.map = redMap(4, 4, 255);
    std::unique_ptr<BitmapFilterImpl> moving = BitmapFilterImpl::fromRecord(record);
    destination = canvasOfWords(6, 6, {});
    ASSERT_TRUE(applyAt(*moving, *source, { 0, 4, 0, 4 }, *destination, { 1, 1 }));
    // Only x moves: the ring lies left and right, the rows above and below stay empty.
    EXPECT_EQ(pixelOf(*destination, 0, 0), 0u);
    EXPECT_EQ(pixelOf(*destination, 0, 1), 0xFF405060u);
    EXPECT_EQ(pixelOf(*destination, 5, 2), 0xFF405060u);
    EXPECT_EQ(pixelOf(*destination, 1, 1), 0xFF102030u);
    // The last column under the map reads past the bitmap: the colour.
    EXPECT_EQ(pixelOf(*destination, 4, 2), 0xFF405060u);
}

// A shadow-family filter applied into a small destination makes only what lands there, and
// that equals the same place of the whole output drawn into a large destination.
TEST(FilterBounds, ShadowsIntoASmallDestinationEqualTheWholeOutputThere)
{
    const int32_t width = 30, height = 24;
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bool inside = x >= 6 && x < 22 && y >= 5 && y < 19;
            uint32_t alpha = inside ? 255u : (x + y) % 3 == 0 ? 90u : 0u;
            words.push_back(foundation::scalePixelByAlpha(0xFF000000u | uint32_t(x * 8) << 16 | 0x4080u, alpha));
        }
    }
    auto source = canvasOfWords(width, height, words);
    struct Case {
        const char* what;
        FilterKind kind;
        bool inner;
        bool onTop;
    };
    const Case cases[] = { { "drop shadow", FilterKind::DropShadow, false, false },
        { "inner glow", FilterKind::Glow, true, false }, { "full bevel", FilterKind::Bevel, false, true },
        { "inner bevel", FilterKind::Bevel, true, false }, { "gradient bevel", FilterKind::GradientBevel, false, false } };
    for (const Case& c : cases) {
        FilterRecord record;
        record.kind = c.kind;
        record.blurX = 6.5;
        record.blurY = 3;
        record.passes = 3;
        record.distance = 5;
        record.inner = c.inner;
        record.onTop = c.onTop;
        record.ratios = { 0, 128, 255 };
        record.gradientColours = { 0xFF000000, 0x00808080, 0xFFFFFFFF };
        std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
        auto whole = canvasOfWords(80, 80, {});
        ASSERT_TRUE(applyAt(*filter, *source, { 0, width, 0, height }, *whole, { 25, 25 })) << c.what;
        // A window of 11 x 9 pixels of that, over the object's edge.
        const int32_t left = 26, top = 38;
        auto window = canvasOfWords(11, 9, {});
        ASSERT_TRUE(applyAt(*filter, *source, { 0, width, 0, height }, *window, { 25 - left, 25 - top })) << c.what;
        int32_t drawn = 0;
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 11; ++x) {
                uint32_t want = pixelOf(*whole, left + x, top + y);
                drawn += want != 0;
                ASSERT_EQ(pixelOf(*window, x, y), want) << c.what << " at " << x << ", " << y;
            }
        }
        EXPECT_GT(drawn, 0) << c.what;
    }
}

// A shader filter applied to bitmap data runs over its output area (the destination rectangle
// moved by the left and top extensions) with the whole source, bordered, as texture 1: the
// pixel at destination column X, row Y has the coordinates (X - left + 0.5, Y - top + 0.5),
// so a program that samples its own coordinates shows the source pixel (X - left, Y - top).
TEST(FilterBounds, ShaderFilterPlacesItsOutputByItsExtensions)
{
    using bitmap::ShaderOp;
    bitmap::testing::ShaderAssembler copy(8);
    copy.coordinate(ShaderOp::CoordinateX, 0, 0).coordinate(ShaderOp::CoordinateY, 1, 0).sample(4, 0, 1, 1, false);
    FilterRecord record;
    record.kind = FilterKind::Shader;
    record.program = copy.output(4).nextGroup().program();
    ASSERT_TRUE(record.program);
    record.extension = { 2, 0, 1, 0 };
    const int32_t width = 5, height = 3;
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < uint32_t(width * height); ++i)
        words.push_back(0xFF000000u | (i * 16) << 16 | (255 - i * 8));
    auto source = canvasOfWords(width, height, words);
    std::unique_ptr<BitmapFilterImpl> filter = BitmapFilterImpl::fromRecord(record);
    foundation::SRECT bounds;
    ASSERT_TRUE(filter->computeBounds({ 0, width, 0, height }, { 0, width, 0, height }, bounds, 1, {}));
    EXPECT_EQ(bounds.xmin, -2);
    EXPECT_EQ(bounds.ymin, -1);
    auto destination = canvasOfWords(9, 6, {});
    ASSERT_TRUE(applyAt(*filter, *source, { 0, width, 0, height }, *destination, { 3, 2 }));
    // The output area: the point moved by the bounds' offset, (1, 1), its size 7 x 4.
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            bool inArea = x >= 1 && x < 8 && y >= 1 && y < 5;
            int32_t fromX = x - 2, fromY = y - 1;
            bool inSource = fromX >= 0 && fromX < width && fromY >= 0 && fromY < height;
            uint32_t want = inArea && inSource ? words[size_t(fromY * width + fromX)] : 0;
            EXPECT_EQ(pixelOf(*destination, x, y), want) << x << ", " << y;
        }
    }
}

} // namespace
} // namespace glimt::render
