// Hinted TrueType outlines against FreeType's full (version 35) interpreter.

#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/scaler/TrueTypeBackEnd.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// Measures how far hinted outlines lie from FreeType's, and checks gray hinting by comparing the
// scaler with itself. For the measurement, compareHinted loads each glyph in both engines,
// ourPoints and HintedOutlineCollector flatten the two outlines into coordinate lists in the same
// order, and the differences are tallied here. The tests then judge shares of the tally, not
// single glyphs. One GlyphOutline is reused from call to call and its path is freed once at the
// end, and scalers are closed while their font is still open.
struct HintingStatistics {
    // Counts coordinates, x and y separately, so the end of a line adds two.
    int64_t points { 0 };
    int64_t exact { 0 };
    // The classes are nested: a difference of 0 counts in all three, 1 in this one and the next,
    // 63 only in withinPixel and 64 in none.
    int64_t withinOne { 0 };
    int64_t withinPixel { 0 };
    int64_t worst { 0 };
    int64_t glyphs { 0 };
    int64_t exactGlyphs { 0 };
};

// The points of a glyph's outline, in 26.6: ours from the path words (16.16), FreeType's from
// its outline; both walked as move, line and curve points in order.
std::vector<int64_t> ourPoints(const GlyphOutline& outline)
{
    std::vector<int64_t> points;
    // The loop header does not advance i; the body steps over the code word and then two words for
    // each point.
    for (uint32_t i = 0; i < outline.wordCount;) {
        int code = outline.path[i++];
        int count = code == PathMove || code == PathLine ? 1 : code == PathQuadratic ? 2 : 3;
        // Adding 512 before the shift rounds to the nearest 1/64 pixel: 1.0 is 65536, and 66048 >>
        // 10 = 64. Widening first keeps the sum from overflowing near the 32-bit limit.
        for (int k = 0; k < 2 * count; ++k)
            points.push_back((int64_t(outline.path[i++]) + 512) >> 10);
    }
    return points;
}

struct HintedOutlineCollector {
    std::vector<int64_t> points;
    // FreeType takes plain C callbacks, so these are static and find their collector through the
    // user pointer. Control points are listed before the end point, as in the path words.
    static int moveTo(const FT_Vector* to, void* user) { return add(user, { to }); }
    static int lineTo(const FT_Vector* to, void* user) { return add(user, { to }); }
    static int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) { return add(user, { c, to }); }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) { return add(user, { c1, c2, to }); }
    static int add(void* user, std::initializer_list<const FT_Vector*> points)
    {
        auto* self = static_cast<HintedOutlineCollector*>(user);
        for (const FT_Vector* p : points) {
            self->points.push_back(p->x);
            self->points.push_back(p->y);
        }
        // Zero tells FreeType to continue; any other value would abort the decomposition.
        return 0;
    }
};

// The antialias mode and loadTarget have to describe the same kind of rendering, or the tally
// compares two different hinting modes.
HintingStatistics compareHinted(const char* path, int32_t antialias, FT_UInt interpreter, int32_t loadTarget, const std::vector<int>& sizes, uint32_t glyphLimit)
{
    HintingStatistics statistics;
    OpenedFont opened(readFile(path));
    EngineStatus status = 0;
    GlyphScaler* scaler = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), antialias, ScalerHinting);
    // An ASSERT macro returns void and cannot be used in a function with a result, so the null
    // case is handled by hand and yields a tally of zeros.
    EXPECT_NE(scaler, nullptr);
    if (!scaler)
        return statistics;
    FT_Library library;
    FT_Init_FreeType(&library);
    // Set before any glyph is loaded; otherwise FreeType would hint with whatever interpreter
    // version it defaults to.
    FT_Property_Set(library, "truetype", "interpreter-version", &interpreter);
    FT_Face face;
    FT_New_Memory_Face(library, opened.bytes.data(), FT_Long(opened.bytes.size()), 0, &face);
    GlyphOutline outline {};
    for (int ppem : sizes) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
        // The scale is pixels per em in 16.16 on both axes, so 12 pixels is 12 << 16 = 786432.
        GlyphTransform transform { ppem << 16, 0, 0, ppem << 16, 0, 0 };
        uint32_t glyphs = std::min<uint32_t>(scalerGlyphCount(scaler), glyphLimit);
        for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
            scalerGetOutline(scaler, &status, glyph, transform, outline);
            EXPECT_EQ(status, 0);
            // FT_LOAD_NO_BITMAP keeps an embedded bitmap from replacing the outline. A glyph
            // FreeType cannot load is left out of the tally.
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | loadTarget))
                continue;
            HintedOutlineCollector collector;
            FT_Outline_Funcs funcs { &HintedOutlineCollector::moveTo, &HintedOutlineCollector::lineTo, &HintedOutlineCollector::conicTo, &HintedOutlineCollector::cubicTo, 0, 0 };
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &collector);
            std::vector<int64_t> ours = ourPoints(outline);
            if (ours.size() != collector.points.size())
                continue; // glyphs whose contour walks differ (single points, degenerate curves)
            ++statistics.glyphs;
            bool exact = true;
            for (size_t i = 0; i < ours.size(); ++i) {
                int64_t difference = std::llabs(ours[i] - collector.points[i]);
                statistics.worst = std::max(statistics.worst, difference);
                statistics.exact += difference == 0;
                statistics.withinOne += difference <= 1;
                statistics.withinPixel += difference < 64;
                exact &= difference == 0;
                ++statistics.points;
            }
            // A glyph without points, such as a space, has two empty lists and counts as exact.
            statistics.exactGlyphs += exact;
        }
    }
    std::free(outline.path);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    scalerClose(scaler);
    return statistics;
}

} // namespace

TEST(FontsTrueTypeHinting, MonochromeOutlinesFollowTheFullInterpreter)
{
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    HintingStatistics s = compareHinted(dejaVuSansPath, AntialiasMonochrome, TT_INTERPRETER_VERSION_35, FT_LOAD_TARGET_MONO, { 9, 11, 12, 13, 16, 20, 27 }, 700);
    std::printf("glyphs %lld (exact %lld), points %lld: exact %.4f, within 1/64 px %.4f, within a pixel %.4f, worst %lld/64 px\n",
        (long long)s.glyphs, (long long)s.exactGlyphs, (long long)s.points, double(s.exact) / double(s.points),
        double(s.withinOne) / double(s.points), double(s.withinPixel) / double(s.points), (long long)s.worst);
    // Skipped glyphs add no points, so this floor stops the shares below from being judged on a
    // small remainder.
    ASSERT_GT(s.points, 100000);
    // The intended differences (exact divisions in IUP and IP where FreeType multiplies by a
    // 16.16 ratio, among others in the folder's README) move points by 1/64 pixel; a few
    // glyphs differ by whole pixels.
    EXPECT_GT(double(s.exact) / double(s.points), 0.89);
    EXPECT_GT(double(s.withinOne) / double(s.points), 0.97);
    EXPECT_GT(double(s.withinPixel) / double(s.points), 0.99);
}

TEST(FontsTrueTypeHinting, GrayModeFitsHeightsToThePixelGrid)
{
    // Gray bitmaps are hinted in the fractional-axis mode: y to whole pixels, x at 1/16 pixel.
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont opened(readFile(dejaVuSansPath));
    EngineStatus status = 0;
    GlyphScaler* hinted = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), AntialiasGray, ScalerHinting);
    // The unhinted scaler is the control: it shows that the heights do not fall on whole pixels by
    // themselves.
    GlyphScaler* plain = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), AntialiasGray, 0);
    ASSERT_NE(hinted, nullptr);
    GlyphOutline outline {};
    int hintedOnGrid = 0, plainOnGrid = 0, glyphs = 0;
    GlyphTransform transform { 12 << 16, 0, 0, 12 << 16, 0, 0 };
    for (uint32_t glyph = 36; glyph < 300; ++glyph) {
        scalerGetOutline(hinted, &status, glyph, transform, outline);
        // The low 16 bits are the fraction of a 16.16 value: 9.0 is 0x90000 and counts, 9.5 is
        // 0x98000 and does not.
        hintedOnGrid += (outline.yMax & 0xFFFF) == 0;
        scalerGetOutline(plain, &status, glyph, transform, outline);
        plainOnGrid += (outline.yMax & 0xFFFF) == 0;
        ++glyphs;
    }
    EXPECT_EQ(status, 0);
    // Of the 264 glyphs from 36 to 299, at least 238 must be on the grid when hinted, and at most
    // 65 when not.
    EXPECT_GT(hintedOnGrid, glyphs * 9 / 10);
    EXPECT_LT(plainOnGrid, glyphs / 4);
    std::free(outline.path);
    scalerClose(hinted);
    scalerClose(plain);
}

TEST(FontsTrueTypeHinting, ComplexGlyphsAreHintedAtTwiceTheSize)
{
    // In gray mode at small sizes a glyph of many strokes (the snowman at 12 pixels) is hinted
    // at 24 pixels with a control value snapshot of its own and halved: it equals the glyph
    // hinted at 24 pixels, halved. The next glyph is hinted at the normal size again.
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    OpenedFont opened(readFile(dejaVuSansPath));
    EngineStatus status = 0;
    GlyphScaler* scaler = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), AntialiasGray, ScalerHinting);
    GlyphScaler* fresh = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), AntialiasGray, ScalerHinting);
    ASSERT_NE(scaler, nullptr);
    GlyphTransform transform { 12 << 16, 0, 0, 12 << 16, 0, 0 };
    uint32_t snowman = sfntMapCharacter(&status, opened.font, 0x2603);
    uint32_t letter = sfntMapCharacter(&status, opened.font, 'H');
    GlyphOutline outline {}, reference {};
    scalerGetOutline(scaler, &status, snowman, transform, outline);
    GlyphTransform twice { 24 << 16, 0, 0, 24 << 16, 0, 0 };
    scalerGetOutline(fresh, &status, snowman, twice, reference);
    ASSERT_EQ(status, 0);
    // Equal lengths let one index address the same word in both paths.
    ASSERT_EQ(outline.wordCount, reference.wordCount);
    int points = 0;
    for (uint32_t i = 0; i < outline.wordCount;) {
        int code = outline.path[i++];
        int count = code <= 2 ? 1 : code == 3 ? 2 : 3;
        // Only coordinates are halved; the code words between them are stepped over. The division
        // truncates toward zero, so -3 must give -1, where a right shift would give -2.
        for (int k = 0; k < 2 * count; ++k, ++i, ++points)
            ASSERT_EQ(outline.path[i], reference.path[i] / 2) << "word " << i;
    }
    EXPECT_GT(points, 50);
    // The two scalers reach the letter by different routes, one after doubling internally and one
    // after an explicit 24 pixel request. Equal paths show that the internal doubling leaves
    // nothing behind that the explicit size change would not.
    scalerGetOutline(scaler, &status, letter, transform, outline);
    scalerGetOutline(fresh, &status, letter, transform, reference);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(std::vector<int32_t>(outline.path, outline.path + outline.wordCount),
        std::vector<int32_t>(reference.path, reference.path + reference.wordCount));
    EXPECT_EQ(outline.yMax & 0xFFFF, 0);
    std::free(outline.path);
    std::free(reference.path);
    scalerClose(scaler);
    scalerClose(fresh);
}
