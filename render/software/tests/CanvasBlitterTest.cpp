/*
 * Checks the canvas operations: clipping, copying between pixel formats with or without an alpha
 * canvas, filling, scrolling and colour transforms. fillPattern gives two canvases of the same
 * size and format identical contents from the same seed, so one can be worked on by the calling
 * thread and the other through a worker pool, and the results compared whole. at and all read raw
 * pixels back without converting them. Pixels are touched directly only between lock and unlock,
 * and each helper takes and releases its own lock.
 */
#include "render/software/CanvasBlitter.h"
#include "render/software/BandWorkerPool.h"

#include <gtest/gtest.h>

#include <vector>

using namespace glimt::render;
using glimt::bitmap::MemoryCanvas;

namespace {

void fillPattern(MemoryCanvas& canvas, uint32_t seed)
{
    canvas.lock(nullptr);
    for (int32_t y = 0; y < canvas.height(); ++y) {
        for (int32_t x = 0; x < canvas.width(); ++x) {
            uint8_t* row = canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y;
            // The sum is unsigned and the product wraps at 32 bits, which scatters neighbouring
            // positions over the whole range while staying repeatable.
            uint32_t v = (x * 7 + y * 13 + seed) * 2654435761u;
            if (canvas.format() == 0) {
                // Shifting by 17 leaves 15 bits, so the top bit of a 5-5-5 pixel stays clear.
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v >> 17);
                continue;
            }
            // Only format 2 gets a varying alpha; the other 32-bit format is filled opaque.
            uint32_t a = canvas.format() == 2 ? (v >> 24) : 255;
            // Premultiplied: channels never above alpha.
            uint32_t r = ((v >> 16) & 0xFF) * a / 255, g = ((v >> 8) & 0xFF) * a / 255, b = (v & 0xFF) * a / 255;
            reinterpret_cast<uint32_t*>(row)[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    canvas.unlock(0);
}

// The value is in the canvas's own format, a 16-bit pixel merely widened, so expected values must
// be written in that format too. The position is not checked against the canvas size.
uint32_t at(MemoryCanvas& canvas, int32_t x, int32_t y)
{
    canvas.lock(nullptr);
    const uint8_t* row = canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y;
    uint32_t v
        = canvas.format() == 0 ? reinterpret_cast<const uint16_t*>(row)[x] : reinterpret_cast<const uint32_t*>(row)[x];
    canvas.unlock(0);
    return v;
}

// Pixels come out row by row, so (x, y) is at index y * width + x, which the tests below use to
// look up earlier contents.
std::vector<uint32_t> all(MemoryCanvas& canvas)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < canvas.height(); ++y) {
        for (int32_t x = 0; x < canvas.width(); ++x)
            out.push_back(at(canvas, x, y));
    }
    return out;
}

} // namespace

TEST(CanvasBlitter, ClipsRectanglesOnBothSides)
{
    struct Case {
        const char* name;
        // Rectangles list left, right, top, bottom, with right and bottom exclusive: { 2, 8, 1, 4
        // } is 6 wide and 3 high, and placed at (5, 6) it covers { 5, 11, 6, 9 }. What is cut from
        // one side is cut from the other: a source starting at -3 loses three columns, so its
        // destination starts at 13 instead of 10.
        foundation::SRECT source;
        foundation::SPOINT point;
        bool copied;
        foundation::SRECT expectedSource;
        foundation::SRECT expectedDestination;
    };
    // A 20 x 10 source, a 30 x 15 destination.
    static const Case cases[] = {
        { "inside", { 2, 8, 1, 4 }, { 5, 6 }, true, { 2, 8, 1, 4 }, { 5, 11, 6, 9 } },
        { "left of the source", { -3, 5, 0, 4 }, { 10, 0 }, true, { 0, 5, 0, 4 }, { 13, 18, 0, 4 } },
        { "destination off the left", { 0, 10, 0, 4 }, { -4, 2 }, true, { 4, 10, 0, 4 }, { 0, 6, 2, 6 } },
        { "destination off the bottom", { 0, 10, 0, 10 }, { 0, 12 }, true, { 0, 10, 0, 3 }, { 0, 10, 12, 15 } },
        { "reversed", { 8, 2, 0, 4 }, { 0, 0 }, false, {}, {} },
        { "far off", { 0, 10, 0, 10 }, { 2147483600, 0 }, false, {}, {} },
    };
    for (const Case& c : cases) {
        foundation::SRECT source {}, destination {};
        bool copied = clipCopyRects(20, 10, 30, 15, c.source, c.point, source, destination);
        EXPECT_EQ(copied, c.copied) << c.name;
        if (!c.copied)
            continue;
        // The rectangles are compared only for copies that take place; a refused copy promises
        // nothing about them here.
        EXPECT_EQ(source, c.expectedSource) << c.name;
        EXPECT_EQ(destination, c.expectedDestination) << c.name;
    }
}

TEST(CanvasBlitter, ConvertsBetweenFormats)
{
    struct Case {
        uint32_t sourceFormat, destinationFormat;
        uint32_t source, destination;
        bool replace;
        uint32_t expected;
    };
    // In the first case, source alpha 0x80 leaves 127/255 of the destination: blue 255 becomes
    // 0x7F, red stays 0x40 because the source is already premultiplied, and alpha is 0x80 + 0x7F =
    // 0xFF.
    static const Case cases[] = {
        { 2, 2, 0x80400000, 0xFF0000FF, false, 0xFF40007F }, // source-over
        { 2, 2, 0x80400000, 0xFF0000FF, true, 0x80400000 }, // replaced
        { 2, 1, 0x00000000, 0xFF123456, false, 0xFF123456 }, // alpha 0 leaves the destination
        { 1, 2, 0x00123456, 0x00000000, false, 0xFF123456 }, // opaque gets alpha 255
        { 0, 2, 0x7C1F, 0, false, 0xFFFF00FF }, // 5-5-5 expanded
        { 1, 0, 0xFFFFFFFF, 0, false, 0x7FFF }, // quantised
    };
    for (const Case& c : cases) {
        MemoryCanvas source(nullptr, 1, 1, c.sourceFormat);
        MemoryCanvas destination(nullptr, 1, 1, c.destinationFormat);
        // Writes the raw value at the width of the format: 16 bits for format 0, otherwise 32.
        auto put = [](MemoryCanvas& canvas, uint32_t v) {
            canvas.lock(nullptr);
            if (canvas.format() == 0)
                *reinterpret_cast<uint16_t*>(canvas.getBits()) = static_cast<uint16_t>(v);
            else
                *reinterpret_cast<uint32_t*>(canvas.getBits()) = v;
            canvas.unlock(0);
        };
        put(source, c.source);
        put(destination, c.destination);
        CanvasBlitter blitter(&source);
        ASSERT_TRUE(blitter.copyPixels(&destination, { 0, 1, 0, 1 }, { 0, 0 }, nullptr, nullptr, c.replace));
        EXPECT_EQ(at(destination, 0, 0), c.expected) << c.sourceFormat << " to " << c.destinationFormat;
    }
}

TEST(CanvasBlitter, AlphaSourceScalesTheCopy)
{
    MemoryCanvas source(nullptr, 2, 1, 2);
    MemoryCanvas alpha(nullptr, 4, 1, 2);
    MemoryCanvas destination(nullptr, 2, 1, 2);
    source.lock(nullptr);
    reinterpret_cast<uint32_t*>(source.getBits())[0] = 0xFF806040;
    reinterpret_cast<uint32_t*>(source.getBits())[1] = 0xFF806040;
    source.unlock(0);
    alpha.lock(nullptr);
    reinterpret_cast<uint32_t*>(alpha.getBits())[2] = 0x80000000;
    reinterpret_cast<uint32_t*>(alpha.getBits())[3] = 0x00000000;
    alpha.unlock(0);
    CanvasBlitter blitter(&source);
    // Alpha is read from column 2 on, so alpha pixels 2 and 3 scale source pixels 0 and 1. Alpha
    // 0x80 halves every byte, rounding down: 0xFF becomes 0x7F and 0x80 becomes 0x40. Alpha 0
    // gives an empty pixel.
    foundation::SPOINT alphaPoint { 2, 0 };
    ASSERT_TRUE(blitter.copyPixels(&destination, { 0, 2, 0, 1 }, { 0, 0 }, &alpha, &alphaPoint, true));
    EXPECT_EQ(at(destination, 0, 0), 0x7F403020u);
    EXPECT_EQ(at(destination, 1, 0), 0u);
}

TEST(CanvasBlitter, LargeCopiesRunInBandsWithTheSameResult)
{
    for (uint32_t format : { 0u, 1u, 2u }) {
        MemoryCanvas source(nullptr, 300, 300, 2);
        MemoryCanvas single(nullptr, 300, 300, format);
        MemoryCanvas banded(nullptr, 300, 300, format);
        // The source has varying alpha and both destinations start with the same pattern, so the
        // blend depends on what lies underneath and a band reading the wrong row would show.
        fillPattern(source, 1);
        fillPattern(single, 2);
        fillPattern(banded, 2);
        CanvasBlitter blitter(&source);
        // 300 * 300 is 90000 pixels, enough for bands, but without a pool the copy stays on this
        // thread and counts 0 bands.
        ASSERT_TRUE(blitter.copyPixels(&single, { 0, 300, 0, 300 }, { 0, 0 }));
        EXPECT_EQ(blitter.lastBandCount(), 0);
        BandWorkerPool workers(3);
        ASSERT_TRUE(
            blitter.copyPixels(&banded, { 0, 300, 0, 300 }, { 0, 0 }, nullptr, nullptr, false, nullptr, &workers));
        EXPECT_EQ(blitter.lastBandCount(), 3);
        EXPECT_TRUE(all(single) == all(banded)) << "format " << format;
    }
    // At most 65536 pixels stay on the calling thread.
    MemoryCanvas source(nullptr, 256, 256, 1);
    MemoryCanvas destination(nullptr, 256, 256, 1);
    BandWorkerPool workers(3);
    CanvasBlitter blitter(&source);
    ASSERT_TRUE(
        blitter.copyPixels(&destination, { 0, 256, 0, 256 }, { 0, 0 }, nullptr, nullptr, false, nullptr, &workers));
    EXPECT_EQ(blitter.lastBandCount(), 0);
}

TEST(CanvasBlitter, FillAndScroll)
{
    MemoryCanvas canvas(nullptr, 8, 8, 1);
    // The rectangle is clipped to columns 0 to 2 and rows 6 and 7. The checks take a pixel inside,
    // one just past the exclusive right edge and one just above the top.
    fillCanvasRect(&canvas, { -2, 3, 6, 20 }, 0xFF112233);
    EXPECT_EQ(at(canvas, 0, 7), 0xFF112233u);
    EXPECT_EQ(at(canvas, 3, 7), 0u);
    EXPECT_EQ(at(canvas, 0, 5), 0u);
    MemoryCanvas wide(nullptr, 4, 4, 0);
    fillCanvasRect(&wide, { 0, 4, 0, 4 }, 0xFFFFFFFF);
    EXPECT_EQ(at(wide, 1, 1), 0u) << "a 16-bit canvas is not filled";

    fillPattern(canvas, 3);
    std::vector<uint32_t> before = all(canvas);
    // Rows 5 to 7 receive the old rows 0 to 2, while the uncovered rows 0 to 4 keep their old
    // pixels rather than being cleared.
    scrollCanvas(&canvas, 0, 5);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            uint32_t expected
                = y < 5 ? before[static_cast<size_t>(y * 8 + x)] : before[static_cast<size_t>((y - 5) * 8 + x)];
            EXPECT_EQ(at(canvas, x, y), expected) << x << "," << y;
        }
    }
    fillPattern(canvas, 4);
    before = all(canvas);
    // Negative offsets move the picture left and up: (0, 0) receives the old (3, 2), and (4, 5)
    // the old (7, 7). Source and destination overlap here, so pixels must be read before they are
    // overwritten.
    scrollCanvas(&canvas, -3, -2);
    EXPECT_EQ(at(canvas, 0, 0), before[2 * 8 + 3]);
    EXPECT_EQ(at(canvas, 4, 5), before[7 * 8 + 7]);
    scrollCanvas(&canvas, 8, 0);
    EXPECT_EQ(at(canvas, 0, 0), before[2 * 8 + 3]) << "a scroll as wide as the canvas does nothing";
}

TEST(CanvasBlitter, ColourTransformsOverCanvasesInBands)
{
    glimt::render::ColorTransform half = glimt::render::ColorTransform::identity();
    // A multiplier of 256 would be the whole, so 128 halves: 255 * 128 >> 8 is 127, or 0x7F.
    // calcFlags comes after the last field change and before the transform is used.
    half.alphaMultiplier = 128;
    half.calcFlags();
    MemoryCanvas canvas(nullptr, 4, 2, 2);
    canvas.lock(nullptr);
    reinterpret_cast<uint32_t*>(canvas.getBits())[0] = 0xFF804020;
    canvas.unlock(0);
    applyCanvasColourTransform(&canvas, { 0, 4, 0, 2 }, half);
    EXPECT_EQ(at(canvas, 0, 0), 0x7F402010u) << "every byte halved, alpha included";

    // An alpha offset goes through the tables; bands give the same pixels.
    glimt::render::ColorTransform shade = glimt::render::ColorTransform::identity();
    shade.alphaOffset = -10;
    shade.redMultiplier = 200;
    shade.blueOffset = 30;
    shade.calcFlags();
    MemoryCanvas single(nullptr, 37, 41, 2);
    MemoryCanvas banded(nullptr, 37, 41, 2);
    fillPattern(single, 5);
    fillPattern(banded, 5);
    std::vector<uint32_t> before = all(single);
    // The rectangle is 27 columns by 38 rows, which do not divide evenly among four workers, and
    // it leaves a border that must stay unchanged.
    applyCanvasColourTransform(&single, { 3, 30, 2, 40 }, shade);
    BandWorkerPool workers(4);
    applyCanvasColourTransform(&banded, { 3, 30, 2, 40 }, shade, &workers);
    EXPECT_TRUE(all(single) == all(banded));
    // Without this check, two canvases left untouched would also pass as equal.
    EXPECT_NE(all(single), before);
    EXPECT_EQ(at(single, 0, 0), before[0]) << "outside the rectangle";
    uint32_t p = at(single, 10, 10), q = before[10 * 37 + 10];
    EXPECT_LE(p >> 24, q >> 24) << "the alpha offset lowers alpha";

    // The identity changes nothing.
    std::vector<uint32_t> kept = all(banded);
    applyCanvasColourTransform(&banded, { 0, 37, 0, 41 }, glimt::render::ColorTransform::identity(), &workers);
    EXPECT_TRUE(all(banded) == kept);
}
