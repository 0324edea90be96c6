/*
 * Serves text layout and drawing from a movie font's own tables and shape records. Text goes from
 * a character code to a glyph index through glyphFor, and that index then leads to the advance and
 * the outline, while kerning is looked up by character codes instead. The object refers to the
 * font character without owning it, so the character must outlive it. canServe tells beforehand
 * whether a font has the layout data needed here.
 */
#include "movie/display/GlyphShapeFont.h"

#include "movie/GlyphShapes.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ShapeRecordReader.h"

namespace movie {

namespace {

constexpr uint8_t kHasLayout = 0x80;
constexpr uint8_t kSmallText = 0x20;

} // namespace

GlyphShapeFont::GlyphShapeFont(const SCharacter& font)
    : m_font(font)
    , m_codes(&font)
{
}

bool GlyphShapeFont::canServe(const SCharacter& font)
{
    return isGlyphShapeFont(font) && (font.typeData.fontFlags & kHasLayout) && font.typeData.advances;
}

int32_t GlyphShapeFont::emSquare() const
{
    return glyphShapeEmSquare(m_font);
}

bool GlyphShapeFont::isSmallText() const
{
    return m_font.typeData.fontFlags & kSmallText;
}

int32_t GlyphShapeFont::ascent() const
{
    // Taken as unsigned: a stored 0x9000 gives 36864, not a negative height.
    return uint16_t(m_font.typeData.ascent);
}

int32_t GlyphShapeFont::descent() const
{
    return uint16_t(m_font.typeData.descent);
}

int32_t GlyphShapeFont::glyphFor(uint16_t code) const
{
    int32_t glyph = m_codes.glyphOf(code);
    // The code table may name a glyph the font does not have; such a code counts as missing. A
    // negative result passes through.
    return glyph < m_font.typeData.glyphCount ? glyph : -1;
}

int32_t GlyphShapeFont::advance(int32_t glyph) const
{
    // The font's definition checked that the table holds an entry for every glyph.
    const uint8_t* advances = m_font.typeData.advances;
    if (!advances || glyph < 0 || glyph >= m_font.typeData.glyphCount)
        return 0;
    // Entries are signed 16-bit values, low byte first: glyph 3 reads bytes 6 and 7, and 0x38
    // followed by 0xFF gives -200.
    return int16_t(uint16_t(advances[2 * glyph] | advances[2 * glyph + 1] << 8));
}

bool GlyphShapeFont::hasKerning() const
{
    return m_font.typeData.kerning && !m_font.typeData.kerning->empty();
}

int32_t GlyphShapeFont::kerning(uint16_t first, uint16_t second) const
{
    if (!m_font.typeData.kerning)
        return 0;
    // The first code fills the high half of the key, so order matters: 0x41 followed by 0x56 looks
    // up 0x00410056.
    auto found = m_font.typeData.kerning->find(uint32_t(first) << 16 | second);
    return found == m_font.typeData.kerning->end() ? 0 : found->second;
}

bool GlyphShapeFont::outline(int32_t glyph, std::vector<textfields::ShapeSegment>& out) const
{
    using Kind = textfields::ShapeSegment::Kind;
    int32_t start = 0, end = 0;
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (glyph < 0 || !glyphShapeRange(m_font, uint32_t(glyph), start, end))
        return false;
    foundation::MATRIX identity;
    identity.setIdentity();
    ShapeRecordReader reader(m_font.owner, m_font.owner->movieData(), start, end, identity, 0);
    reader.startGlyphShape();
    bool open = false;
    foundation::SPOINT pen { 0, 0 };
    for (;;) {
        ShapeEdge edge;
        int flags = reader.readShapeRecord(edge);
        if (flags == ShapeRecordReader::endOfShape)
            break;
        // Nonzero flags mean a record that changes the reader's state, such as its fills, and
        // carries no edge to draw.
        if (flags)
            continue;
        // An edge with the fill on neither or both sides bounds nothing.
        if ((reader.fill0() != 0) == (reader.fill1() != 0))
            continue;
        // A Move is needed only where the outline breaks: after an edge ending at (100, 0), one
        // starting there continues it, and one starting at (0, 50) does not. Skipped edges leave
        // pen unchanged and so cause a break too.
        if (!open || !(edge.start == pen)) {
            out.push_back({ Kind::Move, 0, 0, double(edge.start.x), double(edge.start.y) });
            open = true;
        }
        if (edge.isLine)
            out.push_back({ Kind::Line, 0, 0, double(edge.anchor.x), double(edge.anchor.y) });
        else
            out.push_back({ Kind::Curve, double(edge.control.x), double(edge.control.y), double(edge.anchor.x), double(edge.anchor.y) });
        pen = edge.anchor;
    }
    // Segments read before an error stay in out, so a caller must discard them on false.
    return !reader.parser().hasError();
}

uint32_t GlyphShapeFont::contentHash() const
{
    // Zero can mark a hash not yet computed because fontContentHash turns a zero result into 1.
    if (!m_contentHash)
        m_contentHash = fontContentHash(m_font);
    return m_contentHash;
}

uint32_t fontContentHash(const SCharacter& font)
{
    // The tag code goes into the seed, so equal data under different tags normally hashes
    // differently; a font without data hashes by its tag alone.
    uint32_t hash = 2166136261u ^ font.tagCode;
    for (int32_t i = 0; font.data && i < font.dataLength; ++i)
        hash = (hash ^ font.data[i]) * 16777619u;
    return hash ? hash : 1;
}

} // namespace movie
