/*
 * Checks the pixel side of bitmap data: colour storage, memory accounting, fills, copies,
 * scrolling, size limits and disposal. The tests make bitmaps through the shared fixture, change
 * them by script calls or by the native setPixel32, and compare what getPixel32 returns with
 * literals, computed values or tables from the included file. Work that must succeed goes through
 * runClean, while work expected to fail goes through run, whose report carries the error.
 */
#include "api/display/BitmapDataObject.h"
#include "movie/display/BitmapPixels.h"
#include "api/display/tests/BitmapDataTestSupport.h"

namespace api::display::testing {
namespace {

// One colour in three forms: as written, as premultiplied for storage, and as a transparent bitmap
// returns it. The last has its own field because scaling 8-bit channels by alpha loses precision;
// at alpha 0 no colour is left to recover.
struct PixelRoundTrip {
    uint32_t color;
    uint32_t stored;
    uint32_t readBack;
};

#include "api/display/tests/bitmap/pixel_tables.inc"

TEST_F(ApiDisplayBitmapData, Pixel32RoundTripsThroughPremultiplication)
{
    runClean([&] {
        BitmapDataObject* transparent = bitmap(1, 1);
        BitmapDataObject* opaque = bitmap(1, 1, false);
        for (const PixelRoundTrip& c : kRoundTrips) {
            EXPECT_EQ(movie::premultiplyColor(c.color), c.stored) << std::hex << c.color;
            call(transparent, "setPixel32", { pondrak::AvmCore::intToAtom(0), pondrak::AvmCore::intToAtom(0), uintAtom(c.color) });
            EXPECT_EQ(pixel32(transparent, 0, 0), c.readBack) << std::hex << c.color;
            call(opaque, "setPixel32", { pondrak::AvmCore::intToAtom(0), pondrak::AvmCore::intToAtom(0), uintAtom(c.color) });
            // The opaque bitmap is expected to return the written red, green and blue unscaled
            // with alpha forced to 255, so 0x80FF0000 comes back as 0xFFFF0000.
            EXPECT_EQ(pixel32(opaque, 0, 0), c.color | 0xFF000000u) << std::hex << c.color;
        }
    });
}

// The pixels a bitmap makes are memory that depends on its object: their bytes charge the
// collector when made or cloned and are given back when disposed or when the object is
// collected, so that bitmaps made and dropped in a loop bring collections on (256 of 256 x
// 256 pixels, 64 MiB, start at least one where nothing else would).
TEST_F(ApiDisplayBitmapData, PixelMemoryIsReportedToTheCollector)
{
    grumel::GC* gc = player->gc();
    runClean([&] {
        BitmapDataObject* made = bitmap(100, 50);
        // 100 x 50 pixels at 4 bytes each.
        EXPECT_EQ(made->reportedPixelBytes(), 20000u);
        auto* copy = static_cast<BitmapDataObject*>(objectOfAtom(call(made, "clone")));
        EXPECT_EQ(copy->reportedPixelBytes(), 20000u);
        // Taken after the clone, so the total holds both bitmaps' bytes and the drop measured
        // below can come from the disposal alone.
        uint64_t charged = gc->policy().dependentBytes;
        call(made, "dispose");
        EXPECT_EQ(made->reportedPixelBytes(), 0u);
        EXPECT_EQ(charged - gc->policy().dependentBytes, 20000u);
        // The clone owns its own pixels: disposing of the source must leave its charge untouched.
        EXPECT_EQ(copy->reportedPixelBytes(), 20000u);
    });
    // A size refused makes no pixels and reports nothing.
    const uint64_t held = gc->policy().dependentBytes;
    // The run must fail here; the charge is compared with the value from just before it.
    EXPECT_FALSE(run([&] { bitmap(0, 10); }).completed());
    EXPECT_EQ(gc->policy().dependentBytes, held);
    const uint32_t collections = gc->collectionCount();
    runClean([&] {
        // The results are dropped at once, so nothing in the loop holds on to the earlier bitmaps.
        for (int i = 0; i < 256; ++i)
            bitmap(256, 256);
    });
    player->enter([&] { gc->collect(false, true); });
    // At least one collection besides the one asked for, and every dropped bitmap's bytes given back.
    EXPECT_GT(gc->collectionCount(), collections + 1);
    // Not an equality: the clone from the first run was never disposed, so its 20000 bytes may
    // still be part of the held figure and be given back by a later collection.
    EXPECT_LE(gc->policy().dependentBytes, held);
}

TEST_F(ApiDisplayBitmapData, PixelsOfTheEdgeCases)
{
    runClean([&] {
        // An opaque bitmap keeps no alpha.
        EXPECT_EQ(pixel32(bitmap(2, 2, false, 0x00FF0000), 1, 1), 0xFFFF0000u);
        // Starts fully transparent, so a pixel that is not written reads as 0.
        BitmapDataObject* transparent = bitmap(3, 3, true, 0);
        call(transparent, "setPixel32", { pondrak::AvmCore::intToAtom(1), pondrak::AvmCore::intToAtom(1), uintAtom(0x80FF0000) });
        EXPECT_EQ(pixel32(transparent, 1, 1), 0x80FF0000u);
        // setPixel keeps the alpha already there: a fully transparent pixel stays 0.
        call(transparent, "setPixel", { pondrak::AvmCore::intToAtom(0), pondrak::AvmCore::intToAtom(0), uintAtom(0x00FF00) });
        EXPECT_EQ(pixel32(transparent, 0, 0), 0u);
        // Pixel (1, 1) has alpha 0x80 from the setPixel32 above; setPixel replaces the red with
        // blue and leaves that alpha, giving 0x800000FF.
        call(transparent, "setPixel", { pondrak::AvmCore::intToAtom(1), pondrak::AvmCore::intToAtom(1), uintAtom(0x0000FF) });
        EXPECT_EQ(pixel32(transparent, 1, 1), 0x800000FFu);
        // Outside the bitmap: 0, and writes change nothing.
        call(transparent, "setPixel32", { pondrak::AvmCore::intToAtom(3), pondrak::AvmCore::intToAtom(0), uintAtom(0xFFFFFFFF) });
        // With a width of 3 the last column is 2, so x = 3 is the first one outside.
        EXPECT_EQ(pixel32(transparent, 3, 0), 0u);
        EXPECT_EQ(pixel32(transparent, -1, 0), 0u);
    });
}

TEST_F(ApiDisplayBitmapData, FillAndCopyMatchThePythonPorts)
{
    runClean([&] {
        BitmapDataObject* filled = bitmap(5, 4, true, 0);
        // The rectangle has fractional edges and overhangs the 5 x 4 bitmap: it runs from x = -1.4
        // to 2.5 and from y = 0.6 to 9.6, so rounding and clipping are both exercised.
        call(filled, "fillRect", { geometry(ApiClass::Rectangle, { -1.4, 0.6, 3.9, 9 })->toAtom(), uintAtom(0x7F10E0A0) });
        EXPECT_EQ(readBack(filled), std::vector<uint32_t>(std::begin(kFillClipped), std::end(kFillClipped)));

        // All three bitmaps are made anew for each merge mode, so the second pass does not start
        // from the first one's result.
        for (bool merge : { false, true }) {
            BitmapDataObject* dest = bitmap(6, 5, true, 0x80336699);
            BitmapDataObject* source = bitmap(4, 4, true, 0);
            BitmapDataObject* alpha = bitmap(4, 4, true, 0);
            for (int32_t y = 0; y < 4; ++y) {
                for (int32_t x = 0; x < 4; ++x) {
                    // Varies the four channels separately so that a misplaced pixel or channel
                    // shows up. At (1, 2) alpha is 67 + 58 = 125, red 50, green 140 and blue 120,
                    // which gives 0x7D328C78.
                    uint32_t colour = uint32_t((x * 67 + y * 29) % 256) << 24 | uint32_t(x * 50 % 256) << 16
                        | uint32_t(y * 70 % 256) << 8 | uint32_t((x + y) * 40 % 256);
                    source->setPixel32(x, y, colour);
                    // The alpha bitmap cycles through four levels, none to full; at (1, 2) the
                    // index is 5 % 4 = 1, so alpha is 0x40. Its colour is the same everywhere.
                    alpha->setPixel32(x, y, uint32_t(std::array { 0x00, 0x40, 0x80, 0xFF }[(x + 2 * y) % 4]) << 24 | 0x123456);
                }
            }
            // Of the 3 x 3 source area only 2 x 2 fits, since the destination is 6 x 5 and the
            // copy starts at (4, 3). The alpha point is offset from the source corner: source (1,
            // 1) pairs with alpha (0, 1), and source (2, 2) with alpha (1, 2).
            call(dest, "copyPixels",
                { source->toAtom(), geometry(ApiClass::Rectangle, { 1, 1, 3, 3 })->toAtom(),
                    geometry(ApiClass::Point, { 4, 3 })->toAtom(), alpha->toAtom(),
                    geometry(ApiClass::Point, { 0, 1 })->toAtom(), merge ? pondrak::trueAtom : pondrak::falseAtom });
            const uint32_t* expected = merge ? kCopyMerge : kCopyReplace;
            // 30 is the destination's 6 x 5 pixels, so those outside the copied area are checked
            // too.
            EXPECT_EQ(readBack(dest), std::vector<uint32_t>(expected, expected + 30)) << "merge " << merge;
        }
    });
}

TEST_F(ApiDisplayBitmapData, ACopyWithinOneBitmapReadsTheOriginalPixels)
{
    runClean([&] {
        BitmapDataObject* strip = bitmap(4, 1, false, 0);
        for (int32_t x = 0; x < 4; ++x)
            strip->setPixel32(x, 0, 0xFF000000u | uint32_t(x + 1));
        // Source and destination overlap by two pixels. A plain left-to-right copy would read
        // pixels it had just written and turn 1, 2, 3, 4 into 1, 1, 1, 1 instead of 1, 1, 2, 3.
        call(strip, "copyPixels",
            { strip->toAtom(), geometry(ApiClass::Rectangle, { 0, 0, 3, 1 })->toAtom(),
                geometry(ApiClass::Point, { 1, 0 })->toAtom() });
        EXPECT_EQ(readBack(strip), (std::vector<uint32_t> { 0xFF000001u, 0xFF000001u, 0xFF000002u, 0xFF000003u }));
    });
}

TEST_F(ApiDisplayBitmapData, ScrollingMovesTheContentAndKeepsWhatItUncovers)
{
    runClean([&] {
        BitmapDataObject* made = bitmap(2, 8, false, 0);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 2; ++x)
                made->setPixel32(x, y, 0xFF000000u | uint32_t(y * 2 + x));
        }
        call(made, "scroll", { pondrak::AvmCore::intToAtom(0), pondrak::AvmCore::intToAtom(5) });
        std::vector<uint32_t> expected;
        // Moving down by 5 puts rows 0 to 2 in rows 5 to 7, while rows 0 to 4 keep what they had.
        // Row 6 therefore expects row 1's values, 2 and 3.
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 2; ++x)
                expected.push_back(0xFF000000u | uint32_t((y < 5 ? y : y - 5) * 2 + x));
        }
        EXPECT_EQ(readBack(made), expected);
    });
}

TEST_F(ApiDisplayBitmapData, SizesAndDisposalAreCheckedWith2015)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t error;
    };
    // An error of 0 means the size is accepted. The 30000 x 30000 row has two positive sides and
    // is still refused; at 4 bytes a pixel it would need 3.6 billion bytes.
    const Case cases[] = {
        { 0, 10, 2015 },
        { 10, -1, 2015 },
        { 2880, 2880, 0 },
        { 107374183, 1, 2015 },
        { 30000, 30000, 2015 },
    };
    for (const Case& c : cases) {
        Report report = run([&] { bitmap(c.width, c.height); });
        EXPECT_EQ(report.errorNumber, c.error) << c.width << " x " << c.height << ": " << report.message;
    }
    runClean([&] {
        BitmapDataObject* made = bitmap(3, 2, true, 0x40FF8000);
        ScriptObject* rect = objectOfAtom(get(made, "rect"));
        EXPECT_EQ(core->atomToNumber(get(rect, "width")), 3);
        EXPECT_EQ(core->atomToNumber(get(rect, "height")), 2);
        auto* copy = static_cast<BitmapDataObject*>(objectOfAtom(call(made, "clone")));
        // Both sides go through the same read path, so any rounding from premultiplication at
        // alpha 0x40 is equal in both and cannot fail the comparison.
        EXPECT_EQ(readBack(copy), readBack(made));
        call(made, "dispose");
        // Disposing a second time must be harmless: runClean fails the test if it raises an error.
        call(made, "dispose");
    });
    Report disposed = run([&] {
        BitmapDataObject* made = bitmap(1, 1);
        call(made, "dispose");
        get(made, "width");
    });
    EXPECT_EQ(disposed.errorNumber, 2015);
    Report nullSource = run([&] {
        // The empty lists call the geometry constructors with no arguments, so the null source is
        // the argument under test; the message must also name that parameter.
        call(bitmap(1, 1), "copyPixels", { pondrak::nullObjectAtom, geometry(ApiClass::Rectangle, {})->toAtom(),
                                               geometry(ApiClass::Point, {})->toAtom() });
    });
    EXPECT_EQ(nullSource.errorNumber, 2007);
    EXPECT_NE(nullSource.message.find("sourceBitmapData"), std::string::npos) << nullSource.message;
}

} // namespace
} // namespace api::display::testing
