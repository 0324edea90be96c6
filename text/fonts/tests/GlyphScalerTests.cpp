// Glyph outlines and coverage against FreeType on installed fonts.

#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

// One path operation in a form shared by both engines' outlines. points holds x, y pairs, enough
// for a cubic's two control points and end; count is in points, so the values past 2 * count take
// no part in equality.
struct Segment {
    int code;
    int64_t points[6];
    int count;
    bool operator==(const Segment& other) const
    {
        if (code != other.code || count != other.count)
            return false;
        for (int i = 0; i < 2 * count; ++i)
            if (points[i] != other.points[i])
                return false;
        return true;
    }
};

std::string describe(const std::vector<Segment>& segments)
{
    std::string text;
    for (const Segment& s : segments) {
        text += std::to_string(s.code) + ":";
        for (int i = 0; i < 2 * s.count; ++i)
            text += " " + std::to_string(s.points[i]);
        text += "\n";
    }
    return text;
}

// Our path words, with coordinates divided by the given number of 16.16 units per FreeType unit;
// lines and curves that start and end at the current point are dropped.
std::vector<Segment> ourSegments(const GlyphOutline& outline, int64_t unit)
{
    std::vector<Segment> segments;
    int64_t currentX = 0, currentY = 0;
    // The path is a flat run of words, a code followed by its coordinates, so the step depends on
    // the code: a line takes 3 words, a quadratic 5 and a cubic 7.
    for (uint32_t i = 0; i < outline.wordCount;) {
        int code = outline.path[i++];
        int count = code == PathMove || code == PathLine ? 1 : code == PathQuadratic ? 2 : 3;
        Segment s { code, {}, count };
        for (int k = 0; k < 2 * count; ++k)
            s.points[k] = outline.path[i++];
        for (int k = 0; k < 2 * count; ++k) {
            // The remainder is tested before the division because dividing would hide it: 1536
            // leaves 512 and fails here, yet 1536 / 1024 gives 1 and could pass for an exact
            // match.
            EXPECT_EQ(s.points[k] % unit, 0) << "not a whole 1/64 pixel";
            s.points[k] /= unit;
        }
        int64_t endX = s.points[2 * count - 2], endY = s.points[2 * count - 1];
        // A quadratic that returns to its start is dropped whatever its control point, while a
        // cubic that does so is kept. Collector::add applies the same rule; the two must stay in
        // step or the lists no longer line up.
        bool degenerate = code != PathMove && endX == currentX && endY == currentY
            && (code == PathLine || code == PathQuadratic);
        currentX = endX;
        currentY = endY;
        if (!degenerate)
            segments.push_back(s);
    }
    return segments;
}

// Receives FreeType's decomposed outline and records it as Segments. The four callbacks pass their
// points, the end point last, to add; user is the Collector itself, and current starts at the
// origin as in ourSegments.
struct Collector {
    std::vector<Segment> segments;
    FT_Vector current {};
    static int moveTo(const FT_Vector* to, void* user) { return add(user, PathMove, { to }); }
    static int lineTo(const FT_Vector* to, void* user) { return add(user, PathLine, { to }); }
    static int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) { return add(user, PathQuadratic, { c, to }); }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) { return add(user, PathCubic, { c1, c2, to }); }
    static int add(void* user, int code, std::initializer_list<const FT_Vector*> points)
    {
        auto* self = static_cast<Collector*>(user);
        Segment s { code, {}, int(points.size()) };
        int k = 0;
        for (const FT_Vector* p : points) {
            s.points[k++] = p->x;
            s.points[k++] = p->y;
        }
        const FT_Vector* end = *(points.end() - 1);
        bool degenerate = code != PathMove && end->x == self->current.x && end->y == self->current.y && (code == PathLine || code == PathQuadratic);
        self->current = *end;
        if (!degenerate)
            self->segments.push_back(s);
        return 0;
    }
};

std::vector<Segment> freeTypeSegments(FT_Outline* outline)
{
    Collector collector;
    FT_Outline_Funcs funcs { &Collector::moveTo, &Collector::lineTo, &Collector::conicTo, &Collector::cubicTo, 0, 0 };
    FT_Outline_Decompose(outline, &funcs, &collector);
    // A contour of a single point draws nothing; the engine emits no move for it.
    std::vector<Segment> drawn;
    for (size_t i = 0; i < collector.segments.size(); ++i) {
        // FreeType closes a one-point contour with a line back to its start. add has already
        // dropped that line as degenerate, so what remains is a move followed by another move or
        // by the end of the list.
        bool lone = collector.segments[i].code == PathMove && (i + 1 == collector.segments.size() || collector.segments[i + 1].code == PathMove);
        if (!lone)
            drawn.push_back(collector.segments[i]);
    }
    return drawn;
}

// A FreeType library with one face on it. FreeType does not copy the bytes given to
// FT_New_Memory_Face, so the vector must outlive this object; the tests declare their
// ScalerFixture first, so it is destroyed last.
struct FreeTypeFace {
    FT_Library library {};
    FT_Face face {};
    explicit FreeTypeFace(const std::vector<uint8_t>& bytes)
    {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    }
    ~FreeTypeFace()
    {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

struct ScalerFixture {
    OpenedFont opened;
    GlyphScaler* scaler { nullptr };
    GlyphOutline outline {};
    GlyphBitmap bitmap {};
    explicit ScalerFixture(const char* path, int32_t antialias = AntialiasGray, int32_t flags = 0)
        : opened(readFile(path))
    {
        EngineStatus status = 0;
        if (opened.font)
            scaler = scalerOpen(plainEngineAllocator(), &status, opened.font, plainEngineAllocator(), antialias, flags);
    }
    ~ScalerFixture()
    {
        // The destructor body runs before the members are destroyed, so the scaler is closed while
        // the font in opened still exists. free accepts null, which covers a test that never asked
        // for a bitmap.
        scalerClose(scaler);
        std::free(outline.path);
        std::free(bitmap.buffer);
    }
};

struct OutlineCase {
    const char* path;
    Fixed16_16 scale; // the transform's scale: 16.16 units per font unit is scale / unitsPerEm
};

class FontsUnhintedOutlines : public ::testing::TestWithParam<OutlineCase> { };

} // namespace

TEST_P(FontsUnhintedOutlines, EqualFreeTypeInFontUnits)
{
    GLIMT_REQUIRE_FONT(GetParam().path);
    ScalerFixture fixture(GetParam().path);
    ASSERT_NE(fixture.scaler, nullptr);
    FreeTypeFace reference(fixture.opened.bytes);
    // At these sizes a font unit is a whole number of 1/64 pixels, so FreeType's 26.6 outline
    // is exact and ours (16.16) must equal it times 1024.
    const int64_t unit = 1024;
    ASSERT_EQ(FT_Set_Pixel_Sizes(reference.face, 0, FT_UInt(GetParam().scale >> 16)), 0);
    GlyphTransform transform { GetParam().scale, 0, 0, GetParam().scale, 0, 0 };
    int mismatches = 0;
    uint32_t glyphs = scalerGlyphCount(fixture.scaler);
    ASSERT_EQ(FT_Long(glyphs), reference.face->num_glyphs);
    for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        EngineStatus status = 0;
        scalerGetOutline(fixture.scaler, &status, glyph, transform, fixture.outline);
        ASSERT_EQ(status, 0) << "glyph " << glyph;
        ASSERT_EQ(FT_Load_Glyph(reference.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        std::vector<Segment> ours = ourSegments(fixture.outline, unit);
        std::vector<Segment> theirs = freeTypeSegments(&reference.face->glyph->outline);
        // mismatches goes up only when the lists differ, since && stops at equal ones. The first
        // three are printed in full; later ones are just counted and reported by the check after
        // the loop.
        if (ours != theirs && mismatches++ < 3)
            ADD_FAILURE() << "glyph " << glyph << "\nours:\n" << describe(ours) << "FreeType:\n" << describe(theirs);
        // A CFF advance is the charstring's width, which may have a fraction; FreeType takes the
        // whole-unit hmtx value of an OpenType font. A font unit is 64 units here.
        int64_t advanceTolerance = sfntHasCffOutlines(fixture.opened.font) ? 63 : 0;
        EXPECT_NEAR(int64_t(fixture.outline.advanceX) / unit, reference.face->glyph->metrics.horiAdvance, advanceTolerance) << glyph;
        // The bounds are the extremes of every drawn point, control points included.
        int64_t xMin = 0, yMax = 0;
        // Lets the first drawn point set both bounds, so that the starting 0 does not count as a
        // point. A blank glyph leaves both at 0.
        bool first = true;
        for (const Segment& segment : theirs) {
            // Skipping moves loses no extreme: FreeType's contour ends where it began, so its
            // start is counted as the end point of a later segment.
            if (segment.code == PathMove)
                continue;
            for (int k = 0; k < segment.count; ++k) {
                xMin = first ? segment.points[2 * k] : std::min(xMin, segment.points[2 * k]);
                yMax = first ? segment.points[2 * k + 1] : std::max(yMax, segment.points[2 * k + 1]);
                first = false;
            }
        }
        EXPECT_EQ(fixture.outline.xMin / unit, xMin) << glyph;
        EXPECT_EQ(fixture.outline.yMax / unit, yMax) << glyph;
    }
    EXPECT_EQ(mismatches, 0);
}

// A font of 2048 units per em at 1024 pixels has units of 32/64 pixel; one of 1000 units per em at
// 1000 pixels has units of 64/64. Both are whole, as the comparison needs.
INSTANTIATE_TEST_SUITE_P(Fonts, FontsUnhintedOutlines,
    ::testing::Values(OutlineCase { dejaVuSansPath, 1024 << 16 }, OutlineCase { dejaVuSansBoldPath, 1024 << 16 },
        OutlineCase { latinModernPath, 1000 << 16 }, OutlineCase { cantarellPath, 1000 << 16 }),
    [](const ::testing::TestParamInfo<OutlineCase>& info) { return fontTestName(info.param.path) + "_" + std::to_string(info.param.scale >> 16); });

namespace {

// For example, 32 * 64 = 2048 is 32 pixels, which makes a unit of a 2048-unit em exactly 1/64
// pixel; 4000 is 62.5 pixels, which makes a unit of a 1000-unit em 4/64.
struct CoverageCase {
    const char* path;
    FT_F26Dot6 size; // 26.6 pixels per em; chosen so that a font unit is a whole 1/64 pixel
};

class FontsUnhintedCoverage : public ::testing::TestWithParam<CoverageCase> { };

} // namespace

TEST_P(FontsUnhintedCoverage, AgreesWithFreeType)
{
    GLIMT_REQUIRE_FONT(GetParam().path);
    ScalerFixture fixture(GetParam().path, AntialiasGray, 0);
    ASSERT_NE(fixture.scaler, nullptr);
    FreeTypeFace reference(fixture.opened.bytes);
    // At 72 dots per inch a point is a pixel. The same 26.6 size shifted left by 10 is the 16.16
    // scale for our side: 2048 << 10 equals 32 << 16.
    ASSERT_EQ(FT_Set_Char_Size(reference.face, 0, GetParam().size, 72, 72), 0);
    Fixed16_16 scale = Fixed16_16(GetParam().size << 10);
    // y grows downwards in the bitmap, as in FreeType's rows.
    GlyphTransform transform { scale, 0, 0, -scale, 0, 0 };
    EngineStatus status = 0;
    int worstStraight = 0;
    int worstCurved = 0;
    int64_t totalDifference = 0;
    int64_t pixels = 0;
    int straightGlyphs = 0;
    uint32_t glyphs = std::min<uint32_t>(scalerGlyphCount(fixture.scaler), 1500);
    for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        scalerGetOutline(fixture.scaler, &status, glyph, transform, fixture.outline);
        bool straight = fixture.outline.quadraticCount == 0 && fixture.outline.cubicCount == 0;
        // A blank glyph has no curves and so passes for straight; asking for a line keeps it out
        // of the count.
        straightGlyphs += straight && fixture.outline.lineCount > 0;
        scalerRenderBitmap(fixture.scaler, &status, glyph, transform, fixture.bitmap);
        ASSERT_EQ(status, 0) << glyph;
        ASSERT_EQ(FT_Load_Glyph(reference.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER), 0);
        const FT_Bitmap& theirs = reference.face->glyph->bitmap;
        const GlyphBitmap& ours = fixture.bitmap;
        // Reads our bitmap as 0 outside its box, so a pixel covered by FreeType alone counts as a
        // difference at its full value.
        auto ourValue = [&](int x, int y) {
            return (x >= 0 && y >= 0 && x < ours.width && y < ours.height) ? int(ours.buffer[y * ours.rowBytes + x]) : 0;
        };
        for (unsigned row = 0; row < theirs.rows; ++row) {
            for (unsigned column = 0; column < theirs.width; ++column) {
                // Both positions go through the common origin. bitmap_top counts upwards from the
                // baseline and our rows count downwards, hence the minus: with bitmap_top 20 and
                // ours.top -20, row 3 is y = -17 and so row 3 of ours.
                int x = reference.face->glyph->bitmap_left + int(column) - ours.left;
                int y = -reference.face->glyph->bitmap_top + int(row) - ours.top;
                int difference = std::abs(ourValue(x, y) - int(theirs.buffer[row * theirs.pitch + column]));
                (straight ? worstStraight : worstCurved) = std::max(straight ? worstStraight : worstCurved, difference);
                totalDifference += difference;
                ++pixels;
            }
        }
        // Every pixel we cover lies inside FreeType's bitmap.
        for (int y = 0; y < ours.height; ++y)
            for (int x = 0; x < ours.width; ++x) {
                int column = x + ours.left - reference.face->glyph->bitmap_left;
                int row = y + ours.top + reference.face->glyph->bitmap_top;
                bool inside = column >= 0 && row >= 0 && column < int(theirs.width) && row < int(theirs.rows);
                EXPECT_TRUE(inside || ourValue(x, y) <= 1) << "glyph " << glyph << " covers " << x << "," << y;
            }
    }
    // Straight edges are rasterised alike to within one level. Curves differ by how finely each
    // rasteriser flattens them: ours keeps every piece within 1/32 pixel of the curve, FreeType's
    // is coarser, so single pixels on curves may differ by a few levels.
    EXPECT_LE(worstStraight, 2);
    EXPECT_LE(worstCurved, 64);
    // The mean is taken over the pixels of FreeType's bitmaps, those blank in both included. With
    // no pixels at all it would be 0 / 0, a NaN, which fails this comparison too.
    EXPECT_LT(double(totalDifference) / double(pixels), 2.5);
    EXPECT_GT(pixels, 10000);
    RecordProperty("worstCurved", worstCurved);
    std::printf("straight glyphs %d, worst straight %d, worst curved %d, mean %.4f\n", straightGlyphs, worstStraight, worstCurved,
        double(totalDifference) / double(pixels));
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontsUnhintedCoverage,
    ::testing::Values(CoverageCase { dejaVuSansPath, 32 * 64 }, CoverageCase { dejaVuSansPath, 64 * 64 },
        CoverageCase { latinModernPath, 4000 }, CoverageCase { cantarellPath, 1000 }),
    [](const ::testing::TestParamInfo<CoverageCase>& info) { return fontTestName(info.param.path) + "_" + std::to_string(info.param.size); });

namespace {

// Gathers a polygon in 26.6 from path operations, for FreeType.
struct PolygonRecorder final : PathCallbacks {
    std::vector<FT_Vector> points;
    // The index of each contour's last point, the form FT_Outline expects: two squares give 3 and
    // 7.
    std::vector<short> contourEnds;
    // 16.16 to 26.6, rounded to nearest with halves upwards: 1535 becomes 1 and 1536 becomes 2.
    static FT_Pos snap(Fixed16_16 v) { return (FT_Pos(v) + 512) >> 10; }
    void move(PathPoint to) override
    {
        // A move ends the contour before it. No move follows the last contour, so the caller must
        // add its end after the final operation.
        if (!points.empty())
            contourEnds.push_back(short(points.size() - 1));
        points.push_back(FT_Vector { snap(to.x), snap(to.y) });
    }
    void line(PathPoint to) override { points.push_back(FT_Vector { snap(to.x), snap(to.y) }); }
    void quadratic(PathPoint, PathPoint) override { }
    void cubic(PathPoint, PathPoint, PathPoint) override { }
};

} // namespace

TEST(FontsScanConverter, SamePolygonsGiveFreeTypesCoverage)
{
    // The glyphs flattened to lines and snapped to 1/64 pixel, so both rasterisers receive the
    // very same polygons. The areas agree; the byte of an area differs by up to one level in
    // each direction (ours rounds (a - a/256) / 256, FreeType truncates, and subtracts one more
    // for contours wound the other way), so two levels separate the results at most.
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    ScalerFixture fixture(dejaVuSansPath, AntialiasGray, 0);
    ASSERT_NE(fixture.scaler, nullptr);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    EngineStatus status = 0;
    // Set before the first outline is fetched. The loop below reads one point for an operation,
    // which fits moves and lines; a curve would stop the test at the assertion on code.
    scalerSetCurveMode(fixture.scaler, &status, CurveLines);
    int worst = 0;
    int64_t pixels = 0;
    for (Fixed16_16 size : { 11 << 16, 23 << 16, 47 << 16 }) {
        GlyphTransform transform { size, 0, 0, -size, 0x3000, 0x5000 };
        for (uint32_t glyph = 1; glyph < 400; ++glyph) {
            scalerGetOutline(fixture.scaler, &status, glyph, transform, fixture.outline);
            ASSERT_EQ(status, 0);
            PolygonRecorder polygon;
            for (uint32_t i = 0; i < fixture.outline.wordCount;) {
                int code = fixture.outline.path[i++];
                PathPoint point { fixture.outline.path[i], fixture.outline.path[i + 1] };
                i += 2;
                ASSERT_TRUE(code == PathMove || code == PathLine);
                code == PathMove ? polygon.move(point) : polygon.line(point);
            }
            if (polygon.points.empty())
                continue;
            polygon.contourEnds.push_back(short(polygon.points.size() - 1));
            std::vector<char> tags(polygon.points.size(), FT_CURVE_TAG_ON);
            FT_Outline outline {};
            outline.n_points = short(polygon.points.size());
            outline.n_contours = short(polygon.contourEnds.size());
            outline.points = polygon.points.data();
            outline.tags = tags.data();
            outline.contours = polygon.contourEnds.data();
            outline.flags = FT_OUTLINE_NONE;
            FT_BBox box;
            FT_Outline_Get_CBox(&outline, &box);
            // The box is widened to whole pixels, the shift rounding down for negative values too:
            // xMin -70 gives -2, xMax 130 gives (130 + 63) >> 6 = 3, and the width is 5.
            int left = int(box.xMin >> 6), top = int(box.yMin >> 6);
            int width = int((box.xMax + 63) >> 6) - left, height = int((box.yMax + 63) >> 6) - top;
            std::vector<uint8_t> theirs(size_t(width) * height);
            FT_Bitmap target {};
            target.rows = unsigned(height);
            target.width = unsigned(width);
            target.pitch = width;
            target.buffer = theirs.data();
            target.num_grays = 256;
            target.pixel_mode = FT_PIXEL_MODE_GRAY;
            // FreeType draws relative to the bitmap's lower left corner, so the box is moved there
            // by whole pixels, which leaves the coverage unchanged. The outline shares its points
            // with polygon, so the shift must be undone before our converter reads them.
            FT_Outline_Translate(&outline, -left * 64, -top * 64);
            ASSERT_EQ(FT_Outline_Get_Bitmap(library, &outline, &target), 0);
            FT_Outline_Translate(&outline, left * 64, top * 64);
            // Our converter over the same snapped points.
            ScanConverter& converter = fixture.scaler->scanConverter;
            converter.reset();
            size_t start = 0;
            for (short end : polygon.contourEnds) {
                // Ends are inclusive: 3 and 7 give points 0 to 3 and 4 to 7. Shifting by 10 takes
                // 26.6 back to 16.16 without rounding, so the converter sees the polygon FreeType
                // saw.
                for (size_t k = start; k <= size_t(end); ++k) {
                    PathPoint p { Fixed16_16(polygon.points[k].x << 10), Fixed16_16(polygon.points[k].y << 10) };
                    k == start ? converter.move(p) : converter.line(p);
                }
                start = size_t(end) + 1;
            }
            converter.finish();
            std::vector<uint8_t> ours(converter.bytesNeeded());
            ASSERT_TRUE(converter.render(ours.data(), ours.size()));
            int ourWidth = converter.right() - converter.left();
            // FreeType's rows run from the top (largest y) down.
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) {
                    // With top -2 and height 5, row 0 is y = 2 and row 4 is y = -2. Outside our
                    // own box our value is taken as 0.
                    int y = top + height - 1 - row;
                    int x = left + column;
                    int ox = x - converter.left(), oy = y - converter.top();
                    int value = (ox >= 0 && oy >= 0 && ox < ourWidth && oy < converter.bottom() - converter.top()) ? ours[size_t(oy) * ourWidth + ox] : 0;
                    int difference = std::abs(value - int(theirs[size_t(row) * width + column]));
                    worst = std::max(worst, difference);
                    ++pixels;
                }
            }
        }
    }
    FT_Done_FreeType(library);
    EXPECT_LE(worst, 2);
    EXPECT_GT(pixels, 10000);
}

TEST(FontsScanConverter, BandsGiveTheWholeBoxsCoverage)
{
    // A tall box is accumulated a band of rows at a time; the coverage must not depend on
    // where the bands fall, down to one row per band.
    GLIMT_REQUIRE_FONT(dejaVuSansPath);
    ScalerFixture fixture(dejaVuSansPath, AntialiasGray, 0);
    ASSERT_NE(fixture.scaler, nullptr);
    EngineStatus status = 0;
    ScanConverter& converter = fixture.scaler->scanConverter;
    for (Fixed16_16 size : { 9 << 16, 61 << 16 }) {
        GlyphTransform transform { size, 0x2800, 0, -size, 0x3000, 0x5000 };
        for (uint32_t glyph = 1; glyph < 120; ++glyph) {
            scalerGetOutline(fixture.scaler, &status, glyph, transform, fixture.outline);
            ASSERT_EQ(status, 0);
            std::vector<uint8_t> whole, banded;
            for (int64_t bandCells : { ScanConverter::defaultBandCells, int64_t(1), int64_t(200) }) {
                converter.reset();
                converter.setBandCells(bandCells);
                for (uint32_t i = 0; i < fixture.outline.wordCount;) {
                    int code = fixture.outline.path[i++];
                    // For a curve this is the first control point, with the others after it. A
                    // quadratic has 4 coordinates and a cubic 6, and i must move by as many to
                    // land on the next code.
                    PathPoint to { fixture.outline.path[i], fixture.outline.path[i + 1] };
                    if (code == PathMove || code == PathLine) {
                        code == PathMove ? converter.move(to) : converter.line(to);
                        i += 2;
                    } else if (code == PathQuadratic) {
                        converter.quadratic(to, PathPoint { fixture.outline.path[i + 2], fixture.outline.path[i + 3] });
                        i += 4;
                    } else {
                        converter.cubic(to, PathPoint { fixture.outline.path[i + 2], fixture.outline.path[i + 3] }, PathPoint { fixture.outline.path[i + 4], fixture.outline.path[i + 5] });
                        i += 6;
                    }
                }
                converter.finish();
                // The default size comes first and fills whole, the reference; the later passes
                // write banded. For a blank glyph whole stays empty, and the test on bandCells
                // keeps the later passes from writing to it.
                std::vector<uint8_t>& out = whole.empty() && bandCells == ScanConverter::defaultBandCells ? whole : banded;
                // The buffer starts with a value other than 0, so that a pixel one pass fails to
                // write does not pass for an empty one.
                out.assign(converter.bytesNeeded(), 0xAB);
                ASSERT_TRUE(converter.render(out.data(), out.size()));
                ASSERT_EQ(status, 0);
                if (&out == &banded)
                    ASSERT_EQ(banded, whole) << "glyph " << glyph << " band cells " << bandCells;
            }
        }
    }
    converter.setBandCells(ScanConverter::defaultBandCells);
}

// The square runs from 0.25 to 1.25 on both axes, so it touches 2 by 2 pixels with areas of 9/16,
// 3/16, 3/16 and 1/16.
TEST(FontsScanConverter, UnitSquareCoversExactAreas)
{
    ScanConverter converter;
    EngineStatus status = 0;
    converter.init(plainEngineAllocator(), &status);
    converter.reset();
    converter.move(PathPoint { 0x4000, 0x4000 });
    converter.line(PathPoint { 0x14000, 0x4000 });
    converter.line(PathPoint { 0x14000, 0x14000 });
    converter.line(PathPoint { 0x4000, 0x14000 });
    // The fourth side is not given as a line; the expected values need the contour closed back to
    // its first point.
    converter.finish();
    ASSERT_EQ(converter.bytesNeeded(), 4u);
    uint8_t coverage[4];
    ASSERT_TRUE(converter.render(coverage, 4));
    // With a full pixel at 65536, 9/16 is 36864; less its 256th part, 144, and divided by 256 that
    // is 143.4, hence 143 and not 144. In the same way 3/16 gives 47.8, so 48, and 1/16 gives
    // 15.9, so 16.
    EXPECT_EQ(coverage[0], 143);
    EXPECT_EQ(coverage[1], 48);
    EXPECT_EQ(coverage[2], 48);
    EXPECT_EQ(coverage[3], 16);
    converter.release();
}

TEST(FontsCffHinting, GlyphEdgesFollowFreeTypesHinter)
{
    // The top and bottom of hinted glyphs (the extremes of y, where zones and stems decide)
    // against FreeType's CFF hinter.
    for (const char* path : { latinModernPath, cantarellPath }) {
        GLIMT_REQUIRE_FONT(path);
        ScalerFixture fixture(path, AntialiasGray, ScalerHinting);
        ASSERT_NE(fixture.scaler, nullptr);
        FreeTypeFace reference(fixture.opened.bytes);
        EngineStatus status = 0;
        int agreeing = 0, edges = 0;
        for (int ppem : { 11, 12, 13, 15, 17, 19, 24 }) {
            FT_Set_Pixel_Sizes(reference.face, 0, FT_UInt(ppem));
            GlyphTransform transform { ppem << 16, 0, 0, ppem << 16, 0, 0 };
            for (uint32_t glyph = 1; glyph < 300; ++glyph) {
                scalerGetOutline(fixture.scaler, &status, glyph, transform, fixture.outline);
                ASSERT_EQ(status, 0);
                // A nonzero result from FT_Load_Glyph is an error. The load leaves hinting on,
                // unlike in the unhinted tests, as the hinted edges are what is compared; blank
                // glyphs have none.
                if (fixture.outline.wordCount == 0 || FT_Load_Glyph(reference.face, glyph, FT_LOAD_NO_BITMAP))
                    continue;
                FT_BBox box;
                FT_Outline_Get_CBox(&reference.face->glyph->outline, &box);
                // Adds 1 or 0. Our 16.16 bound is rounded to 26.6 and may lie at most 2/64 pixel
                // from FreeType's: 9728 becomes 10, which agrees with values from 8 to 12.
                agreeing += std::llabs(((int64_t(fixture.outline.yMin) + 512) >> 10) - box.yMin) <= 2;
                agreeing += std::llabs(((int64_t(fixture.outline.yMax) + 512) >> 10) - box.yMax) <= 2;
                edges += 2;
            }
        }
        EXPECT_GT(double(agreeing) / edges, 0.85) << path << ": " << agreeing << " of " << edges;
    }
}

TEST(FontsScanConverter, EvenOddLeavesTheInnerOfTwoLikeWoundSquaresEmpty)
{
    // A 10-pixel square with a 4-pixel square inside it, both wound the same way, the outer one
    // half a pixel off the grid on the left: the nonzero rule fills the inner square, the
    // even-odd rule leaves it empty; the half-covered column is half covered under both.
    EngineStatus status = 0;
    // inner is the coverage expected inside the small square, where both contours wind the same
    // way: the winding number is 2, which is nonzero but even.
    struct Case {
        bool evenOdd;
        int inner;
    };
    for (Case c : { Case { false, 255 }, Case { true, 0 } }) {
        ScanConverter converter;
        converter.init(plainEngineAllocator(), &status);
        converter.setEvenOdd(c.evenOdd);
        // Corners are given in the same order on both calls, which is what makes the squares wind
        // alike; reversing one would bring the winding inside down to 0, and both rules would
        // leave it empty.
        auto square = [&](double x0, double y0, double side) {
            auto p = [](double x, double y) { return PathPoint { Fixed16_16(x * 65536), Fixed16_16(y * 65536) }; };
            converter.move(p(x0, y0));
            converter.line(p(x0 + side, y0));
            converter.line(p(x0 + side, y0 + side));
            converter.line(p(x0, y0 + side));
        };
        square(0.5, 0, 10);
        square(3, 3, 4);
        converter.finish();
        std::vector<uint8_t> coverage(converter.bytesNeeded());
        ASSERT_TRUE(converter.render(coverage.data(), coverage.size()));
        int32_t width = converter.right() - converter.left();
        // The outer square spans x from 0.5 to 10.5 and so touches pixels 0 to 10, eleven columns.
        // The box starts at 0 on both axes, so at takes pixel coordinates directly.
        ASSERT_EQ(width, 11);
        auto at = [&](int x, int y) { return int(coverage[size_t(y) * width + x]); };
        EXPECT_EQ(at(5, 5), c.inner) << c.evenOdd;
        EXPECT_EQ(at(2, 5), 255) << c.evenOdd;
        EXPECT_NEAR(at(0, 5), 128, 1) << c.evenOdd;
        converter.release();
    }
    EXPECT_EQ(status, 0);
}
