#include "movie/display/StaticTextDrawing.h"

#include "movie/GlyphShapes.h"
#include "movie/MovieStreamParser.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ShapeRecordReader.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "movie/format/MovieTags.h"
#include "render/software/Affine.h"

#include <cmath>
#include <cstdint>

namespace movie {

using glimt::render::Affine;
using glimt::render::DrawRequest;
using glimt::render::NodeDrawing;
using glimt::render::RColor;

namespace {

constexpr uint8_t kHasFont = 0x08;
constexpr uint8_t kHasColor = 0x04;
constexpr uint8_t kHasYOffset = 0x02;
constexpr uint8_t kHasXOffset = 0x01;
// A selected glyph's highlight reaches this far past its bounds.
constexpr int32_t kSelectionMargin = 32;

// The font of a text record: a classic font whose glyph shapes the text draws.
struct RecordFont {
    const SCharacter* font { nullptr };
    double em { 1024 };

    bool drawsGlyphs() const { return font != nullptr; }
};

RecordFont recordFont(const SCharacter& text, uint16_t id)
{
    const SCharacter* font = text.owner ? text.owner->findCharacter(id) : nullptr;
    if (!font || !isGlyphShapeFont(*font))
        return {};
    return { font, double(glyphShapeEmSquare(*font)) };
}

foundation::SPOINT mapPoint(const Affine& map, foundation::SPOINT p)
{
    const double* m = map.m;
    double x = m[0] * p.x + m[2] * p.y + m[4];
    double y = m[1] * p.x + m[3] * p.y + m[5];
    auto clamp = [](double v) { return int32_t(std::lround(std::fmax(std::fmin(v, 1e9), -1e9))); };
    return { clamp(x), clamp(y) };
}

// Draws and lays out the records of one static text.
class StaticTextPainter {
public:
    StaticTextPainter(SObject& node, const SCharacter& text, const DrawRequest& request, NodeDrawing& out)
        : m_node(node)
        , m_text(text)
        , m_request(request)
        , m_out(out)
    {
        m_toSubPixels = Affine::of(request.matrix);
    }

    bool draw();

private:
    bool drawRecord(MovieStreamParser& parser, uint8_t flags);
    void drawSelection(const Affine& glyphMap, uint32_t glyph);
    bool drawGlyph(const Affine& glyphMap, uint32_t glyph);
    void newColorFill(uint32_t argb);
    void fail() { m_failed = true; }

    SObject& m_node;
    const SCharacter& m_text;
    const DrawRequest& m_request;
    NodeDrawing& m_out;
    Affine m_toSubPixels {};
    Affine m_textMatrix {};
    int m_glyphBits { 0 };
    int m_advanceBits { 0 };
    RecordFont m_font;
    RColor* m_fill { nullptr };
    RColor* m_selectionFill { nullptr };
    const TextSelection* m_selection { nullptr };
    size_t m_glyphNumber { 0 };
    double m_height { 0 };
    int32_t m_penX { 0 };
    int32_t m_penY { 0 };
    bool m_drew { false };
    bool m_failed { false };
};

bool StaticTextPainter::draw()
{
    if (!m_text.data || m_text.dataLength <= 0)
        return false;
    MovieStreamParser parser;
    parser.attachData(m_text.data, 0, m_text.dataLength);
    foundation::MATRIX textMatrix;
    parser.getMatrix(textMatrix);
    m_textMatrix = Affine::of(textMatrix);
    m_glyphBits = parser.getByte();
    m_advanceBits = parser.getByte();
    if (parser.hasError() || m_glyphBits > 32 || m_advanceBits > 32) {
        m_node.player().host().setTerminating();
        return false;
    }
    m_selection = m_node.aux().textSelection.get();
    if (m_selection && !m_selection->selected.empty()) {
        // The highlight lies under every glyph of the text.
        m_selectionFill = m_out.addFill();
        uint32_t color = uint32_t(m_selection->color);
        m_selectionFill->setSolid(m_request.hasColourTransform() ? &m_request.colourTransform : nullptr, (color >> 16) & 0xFF,
            (color >> 8) & 0xFF, color & 0xFF, 255);
    }
    newColorFill(0xFF000000);
    while (!m_failed) {
        uint8_t flags = parser.getByte();
        if (parser.hasError()) {
            fail();
            break;
        }
        if (!flags || !drawRecord(parser, flags))
            break;
    }
    if (m_failed)
        m_node.player().host().setTerminating();
    return m_drew;
}

void StaticTextPainter::newColorFill(uint32_t argb)
{
    m_fill = m_out.addFill();
    m_fill->setSolid(m_request.hasColourTransform() ? &m_request.colourTransform : nullptr, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF,
        argb & 0xFF, argb >> 24);
}

bool StaticTextPainter::drawRecord(MovieStreamParser& parser, uint8_t flags)
{
    if (flags & kHasFont)
        m_font = recordFont(m_text, parser.getWord());
    if (flags & kHasColor) {
        uint32_t red = parser.getByte(), green = parser.getByte(), blue = parser.getByte();
        uint32_t alpha = m_text.tagCode == MovieTag::DefineText2 ? parser.getByte() : 255;
        newColorFill(alpha << 24 | red << 16 | green << 8 | blue);
    }
    if (flags & kHasXOffset)
        m_penX = parser.getSWord();
    if (flags & kHasYOffset)
        m_penY = parser.getSWord();
    if (flags & kHasFont)
        m_height = parser.getWord();
    int count = parser.getByte();
    // Every entry must be there: bits past the data would read as zeros.
    int64_t entryBytes = (int64_t(count) * (m_glyphBits + m_advanceBits) + 7) / 8;
    if (parser.hasError() || entryBytes > int64_t(m_text.dataLength) - parser.pos()) {
        fail();
        return false;
    }
    parser.initBits();
    for (int i = 0; i < count; ++i) {
        uint32_t glyph = parser.getBits(m_glyphBits);
        int32_t advance = parser.getSBits(m_advanceBits);
        if (m_font.drawsGlyphs()) {
            // Glyph units to the text's twips: the record's height over the font's em, then the pen.
            double scale = m_height / m_font.em;
            Affine glyphMap = Affine { { scale, 0, 0, scale, double(m_penX), double(m_penY) } }.then(m_textMatrix).then(m_toSubPixels);
            uint16_t glyphCount = m_font.font->typeData.glyphCount;
            if (!glyphCount || glyph < glyphCount) {
                drawSelection(glyphMap, glyph);
                if (!drawGlyph(glyphMap, glyph))
                    return false;
            }
        }
        ++m_glyphNumber;
        m_penX = foundation::wrap32(int64_t(m_penX) + advance);
    }
    parser.flushBits();
    return !parser.hasError();
}

void StaticTextPainter::drawSelection(const Affine& glyphMap, uint32_t glyph)
{
    if (!m_selectionFill || m_glyphNumber >= m_selection->selected.size() || !m_selection->selected[m_glyphNumber])
        return;
    const std::vector<foundation::SRECT>& bounds = m_font.font->typeData.glyphBounds;
    if (!(m_font.font->typeData.fontFlags & 0x80) || glyph >= bounds.size() || bounds[glyph].isEmpty())
        return;
    foundation::SRECT box = bounds[glyph];
    box = { box.xmin - kSelectionMargin, box.xmax + kSelectionMargin, box.ymin - kSelectionMargin, box.ymax + kSelectionMargin };
    const foundation::SPOINT corners[4] = { mapPoint(glyphMap, { box.xmin, box.ymin }), mapPoint(glyphMap, { box.xmax, box.ymin }),
        mapPoint(glyphMap, { box.xmax, box.ymax }), mapPoint(glyphMap, { box.xmin, box.ymax }) };
    glimt::render::EdgeBuilder& edges = m_out.edges(glimt::render::kNonZero);
    edges.setFill(m_selectionFill);
    if (edges.addPolygon(corners, 4))
        m_drew = true;
}

bool StaticTextPainter::drawGlyph(const Affine& glyphMap, uint32_t glyph)
{
    const SCharacter& font = *m_font.font;
    int32_t start = 0, end = 0;
    if (!glyphShapeRange(font, glyph, start, end)) {
        fail();
        return false;
    }
    foundation::MATRIX identity;
    identity.setIdentity();
    ShapeRecordReader reader(font.owner, font.owner->movieData(), start, end, identity, 0);
    reader.startGlyphShape();
    glimt::render::EdgeBuilder& areas = m_out.edges(glimt::render::kTwoFill);
    for (;;) {
        ShapeEdge edge;
        int flags = reader.readShapeRecord(edge);
        if (flags == ShapeRecordReader::endOfShape)
            break;
        if (flags)
            continue;
        // A glyph has one fill: an edge with it on one side bounds the glyph's area.
        bool left = reader.fill0() != 0, right = reader.fill1() != 0;
        if (left == right)
            continue;
        foundation::CURVE curve;
        curve.set(mapPoint(glyphMap, edge.start), mapPoint(glyphMap, edge.control), mapPoint(glyphMap, edge.anchor));
        curve.isLine = edge.isLine;
        areas.setFill(m_fill);
        if (!areas.addSegment(curve))
            break;
        m_drew = true;
    }
    if (reader.parser().hasError()) {
        fail();
        return false;
    }
    return true;
}

} // namespace

bool drawStaticText(SObject& node, const SCharacter& text, const DrawRequest& request, NodeDrawing& out)
{
    return StaticTextPainter(node, text, request, out).draw();
}

} // namespace movie
