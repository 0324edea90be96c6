// The raster's quick forms against the general ones they stand for, byte for byte: paired
// compositing against one pixel at a time, gradient rows against the matrix per pixel, the
// colour table's looked-up unpremultiply against the division, and device rows whose sub-rows
// repeat (scanned once) against the same rows scanned sub-row by sub-row, and sub-rows that
// replay the stacks of the sub-row before against sub-rows that cross their edges anew.

#include "bitmap/SBitmapCore.h"
#include "render/software/Blend.h"
#include "render/software/EdgeBuilder.h"
#include "render/software/Gradient.h"
#include "render/software/GradientRampCache.h"
#include "render/software/RColor.h"
#include "render/software/tests/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace glimt::render;
using glimt::render::testing::RasterFixture;

namespace {

SpanPixel randomPixel(std::mt19937& random, bool wide)
{
    // Wide lanes reach past a byte, as sums in span buffers may.
    std::uniform_int_distribution<int> lane(0, wide ? 0xFFFF : 255);
    return { static_cast<uint16_t>(lane(random)), static_cast<uint16_t>(lane(random)),
        static_cast<uint16_t>(lane(random)), static_cast<uint16_t>(lane(random)) };
}

// Every lane of every pixel, wide lanes kept whole.
std::vector<uint32_t> lanesOf(const std::vector<SpanPixel>& pixels)
{
    std::vector<uint32_t> lanes;
    for (const SpanPixel& pixel : pixels) {
        lanes.push_back(pixel.blue | uint32_t(pixel.green) << 16);
        lanes.push_back(pixel.red | uint32_t(pixel.alpha) << 16);
    }
    return lanes;
}

// A raster configuration the scene tests paint under.
struct RasterCase {
    const char* name;
    int32_t factor;
    bool composite;
    bool linearLight;
    uint32_t format;
};

// Every factor, composited onto the target or written, in linear light, into each target format.
const RasterCase kRasterCases[] = {
    { "factor 1", 1, true, false, 2 },
    { "factor 2, opaque target", 2, true, false, 1 },
    { "factor 4, composited", 4, true, false, 2 },
    { "factor 4, written", 4, false, false, 2 },
    { "factor 8, composited", 8, true, false, 2 },
    { "factor 16, linear light", 16, true, true, 2 },
    { "factor 16, 16-bit target", 16, true, false, 0 },
};

// The target filled with one colour, the raster set as the case says.
void prepareCase(RasterFixture& fixture, const RasterCase& c)
{
    fixture.fill(c.format == 0 ? 0x3D6Bu : 0xFF336699u);
    fixture.raster.setCompositeWithTarget(c.composite);
    fixture.raster.setLinearLight(c.linearLight);
}

// The texture three times its size (its rows slanted by skew, 16.16), red and alpha tinted down.
void setTintedPicture(RColor& picture, glimt::bitmap::SBitmapCore& texture, int32_t skew)
{
    foundation::MATRIX inverse {};
    inverse.fixed = { 65536 / 3, skew, 0, 65536 / 3 };
    inverse.format = foundation::MATRIX::fixedFormat;
    ColorTransform tint = ColorTransform::identity();
    tint.redMultiplier = 120;
    tint.alphaMultiplier = 220;
    tint.calcFlags();
    picture.setBitmap(&tint, &texture, {}, inverse, 0, false);
}

// An 8 x 8 texture of the given pixels.
bool makeTexture(glimt::bitmap::SBitmapCore& texture, uint32_t (*pixelAt)(uint32_t x, uint32_t y))
{
    if (!texture.allocBits(glimt::bitmap::kBitmapFormat32, 8, 8, nullptr, false, true))
        return false;
    texture.lockBits(true);
    for (int32_t y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(texture.getBits() + static_cast<ptrdiff_t>(texture.rowBytes()) * y);
        for (int32_t x = 0; x < 8; ++x)
            row[x] = pixelAt(uint32_t(x), uint32_t(y));
    }
    texture.unlockBits();
    return true;
}

// An 8 x 8 premultiplied texture whose alpha grows along its rows.
bool makeRampTexture(glimt::bitmap::SBitmapCore& texture)
{
    return makeTexture(texture, [](uint32_t x, uint32_t y) {
        uint32_t alpha = 40 + 25 * x;
        return alpha << 24 | (alpha * y / 8) << 16 | (alpha / 2) << 8 | (alpha * x / 8);
    });
}

} // namespace

TEST(RasterFastPath, PairedSourceOverMatchesPixelByPixel)
{
    std::mt19937 random(7);
    // Odd and even lengths: the last pixel of an odd span goes alone.
    for (int n : { 1, 2, 7, 64, 255 }) {
        for (bool wide : { false, true }) {
            std::vector<SpanPixel> source(n), destination(n);
            for (int i = 0; i < n; ++i) {
                source[i] = randomPixel(random, wide);
                destination[i] = randomPixel(random, wide);
            }
            // Alphas at the ends of their range.
            source[0].alpha = 0;
            source[n - 1].alpha = wide ? 300 : 255;
            std::vector<SpanPixel> expected = destination, paired = destination;
            for (int i = 0; i < n; ++i)
                expected[i] = sourceOver(source[i], destination[i]);
            sourceOverSpan(source.data(), paired.data(), n);
            EXPECT_EQ(lanesOf(paired), lanesOf(expected)) << "span of " << n << (wide ? ", wide lanes" : "");

            SpanPixel colour = source[n / 2];
            colour.alpha = colour.alpha == 255 ? 254 : colour.alpha;
            for (int i = 0; i < n; ++i)
                expected[i] = sourceOver(colour, destination[i]);
            std::vector<SpanPixel> coloured = destination;
            colourOverSpan(colour, coloured.data(), n);
            EXPECT_EQ(lanesOf(coloured), lanesOf(expected)) << "colour over " << n << (wide ? ", wide lanes" : "");
        }
    }
}

TEST(RasterFastPath, GradientRowsMatchTheMatrixPerPixel)
{
    struct Case {
        const char* name;
        bool linear;
        uint8_t spread;
        int32_t focal;
    };
    const Case cases[] = {
        { "linear pad", true, kSpreadPad, 0 },
        { "linear reflect", true, kSpreadReflect, 0 },
        { "linear repeat", true, kSpreadRepeat, 0 },
        { "radial pad", false, kSpreadPad, 0 },
        { "radial reflect", false, kSpreadReflect, 0 },
        { "radial repeat", false, kSpreadRepeat, 0 },
        { "focal pad", false, kSpreadPad, 0x60 },
        { "focal reflect", false, kSpreadReflect, 0x1A0 },
    };
    GradientStops stops { 4, { 0, 90, 200, 255 }, { 0xFF102030, 0x80F0A020, 0x00000000, 0xC020E0C0 } };
    // Slanted, scaled so that the ramp is crossed several times along the row, and far off;
    // and moved so far that the row's positions pass the 32-bit limit partway along it.
    foundation::MATRIX toGradient = makeDeviceToGradient(20.0 / 16384, 7.0 / 16384, -5.0 / 16384, 18.0 / 16384, 40, 30);
    toGradient.tx += 12345;
    foundation::MATRIX pastTheLimit = toGradient;
    pastTheLimit.tx = INT32_MAX - 20000000;
    pastTheLimit.ty = INT32_MIN + 5000000;
    for (const foundation::MATRIX& matrix : { toGradient, pastTheLimit }) {
        for (const Case& c : cases) {
            RColor fill;
            fill.setGradient(nullptr, c.linear, c.spread, c.focal, {}, matrix, stops);
            fill.buildCache(nullptr);
            const GradientFillData& data = *fill.gradientData();
            const int32_t x1 = -37, x2 = 190;
            for (int32_t y : { -20, 0, 33, 71 }) {
                std::vector<SpanPixel> row(x2 - x1);
                fill.produceSpan(x1, x2, y, row.data());
                std::vector<SpanPixel> expected;
                const int64_t a = data.deviceToGradient.fixed.a, b = data.deviceToGradient.fixed.b;
                const int64_t cTerm = data.deviceToGradient.fixed.c, d = data.deviceToGradient.fixed.d;
                for (int32_t x = x1; x < x2; ++x) {
                    int64_t deviceX = int64_t(x) << 8, deviceY = int64_t(y) << 8;
                    int64_t u = ((a * deviceX) >> 16) + ((cTerm * deviceY) >> 16) + data.deviceToGradient.tx;
                    int64_t v = ((b * deviceX) >> 16) + ((d * deviceY) >> 16) + data.deviceToGradient.ty;
                    auto clamp32 = [](int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
                    int32_t index = spreadIndex(gradientIndex(data.type, data.focal, clamp32(u), clamp32(v)), data.spread);
                    expected.push_back(SpanPixel::fromArgb(data.ramp->colours[index]));
                }
                EXPECT_EQ(lanesOf(row), lanesOf(expected)) << c.name << ", row " << y << ", tx " << matrix.tx;
            }
        }
    }
}

TEST(RasterFastPath, ColourTableUnpremultipliesAsDivision)
{
    ColorTransform transform = ColorTransform::identity();
    transform.redMultiplier = 180;
    transform.greenOffset = 40;
    transform.blueMultiplier = 300;
    transform.alphaMultiplier = 200;
    transform.calcFlags();
    std::unique_ptr<ColourTable> table = buildColourTable(&transform, true, 10);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->mode, ColourTable::kTranslucent);
    // Every alpha, with lanes up to it.
    std::vector<SpanPixel> pixels;
    for (uint16_t alpha = 0; alpha < 256; ++alpha) {
        for (uint16_t lane : { 0, 1, 77, 200, 255 })
            pixels.push_back({ std::min(lane, alpha), static_cast<uint16_t>(alpha / 2), alpha, alpha });
    }
    std::vector<SpanPixel> expected = pixels;
    for (SpanPixel& p : expected) {
        uint32_t alpha = table->alpha[p.alpha & 0xFF];
        if (alpha == 0) {
            p = {};
            continue;
        }
        auto map = [&](uint16_t c, const uint8_t* t) -> uint16_t {
            uint32_t u = c & 0xFF;
            if (p.alpha < 255 && p.alpha > 0)
                u = std::min<uint32_t>(255, ((u * (0xFF00 / p.alpha)) & 0xFFFF) >> 8);
            return static_cast<uint16_t>(((alpha + 1) * t[u]) >> 8);
        };
        p = { map(p.blue, table->blue), map(p.green, table->green), map(p.red, table->red),
            static_cast<uint16_t>(alpha) };
    }
    applyColourTable(*table, pixels.data(), static_cast<int>(pixels.size()));
    EXPECT_EQ(lanesOf(pixels), lanesOf(expected));
}

// Rectangles whose vertical edges make every sub-row of a device row the same are scanned once
// a device row; a slanted sliver at the right end of the canvas crosses every row, so that
// beside it the same rectangles are scanned sub-row by sub-row. Left of the sliver both must
// paint the same bytes: solid, translucent, gradient and transformed bitmap fills, edges on and
// between pixel boundaries, starting and ending within device rows, composited onto the target
// or written, at every factor and in linear light.
TEST(RasterFastPath, RepeatedSubRowsPaintAsScannedOnes)
{
    using Case = RasterCase;
    const auto& cases = kRasterCases;
    constexpr int32_t width = 120, height = 30, compared = 100;
    glimt::bitmap::SBitmapCore texture;
    ASSERT_TRUE(makeRampTexture(texture));
    auto draw = [&](const Case& c, bool sliver) {
        RasterFixture fixture(width, height, c.factor, c.format);
        prepareCase(fixture, c);
        const int32_t f = c.factor;
        RColor solid, veil, gradient, picture, cut;
        solid.setSolid(nullptr, 10, 250, 10, 255);
        veil.setSolid(nullptr, 200, 40, 90, 100);
        foundation::MATRIX toGradient = makeDeviceToGradient(60.0 / 16384, 0, 0, 60.0 / 16384, 50, 12);
        GradientStops stops { 3, { 0, 128, 255 }, { 0xFF102030, 0x80F0A020, 0xFF20E0C0 } };
        gradient.setGradient(nullptr, false, kSpreadReflect, 0, {}, toGradient, stops);
        setTintedPicture(picture, texture, 0);
        cut.setSolid(nullptr, 250, 250, 20, 255);
        // The raster reads the edges until it has painted.
        std::vector<std::unique_ptr<EdgeBuilder>> builders;
        auto rectangle = [&](RColor& fill, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            EdgeBuilder& builder = *builders.emplace_back(std::make_unique<EdgeBuilder>(&fill, kNonZero));
            foundation::SPOINT corners[4] = { { x1, y1 }, { x2, y1 }, { x2, y2 }, { x1, y2 } };
            builder.addPolygon(corners, 4);
            fixture.raster.addEdges(builder.list(&fill));
        };
        // A raster that writes rather than composites clears what its rows leave uncovered,
        // as far as they reach: the background makes both scenes reach the whole row.
        RColor background;
        background.setSolid(nullptr, 40, 60, 80, 255);
        if (!c.composite)
            rectangle(background, 0, 0, width * f, height * f);
        // Sub-pixel coordinates: some on pixel boundaries, some between.
        rectangle(gradient, 2 * f, 1 * f, 90 * f, 28 * f);
        rectangle(solid, 10 * f + 1, 3 * f, 30 * f, 20 * f + f / 2);
        rectangle(picture, 25 * f, 5 * f + 1, 70 * f + f / 2, 25 * f);
        rectangle(veil, 5 * f, 0, 95 * f - 1, 12 * f);
        rectangle(veil, 40 * f + 3, 8 * f, 60 * f, 29 * f + 1);
        EdgeBuilder builder(&cut, kNonZero);
        if (sliver) {
            foundation::SPOINT corners[4] = { { 110 * f, 0 }, { 112 * f, 0 }, { 116 * f + 1, height * f }, { 113 * f, height * f } };
            builder.addPolygon(corners, 4);
            fixture.raster.addEdges(builder.list(&cut));
        }
        fixture.raster.paint();
        std::vector<uint32_t> pixels = fixture.pixels();
        std::vector<uint32_t> left;
        for (int32_t y = 0; y < height; ++y)
            left.insert(left.end(), pixels.begin() + y * width, pixels.begin() + y * width + compared);
        return left;
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> once = draw(c, false);
        std::vector<uint32_t> scanned = draw(c, true);
        ASSERT_EQ(once.size(), scanned.size());
        for (size_t i = 0; i < once.size(); ++i)
            ASSERT_EQ(once[i], scanned[i]) << c.name << " at " << i % compared << ", " << i / compared;
        // The scene is drawn: the rectangles cover the background with more than one colour.
        EXPECT_NE(once[10 * compared + 15], once[10 * compared + 50]) << c.name;
    }
}

// Runs of whole pixels under one translucent colour are composited onto the target two pixels
// at a time: every pixel must be sourceOver of the colour on its own target pixel, over runs
// of odd and even lengths.
TEST(RasterFastPath, TranslucentRunsMatchSourceOverOfEachPixel)
{
    auto target = [](int32_t x, int32_t y) {
        return uint32_t(60 + 7 * x) << 24 | uint32_t(x * 5 + y) << 16 | uint32_t(200 - x * 3) << 8 | uint32_t(x * 2 + 1);
    };
    for (uint32_t format : { 1u, 2u }) {
        for (int32_t length : { 1, 2, 5, 8, 33 }) {
            RasterFixture fixture(40, 2, 4, format);
            fixture.canvas.lock(nullptr);
            for (int32_t y = 0; y < 2; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(fixture.canvas.getBits() + static_cast<ptrdiff_t>(fixture.canvas.getRowBytes()) * y);
                for (int32_t x = 0; x < 40; ++x)
                    row[x] = target(x, y);
            }
            fixture.canvas.unlock(0);
            RColor veil;
            veil.setSolid(nullptr, 230, 120, 20, 150);
            EdgeBuilder builder(&veil, kNonZero);
            glimt::render::testing::addRectangle(builder, 4, 3, 0, 3 + length, 2);
            fixture.raster.addEdges(builder.list(&veil));
            fixture.raster.paint();
            for (int32_t y = 0; y < 2; ++y) {
                for (int32_t x = 0; x < 40; ++x) {
                    uint32_t expected = target(x, y);
                    if (x >= 3 && x < 3 + length) {
                        expected = sourceOver(veil.colour, SpanPixel::fromArgb(expected)).toArgb();
                    }
                    ASSERT_EQ(fixture.pixel(x, y), expected) << "format " << format << ", run of " << length << " at " << x << ", " << y;
                }
            }
        }
    }
}

// Runs of whole pixels under one opaque colour are filled several pixels a store, the last
// ones overlapping the store before: a run of each length must cover its pixels and leave
// its neighbours as they were.
TEST(RasterFastPath, OpaqueRunsOfEveryLengthCoverExactlyTheirPixels)
{
    auto target = [](int32_t x) { return 0xFF000000u | uint32_t(x * 9) << 16 | uint32_t(250 - x * 4) << 8 | uint32_t(x); };
    for (uint32_t format : { 1u, 2u }) {
        for (int32_t length = 1; length <= 12; ++length) {
            RasterFixture fixture(20, 1, 4, format);
            fixture.canvas.lock(nullptr);
            auto* row = reinterpret_cast<uint32_t*>(fixture.canvas.getBits());
            for (int32_t x = 0; x < 20; ++x)
                row[x] = target(x);
            fixture.canvas.unlock(0);
            RColor paint;
            paint.setSolid(nullptr, 30, 140, 220, 255);
            EdgeBuilder builder(&paint, kNonZero);
            glimt::render::testing::addRectangle(builder, 4, 2, 0, 2 + length, 1);
            fixture.raster.addEdges(builder.list(&paint));
            fixture.raster.paint();
            for (int32_t x = 0; x < 20; ++x) {
                uint32_t expected = x >= 2 && x < 2 + length ? paint.colour.toArgb() : target(x);
                ASSERT_EQ(fixture.pixel(x, 0), expected) << "format " << format << ", run of " << length << " at " << x;
            }
        }
    }
}

namespace {

// Rectangles of fills whose pixels are the same on every row (solid colours, linear gradients
// across the device, erases) stacked alone and with fills that vary down the device (a slanted
// gradient, a scaled bitmap) or read the target (a multiplying fill), at sub-pixel edges.
struct ColumnScene {
    explicit ColumnScene(glimt::bitmap::SBitmapCore* texture)
    {
        GradientStops stops { 3, { 0, 100, 255 }, { 0xFF102030, 0x90F0A020, 0xFF20E0C0 } };
        // Placed without a y term: colours change from column to column only.
        across.setGradient(nullptr, true, kSpreadPad, 0, {}, makeDeviceToGradient(50.0 / 16384, 0, 0, 30.0 / 16384, 45, 0), stops);
        reflected.setGradient(nullptr, true, kSpreadReflect, 0, {}, makeDeviceToGradient(-9.0 / 16384, 0, 0, 4.0 / 16384, 30, 7), stops);
        slanted.setGradient(nullptr, true, kSpreadPad, 0, {}, makeDeviceToGradient(40.0 / 16384, 0, 25.0 / 16384, 40.0 / 16384, 50, 12), stops);
        veil.setSolid(nullptr, 200, 40, 90, 100);
        background.setSolid(nullptr, 40, 60, 80, 255);
        multiply.setSolid(nullptr, 90, 200, 250, 180);
        multiply.blend = kBlendMultiply;
        foundation::MATRIX inverse {};
        inverse.fixed = { 65536 / 3, 0, 0, 65536 / 3 };
        inverse.format = foundation::MATRIX::fixedFormat;
        picture.setBitmap(nullptr, texture, {}, inverse, 0, true);
        cut.setErase();
    }

    void draw(CRaster& raster, int32_t f, bool written)
    {
        builders.clear();
        auto rectangle = [&](RColor& fill, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            EdgeBuilder& builder = *builders.emplace_back(std::make_unique<EdgeBuilder>(&fill, kNonZero));
            foundation::SPOINT corners[4] = { { x1, y1 }, { x2, y1 }, { x2, y2 }, { x1, y2 } };
            builder.addPolygon(corners, 4);
            raster.addEdges(builder.list(&fill));
        };
        if (written)
            rectangle(background, 0, 0, 120 * f, 40 * f);
        rectangle(across, 2 * f + 1, 1 * f, 100 * f, 36 * f + f / 2);
        rectangle(reflected, 60 * f, 3 * f + 1, 118 * f - 1, 30 * f);
        rectangle(veil, 10 * f, 5 * f, 80 * f + 1, 20 * f);
        rectangle(slanted, 30 * f + 3, 15 * f, 50 * f, 39 * f);
        rectangle(picture, 70 * f, 22 * f, 90 * f + f / 2, 38 * f);
        rectangle(multiply, 5 * f, 25 * f + 1, 65 * f, 33 * f);
        rectangle(cut, 85 * f + 1, 8 * f, 95 * f, 14 * f);
    }

    RColor across, reflected, slanted, veil, background, multiply, picture, cut;
    std::vector<std::unique_ptr<EdgeBuilder>> builders;
};

} // namespace

// A stack whose fills give the same pixels on every row keeps its colours from row to row
// within a pass, and a gradient that is the same on every row keeps its own pixels for stacks
// that also hold fills varying down the device. Painting the scene in one pass must give the bytes painting it one device row
// a pass gives (each pass computing its colours afresh); and fills set up anew for a second
// pass on the same raster (the same fill objects, now varying down the device) must paint as
// they do on a fresh raster.
TEST(RasterFastPath, ColumnConstantStacksPaintAsRowByRow)
{
    struct Case {
        const char* name;
        int32_t factor;
        bool composite;
        bool linearLight;
    };
    const Case cases[] = {
        { "factor 4, composited", 4, true, false },
        { "factor 4, written", 4, false, false },
        { "factor 1, composited", 1, true, false },
        { "factor 2, written", 2, false, false },
        { "factor 16, linear light", 16, true, true },
    };
    constexpr int32_t width = 120, height = 40;
    glimt::bitmap::SBitmapCore texture;
    ASSERT_TRUE(texture.allocBits(glimt::bitmap::kBitmapFormat32, 8, 8, nullptr, false, true));
    texture.lockBits(true);
    for (int32_t y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(texture.getBits() + static_cast<ptrdiff_t>(texture.rowBytes()) * y);
        for (int32_t x = 0; x < 8; ++x)
            row[x] = 0xFF000000u | uint32_t(30 * x) << 16 | uint32_t(30 * y) << 8 | 0x40;
    }
    texture.unlockBits();
    auto targetOf = [&](const Case& c) {
        auto fixture = std::make_unique<RasterFixture>(width, height, c.factor, 2);
        // A target that varies down and across, under the multiplying fill.
        fixture->canvas.lock(nullptr);
        for (int32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(fixture->canvas.getBits() + static_cast<ptrdiff_t>(fixture->canvas.getRowBytes()) * y);
            for (int32_t x = 0; x < width; ++x)
                row[x] = 0xFF000000u | uint32_t(2 * x) << 16 | uint32_t(6 * y) << 8 | uint32_t(x ^ y);
        }
        fixture->canvas.unlock(0);
        fixture->raster.setCompositeWithTarget(c.composite);
        fixture->raster.setLinearLight(c.linearLight);
        return fixture;
    };
    for (const Case& c : cases) {
        const int32_t f = c.factor;
        ColumnScene scene(&texture);
        auto whole = targetOf(c);
        scene.draw(whole->raster, f, !c.composite);
        whole->raster.paint();
        auto byRows = targetOf(c);
        ColumnScene rowScene(&texture);
        rowScene.draw(byRows->raster, f, !c.composite);
        for (int32_t y = 0; y < height; ++y)
            byRows->raster.paint(0, y * f, (y + 1) * f);
        std::vector<uint32_t> expected = byRows->pixels(), painted = whole->pixels();
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(painted[i], expected[i]) << c.name << " at " << i % width << ", " << i / width;
        // The gradients do change along the row.
        EXPECT_NE(painted[10 * width + 3], painted[10 * width + 40]) << c.name;

        // The same fill objects set up anew and painted again on the same raster.
        GradientStops stops { 2, { 0, 255 }, { 0xFFF01010, 0xFF1010F0 } };
        auto again = [&](ColumnScene& s) {
            s.across.setGradient(nullptr, true, kSpreadPad, 0, {}, makeDeviceToGradient(30.0 / 16384, 0, 20.0 / 16384, 30.0 / 16384, 40, 10), stops);
            s.veil.setSolid(nullptr, 20, 240, 90, 130);
            // Still the same on every row, in other colours.
            s.reflected.setGradient(nullptr, true, kSpreadRepeat, 0, {}, makeDeviceToGradient(7.0 / 16384, 0, 0, 4.0 / 16384, 20, 0), stops);
        };
        again(scene);
        whole->raster.beginPaint();
        scene.draw(whole->raster, f, !c.composite);
        whole->raster.paint();
        auto fresh = targetOf(c);
        ColumnScene freshScene(&texture);
        freshScene.draw(fresh->raster, f, !c.composite);
        fresh->raster.paint();
        // The second pass paints over the first: the fresh raster starts from the same pixels.
        ColumnScene freshAgain(&texture);
        again(freshAgain);
        fresh->raster.beginPaint();
        freshAgain.draw(fresh->raster, f, !c.composite);
        fresh->raster.paint();
        expected = fresh->pixels();
        painted = whole->pixels();
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(painted[i], expected[i]) << c.name << ", second pass, at " << i % width << ", " << i / width;
    }
}

// The colour table gives a pixel equal to the one before it that pixel's result: runs of equal
// pixels (transparent, partly and fully opaque) against each pixel looked up alone.
TEST(RasterFastPath, ColourTableRunsMatchPixelsAlone)
{
    ColorTransform transform = ColorTransform::identity();
    transform.redMultiplier = 180;
    transform.greenOffset = 40;
    transform.alphaMultiplier = 200;
    transform.calcFlags();
    std::unique_ptr<ColourTable> table = buildColourTable(&transform, true, 10);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->mode, ColourTable::kTranslucent);
    const SpanPixel colours[] = { { 0, 0, 0, 0 }, { 10, 20, 30, 40 }, { 10, 20, 30, 40 }, { 200, 100, 50, 255 },
        { 0, 0, 0, 0 }, { 10, 20, 31, 40 }, { 5, 5, 5, 5 }, { 200, 100, 50, 255 } };
    std::vector<SpanPixel> pixels;
    for (int run = 0; run < 40; ++run) {
        for (int i = 0; i < 1 + run % 4; ++i)
            pixels.push_back(colours[(run * 5) % 8]);
    }
    std::vector<SpanPixel> expected = pixels;
    for (SpanPixel& p : expected)
        applyColourTable(*table, &p, 1);
    applyColourTable(*table, pixels.data(), static_cast<int>(pixels.size()));
    EXPECT_EQ(lanesOf(pixels), lanesOf(expected));
}

// A transform of alpha alone scales every lane by the multiplier, four lanes at once: against
// each lane scaled alone, lanes past a byte too.
TEST(RasterFastPath, AlphaOnlyTableScalesEachLane)
{
    std::mt19937 random(11);
    for (int16_t multiplier : { 0, 1, 128, 200, 255, 256 }) {
        ColourTable table {};
        table.mode = ColourTable::kAlphaOnly;
        table.alphaMultiplier = multiplier;
        for (bool wide : { false, true }) {
            std::vector<SpanPixel> pixels(37);
            for (SpanPixel& p : pixels)
                p = randomPixel(random, wide);
            std::vector<SpanPixel> expected = pixels;
            for (SpanPixel& p : expected) {
                uint32_t m = static_cast<uint32_t>(multiplier);
                p = { static_cast<uint16_t>((p.blue * m) >> 8), static_cast<uint16_t>((p.green * m) >> 8),
                    static_cast<uint16_t>((p.red * m) >> 8), static_cast<uint16_t>((p.alpha * m) >> 8) };
            }
            applyColourTable(table, pixels.data(), static_cast<int>(pixels.size()));
            EXPECT_EQ(lanesOf(pixels), lanesOf(expected)) << "multiplier " << multiplier << (wide ? ", wide lanes" : "");
        }
    }
}

namespace {

// A scene with curves, slanted and crossing edges (which reorder the active list), edges that
// start and end inside device rows, a mask, an even-odd shape, translucent and uniform stacks
// (a gradient constant along rows changes colour from row to row), a radial gradient, a
// colour-transformed bitmap and an opaque bitmap stretched over a rectangle, painted under
// the case with one of the raster's quick forms switched on or off.
using QuickFormSwitch = void (CRaster::*)(bool);
std::vector<uint32_t> paintMixedScene(const RasterCase& c, glimt::bitmap::SBitmapCore& texture,
    glimt::bitmap::SBitmapCore& opaqueTexture, QuickFormSwitch quickForm, bool on)
{
    constexpr int32_t width = 90, height = 70;
    RasterFixture fixture(width, height, c.factor, c.format);
    prepareCase(fixture, c);
    (fixture.raster.*quickForm)(on);
    const int32_t f = c.factor;
    auto at = [f](double x, double y) { return foundation::SPOINT { int32_t(x * f), int32_t(y * f) }; };
    RColor background, solid, veil, shade, radial, picture, clip, masked, holes;
    background.setSolid(nullptr, 40, 60, 80, 255);
    solid.setSolid(nullptr, 10, 250, 10, 255);
    veil.setSolid(nullptr, 200, 40, 90, 110);
    GradientStops stops { 3, { 0, 128, 255 }, { 0xFF102030, 0x80F0A020, 0xFF20E0C0 } };
    // Turned a quarter: one colour along each row, another on the next.
    shade.setGradient(nullptr, true, kSpreadPad, 0, {}, makeDeviceToGradient(0, 40.0 / 16384, -40.0 / 16384, 0, 45, 35), stops);
    radial.setGradient(nullptr, false, kSpreadReflect, 0, {}, makeDeviceToGradient(30.0 / 16384, 4.0 / 16384, -3.0 / 16384, 25.0 / 16384, 50, 40), stops);
    setTintedPicture(picture, texture, 65536 / 9);
    clip.setClip();
    clip.clipLink = kClipChainEnd;
    masked.setSolid(nullptr, 250, 200, 20, 200);
    holes.setSolid(nullptr, 30, 30, 240, 160);
    // The raster reads the edges until it has painted.
    std::vector<std::unique_ptr<EdgeBuilder>> builders;
    auto shape = [&](RColor& fill, uint8_t rule, std::initializer_list<foundation::SPOINT> points, RColor* chain = nullptr) {
        EdgeBuilder& builder = *builders.emplace_back(std::make_unique<EdgeBuilder>(&fill, rule));
        std::vector<foundation::SPOINT> corners(points);
        builder.addPolygon(corners.data(), corners.size());
        fixture.raster.addEdges(builder.list(&fill), chain);
    };
    auto blob = [&](RColor& fill, double cx, double cy, double r, RColor* chain = nullptr) {
        EdgeBuilder& builder = *builders.emplace_back(std::make_unique<EdgeBuilder>(&fill, kNonZero));
        builder.addCurve(at(cx - r, cy), at(cx - r, cy - r), at(cx, cy - r));
        builder.addCurve(at(cx, cy - r), at(cx + r, cy - r), at(cx + r, cy));
        builder.addCurve(at(cx + r, cy), at(cx + r, cy + r), at(cx, cy + r));
        builder.addCurve(at(cx, cy + r), at(cx - r, cy + r), at(cx - r, cy));
        fixture.raster.addEdges(builder.list(&fill), chain);
    };
    if (!c.composite)
        shape(background, kNonZero, { at(0, 0), at(width, 0), at(width, height), at(0, height) });
    // Smoothed and stretched across the canvas's right edge, beneath everything after it.
    BitmapRect stretched { 48, width + 7, 30, 66, 0, 8, 0, 8 };
    glimt::bitmap::SBitmapCore* opaque = &opaqueTexture;
    fixture.raster.addBitmapRects(&stretched, &opaque, 1, true);
    shape(shade, kNonZero, { at(2, 1.5), at(80, 3.25), at(85, 66), at(4.5, 60) });
    blob(radial, 30, 30, 22.3);
    shape(solid, kNonZero, { at(10.25, 5), at(40, 12.5), at(20, 45.75) });
    blob(picture, 55, 40, 18.6);
    // An X: its two strokes cross and the active list reorders.
    shape(veil, kNonZero, { at(5, 20), at(9, 20), at(70, 64.5), at(66, 64.5) });
    shape(veil, kNonZero, { at(66, 18.3), at(70, 18.3), at(9, 63), at(5, 63) });
    // A star drawn even-odd: its middle is a hole.
    shape(holes, kEvenOdd, { at(45, 2), at(58, 40), at(25, 16), at(65, 16), at(32, 40) });
    // A masked blob: the mask a curved shape.
    blob(clip, 70, 50, 14.2, kClipChainEnd);
    blob(masked, 62, 45, 16, &clip);
    fixture.raster.paint();
    return fixture.pixels();
}

// An 8 x 8 opaque texture of distinct colours.
bool makeOpaqueTexture(glimt::bitmap::SBitmapCore& texture)
{
    return makeTexture(texture, [](uint32_t x, uint32_t y) {
        return 0xFF000000u | (30 * x) << 16 | (255 - 30 * y) << 8 | 17 * (x + y);
    });
}

// The mixed scene painted with the quick form and without it: every pixel alike under every
// case, and the scene drawn with more than a few colours.
void expectQuickFormPaintsAsGeneral(QuickFormSwitch quickForm)
{
    glimt::bitmap::SBitmapCore texture, opaqueTexture;
    ASSERT_TRUE(makeRampTexture(texture));
    ASSERT_TRUE(makeOpaqueTexture(opaqueTexture));
    constexpr int32_t width = 90;
    for (const RasterCase& c : kRasterCases) {
        std::vector<uint32_t> quick = paintMixedScene(c, texture, opaqueTexture, quickForm, true);
        std::vector<uint32_t> general = paintMixedScene(c, texture, opaqueTexture, quickForm, false);
        ASSERT_EQ(quick.size(), general.size());
        for (size_t i = 0; i < quick.size(); ++i)
            ASSERT_EQ(quick[i], general[i]) << c.name << " at " << i % width << ", " << i / width;
        std::vector<uint32_t> colours = quick;
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 200) << c.name;
    }
}

} // namespace

// Sub-rows whose active edges are those of the sub-row before, in the same order, replay the
// stacks it met between them: the mixed scene painted with and without the replay, byte for
// byte.
TEST(RasterFastPath, ReplayedSubRowsPaintAsCrossedOnes)
{
    expectQuickFormPaintsAsGeneral(&CRaster::setSubRowReplay);
}

// Pixels that one stack of varying colours covers whole are written into the target as the
// row flushes (composited where translucent, skipped where clear when compositing): the mixed
// scene painted so and with every pixel summed and resolved, byte for byte, at every factor,
// into each target format, composited and written (the tinted bitmap is translucent, the
// stretched one opaque and cut by the canvas's edge).
TEST(RasterFastPath, WholePixelsWrittenAtOncePaintAsSummedOnes)
{
    expectQuickFormPaintsAsGeneral(&CRaster::setWholePixelWrites);
}

// Replayed sub-rows through 256-bit vectors, where the processor has them, and through the
// baseline's: the mixed scene byte for byte.
TEST(RasterFastPath, ReplayedSubRowsPaintAlikeThroughEitherVectorWidth)
{
    expectQuickFormPaintsAsGeneral(&CRaster::setWideReplay);
}

namespace {

// Random polygons of every fill rule (two-fill edges with a fill on each side), opaque and
// translucent colours, gradients constant along rows and varying along them, fills of one
// list sharing an order key, a clip fill and a mask of several member shapes each clipping
// some of the shapes, fills taken again with a mask of their own, and a shape left open (its
// fill inside up to the row's end), painted under the case with the stacks kept from sub-row
// to sub-row or worked out anew in each. Unclipped, the scene has no clip, mask or chain: every
// edge counts its fills plainly, and a sub-row whose edges changed keeps the stacks of the one
// before where its list did not change.
std::vector<uint32_t> paintRandomScene(const RasterCase& c, uint32_t seed, int shapeCount, bool keptStacks, bool clipped)
{
    constexpr int32_t width = 120, height = 90;
    RasterFixture fixture(width, height, c.factor, c.format);
    prepareCase(fixture, c);
    fixture.raster.setSubRowReplay(keptStacks);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> along(-10, width + 10), down(-10, height + 10), size(2, 30), unit(0, 1);
    std::uniform_int_distribution<int> channel(0, 255), corners(3, 7);
    const int32_t f = c.factor;
    std::vector<std::unique_ptr<RColor>> fills;
    std::vector<std::unique_ptr<EdgeBuilder>> builders;
    auto polygon = [&](EdgeBuilder& builder) {
        double cx = along(random), cy = down(random), r = size(random), turn = unit(random) * 6.3;
        int n = corners(random);
        std::vector<foundation::SPOINT> points;
        for (int k = 0; k < n; ++k) {
            // Every other polygon a star, whose edges cross inside it.
            double angle = turn + 6.283185307 * k * (n % 2 && k % 2 ? 2 : 1) / n;
            points.push_back({ int32_t((cx + r * std::cos(angle)) * f), int32_t((cy + r * 0.8 * std::sin(angle)) * f) });
        }
        builder.addPolygon(points.data(), points.size());
    };
    auto newFill = [&]() -> RColor& {
        RColor& fill = *fills.emplace_back(std::make_unique<RColor>());
        int kind = channel(random) % 8;
        uint8_t alpha = static_cast<uint8_t>(kind < 3 ? 255 : 60 + channel(random) / 2);
        if (kind == 6 || kind == 7) {
            GradientStops stops { 2, { 0, 255 }, { 0xFF000000u | uint32_t(channel(random)) << 8, 0x80402000u } };
            // Turned a quarter (one colour along each row) or slanted.
            double slant = kind == 6 ? 0 : 20.0 / 16384;
            fill.setGradient(nullptr, true, kSpreadReflect, 0, {},
                makeDeviceToGradient(slant, 30.0 / 16384, -30.0 / 16384, slant, width / 2.0, height / 2.0), stops);
        } else {
            fill.setSolid(nullptr, channel(random) * alpha / 255, channel(random) * alpha / 255, channel(random) * alpha / 255, alpha);
        }
        return fill;
    };
    // A mask: member shapes counting for one clip fill.
    auto addMask = [&](int memberCount) -> RColor& {
        RColor& mask = *fills.emplace_back(std::make_unique<RColor>());
        mask.setClip();
        fixture.raster.addEdges({ nullptr, &mask }, kClipChainEnd);
        for (int i = 0; i < memberCount; ++i) {
            RColor& member = *fills.emplace_back(std::make_unique<RColor>());
            member.setClip();
            member.clipTarget = &mask;
            EdgeBuilder& builder = *builders.emplace_back(std::make_unique<EdgeBuilder>(&member, kNonZero));
            polygon(builder);
            fixture.raster.addEdges(builder.list(&member));
        }
        return mask;
    };
    RColor* mask = clipped ? &addMask(3) : nullptr;
    RColor* clip = nullptr;
    if (clipped) {
        clip = fills.emplace_back(std::make_unique<RColor>()).get();
        clip->setClip();
        EdgeBuilder& clipShape = *builders.emplace_back(std::make_unique<EdgeBuilder>(clip, kNonZero));
        polygon(clipShape);
        fixture.raster.addEdges(clipShape.list(clip), kClipChainEnd);
    }
    // A mask only fills taken again with it as their chain name.
    RColor* lateMask = clipped ? &addMask(2) : nullptr;
    for (int i = 0; i < shapeCount; ++i) {
        int rule = channel(random) % 4;
        RColor& fill = newFill();
        RColor* other = rule == 3 ? &newFill() : nullptr;
        EdgeBuilder& builder = *builders.emplace_back(std::make_unique<EdgeBuilder>(
            &fill, rule == 3 ? kTwoFill : rule == 2 ? kEvenOdd : kNonZero, other));
        polygon(builder);
        if (i % 9 == 4) {
            // Left open: its last edge goes down on its own.
            builder.addLine({ int32_t(along(random) * f), 0 }, { int32_t(along(random) * f), height * f });
        }
        // Two fills in one list share the list's order key.
        fill.next = other;
        if (other)
            other->next = nullptr;
        RColor* chain = i % 7 == 3 ? mask : i % 7 == 5 ? clip : nullptr;
        fixture.raster.addEdges(builder.list(&fill), chain);
        if (i % 11 == 6 && !other && lateMask) {
            // Taken again, alone and clipped: its edges added before are clipped too.
            fixture.raster.addEdges({ nullptr, &fill }, lateMask);
        }
    }
    fixture.raster.paint();
    return fixture.pixels();
}

} // namespace

// Sub-rows take the stacks between their edges from those kept since the sub-rows before,
// stepping from stack to stack at each edge: random scenes of crossing, overlapping, clipped,
// masked and open shapes under every case paint as when each sub-row works out every stack
// anew, byte for byte; crowded scenes meet more stacks than the raster keeps at once. Without
// clips and masks, sub-rows whose edges entered, left or changed places cross again only near
// the changes (stars and overlapping shapes of one fill counting past one).
TEST(RasterFastPath, KeptStacksPaintAsStacksWorkedOutAnew)
{
    struct Crowd {
        const char* name;
        int shapes;
        uint32_t seeds;
        bool clipped;
    };
    const Crowd crowds[] = { { "sparse", 12, 12, true }, { "crowded", 700, 2, true }, { "unclipped", 40, 12, false },
        { "unclipped crowded", 700, 2, false } };
    constexpr int32_t width = 120;
    for (const Crowd& crowd : crowds) {
        for (const RasterCase& c : kRasterCases) {
            for (uint32_t seed = 1; seed <= crowd.seeds; ++seed) {
                std::vector<uint32_t> kept = paintRandomScene(c, seed, crowd.shapes, true, crowd.clipped);
                std::vector<uint32_t> anew = paintRandomScene(c, seed, crowd.shapes, false, crowd.clipped);
                ASSERT_EQ(kept.size(), anew.size());
                for (size_t i = 0; i < kept.size(); ++i)
                    ASSERT_EQ(kept[i], anew[i]) << crowd.name << ", " << c.name << ", seed " << seed << " at "
                                                << i % width << ", " << i / width;
            }
        }
    }
}

// A fill taken again with a mask as its chain is clipped by the mask where its earlier list's
// edges bring it in: in the upper half it enters left of the mask's member shape, in the lower
// half inside it, and the kept stacks tell the two apart as stacks worked out anew do.
TEST(RasterFastPath, FillTakenAgainWithAMaskIsClippedByItThroughKeptStacks)
{
    auto paint = [](bool keptStacks) {
        RasterFixture fixture(40, 20, 4);
        fixture.fill(0xFF000000);
        fixture.raster.setSubRowReplay(keptStacks);
        RColor mask, member, fill;
        mask.setClip();
        fixture.raster.addEdges({ nullptr, &mask }, kClipChainEnd);
        member.setClip();
        member.clipTarget = &mask;
        EdgeBuilder memberShape(&member, kNonZero);
        glimt::render::testing::addRectangle(memberShape, 4, 20, 0, 30, 20);
        fixture.raster.addEdges(memberShape.list(&member));
        fill.setSolid(nullptr, 255, 0, 0, 255);
        EdgeBuilder shapes(&fill, kNonZero);
        glimt::render::testing::addRectangle(shapes, 4, 5, 0, 35, 10);
        glimt::render::testing::addRectangle(shapes, 4, 25, 10, 35, 20);
        fixture.raster.addEdges(shapes.list(&fill));
        fixture.raster.addEdges({ nullptr, &fill }, &mask);
        fixture.raster.paint();
        return fixture.pixels();
    };
    std::vector<uint32_t> kept = paint(true);
    std::vector<uint32_t> anew = paint(false);
    EXPECT_EQ(kept, anew);
    // Red only inside the member's columns, 20 to 30.
    EXPECT_EQ(anew[5 * 40 + 10], 0xFF000000u);
    EXPECT_EQ(anew[5 * 40 + 25], 0xFFFF0000u);
    EXPECT_EQ(anew[15 * 40 + 27], 0xFFFF0000u);
    EXPECT_EQ(anew[15 * 40 + 32], 0xFF000000u);
}
