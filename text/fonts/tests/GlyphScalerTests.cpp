// Glyph outlines and coverage against FreeType on installed fonts.

#include "text/fonts/scaler/GlyphScaler.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <cstdlib>
#include <gtest/gtest.h>

using namespace fontengine;
using namespace fontengine::testing;

namespace {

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
    for (uint32_t i = 0; i < outline.wordCount;) {
        int code = outline.path[i++];
        int count = code == PathMove || code == PathLine ? 1 : code == PathQuadratic ? 2 : 3;
        Segment s { code, {}, count };
        for (int k = 0; k < 2 * count; ++k)
            s.points[k] = outline.path[i++];
        for (int k = 0; k < 2 * count; ++k) {
            EXPECT_EQ(s.points[k] % unit, 0) << "not a whole 1/64 pixel";
            s.points[k] /= unit;
        }
        int64_t endX = s.points[2 * count - 2], endY = s.points[2 * count - 1];
        bool degenerate = code != PathMove && endX == currentX && endY == currentY
            && (code == PathLine || code == PathQuadratic);
        currentX = endX;
        currentY = endY;
        if (!degenerate)
            segments.push_back(s);
    }
    return segments;
}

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
        bool lone = collector.segments[i].code == PathMove && (i + 1 == collector.segments.size() || collector.segments[i + 1].code == PathMove);
        if (!lone)
            drawn.push_back(collector.segments[i]);
    }
    return drawn;
}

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
        scalerClose(scaler);
        std::free(outline.path);
        std::free(bitmap.buffer);
    }
};

struct OutlineCase {
    const char* path;
    Fixed16_16 scale; // the transform's scale: 16.16 units per font unit is scale / unitsPerEm
};

class UnhintedOutlines : public ::testing::TestWithParam<OutlineCase> { };

} // namespace

TEST_P(UnhintedOutlines, EqualFreeTypeInFontUnits)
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
        if (ours != theirs && mismatches++ < 3)
            ADD_FAILURE() << "glyph " << glyph << "\nours:\n" << describe(ours) << "FreeType:\n" << describe(theirs);
        // A CFF advance is the charstring's width, which may have a fraction; FreeType takes the
        // whole-unit hmtx value of an OpenType font. A font unit is 64 units here.
        int64_t advanceTolerance = sfntHasCffOutlines(fixture.opened.font) ? 63 : 0;
        EXPECT_NEAR(int64_t(fixture.outline.advanceX) / unit, reference.face->glyph->metrics.horiAdvance, advanceTolerance) << glyph;
        // The bounds are the extremes of every drawn point, control points included.
        int64_t xMin = 0, yMax = 0;
        bool first = true;
        for (const Segment& segment : theirs) {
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

INSTANTIATE_TEST_SUITE_P(Fonts, UnhintedOutlines,
    ::testing::Values(OutlineCase { dejaVuSansPath, 1024 << 16 }, OutlineCase { dejaVuSansBoldPath, 1024 << 16 },
        OutlineCase { latinModernPath, 1000 << 16 }, OutlineCase { cantarellPath, 1000 << 16 }));
