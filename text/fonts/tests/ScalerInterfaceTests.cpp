// The glyph scaler's interface: settings, transform limits, glyph ids, empty glyphs, mirrored
// and rotated transforms, subpixel and one-bit bitmaps.

#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// A font, a scaler on it and the buffers the scaler fills. The destructor's body runs before the
// members are destroyed, so the scaler is closed while its font is still open; opened must stay a
// member for that order to hold.
struct Scaler {
    OpenedFont opened;
    GlyphScaler* scaler { nullptr };
    GlyphOutline outline {};
    GlyphBitmap bitmap {};
    explicit Scaler(const char* path, int32_t antialias = AntialiasGray, int32_t flags = 0)
        : opened(readFile(path))
    {
        EngineStatus status = 0;
        // With a font that did not open the scaler stays null, and so it does when opening the
        // scaler fails; the tests assert on the pointer before using it.
        if (opened.font)
            scaler = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), antialias, flags);
    }
    ~Scaler()
    {
        scalerClose(scaler);
        // Path and bitmap buffers are allocated on the caller's behalf and reused by later calls,
        // so they are freed once, here.
        std::free(outline.path);
        std::free(bitmap.buffer);
    }
    // A copy, because the next outline overwrites the buffer.
    std::vector<int32_t> path() const { return std::vector<int32_t>(outline.path, outline.path + outline.wordCount); }
};

// The parameter is a font path. One font has TrueType outlines and the other CFF outlines, so a
// test in this suite states behaviour that both must share.
class FontsBothBackEnds : public ::testing::TestWithParam<const char*> { };

} // namespace

TEST(FontsGlyphScaler, SettingsAreValidated)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    Scaler s(dejaVuSansPath);
    ASSERT_NE(s.scaler, nullptr);
    EngineStatus status = 0;
    // The values 3, 16 and 4 are outside what the three setters accept. The status is cleared
    // between calls so that each check sees the code of its own setter.
    scalerSetAntialias(s.scaler, &status, 3);
    EXPECT_EQ(status, 0x034E3103);
    status = 0;
    scalerSetFlags(s.scaler, &status, 16);
    EXPECT_EQ(status, 0x03703103);
    status = 0;
    scalerSetCurveMode(s.scaler, &status, 4);
    EXPECT_EQ(status, 0x03613103);
    EXPECT_EQ(scalerGlyphCount(s.scaler), 6253u);

    OpenedFont font(readFile(dejaVuSansPath));
    status = 0;
    // Opening refuses a bad antialias value with the same code as the setter and returns no
    // scaler.
    EXPECT_EQ(scalerOpen(plainEngineAllocator(), &status, font.font, plainEngineAllocator(), 5, 0), nullptr);
    EXPECT_EQ(status, 0x034E3103);
}

TEST_P(FontsBothBackEnds, TransformLimitsAndGlyphIds)
{
    GLIMT_REQUIRE_FONT(GetParam());
    Scaler s(GetParam());
    ASSERT_NE(s.scaler, nullptr);
    EngineStatus status = 0;
    // 0x07D0 is 2000, so the largest accepted scale is exactly 2000.0 in 16.16. The next transform
    // is larger by one 65536th and has to fail, which fixes the limit as inclusive.
    GlyphTransform limit { 0x07D00000, 0, 0, 0x07D00000, 0x10000, 0x20000 };
    scalerGetOutline(s.scaler, &status, 36, limit, s.outline);
    EXPECT_EQ(status, 0);
    GlyphTransform beyond { 0x07D00001, 0, 0, 0x10000, 0x30000, 0x40000 };
    scalerGetOutline(s.scaler, &status, 36, beyond, s.outline);
    EXPECT_EQ(status, 0x01203111);
    EXPECT_EQ(s.outline.wordCount, 0u);
    // A refused request still sets the advance to the transform's translation, 3 and 4 pixels
    // here, and empties the path left by the successful call before it.
    EXPECT_EQ(s.outline.advanceX, 0x30000);
    EXPECT_EQ(s.outline.advanceY, 0x40000);

    // The space is empty: no path, zero bounds and box, but an advance.
    status = 0;
    uint32_t space = sfntMapCharacter(&status, s.opened.font, ' ');
    GlyphTransform size { 20 << 16, 0, 0, -(20 << 16), 0, 0 };
    scalerGetOutline(s.scaler, &status, space, size, s.outline);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.outline.wordCount, 0u);
    // The bitwise or is zero only if all four bounds are zero.
    EXPECT_EQ(s.outline.xMin | s.outline.yMin | s.outline.xMax | s.outline.yMax, 0);
    EXPECT_GT(s.outline.advanceX, 0);
    // A glyph without ink is a success with an empty bitmap, not an error, so callers have to
    // accept a width and height of 0.
    scalerRenderBitmap(s.scaler, &status, space, size, s.bitmap);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.bitmap.width, 0);
    EXPECT_EQ(s.bitmap.height, 0);
    EXPECT_GT(s.bitmap.advanceX, 0);
}

TEST_P(FontsBothBackEnds, MirroredAndRotatedTransforms)
{
    GLIMT_REQUIRE_FONT(GetParam());
    Scaler s(GetParam());
    ASSERT_NE(s.scaler, nullptr);
    EngineStatus status = 0;
    uint32_t glyph = sfntMapCharacter(&status, s.opened.font, 'R');
    GlyphTransform upright { 64 << 16, 0, 0, 64 << 16, 0, 0 };
    scalerGetOutline(s.scaler, &status, glyph, upright, s.outline);
    ASSERT_EQ(status, 0);
    std::vector<int32_t> reference = s.path();
    // Mirrored in y: every y negated, x kept.
    GlyphTransform mirrored { 64 << 16, 0, 0, -(64 << 16), 0, 0 };
    scalerGetOutline(s.scaler, &status, glyph, mirrored, s.outline);
    std::vector<int32_t> flipped = s.path();
    ASSERT_EQ(flipped.size(), reference.size());
    for (size_t i = 0; i < reference.size();) {
        // A path is a flat list of words: a code, then the x and y of its points. Codes up to 2
        // carry one point, code 3 two and the others three, so a code 3 entry takes 1 + 4 = 5
        // words. The inner loop must step over precisely those, or coordinates would be read as
        // codes.
        int code = reference[i++];
        // The index has already moved past the code, hence the step back. Equal codes are
        // asserted, because with different ones the coordinates below would no longer line up.
        ASSERT_EQ(flipped[i - 1], code);
        int points = code <= 2 ? 1 : code == 3 ? 2 : 3;
        for (int k = 0; k < points; ++k, i += 2) {
            EXPECT_EQ(flipped[i], reference[i]);
            // A tolerance of one 65536th of a pixel, since negating before or after rounding can
            // differ in the last bit.
            EXPECT_NEAR(flipped[i + 1], -reference[i + 1], 1);
        }
    }
    // A quarter turn (a = 0): x' = -y, y' = x, exactly.
    GlyphTransform turned { 0, 64 << 16, -(64 << 16), 0, 0, 0 };
    scalerGetOutline(s.scaler, &status, glyph, turned, s.outline);
    std::vector<int32_t> rotated = s.path();
    ASSERT_EQ(rotated.size(), reference.size());
    for (size_t i = 0; i < reference.size();) {
        int code = reference[i++];
        int points = code <= 2 ? 1 : code == 3 ? 2 : 3;
        for (int k = 0; k < points; ++k, i += 2) {
            // With a = 0 and c negative, the new x comes from the old y alone with its sign
            // turned, and the new y from the old x.
            EXPECT_NEAR(rotated[i], -reference[i + 1], 1);
            EXPECT_NEAR(rotated[i + 1], reference[i], 1);
        }
    }
    // The advance turns with the glyph: the horizontal advance becomes a vertical one and nothing
    // is left in x.
    EXPECT_EQ(s.outline.advanceX, 0);
    EXPECT_GT(s.outline.advanceY, 0);
}

TEST_P(FontsBothBackEnds, SubpixelAndMonochromeBitmaps)
{
    GLIMT_REQUIRE_FONT(GetParam());
    // Three scalers on the same font file, so the glyph id looked up in the first one is valid for
    // the others.
    Scaler gray(GetParam(), AntialiasGray);
    Scaler subpixel(GetParam(), AntialiasSubpixel);
    Scaler mono(GetParam(), AntialiasMonochrome);
    ASSERT_NE(gray.scaler, nullptr);
    EngineStatus status = 0;
    uint32_t glyph = sfntMapCharacter(&status, gray.opened.font, 'H');
    // The translation is 10 + 0.75 pixels in x and 20 in y. The fraction shifts the glyph within
    // its bitmap and only whole pixels can appear in left. The negative vertical scale turns the
    // font's upward y into rows that run downward.
    GlyphTransform size { 30 << 16, 0, 0, -(30 << 16), 0xA0000 + 0xC000, 0x140000 };
    scalerRenderBitmap(gray.scaler, &status, glyph, size, gray.bitmap);
    scalerRenderBitmap(subpixel.scaler, &status, glyph, size, subpixel.bitmap);
    scalerRenderBitmap(mono.scaler, &status, glyph, size, mono.bitmap);
    ASSERT_EQ(status, 0);
    // The subpixel bitmap has three samples per pixel and a margin for its filter.
    EXPECT_EQ(subpixel.bitmap.rowBytes, 3 * subpixel.bitmap.width);
    EXPECT_LE(subpixel.bitmap.left, gray.bitmap.left);
    // Together with the check on left, this says that the subpixel box encloses the gray one on
    // both sides, as the filter spreads ink sideways only; top therefore stays equal.
    EXPECT_GE(subpixel.bitmap.left + subpixel.bitmap.width, gray.bitmap.left + gray.bitmap.width);
    EXPECT_EQ(subpixel.bitmap.top, gray.bitmap.top);
    // The integer part of the translation lands in left and top.
    EXPECT_GE(gray.bitmap.left, 10);
    // Rows count downward from the baseline at 20, and the glyph is not taller than its size of 30
    // pixels, so the top row cannot lie above -10.
    EXPECT_GE(gray.bitmap.top, 20 - 30);
    // One bit per pixel, most significant first, rows of (width + 7) / 8 bytes.
    EXPECT_EQ(mono.bitmap.width, gray.bitmap.width);
    EXPECT_EQ(mono.bitmap.rowBytes, (mono.bitmap.width + 7) / 8);
    // Counts the set bits by position: pixel 10 of a row is in byte 1 at shift 7 - 2 = 5. The row
    // length in bytes must be used for the step, because rows are padded to whole bytes.
    int set = 0;
    for (int y = 0; y < mono.bitmap.height; ++y)
        for (int x = 0; x < mono.bitmap.width; ++x)
            set += (mono.bitmap.buffer[y * mono.bitmap.rowBytes + x / 8] >> (7 - x % 8)) & 1;
    int covered = 0;
    // The gray bitmap stands in for the one-bit one by counting pixels of at least half coverage.
    // The two rasterizations need not agree at the edges, so a tenth of the count plus 2 is
    // allowed.
    for (int i = 0; i < gray.bitmap.width * gray.bitmap.height; ++i)
        covered += gray.bitmap.buffer[i] >= 128;
    EXPECT_NEAR(set, covered, covered / 10 + 2);
}

// The test name is made from the path by a helper, since a path's slashes and dots are not allowed
// in GoogleTest names.
INSTANTIATE_TEST_SUITE_P(Fonts, FontsBothBackEnds, ::testing::Values(dejaVuSansPath, latinModernPath),
    [](const ::testing::TestParamInfo<const char*>& info) { return fontTestName(info.param); });

TEST(FontsGlyphScaler, CffGlyphBeyondTheCountIsGlyphZero)
{
    GLIMT_REQUIRE_FONT(latinModernPath);
    Scaler s(latinModernPath);
    ASSERT_NE(s.scaler, nullptr);
    EngineStatus status = 0;
    GlyphTransform size { 20 << 16, 0, 0, 20 << 16, 0, 0 };
    scalerGetOutline(s.scaler, &status, 0, size, s.outline);
    // Saved before the second request, which reuses the same outline.
    std::vector<int32_t> notdef = s.path();
    // The count is one past the last valid id. The CFF side answers with glyph 0 and no error,
    // whereas the TrueType fixture composite_ok.ttf gives an error for the same kind of id.
    scalerGetOutline(s.scaler, &status, scalerGlyphCount(s.scaler), size, s.outline);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.path(), notdef);
}

TEST(FontsGlyphScaler, OutlinesGrowTheCallersBufferOnceAndConvertCurves)
{
    GLIMT_REQUIRE_FONT(latinModernPath);
    Scaler s(latinModernPath);
    ASSERT_NE(s.scaler, nullptr);
    EngineStatus status = 0;
    uint32_t glyph = sfntMapCharacter(&status, s.opened.font, '&');
    GlyphTransform size { 40 << 16, 0, 0, 40 << 16, 0, 0 };
    // A buffer of capacity 0 receives every word through the overflow and one resize.
    scalerGetOutline(s.scaler, &status, glyph, size, s.outline);
    ASSERT_EQ(status, 0);
    // Capacity is in bytes and a path word takes four, so equality means the buffer grew to
    // exactly the size needed, with no slack.
    EXPECT_EQ(s.outline.capacity, s.outline.wordCount * 4);
    uint32_t cubics = s.outline.cubicCount;
    EXPECT_GT(cubics, 0u);
    struct Case {
        int32_t mode;
        bool quadratics, cubicsLeft, linesOnly;
    };
    // The modes are set one after the other on one scaler. Returning to cubics at the end shows
    // that the conversion is applied to each request and does not alter what the scaler keeps.
    for (const Case& c : { Case { CurveQuadratics, true, false, false }, Case { CurveLines, false, false, true }, Case { CurveCubics, false, true, false } }) {
        scalerSetCurveMode(s.scaler, &status, c.mode);
        scalerGetOutline(s.scaler, &status, glyph, size, s.outline);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(s.outline.quadraticCount > 0, c.quadratics) << c.mode;
        EXPECT_EQ(s.outline.cubicCount > 0, c.cubicsLeft) << c.mode;
        if (c.linesOnly) {
            // Flattening must split curves: if a cubic became just one line, the count could stay
            // too close to the number of cubics.
            EXPECT_GT(s.outline.lineCount, cubics);
        }
    }
}

TEST(FontsGlyphScaler, PurgedTablesAreFetchedAgain)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    Scaler s(dejaVuSansPath);
    ASSERT_NE(s.scaler, nullptr);
    EngineStatus status = 0;
    GlyphTransform size { 20 << 16, 0, 0, 20 << 16, 0, 0 };
    scalerGetOutline(s.scaler, &status, 40, size, s.outline);
    std::vector<int32_t> before = s.path();
    // Drops the font's loaded tables while the scaler is still open, so the scaler has to survive
    // without relying on pointers from its first request.
    sfntPurgeTables(s.opened.font);
    scalerGetOutline(s.scaler, &status, 40, size, s.outline);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.path(), before);
    // The character map must come back after the purge too, not only the tables that outlines
    // need.
    EXPECT_NE(sfntMapCharacter(&status, s.opened.font, 0x3A9), 0u);
}

// The box is 500 by 700 units with four triangles in it. The triangles run clockwise and the box
// counter-clockwise, so under a nonzero winding rule they cut holes; the expected points are
// therefore compared in order, not just as sets.
TEST(FontsGlyphScaler, BuiltinNotdefGlyphIsTheBoxWithFourCounters)
{
    EngineStatus status = 0;
    FontSource* source = builtinNotdefSourceCreate(plainEngineAllocator(), &status);
    SfntFont* font = sfntOpen(plainEngineAllocator(), &status, source, 0);
    ASSERT_NE(font, nullptr);
    GlyphScaler* scaler = scalerOpen(plainEngineAllocator(), &status, font, plainEngineAllocator(), AntialiasGray, 0);
    ASSERT_NE(scaler, nullptr) << std::hex << status;
    EXPECT_EQ(scalerGlyphCount(scaler), 1u);
    GlyphOutline outline {};
    GlyphTransform unit { 1000 << 16, 0, 0, 1000 << 16, 0, 0 };
    scalerGetOutline(scaler, &status, 0, unit, outline);
    ASSERT_EQ(status, 0);
    // Each contour: its move and its lines in font units (a font unit is a pixel here).
    const std::vector<std::vector<int32_t>> contours = {
        { 500, 0, 500, 700, 0, 700, 0, 0, 500, 0 },
        { 420, 650, 250, 395, 80, 650, 420, 650 },
        { 450, 95, 280, 350, 450, 605, 450, 95 },
        { 80, 50, 250, 305, 420, 50, 80, 50 },
        { 50, 605, 220, 350, 50, 95, 50, 605 },
    };
    std::vector<std::vector<int32_t>> ours;
    for (uint32_t i = 0; i < outline.wordCount;) {
        int code = outline.path[i++];
        ASSERT_TRUE(code == PathMove || code == PathLine);
        // A move opens a new contour and the following lines are added to it. The path must begin
        // with a move, or there would be no contour to add to.
        if (code == PathMove)
            ours.emplace_back();
        // Coordinates are 16.16, so the shift leaves whole pixels; a fraction would be dropped
        // unnoticed here.
        ours.back().push_back(outline.path[i++] >> 16);
        ours.back().push_back(outline.path[i++] >> 16);
    }
    EXPECT_EQ(ours, contours);
    EXPECT_EQ(outline.advanceX, 500 << 16);
    // Taken down in reverse order of creation: the scaler uses the font and the font reads from
    // the source, so the source goes last.
    std::free(outline.path);
    scalerClose(scaler);
    sfntClose(font);
    source->destroy();
}

TEST(FontsScanConverter, TallBoxesAccumulateInBoundedBands)
{
    // A rectangle 40 pixels wide and 30,000 tall: its whole box would need two arrays of
    // 1.23 million cells; the converter's scratch stays at one band however tall the box.
    BoundedEngineAllocator allocator(SIZE_MAX);
    // The calls have a fixed order: init and reset, then the path, then finish, and only after
    // that the size and the rendering. Release ends the use of the scratch memory.
    ScanConverter converter;
    EngineStatus status = 0;
    converter.init(&allocator, &status);
    converter.reset();
    converter.move(PathPoint { 0, 0 });
    converter.line(PathPoint { 40 << 16, 0 });
    converter.line(PathPoint { 40 << 16, 30000 << 16 });
    converter.line(PathPoint { 0, 30000 << 16 });
    // Only three sides were drawn; finishing closes the contour with the fourth, from the lower or
    // upper left corner back to the start. If it did not, the coverage would not be full.
    converter.finish();
    std::vector<uint8_t> coverage(converter.bytesNeeded());
    ASSERT_EQ(coverage.size(), 40u * 30000u);
    ASSERT_TRUE(converter.render(coverage.data(), coverage.size()));
    EXPECT_EQ(status, 0);
    // The bound is two arrays of one band's cells, independent of the height, and it applies to
    // the largest single request made so far.
    EXPECT_LE(allocator.largestRequest, size_t(2 * ScanConverter::defaultBandCells * sizeof(int32_t)));
    // The edges lie on whole pixels, so there is no partial coverage: all 1,200,000 bytes have to
    // be 255. A seam between two bands would show up as a lower value.
    EXPECT_EQ(std::count(coverage.begin(), coverage.end(), 255), ptrdiff_t(coverage.size()));
    // A short buffer is refused before anything is drawn.
    EXPECT_FALSE(converter.render(coverage.data(), coverage.size() - 1));
    EXPECT_EQ(status, 0x02D22F0F);
    converter.release();
}

TEST(FontsGlyphScaler, StemDarkeningWidensGlyphs)
{
    // TrueType: at 12 pixels a 75/1000 em stem darkens by 350/12 - 7.5 = 21.7 thousandths of the
    // em, half on each side (0.13 pixel); the top rises by twice 250/12/2 thousandths (0.25).
    // CFF: StdVW 69 gives 525/12 - 69/4 = 26.5 thousandths, half on each side (0.16 pixel); the
    // horizontal stem (75) gives 25, so tops rise by 25 units (0.3 pixel).
    struct Case {
        const char* path;
        char character;
        double widening;
        double rise;
    };
    // The expected pixels are the thousandths above times the size: 21.7 x 12 / 1000 = 0.26 and
    // 26.5 x 12 / 1000 = 0.318 in width, 25 x 12 / 1000 = 0.3 in height.
    for (const Case& c : { Case { dejaVuSansPath, 'l', 0.26, 0.25 }, Case { latinModernPath, 'I', 0.318, 0.3 } }) {
        GLIMT_REQUIRE_FONT(c.path);
        Scaler plain(c.path, AntialiasGray, 0);
        Scaler dark(c.path, AntialiasGray, ScalerStemDarkening);
        ASSERT_NE(dark.scaler, nullptr);
        EngineStatus status = 0;
        uint32_t glyph = sfntMapCharacter(&status, plain.opened.font, uint32_t(c.character));
        GlyphTransform size { 12 << 16, 0, 0, 12 << 16, 0, 0 };
        scalerGetOutline(plain.scaler, &status, glyph, size, plain.outline);
        scalerGetOutline(dark.scaler, &status, glyph, size, dark.outline);
        ASSERT_EQ(status, 0);
        // The difference of the two widths in 16.16, divided by 65536 to give pixels. Comparing
        // widths rather than single edges leaves out any sideways shift.
        double widening = double((dark.outline.xMax - dark.outline.xMin) - (plain.outline.xMax - plain.outline.xMin)) / 65536;
        EXPECT_NEAR(widening, c.widening, 0.03) << c.path;
        EXPECT_NEAR(double(dark.outline.yMax - plain.outline.yMax) / 65536, c.rise, 0.03) << c.path;
        // The bottom does not move at all, so darkened text keeps its baseline and grows only
        // upward.
        EXPECT_EQ(dark.outline.yMin, plain.outline.yMin) << c.path;
        // Darker coverage: more ink in the bitmap.
        scalerRenderBitmap(plain.scaler, &status, glyph, size, plain.bitmap);
        scalerRenderBitmap(dark.scaler, &status, glyph, size, dark.bitmap);
        auto ink = [](const GlyphBitmap& b) {
            int64_t sum = 0;
            for (int i = 0; i < b.rowBytes * b.height; ++i)
                sum += b.buffer[i];
            return sum;
        };
        // At least a tenth more ink is required, computed in integers, so that a mere rounding
        // difference does not pass as darkening.
        EXPECT_GT(ink(dark.bitmap), ink(plain.bitmap) * 11 / 10) << c.path;
    }
}

TEST(FontsGlyphScaler, SyntheticBoldBelowAPixelDarkensByHalfAPixel)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    Scaler plain(dejaVuSansPath, AntialiasGray, 0);
    EngineStatus status = 0;
    uint32_t glyph = sfntMapCharacter(&status, plain.opened.font, 'l');
    GlyphTransform size { 12 << 16, 0, 0, 12 << 16, 0, 0 };
    scalerGetOutline(plain.scaler, &status, glyph, size, plain.outline);
    std::vector<uint8_t> bytes = readFile(dejaVuSansPath);
    FontSource* source = memorySourceCreate(plainEngineAllocator(), &status, bytes.data(), bytes.size(), 0, nullptr);
    // The style asks for bold from a regular font, which has to be answered by emboldening the
    // outlines; the assertion after opening makes sure that this path is really taken.
    SfntStyleRequest bold { nullptr, 0, 1, 0 };
    SfntFont* font = sfntOpenStyled(plainEngineAllocator(), &status, source, 0, &bold);
    ASSERT_TRUE(sfntNeedsSyntheticBold(font));
    GlyphScaler* scaler = scalerOpen(plainEngineAllocator(), &status, font, plainEngineAllocator(), AntialiasGray, 0);
    GlyphOutline outline {};
    scalerGetOutline(scaler, &status, glyph, size, outline);
    ASSERT_EQ(status, 0);
    // Half a pixel on each side makes the glyph one whole pixel wider than the plain outline at
    // the same size. The glyph id comes from the plain font, which was read from the same file.
    EXPECT_NEAR(double((outline.xMax - outline.xMin) - (plain.outline.xMax - plain.outline.xMin)) / 65536, 1.0, 0.02);
    std::free(outline.path);
    // The scaler is closed before its font and the font before its source, while the bytes read
    // above stay alive until the function returns.
    scalerClose(scaler);
    sfntClose(font);
    source->destroy();
}


TEST(FontsGlyphScaler, TransformDecomposition)
{
    struct Case {
        GlyphTransform transform;
        TransformDecomposition expected;
    };
    // The product S times R gives the transform back, with (a, b) and (c, d) as rows. In the
    // second case S has 2 and 3 on its diagonal and R the rows (0, 1) and (-1, 0), which gives (0,
    // 2) and (-3, 0). In the last one 0x16A0A is 1.41421 and 0xB505 is 0.70711, so twice R is the
    // transform.
    const Case cases[] = {
        // b = 0: S is the transform, R the identity.
        { { 0x20000, 0, 0x8000, 0x30000, 0, 0 }, { 0x20000, 0, 0x8000, 0x30000, 0x10000, 0, 0, 0x10000 } },
        // a = 0: the exact quarter-turn shortcut.
        { { 0, 0x20000, -0x30000, 0, 0, 0 }, { 0x20000, 0, 0, 0x30000, 0, 0x10000, -0x10000, 0 } },
        // Mirrored in y: S stays non-negative, R's second column turns round.
        { { 0x20000, 0, 0, -0x20000, 0, 0 }, { 0x20000, 0, 0, 0x20000, 0x10000, 0, 0, -0x10000 } },
        // 45 degrees at scale 2: f = 2, R = the rotation.
        { { 0x16A0A, 0x16A0A, -0x16A0A, 0x16A0A, 0, 0 }, { 0x20000, 0, 0, 0x20000, 0xB505, 0xB505, -0xB505, 0xB505 } },
    };
    for (const Case& c : cases) {
        TransformDecomposition t = decomposeTransform(c.transform, 1);
        const Fixed16_16 got[8] = { t.s00, t.s01, t.s10, t.s11, t.r00, t.r01, t.r10, t.r11 };
        const Fixed16_16 want[8] = { c.expected.s00, c.expected.s01, c.expected.s10, c.expected.s11, c.expected.r00, c.expected.r01, c.expected.r10, c.expected.r11 };
        // Two 65536ths are allowed for the roots and divisions in fixed point.
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(got[i], want[i], 2) << "entry " << i << " of " << c.transform.a << "," << c.transform.b;
    }
    // Oversampling multiplies R's first row.
    TransformDecomposition sampled = decomposeTransform(GlyphTransform { 0x10000, 0, 0, 0x10000, 0, 0 }, 3);
    // With an oversampling of 3 an identity transform gives r00 = 3.0, while the zero in r10 stays
    // zero; the scale is in R, not in S.
    EXPECT_EQ(sampled.r00, 0x30000);
    EXPECT_EQ(sampled.r10, 0);
}

TEST(FontsGlyphScaler, SubpixelFiltersAndOneBitPacking)
{
    // A single lit sample spreads over its neighbours with the normal filter's weights.
    uint8_t row[9] = { 0, 0, 0, 0, 180, 0, 0, 0, 0 };
    GlyphBitmap bitmap { 3, 1, 0, 0, 0, 0, 9, 9, row };
    // Filters in place over the 9 samples of 3 pixels. The weighted results 5, 55, 60, 55 and 5
    // add up to the original 180, so the filter moves ink without adding or losing it.
    lcdFilterNormal(bitmap);
    const uint8_t normal[9] = { 0, 0, 5, 55, 60, 55, 5, 0, 0 };
    EXPECT_TRUE(std::equal(row, row + 9, normal));
    uint8_t light[9] = { 0, 0, 0, 0, 180, 0, 0, 0, 0 };
    GlyphBitmap lightBitmap { 3, 1, 0, 0, 0, 0, 9, 9, light };
    // The light filter reaches one sample to either side with equal weights: 180 / 3 = 60.
    lcdFilterLight(lightBitmap);
    const uint8_t lightExpected[9] = { 0, 0, 0, 60, 60, 60, 0, 0, 0 };
    EXPECT_TRUE(std::equal(light, light + 9, lightExpected));

    // A 10-pixel row packs into 2 bytes, the second holding the last 2 pixels in its top bits.
    uint8_t pixels[20] = { 255, 0, 200, 0, 0, 0, 0, 130, 128, 127, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255 };
    GlyphBitmap mono { 10, 2, 0, 0, 0, 0, 10, 20, pixels };
    // Packs in place, so the second row moves up to byte 2 of the same buffer. The threshold is
    // inclusive: 128 sets its bit and 127 does not. In the first row, pixels 0, 2 and 7 are lit,
    // giving 10100001 = 0xA1, and then pixel 8 alone, giving 0x80. The unused low bits of the last
    // byte are zero.
    monoThreshold(128, mono);
    EXPECT_EQ(mono.rowBytes, 2);
    EXPECT_EQ(pixels[0], 0xA1);
    EXPECT_EQ(pixels[1], 0x80);
    EXPECT_EQ(pixels[2], 0x00);
    EXPECT_EQ(pixels[3], 0xC0);
}
