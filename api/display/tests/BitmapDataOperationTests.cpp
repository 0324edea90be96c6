// The pixel maps, generators, transfers, encoders and draws of BitmapData, by script calls.
// Expected pixels come from numpy and Python ports (bitmap/make_operation_tables.py); encoded
// files are decoded by Pillow, pngcheck and djpeg; draws are compared with the stage's render.

#include "api/display/tests/BitmapDataTestSupport.h"
#include "api/display/tests/HeadlessStage.h"
#include "codecs/image/jxr/tests/JxrTestSupport.h"
#include "gc/GC.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace api::display::testing {
namespace {

#include "api/display/tests/bitmap/flood_fill_table.inc"
#include "api/display/tests/bitmap/operation_tables.inc"

// Gives a test pixel as straight 0xAARRGGBB, a pure function of its place, so a test can work out
// again what was stored anywhere. Alpha steps by 67 across and 29 down, modulo 256, which mixes
// clear, faint and strong pixels in a small bitmap. The expected tables are tied to this formula:
// a change here makes them stale.
uint32_t sourceColour(int32_t x, int32_t y)
{
    // At (4, 3): alpha (268 + 87) % 256 = 99, red 200, green 210, blue 280 % 256 = 24, so
    // 0x63C8D218. At (0, 0) the four channels are 0, a fully clear pixel. The modulo keeps a
    // channel within its own 8 bits, so the shifted parts cannot run into each other.
    return uint32_t((x * 67 + y * 29) % 256) << 24 | uint32_t(x * 50 % 256) << 16 | uint32_t(y * 70 % 256) << 8
        | uint32_t((x + y) * 40 % 256);
}

// Adds to the BitmapData fixture what the script calls here need: the common source picture, and
// ways to turn C++ values into script arrays and objects and to get pixels, bytes and error
// numbers back as plain C++ values. The helpers make script objects, so the tests call them inside
// the work passed to runClean or errorOf.
class ApiDisplayBitmapOperations : public ApiDisplayBitmapData {
protected:
    // The tables' source: 6 x 5, transparent, every kind of alpha.
    BitmapDataObject* sourceBitmap()
    {
        // Made anew on each call, so two calls give equal but separate bitmaps. The compare test
        // leans on this, and so do the tests that change their source in place.
        BitmapDataObject* made = bitmap(6, 5, true, 0);
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 6; ++x)
                made->setPixel32(x, y, sourceColour(x, y));
        }
        return made;
    }
    // Wraps a bare table pointer as a vector, so that a mismatch is one comparison and gtest can
    // print both sides. The count is not checked against the table: it must be the number of
    // pixels stored there, such as 30 for a 6 x 5 bitmap.
    static std::vector<uint32_t> expected(const uint32_t* pixels, size_t count)
    {
        return std::vector<uint32_t>(pixels, pixels + count);
    }
    // Builds a script Array by constructing an empty one and then setting indices 0 to n - 1 in
    // order. An empty list gives an empty Array. The values are atoms already, so a null entry
    // among them is kept as an entry, which the perlinNoise offsets need.
    ScriptObject* array(const std::vector<Atom>& values)
    {
        // Slot 0 of an argument array belongs to the receiver and the count passed to construct
        // leaves it out, so a call without arguments still needs this one element.
        Atom argv[] = { pondrak::nullObjectAtom };
        ScriptObject* made
            = objectOfAtom(toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, argv));
        for (uint32_t i = 0; i < values.size(); ++i)
            made->setUintProperty(i, values[i]);
        return made;
    }
    // Runs the script constructor of an API class. Arguments go to slots 1 and up behind the
    // receiver slot, so the array of 8 has room for seven of them; the copy does not check this,
    // and a longer list would write past the end. The test that needs eight ColorTransform values
    // builds its own array of 9 instead.
    ScriptObject* construct(ApiClass cls, std::initializer_list<Atom> arguments)
    {
        Atom argv[8] = { pondrak::nullObjectAtom };
        std::copy(arguments.begin(), arguments.end(), argv + 1);
        return objectOfAtom(events().apiClass(cls)->construct(int32_t(arguments.size()), argv));
    }
    // The dynamic_cast turns an object of another type into a null pointer, so callers can detect
    // a wrong result with a plain null check before they touch the store.
    pondrak::ByteArrayObject* byteArray(Atom value) { return dynamic_cast<pondrak::ByteArrayObject*>(objectOfAtom(value)); }
    // Copies the whole store, from byte 0 to its length and whatever its position is. The copy
    // belongs to the caller, so encoded files can be looked at after the script run that made them
    // has ended.
    std::vector<uint8_t> bytesOf(pondrak::ByteArrayObject* bytes)
    {
        auto& store = bytes->store();
        return std::vector<uint8_t>(store.data(), store.data() + store.length());
    }
    // Counterpart of runClean for work that is meant to fail: the number of the script error is
    // handed back for the caller to compare.
    int32_t errorOf(const std::function<void()>& work) { return run(work).errorNumber; }
};

// Runs each table row on a fresh destination and checks both results of the call: the number
// returned and the pixels left behind. The transparent flag varies per row, since an opaque
// destination cannot keep the alpha of the colour it is given.
TEST_F(ApiDisplayBitmapOperations, ThresholdMatchesNumpy)
{
    for (const ThresholdExpected& c : kThresholdCases) {
        runClean([&] {
            BitmapDataObject* dest = bitmap(6, 5, c.transparent, 0x80336699);
            // The 4 x 4 source rectangle placed at (3, 2) runs past the right and bottom edges of
            // the 6 x 5 destination, so only 3 x 3 pixels have a place to go. The rows therefore
            // test clipping together with the comparison.
            Atom count = call(dest, "threshold",
                { sourceBitmap()->toAtom(), rectAtom(1, 0, 4, 4), pointAtom(3, 2), textAtom(c.operation),
                    uintAtom(c.threshold), uintAtom(c.color), uintAtom(c.mask), c.copySource ? pondrak::trueAtom : pondrak::falseAtom });
            EXPECT_EQ(core->atomToNumber(count), c.count) << c.operation;
            EXPECT_EQ(readBack(dest), expected(c.pixels, 30)) << c.operation;
        });
    }
}

// Blends the source into a prefilled destination with a multiplier for each of the four channels,
// taken from the table. The prefill 0x80336699 is translucent, so a transparent destination brings
// its own alpha into the mix.
TEST_F(ApiDisplayBitmapOperations, MergeMatchesNumpy)
{
    for (const MergeExpected& c : kMergeCases) {
        runClean([&] {
            BitmapDataObject* dest = bitmap(6, 5, c.transparent, 0x80336699);
            // Clipped on three sides. Rows 1 to 9 are asked for but the source ends at row 4; at y
            // = -1 source row 1 falls above the destination, so rows 2 to 4 land on 0 to 2. Of
            // columns 0 to 4, moved right by 2, the last one falls off.
            call(dest, "merge",
                { sourceBitmap()->toAtom(), rectAtom(0, 1, 5, 9), pointAtom(2, -1), uintAtom(c.multipliers[0]),
                    uintAtom(c.multipliers[1]), uintAtom(c.multipliers[2]), uintAtom(c.multipliers[3]) });
            EXPECT_EQ(readBack(dest), expected(c.pixels, 30)) << c.multipliers[0] << " " << c.transparent;
        });
    }
}

// Gives the four lookup arrays four different shapes: a full one for red, a short one for green,
// null for blue and a full one for alpha whose entries also reach into other channels.
TEST_F(ApiDisplayBitmapOperations, PaletteMapMatchesNumpy)
{
    for (bool transparent : { true, false }) {
        runClean([&] {
            std::vector<Atom> red, green, alpha;
            // Red is inverted: index 0 gives 0xFF0000 and index 255 gives 0. An alpha entry halves
            // its index and sets the lowest bit of green and of blue too, so index 200 gives
            // 0x64000101. That shows whether whole entries are combined or just the byte of their
            // own channel.
            for (uint32_t i = 0; i < 256; ++i) {
                red.push_back(uintAtom((255 - i) << 16));
                alpha.push_back(uintAtom((i / 2) << 24 | 0x000101));
            }
            // Stops at 100 entries although the source has greens of 140 and 210, so lookups past
            // the end of the array are part of the test. Entries spill into blue as well: index 50
            // gives 0x3201, because 50 % 7 is 1.
            for (uint32_t i = 0; i < 100; ++i)
                green.push_back(uintAtom(i << 8 | (i % 7)));
            BitmapDataObject* dest = bitmap(6, 5, transparent, 0xFF102030);
            // The rectangle starts one column left of the source, so clipping at the left edge is
            // involved as well as the move to x = 2.
            call(dest, "paletteMap",
                { sourceBitmap()->toAtom(), rectAtom(-1, 1, 5, 3), pointAtom(2, 0), array(red)->toAtom(),
                    array(green)->toAtom(), pondrak::nullObjectAtom, array(alpha)->toAtom() });
            EXPECT_EQ(readBack(dest), expected(transparent ? kPaletteTransparent : kPaletteOpaque, 30)) << transparent;
        });
    }
}

// Covers the three kinds of answer from compare: a negative code when the sizes differ, 0 when the
// pixels are equal, and otherwise a new bitmap holding the differences.
TEST_F(ApiDisplayBitmapOperations, CompareGivesCodesOrTheDifferences)
{
    runClean([&] {
        BitmapDataObject* a = sourceBitmap();
        // The 6 x 5 bitmap meets one of another height, which gives -4, then one of another width,
        // which gives -3. The equal case after them uses a second bitmap with the same pixels, so
        // it is the content that is compared and not the object.
        EXPECT_EQ(call(a, "compare", { bitmap(6, 6)->toAtom() }), intAtom(-4));
        EXPECT_EQ(call(a, "compare", { bitmap(7, 5)->toAtom() }), intAtom(-3));
        EXPECT_EQ(call(a, "compare", { sourceBitmap()->toAtom() }), intAtom(0));
        BitmapDataObject* b = sourceBitmap();
        // Two kinds of difference: here alpha and colour both change, while the next line asks for
        // the same colour and lowers only the alpha, from 0x63 to 0x10.
        b->setPixel32(2, 1, 0x11223344);
        b->setPixel32(4, 3, (sourceColour(4, 3) & 0xFFFFFF) | 0x10000000);
        // The cast gives null if compare answered with a number instead of a bitmap, and the check
        // after it stops before readBack would use it.
        auto* difference = dynamic_cast<BitmapDataObject*>(objectOfAtom(call(a, "compare", { b->toAtom() })));
        ASSERT_NE(difference, nullptr);
        EXPECT_EQ(readBack(difference), expected(kCompareDifference, 30));
        // Opaque bitmaps of 0xFF102030 and 0xFF0A1020.
        BitmapDataObject* c = bitmap(1, 1, false, 0xFF102030);
        auto* small = dynamic_cast<BitmapDataObject*>(
            objectOfAtom(call(c, "compare", { bitmap(1, 1, false, 0xFF0A1020)->toAtom() })));
        ASSERT_NE(small, nullptr);
        // Channel by channel the second bitmap is taken from the first: 0x10 - 0x0A = 0x06, 0x20 -
        // 0x10 = 0x10 and 0x30 - 0x20 = 0x10. Alpha, equal in both, comes out as 0xFF and not as
        // its difference 0.
        EXPECT_EQ(pixel32(small, 0, 0), 0xFF061010u);
    });
}

// Counts the 5 x 3 pixels of rows 1 to 3, so the 256 counters of one channel add up to 15. The
// counts are of straight values, not of those multiplied by alpha.
TEST_F(ApiDisplayBitmapOperations, HistogramCountsStraightChannels)
{
    runClean([&] {
        auto* result = static_cast<pondrak::ObjectVectorObject*>(
            objectOfAtom(call(sourceBitmap(), "histogram", { rectAtom(0, 1, 5, 3) })));
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->get_length(), 4u);
        // The result is a vector of vectors, one for each channel in the table's order. The
        // lengths are asserted before the elements are read, so a short vector stops the test
        // instead of being read past its end.
        for (uint32_t channel = 0; channel < 4; ++channel) {
            auto* counts = static_cast<pondrak::DoubleVectorObject*>(objectOfAtom(result->getUintProperty(channel)));
            ASSERT_EQ(counts->get_length(), 256u);
            for (uint32_t value = 0; value < 256; ++value)
                EXPECT_EQ(counts->elementAt(value), kHistogram[channel][value]) << channel << " " << value;
        }
    });
}

// Checks the rectangles first over the table and then on one pixel that can be followed by hand.
// The same source serves the whole table, since asking for bounds leaves the pixels as they were.
TEST_F(ApiDisplayBitmapOperations, ColorBoundsMatchNumpy)
{
    runClean([&] {
        BitmapDataObject* source = sourceBitmap();
        for (const BoundsExpected& c : kColorBounds) {
            ScriptObject* rect = objectOfAtom(call(source, "getColorBoundsRect",
                { uintAtom(c.mask), uintAtom(c.color), c.findColor ? pondrak::trueAtom : pondrak::falseAtom }));
            ASSERT_NE(rect, nullptr);
            const char* names[4] = { "x", "y", "width", "height" };
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(core->atomToNumber(get(rect, names[i])), c.rect[i]) << std::hex << c.mask << " " << c.color;
        }
        // A worked example: the colour's bits outside the mask do not count, so red 0x12 under
        // the red mask finds the one pixel whose red is 0x12, whatever green and blue are asked.
        BitmapDataObject* opaque = bitmap(4, 4, false, 0xFF000000);
        // Under the mask 0x00FF0000 both this pixel and the colour 0xFF12FFFF asked for below come
        // to 0x00120000, so they match although green and blue differ.
        opaque->setPixel32(1, 2, 0xFF123456);
        struct Case {
            bool findColor;
            double rect[4];
        };
        // With findColor true the box holds just the match at (1, 2). With false it encloses the
        // pixels that do not match; those lie on all four edges, so the box is the whole 4 x 4
        // bitmap.
        const Case cases[] = { { true, { 1, 2, 1, 1 } }, { false, { 0, 0, 4, 4 } } };
        for (const Case& c : cases) {
            ScriptObject* rect = objectOfAtom(call(opaque, "getColorBoundsRect",
                { uintAtom(0x00FF0000), uintAtom(0xFF12FFFF), c.findColor ? pondrak::trueAtom : pondrak::falseAtom }));
            ASSERT_NE(rect, nullptr);
            const char* names[4] = { "x", "y", "width", "height" };
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(core->atomToNumber(get(rect, names[i])), c.rect[i]) << names[i] << " " << c.findColor;
        }
    });
}

// Fills from (1, 1) in a small bitmap with white walls. The way out of the upper left room is the
// gap at (0, 3); from there rows 4 and 5 lead round to the right half.
TEST_F(ApiDisplayBitmapOperations, FloodFillTakesTheConnectedRegion)
{
    runClean([&] {
        BitmapDataObject* walls = bitmap(7, 6, false, 0xFF000000);
        // Three of these walls, (5, 4), (5, 5) and (6, 4), shut off the corner pixel (6, 5). It is
        // the one black pixel that the fill cannot reach, so it must stay black.
        const int32_t wall[][2] = { { 3, 0 }, { 3, 1 }, { 3, 2 }, { 1, 3 }, { 2, 3 }, { 3, 3 }, { 5, 4 }, { 5, 5 }, { 6, 4 } };
        for (const auto& w : wall)
            walls->setPixel32(w[0], w[1], 0xFFFFFFFF);
        call(walls, "floodFill", { intAtom(1), intAtom(1), uintAtom(0xFF00FF00) });
        EXPECT_EQ(readBack(walls), expected(kFloodFilled, 42));
        // The fill colour already there, and a point outside, change nothing.
        call(walls, "floodFill", { intAtom(1), intAtom(1), uintAtom(0xFF00FF00) });
        // Both coordinates lie outside the 7 x 6 bitmap: the call must return without an error and
        // without touching a pixel, which the second comparison with the same table confirms.
        call(walls, "floodFill", { intAtom(-1), intAtom(9), uintAtom(0xFF0000FF) });
        EXPECT_EQ(readBack(walls), expected(kFloodFilled, 42));
        // A translucent colour on a transparent bitmap matches premultiplied values only.
        BitmapDataObject* clear = bitmap(3, 1, true, 0);
        clear->setPixel32(1, 0, 0x80FF0000);
        // The fill starts at x = 0 and is stopped by the red pixel at x = 1. The clear pixel at x
        // = 2 has the colour that was searched for but is not connected, so it stays 0.
        call(clear, "floodFill", { intAtom(0), intAtom(0), uintAtom(0x40FFFFFF) });
        EXPECT_EQ(readBack(clear), (std::vector<uint32_t> { 0x40FFFFFFu, 0x80FF0000u, 0u }));
    });
}

// A maze whose open columns keep more spans waiting than a fixed stack held fills to the
// last pocket Pillow reaches.
TEST_F(ApiDisplayBitmapOperations, FloodFillOfAMazeMatchesPillow)
{
    // The size of the maze comes from the tables, and the result is checked by a count and a hash
    // instead of a stored picture.
    runClean([&] {
        BitmapDataObject* maze = bitmap(kFloodMazeWidth, kFloodMazeHeight, false, 0xFF000000);
        for (int32_t y = 0; y < kFloodMazeHeight; ++y) {
            for (int32_t x = 0; x < kFloodMazeWidth; ++x) {
                // Each third row is an open corridor with sparse single walls; in row 0 the
                // formula first hits at x = 170. The two rows between corridors are open at even x
                // only, so they form many one-pixel passages. The start (0, 0) is open, since 5 %
                // 211 is not 0.
                bool wall = y % 3 == 0 ? (x * 31 + y * 17 + 5) % 211 == 0 : x % 2 == 1;
                if (wall)
                    maze->setPixel32(x, y, 0xFFFFFFFF);
            }
        }
        call(maze, "floodFill", { intAtom(0), intAtom(0), uintAtom(0xFF00FF00) });
        size_t filled = 0;
        // The count alone would accept the right number of pixels in the wrong places. The hash
        // takes in one mark per pixel and multiplies even when the mark is 0, so it depends on
        // where the filled pixels lie in the sequence.
        uint32_t hash = 0x811C9DC5u;
        for (uint32_t pixel : readBack(maze)) {
            uint32_t mark = pixel == 0xFF00FF00u ? 1 : 0;
            filled += mark;
            hash = (hash ^ mark) * 0x01000193u;
        }
        EXPECT_EQ(filled, kFloodMazeFilled);
        EXPECT_EQ(hash, kFloodMazeHash);
    });
}

// The generator's output depends on the arguments alone, so fixed seeds give pixels that can be
// compared exactly. The 20 pixels are those of the 5 x 4 bitmap.
TEST_F(ApiDisplayBitmapOperations, NoiseMatchesThePort)
{
    for (const NoiseExpected& c : kNoiseCases) {
        runClean([&] {
            BitmapDataObject* made = bitmap(5, 4, c.transparent, 0);
            // The low and high limits, the channel mask and the grey flag vary by row together
            // with the seed, and so does the transparency of the bitmap that receives the noise.
            call(made, "noise",
                { intAtom(c.seed), uintAtom(c.low), uintAtom(c.high), uintAtom(c.channels),
                    c.grayScale ? pondrak::trueAtom : pondrak::falseAtom });
            EXPECT_EQ(readBack(made), expected(c.pixels, 20)) << c.seed;
        });
    }
}

// Like the noise test, but the size of the bitmap is part of the row too, so the number of
// expected pixels is worked out from it.
TEST_F(ApiDisplayBitmapOperations, PerlinNoiseMatchesThePort)
{
    for (const PerlinExpected& c : kPerlinCases) {
        runClean([&] {
            BitmapDataObject* made = bitmap(c.width, c.height, c.transparent, 0);
            // Where a row asks for offsets, the array has a null between two points, and the
            // points carry fractions and a negative value. This tests an octave whose entry is
            // missing as well as offsets that are not whole pixels. Other rows pass null for the
            // whole array.
            Atom offsets = c.offsets ? array({ pointAtom(1.5, 2), pondrak::nullObjectAtom, pointAtom(-3, 0.25) })->toAtom()
                                     : pondrak::nullObjectAtom;
            call(made, "perlinNoise",
                { core->doubleToAtom(c.baseX), core->doubleToAtom(c.baseY), uintAtom(c.octaves), intAtom(c.seed),
                    c.stitch ? pondrak::trueAtom : pondrak::falseAtom, c.fractal ? pondrak::trueAtom : pondrak::falseAtom,
                    uintAtom(c.channels), c.grayScale ? pondrak::trueAtom : pondrak::falseAtom, offsets });
            EXPECT_EQ(readBack(made), expected(c.pixels, size_t(c.width * c.height))) << c.seed;
        });
    }
}

// Checks a single dissolve step: the pixels changed so far and the seed handed back. A script
// passes that seed to the next call to carry on with the dissolve, so the return value matters as
// much as the picture.
TEST_F(ApiDisplayBitmapOperations, PixelDissolveMatchesThePort)
{
    for (const DissolveExpected& c : kDissolveCases) {
        runClean([&] {
            BitmapDataObject* source = sourceBitmap();
            // In the self rows source and destination are one bitmap and the rectangle stays in
            // place. Otherwise the 5 x 4 rectangle moved to (1, 1) exactly fills the rest of the 6
            // x 5 destination, leaving row 0 and column 0 in the prefill colour.
            BitmapDataObject* dest = c.self ? source : bitmap(6, 5, true, 0xFF204060);
            Atom next = call(dest, "pixelDissolve",
                { source->toAtom(), rectAtom(0, 0, 5, 4), c.self ? pointAtom(0, 0) : pointAtom(1, 1), intAtom(c.seed),
                    intAtom(c.count), uintAtom(c.fill) });
            EXPECT_EQ(uint32_t(core->atomToNumber(next)), c.nextSeed) << c.seed << " " << c.count;
            EXPECT_EQ(readBack(dest), expected(c.pixels, 30)) << c.seed << " " << c.count;
        });
    }
}

// Works on straight values: the first source pixel has alpha 0x80 and red 0xFF, and 0xFF is what
// must arrive, not the half of it that a premultiplied pixel would hold.
TEST_F(ApiDisplayBitmapOperations, CopyChannelMovesOneStraightChannel)
{
    runClean([&] {
        BitmapDataObject* source = bitmap(2, 1, true, 0);
        source->setPixel32(0, 0, 0x80FF4020);
        source->setPixel32(1, 0, 0xFF0000AA);
        BitmapDataObject* dest = bitmap(3, 1, true, 0xFF102030);
        // Red of the source into the destination's alpha, then blue into red.
        call(dest, "copyChannel", { source->toAtom(), rectAtom(0, 0, 2, 1), pointAtom(1, 0), uintAtom(1), uintAtom(8) });
        // The reds 0xFF and 0 became the alphas of pixels 1 and 2. Pixel 1 was opaque already and
        // looks the same, while pixel 2 is now clear and reads back as 0, its colour gone with its
        // alpha.
        EXPECT_EQ(readBack(dest), (std::vector<uint32_t> { 0xFF102030u, 0xFF102030u, 0x00000000u }));
        call(dest, "copyChannel", { source->toAtom(), rectAtom(0, 0, 2, 1), pointAtom(0, 0), uintAtom(4), uintAtom(1) });
        // The blues 0x20 and 0xAA arrive as red in pixels 0 and 1, with green, blue and alpha left
        // alone. Pixel 2 lies outside the two-pixel rectangle.
        EXPECT_EQ(readBack(dest), (std::vector<uint32_t> { 0xFF202030u, 0xFFAA2030u, 0u }));
    });
}

// One method takes a point, a rectangle or another bitmap as its second object. The rows pair near
// hits with near misses, so that an edge or a threshold off by one changes a result.
TEST_F(ApiDisplayBitmapOperations, HitTestsAgainstPointsRectanglesAndBitmaps)
{
    runClean([&] {
        BitmapDataObject* opaque = bitmap(4, 4, false, 0xFF000000);
        BitmapDataObject* spot = bitmap(4, 4, true, 0);
        // The single visible pixel of this bitmap: whether a row hits depends on reaching (2, 1)
        // with a threshold of at most 0x90.
        spot->setPixel32(2, 1, 0x90FFFFFF);
        struct Case {
            BitmapDataObject* bitmap;
            double x, y;
            uint32_t threshold;
            std::function<Atom()> second;
            Atom secondPoint;
            bool hit;
        };
        // With the 4 x 4 bitmap at (10, 10), the point (14, 14) is at offset 4 and still expected
        // to hit, while offset 5 is not. A threshold equal to the alpha, 0x90, hits and 0x91 does
        // not. For two bitmaps the points place them: an opaque one at (3, 2) starts right and
        // below the spot at (2, 1) and misses, and at (2, 1) its first pixel covers it.
        const Case cases[] = {
            { opaque, 10, 10, 0, [&] { return pointAtom(14, 14); }, pondrak::nullObjectAtom, true },
            { opaque, 10, 10, 0, [&] { return pointAtom(15, 14); }, pondrak::nullObjectAtom, false },
            { spot, 0, 0, 0x8F, [&] { return pointAtom(2, 1); }, pondrak::nullObjectAtom, true },
            { spot, 0, 0, 0x91, [&] { return pointAtom(2, 1); }, pondrak::nullObjectAtom, false },
            { spot, 0, 0, 0x90, [&] { return rectAtom(1, 0, 2, 2); }, pondrak::nullObjectAtom, true },
            { spot, 0, 0, 0x91, [&] { return rectAtom(1, 0, 2, 2); }, pondrak::nullObjectAtom, false },
            { opaque, 0, 0, 0, [&] { return spot->toAtom(); }, pointAtom(-1, 0), true },
            { spot, 0, 0, 1, [&] { return opaque->toAtom(); }, pointAtom(3, 2), false },
            { spot, 0, 0, 1, [&] { return opaque->toAtom(); }, pointAtom(2, 1), true },
        };
        int row = 0;
        for (const Case& c : cases) {
            // The last argument is the alpha threshold for a second bitmap. The rows with a point
            // or a rectangle pass it as well, together with a null second point.
            Atom hit = call(c.bitmap, "hitTest",
                { pointAtom(c.x, c.y), uintAtom(c.threshold), c.second(), c.secondPoint, uintAtom(1) });
            EXPECT_EQ(hit, c.hit ? pondrak::trueAtom : pondrak::falseAtom) << "row " << row;
            ++row;
        }
    });
}

// Sends pixels out and back in by the byte and vector methods, in both byte orders, and then
// checks what happens when there is less data than the rectangle needs.
TEST_F(ApiDisplayBitmapOperations, PixelsTravelThroughByteArraysAndVectors)
{
    runClean([&] {
        BitmapDataObject* pair = bitmap(2, 1, true, 0);
        pair->setPixel32(0, 0, 0x80FF0000);
        pair->setPixel32(1, 0, 0xFF123456);
        pondrak::ByteArrayObject* big = byteArray(call(pair, "getPixels", { rectAtom(0, 0, 2, 1) }));
        ASSERT_NE(big, nullptr);
        // Big endian puts a pixel's alpha first, then red, green and blue. The values are
        // straight: red is 0xFF beside an alpha of 0x80.
        EXPECT_EQ(bytesOf(big), (std::vector<uint8_t> { 0x80, 0xFF, 0, 0, 0xFF, 0x12, 0x34, 0x56 }));
        Atom argv[] = { pondrak::nullObjectAtom };
        pondrak::ByteArrayObject* little
            = byteArray(toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, argv));
        set(little, "endian", textAtom("littleEndian"));
        // One byte ahead of the pixels shows that copying starts at the array's position instead
        // of overwriting from the start.
        call(little, "writeByte", { intAtom(7) });
        // The rectangle covers x from -3 to 5 and nine rows, of which only the bitmap's two pixels
        // exist. Nothing is written for the part outside, so the array ends up with 1 + 2 * 4 = 9
        // bytes and its position is 9.
        call(pair, "copyPixelsToByteArray", { rectAtom(-3, 0, 9, 9), little->toAtom() });
        EXPECT_EQ(bytesOf(little), (std::vector<uint8_t> { 7, 0, 0, 0xFF, 0x80, 0x56, 0x34, 0x12, 0xFF }));
        EXPECT_EQ(little->store().position(), 9u);

        // The bytes written back into another bitmap, and a vector the same way.
        BitmapDataObject* copy = bitmap(2, 1, true, 0);
        // setPixels reads from the current position, which getPixels left at the end. Without this
        // step there would be no bytes to read.
        big->store().setPosition(0);
        call(copy, "setPixels", { rectAtom(0, 0, 2, 1), big->toAtom() });
        EXPECT_EQ(readBack(copy), readBack(pair));
        // The 5 x 5 rectangle is cut to the bitmap, so the vector has two elements, just what the
        // 2 x 1 rectangle of setVector takes.
        Atom vector = call(pair, "getVector", { rectAtom(0, 0, 5, 5) });
        BitmapDataObject* fromVector = bitmap(2, 1, false, 0);
        call(fromVector, "setVector", { rectAtom(0, 0, 2, 1), vector });
        // The target is opaque, so the alpha 0x80 of the first element is dropped and its straight
        // red stays at 0xFF.
        EXPECT_EQ(readBack(fromVector), (std::vector<uint32_t> { 0xFFFF0000u, 0xFF123456u }));
    });
    // Too few elements, and bytes that run out after the first row.
    EXPECT_EQ(errorOf([&] {
        BitmapDataObject* made = bitmap(2, 2);
        // The vector has two elements from one row while the rectangle needs four.
        call(made, "setVector", { rectAtom(0, 0, 2, 2), call(made, "getVector", { rectAtom(0, 0, 2, 1) }) });
    }), 2006);
    BitmapDataObject* partly = nullptr;
    EXPECT_EQ(errorOf([&] {
        partly = bitmap(2, 2, false, 0);
        // The bitmap is used again in a later run, after this one has ended in an error. The added
        // reference keeps it alive until then, and the last line of the test gives it back; the
        // two must stay paired.
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(partly));
        pondrak::ByteArrayObject* bytes = byteArray(call(bitmap(2, 1, false, 0xFFABCDEF), "getPixels", { rectAtom(0, 0, 2, 1) }));
        // getPixels leaves the position after what it wrote.
        EXPECT_EQ(bytes->store().position(), 8u);
        bytes->store().setPosition(0);
        // The array has 8 bytes, enough for the first row of two pixels, and the second row finds
        // none.
        call(partly, "setPixels", { rectAtom(0, 0, 2, 2), bytes->toAtom() });
    }), 2030);
    // What was read before the error stays in the bitmap: the first row has the new colour and the
    // second row is still the black it was made with.
    runClean([&] { EXPECT_EQ(readBack(partly), (std::vector<uint32_t> { 0xFFABCDEFu, 0xFFABCDEFu, 0xFF000000u, 0xFF000000u })); });
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(partly));
}

// One table of calls that must fail, with the error number expected from each. A row has its own
// run, so an error in one does not keep the others from being tried.
TEST_F(ApiDisplayBitmapOperations, BadArgumentsRaiseTheirErrors)
{
    // The text names the row in a failure message, since the calls themselves cannot be printed.
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    // A transfer of a bitmap onto itself with two more arguments. The arguments sit in a plain
    // array: the error leaves this frame without unwinding it.
    auto transfer = [&](const char* method, Atom fourth, Atom fifth) {
        // The fourth and fifth arguments differ in meaning by method: for threshold they are the
        // operation and the threshold, for pixelDissolve the random seed and the number of pixels.
        BitmapDataObject* made = bitmap(4, 4);
        call(made, method, { made->toAtom(), rectAtom(0, 0, 2, 2), pointAtom(0, 0), fourth, fifth });
    };
    // Some rows depend on their numbers. The encode rectangle at x = 5 lies wholly outside the 4 x
    // 4 bitmap, so nothing is left to encode. In the overflow row 2147483645 + 4 is past the
    // largest 32-bit integer, 2147483647. Quality 101 and trim bits 256 are each one step out of
    // range.
    const Case cases[] = {
        { "threshold operation", [&] { transfer("threshold", textAtom("=<"), uintAtom(0)); }, 2005 },
        { "threshold null operation", [&] { transfer("threshold", pondrak::nullObjectAtom, uintAtom(0)); }, 2007 },
        { "negative numPixels", [&] { transfer("pixelDissolve", intAtom(0), intAtom(-1)); }, 2027 },
        { "null source", [&] { call(bitmap(1, 1), "merge", { pondrak::nullObjectAtom, rectAtom(0, 0, 1, 1), pointAtom(0, 0), uintAtom(1), uintAtom(1), uintAtom(1), uintAtom(1) }); }, 2007 },
        { "draw of a number", [&] { call(bitmap(1, 1), "draw", { intAtom(3) }); }, 2005 },
        { "draw of null", [&] { call(bitmap(1, 1), "draw", { pondrak::nullObjectAtom }); }, 2005 },
        { "unknown blend mode", [&] { BitmapDataObject* b = bitmap(1, 1); call(b, "draw", { b->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom, textAtom("sparkle") }); }, 2008 },
        { "unknown quality", [&] { BitmapDataObject* b = bitmap(1, 1); call(b, "drawWithQuality", { b->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::falseAtom, textAtom("4x4") }); }, 2004 },
        { "empty encode rectangle", [&] { call(bitmap(4, 4), "encode", { rectAtom(5, 0, 2, 2), construct(ApiClass::PNGEncoderOptions, {})->toAtom() }); }, 2006 },
        { "JPEG quality 101", [&] { call(bitmap(4, 4), "encode", { rectAtom(0, 0, 2, 2), construct(ApiClass::JPEGEncoderOptions, { uintAtom(101) })->toAtom() }); }, 2006 },
        { "unknown compressor", [&] { call(bitmap(4, 4), "encode", { rectAtom(0, 0, 2, 2), rectAtom(0, 0, 1, 1) }); }, 2004 },
        // JPEG XR: the options' errors come before any encoding.
        { "JPEG XR quantization 101", [&] { call(bitmap(4, 4), "encode", { rectAtom(0, 0, 2, 2), construct(ApiClass::JPEGXREncoderOptions, { uintAtom(101) })->toAtom() }); }, 2006 },
        { "JPEG XR trim bits 256", [&] { call(bitmap(4, 4), "encode", { rectAtom(0, 0, 2, 2), construct(ApiClass::JPEGXREncoderOptions, { uintAtom(20), textAtom("auto"), uintAtom(256) })->toAtom() }); }, 2006 },
        { "JPEG XR null colour space", [&] { call(bitmap(4, 4), "encode", { rectAtom(0, 0, 2, 2), construct(ApiClass::JPEGXREncoderOptions, { uintAtom(20), pondrak::nullStringAtom })->toAtom() }); }, 2007 },
        { "JPEG XR colour space 4:1:1", [&] { call(bitmap(4, 4), "encode", { rectAtom(0, 0, 2, 2), construct(ApiClass::JPEGXREncoderOptions, { uintAtom(20), textAtom("4:1:1") })->toAtom() }); }, 2004 },
        { "null compressor", [&] { call(bitmap(4, 4), "encode", { rectAtom(0, 0, 2, 2), pondrak::nullObjectAtom }); }, 2007 },
        { "first point overflows", [&] { call(bitmap(4, 4), "hitTest", { pointAtom(2147483645, 0), uintAtom(0), pointAtom(0, 0) }); }, 1508 },
        { "second object of another type", [&] { call(bitmap(4, 4), "hitTest", { pointAtom(0, 0), uintAtom(0), textAtom("x") }); }, 2005 },
        { "second bitmap without its point", [&] { call(bitmap(4, 4), "hitTest", { pointAtom(0, 0), uintAtom(0), bitmap(1, 1)->toAtom() }); }, 2007 },
        { "disposed source", [&] { BitmapDataObject* s = bitmap(1, 1); call(s, "dispose"); call(bitmap(1, 1), "draw", { s->toAtom() }); }, 2015 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.work), c.error) << c.what;
}

// Writes bytes to a file of the test's own and runs a command over it; the command's output.
std::string runOver(const std::vector<uint8_t>& bytes, const std::string& suffix, const std::string& command, int* status)
{
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    std::string path = "/tmp/glimt_bitmap_encode_" + std::to_string(getpid()) + suffix;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the command opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string output;
    // The path becomes the last argument of the command. Error output is joined to normal output,
    // so a failing tool's message reaches the assertion text; it also means that a warning would
    // show up inside decoded data.
    FILE* pipe = popen((command + " " + path + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t read = 0;
    // Appends by length and not as a C string, because output such as a binary PPM contains zero
    // bytes. If the pipe could not be opened the loop is skipped and the status becomes -1, which
    // callers see as a failure.
    while (pipe && (read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, read);
    *status = pipe ? pclose(pipe) : -1;
    // Removed only after pclose has waited for the command to finish, so the tool is never left
    // without its input.
    std::remove(path.c_str());
    return output;
}

// Pillow's decoding of a PNG as "mode w h" and the hexadecimal bytes of its pixels.
constexpr const char* kPillowDecode = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                      "i = Image.open(sys.argv[1]); i.load(); "
                                      "print(i.mode, i.width, i.height, i.tobytes().hex())\"";

// Has outside tools check the file twice, pngcheck for its structure and Pillow for its pixels,
// and compares Pillow's text with one built here from the bitmap's stored pixels.
TEST_F(ApiDisplayBitmapOperations, PngIsReadBackByPillowAndPngcheck)
{
    // The Pillow check runs an import, since the interpreter can be present without the module. If
    // a tool is missing the test is skipped and not failed.
    if (access("/usr/bin/pngcheck", X_OK) != 0 || std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "pngcheck or Pillow missing";
    struct Case {
        bool transparent;
        bool opaquePixels;
        bool fast;
        const char* mode;
    };
    // The expected colour type follows the pixels and the fast flag. A transparent bitmap whose
    // pixels are all opaque is written as RGB, but with fast encoding it stays RGBA; an opaque
    // bitmap gives RGB.
    const Case cases[] = {
        { true, false, false, "RGBA" },
        { true, false, true, "RGBA" },
        { true, true, false, "RGB" },
        { true, true, true, "RGBA" },
        { false, true, false, "RGB" },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        // Collected outside the script run because the tools and the comparison come after it.
        std::vector<uint32_t> stored;
        runClean([&] {
            BitmapDataObject* made = bitmap(23, 9, c.transparent, 0);
            for (int32_t y = 0; y < 9; ++y) {
                for (int32_t x = 0; x < 23; ++x) {
                    // Forcing the alpha to 0xFF keeps the colours of the source formula, so the
                    // opaque rows differ from the others in alpha only.
                    uint32_t colour = sourceColour(x, y) | (c.opaquePixels ? 0xFF000000u : 0);
                    made->setPixel32(x, y, colour);
                }
            }
            // The encoded rectangle leaves out the first column and row.
            for (int32_t y = 1; y < 9; ++y) {
                for (int32_t x = 1; x < 23; ++x)
                    stored.push_back(*made->pixelAt(x, y));
            }
            Atom options = construct(ApiClass::PNGEncoderOptions, { c.fast ? pondrak::trueAtom : pondrak::falseAtom })->toAtom();
            // The 30 x 30 rectangle from (1, 1) is cut to the 23 x 9 bitmap, leaving 22 x 8
            // pixels. These are the ones gathered in stored, row by row, and the size expected in
            // Pillow's text.
            pondrak::ByteArrayObject* bytes = byteArray(call(made, "encode", { rectAtom(1, 1, 30, 30), options }));
            // A failed assertion here leaves the lambda but not the test, so the steps below would
            // then run on an empty file and report failures of their own.
            ASSERT_NE(bytes, nullptr);
            file = bytesOf(bytes);
        });
        int status = 0;
        std::string checked = runOver(file, ".png", "/usr/bin/pngcheck -q", &status);
        EXPECT_EQ(status, 0) << checked;
        std::string decoded = runOver(file, ".png", kPillowDecode, &status);
        ASSERT_EQ(status, 0) << decoded;
        std::ostringstream expected;
        expected << c.mode << " 22 8 ";
        bool rgba = std::string(c.mode) == "RGBA";
        for (uint32_t p : stored) {
            uint32_t alpha = p >> 24;
            uint32_t channels[3] = { (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF };
            for (uint32_t channel : channels) {
                // Stored channels are premultiplied, so the expected value undoes that as channel
                // * 256 / alpha, rounded down: 50 at alpha 100 gives 128. A channel equal to its
                // alpha would give 256, hence the limit of 255. Alpha 0 is left out to avoid
                // dividing by zero, and opaque pixels need no change.
                uint32_t value = rgba && alpha != 0 && alpha != 255 ? std::min<uint32_t>(255, channel * 256 / alpha) : channel;
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", value);
                expected << hex;
            }
            if (rgba) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", alpha);
                expected << hex;
            }
        }
        // Python's print ends the line, so the expected text needs the newline too.
        expected << "\n";
        EXPECT_EQ(decoded, expected.str()) << c.mode << " fast " << c.fast;
    }
}

// JPEG XR files from encode are read by the reference decoder: exactly the stored pixels at
// quantization 0, close to them otherwise, in every colour space and with trimmed flexbits.
TEST_F(ApiDisplayBitmapOperations, JpegXrIsReadBackByTheReferenceDecoder)
{
    if (!jxrtest::haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    // One encoder setting with the quality it must reach. A limit of 0 does not mean that anything
    // passes: it selects the byte for byte comparison.
    struct Case {
        const char* name;
        bool transparent;
        uint32_t quantization;
        const char* colorSpace;
        uint32_t trimFlexBits;
        double minimumPsnr; // 0: exact
    };
    // Trimming flexbits costs exactness in the opaque row at quantization 0, which therefore has a
    // limit in decibels, while the transparent row with the same trim must still be exact.
    const Case cases[] = {
        { "q0", false, 0, "auto", 0, 0 },
        { "q0_transparent", true, 0, "4:4:4", 8, 0 },
        { "q40", false, 40, "auto", 0, 30 },
        { "q40_trim8", false, 40, "4:4:4", 8, 30 },
        { "q0_trim8", false, 0, "auto", 8, 35 },
        { "q10_422", false, 10, "4:2:2", 0, 25 }, // the blue ramp is busy: subsampling costs
        { "q10_420", false, 10, "4:2:0", 0, 22 },
    };
    // Neither side is a multiple of 16 or even of 2, so the picture ends in the middle of a block
    // in both directions.
    const int32_t width = 37, height = 21;
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        std::vector<uint32_t> stored;
        runClean([&] {
            BitmapDataObject* made = bitmap(width, height, c.transparent, 0);
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    // Alpha runs from 0x80 to 0x80 + 36 * 3 = 236, so it neither overflows its
                    // byte nor reaches opaque. Red ends at 236 and green at 220 without wrapping,
                    // while blue is cut to 8 bits and jumps: at (36, 20) the product 720 becomes
                    // 208.
                    uint32_t alpha = c.transparent ? 0x80u + uint32_t(x * 3) : 0xFFu;
                    made->setPixel32(x, y, alpha << 24 | uint32_t(x * 6 + y) << 16 | uint32_t(y * 11) << 8 | uint32_t((x * y) & 0xFF));
                }
            }
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    stored.push_back(*made->pixelAt(x, y));
            Atom options = construct(ApiClass::JPEGXREncoderOptions,
                { uintAtom(c.quantization), textAtom(c.colorSpace), uintAtom(c.trimFlexBits) })->toAtom();
            pondrak::ByteArrayObject* bytes = byteArray(call(made, "encode", { rectAtom(0, 0, width, height), options }));
            ASSERT_NE(bytes, nullptr);
            file = bytesOf(bytes);
        });
        // The case name goes into the file name, so the files of one row do not replace those of
        // another.
        std::string base = jxrtest::tempFolder() + "/encode_" + c.name;
        std::ofstream(base + ".jxr", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // The stored channels in order red, green, blue (, alpha) and what the decoder gives.
        std::vector<uint8_t> expected, decoded;
        // Laid out as bytes in the same order that both decoding branches produce, so that one
        // comparison serves the two. Alpha is included only for transparent bitmaps, which makes
        // the pixels 4 bytes long instead of 3.
        for (uint32_t p : stored) {
            expected.insert(expected.end(), { uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p) });
            if (c.transparent)
                expected.push_back(uint8_t(p >> 24));
        }
        if (c.transparent) {
            ASSERT_EQ(std::system(("JxrDecApp -i " + base + ".jxr -o " + base + "_out.bmp -c 22 >/dev/null 2>&1").c_str()), 0) << c.name;
            std::vector<uint8_t> bmp = jxrtest::readFile(base + "_out.bmp");
            // Checked before the header is read, so the offset bytes below exist and there is room
            // for a 54-byte header and the whole picture.
            ASSERT_GE(bmp.size(), size_t(54) + size_t(width) * height * 4) << c.name;
            // Bytes 10 to 13 of a BMP hold the little-endian position of its pixel data. The top
            // byte is widened first, because shifting it by 24 as an int could reach the sign bit.
            uint32_t dataOffset = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16) | (uint32_t(bmp[13]) << 24);
            for (int32_t y = 0; y < height; ++y) {
                // BMP rows run from bottom to top, so picture row y is at height - 1 - y in the
                // file. Rows of 4-byte pixels need no padding. The insert below swaps blue and red
                // to match the expected order.
                const uint8_t* row = &bmp[dataOffset + size_t(height - 1 - y) * width * 4];
                for (int32_t x = 0; x < width; ++x)
                    decoded.insert(decoded.end(), { row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3] });
            }
        } else {
            int w = 0, h = 0, channels = 0;
            ASSERT_TRUE(jxrtest::referenceDecode(base, "9", w, h, channels, decoded)) << c.name;
            ASSERT_EQ(w, width);
            ASSERT_EQ(h, height);
        }
        // The loops below index both vectors with one counter, so their sizes must agree first.
        ASSERT_EQ(decoded.size(), expected.size()) << c.name;
        if (c.minimumPsnr == 0) {
            EXPECT_EQ(decoded, expected) << c.name;
            continue;
        }
        double sum = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            sum += (double(expected[i]) - decoded[i]) * (double(expected[i]) - decoded[i]);
        // Peak signal-to-noise ratio over the channel bytes together. A mean squared error of 65
        // gives 65025 / 65, about 1000, and so 30 dB; a higher number is closer. With no error at
        // all the division would be by zero, so 99 stands in.
        double psnr = sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(expected.size()) / sum);
        EXPECT_GE(psnr, c.minimumPsnr) << c.name;
    }
}

// Encodes a smooth ramp and allows a small error, since JPEG does not keep pixels exactly. It also
// checks that encode appends to an array given by the caller and returns that same array.
TEST_F(ApiDisplayBitmapOperations, JpegIsReadBackByDjpeg)
{
    if (access("/usr/bin/djpeg", X_OK) != 0)
        GTEST_SKIP() << "djpeg missing";
    std::vector<uint8_t> file;
    runClean([&] {
        BitmapDataObject* made = bitmap(32, 16, false, 0);
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 32; ++x)
                made->setPixel32(x, y, 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 16) << 8 | 0x60);
        }
        // Appended after what the array holds.
        Atom argv[] = { pondrak::nullObjectAtom };
        pondrak::ByteArrayObject* bytes
            = byteArray(toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, argv));
        call(bytes, "writeByte", { intAtom(1) });
        Atom options = construct(ApiClass::JPEGEncoderOptions, { uintAtom(100) })->toAtom();
        EXPECT_EQ(call(made, "encode", { rectAtom(0, 0, 32, 16), options, bytes->toAtom() }), bytes->toAtom());
        std::vector<uint8_t> all = bytesOf(bytes);
        ASSERT_GT(all.size(), 3u);
        EXPECT_EQ(all[0], 1);
        // Drops the byte written before the encoding; with it in front, the file would not begin
        // as a JPEG.
        file.assign(all.begin() + 1, all.end());
    });
    int status = 0;
    std::string ppm = runOver(file, ".jpg", "/usr/bin/djpeg -pnm", &status);
    // The message is cut to 200 characters because the output can be binary image data.
    ASSERT_EQ(status, 0) << ppm.substr(0, 200);
    std::string header = "P6\n32 16\n255\n";
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    // Three bytes for each of the 512 pixels and nothing more. This must hold before the loop
    // below indexes into the data.
    ASSERT_EQ(ppm.size(), header.size() + 32 * 16 * 3);
    int worst = 0;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + header.size() + (y * 32 + x) * 3);
            worst = std::max({ worst, std::abs(p[0] - x * 8), std::abs(p[1] - y * 16), std::abs(p[2] - 0x60) });
        }
    }
    // Chroma is subsampled even at quality 100.
    EXPECT_LE(worst, 10) << "quality 100 stays close to the pixels";
}

// Two ways through draw: without a matrix the pixels must arrive unchanged, and with one they are
// placed and composited.
TEST_F(ApiDisplayBitmapOperations, DrawingABitmapCopiesOrPlacesItsPixels)
{
    runClean([&] {
        BitmapDataObject* source = sourceBitmap();
        BitmapDataObject* same = bitmap(6, 5, true, 0);
        call(same, "draw", { source->toAtom() });
        EXPECT_EQ(readBack(same), readBack(source));
        // Scaled by 2 and moved by (1, 0) into an opaque white bitmap: each source pixel
        // covers 2 x 2 pixels, composited over white.
        BitmapDataObject* scaled = bitmap(14, 10, false, 0xFFFFFFFF);
        ScriptObject* matrix = construct(ApiClass::Matrix,
            { core->doubleToAtom(2), core->doubleToAtom(0), core->doubleToAtom(0), core->doubleToAtom(2),
                core->doubleToAtom(1), core->doubleToAtom(0) });
        call(scaled, "drawWithQuality",
            { source->toAtom(), matrix->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom,
                pondrak::nullObjectAtom, pondrak::falseAtom, textAtom("low") });
        // A one-pixel opaque white bitmap works as a reference. Merging a source pixel onto it
        // with copyPixels gives the colour that the scaled drawing should have over its own white
        // ground.
        BitmapDataObject* white = bitmap(1, 1, false, 0xFFFFFFFF);
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                // Back to white for each pixel, otherwise a translucent colour would be composited
                // over the result of the one before.
                white->fillRect({ 0, 1, 0, 1 }, 0xFFFFFFFF);
                BitmapDataObject* one = bitmap(1, 1, true, sourceColour(x, y));
                call(white, "copyPixels", { one->toAtom(), rectAtom(0, 0, 1, 1), pointAtom(0, 0), pondrak::nullObjectAtom,
                                              pondrak::nullObjectAtom, pondrak::trueAtom });
                uint32_t over = pixel32(white, 0, 0);
                // k counts through the 2 x 2 block of a source pixel: k % 2 is the column and k /
                // 2 the row. Source pixel (3, 2) therefore covers columns 7 and 8 of rows 4 and 5.
                // One step of rounding is allowed for each colour channel.
                for (int32_t k = 0; k < 4; ++k) {
                    uint32_t got = pixel32(scaled, 1 + 2 * x + k % 2, 2 * y + k / 2);
                    for (int shift = 0; shift < 24; shift += 8)
                        EXPECT_NEAR(int((got >> shift) & 0xFF), int((over >> shift) & 0xFF), 1) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(pixel32(scaled, 0, 0), 0xFFFFFFFFu);
        // Six source columns doubled and moved by 1 fill columns 1 to 12, so columns 0 and 13 must
        // still be white.
        EXPECT_EQ(pixel32(scaled, 13, 9), 0xFFFFFFFFu);
    });
}

// Changes one argument of draw at a time against a plain drawing and looks at two pixels, one
// under the drawing and one beside it.
TEST_F(ApiDisplayBitmapOperations, DrawAppliesColourTransformBlendModeAndClip)
{
    struct Case {
        const char* what;
        double colour[8];
        const char* blendMode;
        double clip[4];
        uint32_t inside;
        uint32_t outside;
    };
    // A 2 x 2 opaque 0xFF204080 bitmap drawn at (1, 1) onto a 4 x 4 opaque 0xFFFFFF00 one;
    // (1, 1) lies under the drawing, (3, 3) outside it.
    const Case cases[] = {
        { "plain", { 1, 1, 1, 1, 0, 0, 0, 0 }, nullptr, { 0, 0, 4, 4 }, 0xFF204080u, 0xFFFFFF00u },
        { "colour transform", { 0, 2, 1, 1, 255, 0, -128, 0 }, nullptr, { 0, 0, 4, 4 }, 0xFFFF8000u, 0xFFFFFF00u },
        { "half alpha", { 1, 1, 1, 0.5, 0, 0, 0, 0 }, nullptr, { 0, 0, 4, 4 }, 0xFF90A040u, 0xFFFFFF00u },
        { "difference", { 1, 1, 1, 1, 0, 0, 0, 0 }, "difference", { 0, 0, 4, 4 }, 0xFFDFBF80u, 0xFFFFFF00u },
        { "multiply", { 1, 1, 1, 1, 0, 0, 0, 0 }, "multiply", { 0, 0, 4, 4 }, 0xFF204000u, 0xFFFFFF00u },
        { "clipped away", { 1, 1, 1, 1, 0, 0, 0, 0 }, nullptr, { 2, 2, 2, 2 }, 0xFFFFFF00u, 0xFFFFFF00u },
    };
    for (const Case& c : cases) {
        runClean([&] {
            BitmapDataObject* target = bitmap(4, 4, false, 0xFFFFFF00);
            BitmapDataObject* source = bitmap(2, 2, false, 0xFF204080);
            ScriptObject* matrix = construct(ApiClass::Matrix,
                { core->doubleToAtom(1), core->doubleToAtom(0), core->doubleToAtom(0), core->doubleToAtom(1),
                    core->doubleToAtom(1), core->doubleToAtom(1) });
            std::vector<Atom> values;
            for (double v : c.colour)
                values.push_back(core->doubleToAtom(v));
            // Eight values and the receiver slot need nine elements, one more than the construct
            // helper of the fixture has.
            Atom argv[9] = { pondrak::nullObjectAtom };
            std::copy(values.begin(), values.end(), argv + 1);
            Atom colour = events().apiClass(ApiClass::ColorTransform)->construct(8, argv);
            // A row without a blend mode passes null, which has to behave as the normal mode.
            call(target, "draw",
                { source->toAtom(), matrix->toAtom(), colour, c.blendMode ? textAtom(c.blendMode) : pondrak::nullObjectAtom,
                    rectAtom(c.clip[0], c.clip[1], c.clip[2], c.clip[3]) });
            EXPECT_EQ(pixel32(target, 1, 1), c.inside) << c.what << std::hex << " " << pixel32(target, 1, 1);
            EXPECT_EQ(pixel32(target, 3, 3), c.outside) << c.what;
        });
    }
}

// A bitmap drawn moved onto a transparent one composites each pixel as source over, whether the
// drawn pixel is empty, opaque or translucent and whatever lies beneath; checked against the
// same composite worked out in floating point on unpremultiplied colours.
TEST_F(ApiDisplayBitmapOperations, DrawOntoTransparentPixelsCompositesSourceOver)
{
    struct Case {
        const char* what;
        uint32_t source;
        uint32_t target;
    };
    const Case cases[] = {
        { "empty over translucent", 0x00000000u, 0x80FF4020u },
        { "opaque over translucent", 0xFF204080u, 0x80FF4020u },
        { "translucent over empty", 0x802060A0u, 0x00000000u },
        { "translucent over translucent", 0x802060A0u, 0x60FF4020u },
        { "faint over opaque", 0x10FFFFFFu, 0xFF000000u },
        { "strong over faint", 0xF0102030u, 0x08F0F0F0u },
    };
    // The reference for one pixel, on straight colours. Each channel is weighted by its own alpha,
    // the lower one reduced by what the upper covers, and then divided by the resulting alpha. For
    // 0x80 over 0x60 the alpha is 128 + 96 * 127 / 255, about 176. When both are clear that alpha
    // is 0, so the colour is set to 0 instead of being divided.
    auto over = [](uint32_t s, uint32_t d) {
        auto lane = [](uint32_t c, int shift) { return double((c >> shift) & 0xFF) / 255; };
        double sa = lane(s, 24), da = lane(d, 24);
        double a = sa + da * (1 - sa);
        uint32_t out = uint32_t(std::lround(a * 255)) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            double c = a == 0 ? 0 : (lane(s, shift) * sa + lane(d, shift) * da * (1 - sa)) / a;
            out |= uint32_t(std::lround(c * 255)) << shift;
        }
        return out;
    };
    for (const Case& c : cases) {
        runClean([&] {
            BitmapDataObject* target = bitmap(3, 3, true, c.target);
            BitmapDataObject* source = bitmap(3, 3, true, c.source);
            // Both inputs are read back from the bitmaps instead of taken from the table, because
            // a translucent colour may already have been rounded when it was stored.
            uint32_t before = pixel32(target, 1, 1);
            uint32_t drawn = pixel32(source, 1, 1);
            // Moved by a pixel, so that the drawing is composited rather than copied.
            ScriptObject* matrix = construct(ApiClass::Matrix,
                { core->doubleToAtom(1), core->doubleToAtom(0), core->doubleToAtom(0), core->doubleToAtom(1),
                    core->doubleToAtom(1), core->doubleToAtom(1) });
            call(target, "draw", { source->toAtom(), matrix->toAtom() });
            // The move brings source pixel (0, 0) to this place. The source has one colour
            // throughout, so the value read from its (1, 1) above is the right one to compare
            // with.
            uint32_t got = pixel32(target, 1, 1);
            EXPECT_EQ(pixel32(target, 0, 0), before) << c.what << ": outside the drawing";
            uint32_t expected = over(drawn, before);
            // The fainter a pixel, the more a rounding step in its premultiplied value moves the
            // straight colour: by about 2 at alpha 0x80 and by 4 at 0x40. Hence the wider limit
            // for faint results.
            int tolerance = (expected >> 24) < 0x40 ? 12 : 3;
            EXPECT_NEAR(int(got >> 24), int(expected >> 24), 1) << c.what << std::hex << " " << got;
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
                    << c.what << std::hex << " " << got << " vs " << expected;
            // Drawing a clear pixel has to leave the one below exactly as it was, without even the
            // rounding allowed above.
            if ((c.source >> 24) == 0)
                EXPECT_EQ(got, before) << c.what;
        });
    }
}

// A normal draw onto a transparent bitmap whose pixels there are all clear renders straight
// into the bitmap; any other draw renders offscreen (into pixels kept from draw to draw) and
// composites. The two must give the same bytes: each placement is drawn onto a clear bitmap, onto
// one with a pixel set where the drawing does not reach, and onto a clear one a Bitmap shows.
// The placements grow, shrink and grow again, so the kept offscreen pixels are reused while they
// still hold a larger drawing.
TEST_F(ApiDisplayBitmapOperations, DrawOntoClearPixelsGivesTheOffscreenCompositesBytes)
{
    struct Case {
        const char* what;
        int32_t width, height;
        double a, b, c, d, tx, ty;
        const char* quality;
    };
    // The drawing spans about 40 x 34 pixels at scale 1 from (2, 2); the bitmaps leave room past it.
    const Case cases[] = {
        { "twice, high", 110, 90, 2, 0, 0, 2, 4, 6, "high" },
        { "as it is, low", 50, 44, 1, 0, 0, 1, 1, 2, "low" },
        { "turned, best", 150, 150, 2.1, 1.2, -1.2, 2.1, 60, 4, "best" },
        { "moved by a fraction, medium", 60, 50, 1, 0, 0, 1, 3.4, 2.7, "medium" },
        { "three times, high", 140, 120, 3, 0, 0, 2.5, 2, 1, "high" },
    };
    auto number = [&](double value) { return core->doubleToAtom(value); };
    for (const Case& c : cases) {
        runClean([&] {
            // The picture combines a gradient with translucent stops, an overlapping
            // half-transparent rectangle with fractional edges, and a child with a curved line and
            // an alpha of its own. Together they give many partly covered pixels, where two ways
            // of rendering would be likely to differ.
            ScriptObject* sprite = make(ApiClass::Sprite);
            ScriptObject* graphics = objectOfAtom(get(sprite, "graphics"));
            ScriptObject* colours = array({ uintAtom(0xFF8020), uintAtom(0x2040C0) });
            ScriptObject* alphas = array({ number(0.9), number(0.25) });
            ScriptObject* ratios = array({ intAtom(0), intAtom(255) });
            ScriptObject* box = construct(ApiClass::Matrix, {});
            call(box, "createGradientBox", { number(30), number(30), number(0.4), number(2), number(2) });
            call(graphics, "beginGradientFill",
                { textAtom("radial"), colours->toAtom(), alphas->toAtom(), ratios->toAtom(), box->toAtom() });
            call(graphics, "drawCircle", { number(17), number(17), number(15) });
            call(graphics, "endFill");
            call(graphics, "beginFill", { uintAtom(0x33AA55), number(0.5) });
            call(graphics, "drawRect", { number(12.5), number(9), number(28), number(18.3) });
            call(graphics, "endFill");
            ScriptObject* child = make(ApiClass::Shape);
            ScriptObject* line = objectOfAtom(get(child, "graphics"));
            call(line, "lineStyle", { number(3), uintAtom(0x202080), number(0.7) });
            call(line, "moveTo", { number(4), number(30) });
            call(line, "curveTo", { number(20), number(2), number(38), number(33) });
            set(child, "alpha", number(0.6));
            call(sprite, "addChild", { child->toAtom() });
            ScriptObject* matrix = construct(ApiClass::Matrix,
                { number(c.a), number(c.b), number(c.c), number(c.d), number(c.tx), number(c.ty) });
            // The three targets get the same sprite, matrix and quality, so any difference in
            // their pixels comes from the target.
            auto draw = [&](BitmapDataObject* target) {
                call(target, "drawWithQuality",
                    { sprite->toAtom(), matrix->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom,
                        pondrak::nullObjectAtom, pondrak::falseAtom, textAtom(c.quality) });
            };
            // Copies the stored pixels row by row and not by readBack, so the comparison is of the
            // bytes in the bitmap and not of converted colours.
            auto pixels = [](const BitmapDataObject* bitmap) {
                std::vector<uint32_t> all;
                for (int32_t y = 0; y < bitmap->height(); ++y)
                    all.insert(all.end(), bitmap->pixelAt(0, y), bitmap->pixelAt(0, y) + bitmap->width());
                return all;
            };
            BitmapDataObject* clear = bitmap(c.width, c.height, true, 0);
            draw(clear);
            std::vector<uint32_t> drawn = pixels(clear);
            size_t reached = std::count_if(drawn.begin(), drawn.end(), [](uint32_t p) { return p != 0; });
            // Three equal blank bitmaps would pass the comparisons below. At least an eighth of
            // the pixels must be drawn, more than 1237 in the 110 x 90 case.
            EXPECT_GT(reached, size_t(c.width * c.height / 8)) << c.what;
            // The next target puts its mark in this last pixel, which works only if the drawing
            // stays away from it.
            EXPECT_EQ(drawn.back(), 0u) << c.what << ": the drawing reaches the last pixel";
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](uint32_t p) { return p >> 24 != 0 && p >> 24 != 0xFF; }))
                << c.what << ": nothing translucent drawn";

            BitmapDataObject* marked = bitmap(c.width, c.height, true, 0);
            marked->setPixel32(c.width - 1, c.height - 1, 0x80402010u);
            // Read back because the bitmap may store the colour in another form than the one it
            // was set with.
            uint32_t mark = *marked->pixelAt(c.width - 1, c.height - 1);
            draw(marked);
            std::vector<uint32_t> composited = pixels(marked);
            // The mark must come through the draw unchanged. It is then cleared in the copy, so
            // that the rest can be compared with the first target in one step.
            EXPECT_EQ(composited.back(), mark) << c.what;
            composited.back() = 0;
            EXPECT_EQ(composited, drawn) << c.what << ": offscreen over a pixel set elsewhere";

            BitmapDataObject* shown = bitmap(c.width, c.height, true, 0);
            ScriptObject* holder = construct(ApiClass::Bitmap, { shown->toAtom() });
            draw(shown);
            EXPECT_EQ(pixels(shown), drawn) << c.what << ": offscreen onto pixels a Bitmap shows";
            // This use of holder comes after the draw, so the Bitmap showing the pixels is still
            // referred to here while the draw is under way.
            EXPECT_NE(holder, nullptr);
        });
    }
}

// Draws a display tree into a bitmap and expects the pixels that the stage renders for the same
// tree. It then checks that drawing does not disturb the stage and that a sprite in use as a mask
// can still be drawn.
TEST_F(ApiDisplayBitmapOperations, DrawingASpriteGivesTheStagesPixels)
{
    HeadlessStage stage(events());
    ASSERT_TRUE(stage.loaded());
    ScriptObject* root = nullptr;
    ScriptObject* holder = nullptr;
    runClean([&] {
        root = make(ApiClass::Stage);
        // The root is used in several script runs with renders between them, so it gets a
        // reference that lasts until the end of the test. The holder is kept through it, as its
        // child.
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(root));
        holder = make(ApiClass::Sprite, "holder");
        call(root, "addChild", { holder->toAtom() });
        // The square goes in before the child sprite, so the circle is drawn on top of it. The
        // blended colour checked further down depends on this order.
        ASSERT_TRUE(stage.placeSquare(events().displayNodes().nodeOf(holder)));
        ScriptObject* inner = make(ApiClass::Sprite, "inner");
        call(holder, "addChild", { inner->toAtom() });
        ScriptObject* graphics = objectOfAtom(get(inner, "graphics"));
        call(graphics, "beginFill", { uintAtom(0x3366CC), core->doubleToAtom(0.6) });
        call(graphics, "drawCircle", { core->doubleToAtom(6), core->doubleToAtom(5), core->doubleToAtom(7) });
        set(inner, "scaleX", core->doubleToAtom(1.5));
        set(inner, "rotation", core->doubleToAtom(20));
        set(holder, "x", core->doubleToAtom(9.5));
        set(holder, "y", core->doubleToAtom(7));
    });
    stage.render();
    runClean([&] {
        BitmapDataObject* drawn = bitmap(40, 40, false, 0xFFFFFFFF);
        // Drawing a sprite leaves out its own position, so the matrix repeats the x and y given to
        // the holder above. The two pairs of numbers have to change together.
        ScriptObject* matrix = construct(ApiClass::Matrix,
            { core->doubleToAtom(1), core->doubleToAtom(0), core->doubleToAtom(0), core->doubleToAtom(1),
                core->doubleToAtom(9.5), core->doubleToAtom(7) });
        call(drawn, "drawWithQuality",
            { holder->toAtom(), matrix->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom,
                pondrak::nullObjectAtom, pondrak::falseAtom, textAtom("low") });
        int differing = 0;
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                std::array<int, 4> p = stage.pixel(x, y);
                // Only red, green and blue come from the stage. Alpha is set to 0xFF to match the
                // opaque bitmap.
                uint32_t expectedPixel = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
                // The counter goes up for each pixel that differs, but only the first four are
                // reported, so a completely wrong picture does not flood the log.
                if (pixel32(drawn, x, y) != expectedPixel && ++differing < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << pixel32(drawn, x, y) << " vs " << expectedPixel;
            }
        }
        EXPECT_EQ(differing, 0);
        // The draw leaves the stage's own frames alone: a second render changes nothing. The
        // circle, added after the square was placed, lies over it (60% #3366cc on #e02020).
        EXPECT_EQ(pixel32(drawn, 12, 9), 0xFF784986u);
    });
    // Taken before the second render, so that the comparison covers whatever the draw above may
    // have left in the renderer.
    std::string before = stage.pixelText(20, 12);
    stage.render();
    EXPECT_EQ(stage.pixelText(20, 12), before);
    // A sprite that masks another is still drawn as content.
    runClean([&] {
        ScriptObject* masker = make(ApiClass::Sprite, "masker");
        call(root, "addChild", { masker->toAtom() });
        // The mask sprite gets the same square, so there is something visible to find in the
        // drawing.
        ASSERT_TRUE(stage.placeSquare(events().displayNodes().nodeOf(masker)));
        set(holder, "mask", masker->toAtom());
        BitmapDataObject* drawn = bitmap(8, 8, false, 0xFFFFFFFF);
        call(drawn, "drawWithQuality",
            { masker->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom,
                pondrak::nullObjectAtom, pondrak::falseAtom, textAtom("low") });
        // The square covers (2, 2) and not (6, 6). Its own colour shows that the mask was drawn as
        // an ordinary sprite, and the white shows that nothing else was.
        EXPECT_EQ(pixel32(drawn, 2, 2), 0xFFE02020u);
        EXPECT_EQ(pixel32(drawn, 6, 6), 0xFFFFFFFFu);
    });
    // Matches the reference taken when the root was made.
    grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(root));
}

} // namespace
} // namespace api::display::testing
