/*
 * Draws one static text for the software renderer by walking its text records once and turning
 * their glyphs into fills and edges on a NodeDrawing. The matrix and the bit widths are read
 * first, then each record updates a font, colour, pen and height that later records inherit. A
 * glyph goes to the distance-field renderer when that was started and takes it; otherwise its
 * outline is added as edges. Distance glyphs are gathered in a list and turned into pixels
 * together after the last record. Malformed data sets a failure flag, which ends the walk and sets
 * the host terminating.
 */
#include "movie/display/StaticTextDrawing.h"

#include "movie/FontCodeTable.h"
#include "movie/GlyphShapes.h"
#include "movie/MovieStreamParser.h"
#include "movie/SCharacter.h"
#include "movie/StaticTextLines.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "movie/display/GlyphShapeFont.h"
#include "movie/display/SObject.h"
#include "shared/movieformat/MovieTags.h"
#include "render/software/Affine.h"
#include "text/fields/TextDevice.h"
#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/distance/DistanceFieldTextRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace movie {

using glimt::render::Affine;
using glimt::render::DrawRequest;
using glimt::render::NodeDrawing;
using glimt::render::RColor;

namespace {

using namespace static_text_record;
// A selected glyph's highlight reaches this far past its bounds.
constexpr int32_t kSelectionMargin = 32;

// The font of a text record: a classic font whose glyph shapes the text draws.
struct RecordFont {
    const SCharacter* font { nullptr };
    // Not used as a divisor while font is null, since drawRecord asks drawsGlyphs() first.
    double em { 1024 };

    bool drawsGlyphs() const { return font != nullptr; }
};

// An id that finds no character, or one that isn't a glyph shape font, gives an empty RecordFont.
// Records in it draw nothing but still move the pen and count their glyphs.
RecordFont recordFont(const SCharacter& text, uint16_t id)
{
    const SCharacter* font = text.owner ? text.owner->findCharacter(id) : nullptr;
    if (!font || !isGlyphShapeFont(*font))
        return {};
    return { font, double(glyphShapeEmSquare(*font)) };
}

// Rounds to whole units after clamping to plus or minus 1e9, so that the cast to int32_t stays in
// range for extreme matrices.
foundation::SPOINT mapPoint(const Affine& map, double u, double v)
{
    const double* m = map.m;
    double x = m[0] * u + m[2] * v + m[4];
    double y = m[1] * u + m[3] * v + m[5];
    auto toInt = [](double value) { return int32_t(std::lround(std::fmax(std::fmin(value, 1e9), -1e9))); };
    return { toInt(x), toInt(y) };
}

// Distance-field text draws into pixels at most this many a side.
constexpr int32_t kMaxTextPixelsSide = 4096;

// Distance glyphs need the finished colour because they are written as pixels, while solid fills
// hand the transform to setSolid. Multipliers are in 256ths: a channel of 200 with multiplier 128
// and offset 10 gives (200 * 128 >> 8) + 10 = 110, and results are clamped to 0..255.
uint32_t transformColor(const DrawRequest& request, uint32_t argb)
{
    if (!request.hasColourTransform())
        return argb;
    const ColorTransform& cx = request.colourTransform;
    auto channel = [](uint32_t value, int32_t multiplier, int32_t offset) {
        return uint32_t(std::clamp((int32_t(value) * multiplier >> 8) + offset, 0, 255));
    };
    return channel(argb >> 24, cx.alphaMultiplier, cx.alphaOffset) << 24 | channel((argb >> 16) & 0xFF, cx.redMultiplier, cx.redOffset) << 16
        | channel((argb >> 8) & 0xFF, cx.greenMultiplier, cx.greenOffset) << 8 | channel(argb & 0xFF, cx.blueMultiplier, cx.blueOffset);
}

// Draws and lays out the records of one static text.
class StaticTextPainter {
public:
    StaticTextPainter(SObject& node, const SCharacter& text, const DrawRequest& request, NodeDrawing& out,
        std::unique_ptr<glimt::bitmap::SBitmapCore>& pixels)
        : m_node(node)
        , m_text(text)
        , m_request(request)
        , m_out(out)
        , m_pixelHolder(pixels)
    {
        m_toSubPixels = Affine::of(request.matrix);
    }

    bool draw();

private:
    bool drawRecord(MovieStreamParser& parser, uint8_t flags);
    void drawSelection(const Affine& glyphMap, uint32_t glyph);
    bool drawGlyph(const Affine& glyphMap, uint32_t glyph);
    // Starts the distance-field renderer when the text asks for advanced anti-aliasing and is
    // drawn upright at its size or larger.
    void startDistanceText();
    bool drawDistanceGlyph(uint32_t glyph);
    bool drawDistancePixels();
    void newColorFill(uint32_t argb);
    // Only raises the flag; draw() tells the host once the records have been left and any gathered
    // pixels are drawn.
    void fail() { m_failed = true; }
    // The current record's font as glyph shapes, made once per font of the text.
    const GlyphShapeFont& shapeFont();

    SObject& m_node;
    const SCharacter& m_text;
    const DrawRequest& m_request;
    NodeDrawing& m_out;
    Affine m_toSubPixels {};
    Affine m_textMatrix {};
    int m_glyphBits { 0 };
    int m_advanceBits { 0 };
    // Kept from record to record, as are the colour, height and pen, until a record's flags
    // replace it.
    RecordFont m_font;
    RColor* m_fill { nullptr };
    // Stays null unless the node has a non-empty selection, so testing it also guards the use of
    // m_selection.
    RColor* m_selectionFill { nullptr };
    const TextSelection* m_selection { nullptr };
    // Runs over the whole text and not per record, because the selection's flags are indexed that
    // way.
    size_t m_glyphNumber { 0 };
    double m_height { 0 };
    int32_t m_penX { 0 };
    int32_t m_penY { 0 };
    bool m_drew { false };
    bool m_failed { false };
    // Distance-field text: the renderer, the current colour, its settings, the glyph shape
    // fonts by font, and the glyphs made.
    std::unique_ptr<glimt::bitmap::SBitmapCore>& m_pixelHolder;
    std::optional<textfields::distance::DistanceFieldTextRenderer> m_distance;
    textfields::distance::DistanceTextSettings m_distanceSettings;
    uint32_t m_color { 0xFF000000 };
    std::map<const SCharacter*, std::unique_ptr<GlyphShapeFont>> m_shapeFonts;
    // Scratch space for one outline, cleared by each drawGlyph so its storage is reused.
    std::vector<textfields::ShapeSegment> m_segments;
    // Each record needs release() before it is dropped, which drawDistancePixels does.
    std::vector<textfields::distance::GlyphRecord> m_records;
};

void StaticTextPainter::startDistanceText()
{
    CsmTextSettings settings = CsmTextSettings::fromRecord(m_text.typeData.textSettings, m_text.typeData.textSettingsLength);
    uint32_t version = m_node.getContentVersion();
    // 999 stands for no override; any other value replaces the type that the text's own settings
    // give.
    int32_t forced = m_text.owner ? m_text.owner->antiAliasOverride() : 999;
    int32_t type = forced != 999 ? forced : settings.effectiveAntiAliasType(int(version));
    // Leaving here keeps m_distance empty, which sends every glyph through drawGlyph. That is
    // required when outlines are being collected, since pixels could not be read back as paths.
    if (type != 1 || m_request.factor >= 5 || version < 6 || m_out.collectingOutlines())
        return;
    // Text twips to device pixels.
    Affine toPixels = m_textMatrix.then(m_toSubPixels).scaled(1.0 / std::max(m_request.factor, 1));
    const double* m = toPixels.m;
    if (!textfields::distance::suitsDistanceText(m[0], m[1], m[2], m[3]))
        return;
    m_distance.emplace(textfields::distance::DistanceFieldContext::process(), float(m[0]), float(m[1]), float(m[2]), float(m[3]),
        float(m[4]), float(m[5]));
    m_distanceSettings.gridFit = settings.effectiveGridFitType();
    m_distanceSettings.thickness = settings.thickness;
    m_distanceSettings.sharpness = settings.sharpness;
    m_distanceSettings.contentVersion = int32_t(version);
    m_distanceSettings.playerVersion = int32_t(version);
}

// Needs a current font, as it is dereferenced on first use. The map holds pointers, so a
// GlyphShapeFont stays at its address while further fonts are added.
const GlyphShapeFont& StaticTextPainter::shapeFont()
{
    std::unique_ptr<GlyphShapeFont>& entry = m_shapeFonts[m_font.font];
    if (!entry)
        entry = std::make_unique<GlyphShapeFont>(*m_font.font);
    return *entry;
}

// False means that nothing was recorded and the caller must draw the glyph as an outline instead.
bool StaticTextPainter::drawDistanceGlyph(uint32_t glyph)
{
    const SCharacter* font = m_font.font;
    const textfields::ShapeFont& shapes = shapeFont();
    textfields::distance::DeviceGlyph device;
    device.outline = textfields::shapeFontOutline;
    device.outlineSource = &shapes;
    device.glyphIndex = glyph;
    // A char16_t ends at 0xFFFF, so the substitute keys can't meet a real code: glyph 5 without
    // one becomes 0x110005.
    char16_t code = 0;
    // Glyphs without a code are keyed past the last character.
    device.characterCode = FontCodeTable(font).code(glyph, code) ? code : 0x110000 + glyph;
    device.fontHash = shapes.contentHash();
    textfields::distance::GlyphRecord record;
    if (!m_distance->drawGlyph(device, transformColor(m_request, m_color), int32_t(m_height), float(m_penX), float(m_penY),
            m_distanceSettings, record))
        return false;
    m_records.push_back(record);
    return true;
}

// The glyphs' coverage in their colours, in pixels over their device box, shown as one
// bitmap-filled rectangle on whole pixels.
bool StaticTextPainter::drawDistancePixels()
{
    foundation::SRECT area = foundation::SRECT::empty();
    for (const textfields::distance::GlyphRecord& record : m_records)
        area = foundation::rectUnion(area, { record.xMin, record.xMax, record.yMin, record.yMax });
    bool drew = false;
    if (!area.isEmpty() && area.xmax > area.xmin && area.ymax > area.ymin) {
        // A larger area keeps its left and top edges, and fillGlyph is given the reduced box as
        // its limit. The cap bounds the buffer at 4096 * 4096 pixels of 4 bytes, 64 MB.
        int32_t width = std::min(area.xmax - area.xmin, kMaxTextPixelsSide);
        int32_t height = std::min(area.ymax - area.ymin, kMaxTextPixelsSide);
        std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
        for (const textfields::distance::GlyphRecord& record : m_records)
            textfields::distance::fillGlyph(record, pixels.data(), width, height, width, area.xmin, area.ymin, area.xmin, area.ymin,
                area.xmin + width, area.ymin + height);
        drew = drawDevicePixels(&m_node, m_request, area, pixels.data(), width, height, m_pixelHolder, m_out);
    }
    // Runs even when the area was empty, so that no record is cleared unreleased.
    for (textfields::distance::GlyphRecord& record : m_records)
        record.release();
    m_records.clear();
    return drew;
}

// The return value tells whether anything was added to the drawing, and can be true even when a
// later record failed.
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
    // Widths above 32 would not fit the 32-bit values that getBits and getSBits are read into.
    if (parser.hasError() || m_glyphBits > 32 || m_advanceBits > 32) {
        m_node.player().host().setTerminating();
        return false;
    }
    m_selection = m_node.aux().textSelection.get();
    if (m_selection && !m_selection->selected.empty()) {
        // The highlight lies under every glyph of the text.
        m_selectionFill = m_out.addFill();
        // Only the low 24 bits count; the highlight is opaque before the colour transform.
        uint32_t color = uint32_t(m_selection->color);
        m_selectionFill->setSolid(m_request.hasColourTransform() ? &m_request.colourTransform : nullptr, (color >> 16) & 0xFF,
            (color >> 8) & 0xFF, color & 0xFF, 255);
    }
    // Text is opaque black until a record brings a colour, matching m_color's initial value for
    // distance glyphs.
    newColorFill(0xFF000000);
    // Must follow the reading of the text matrix, which decides whether distance fields suit the
    // text.
    startDistanceText();
    while (!m_failed) {
        uint8_t flags = parser.getByte();
        if (parser.hasError()) {
            fail();
            break;
        }
        // A zero flags byte is the regular end of the records, whereas running out of data before
        // it is a failure.
        if (!flags || !drawRecord(parser, flags))
            break;
    }
    // Done after a failure too, so the records already gathered are still drawn and released.
    if (!m_records.empty() && drawDistancePixels())
        m_drew = true;
    if (m_failed)
        m_node.player().host().setTerminating();
    return m_drew;
}

// Adds a fill instead of changing the current one, because edges already added still refer to the
// earlier colour.
void StaticTextPainter::newColorFill(uint32_t argb)
{
    m_fill = m_out.addFill();
    m_fill->setSolid(m_request.hasColourTransform() ? &m_request.colourTransform : nullptr, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF,
        argb & 0xFF, argb >> 24);
}

// The fields must be read in this order: font id, colour, x offset, y offset, height, glyph count.
// The height depends on the font flag although it is stored after the offsets.
bool StaticTextPainter::drawRecord(MovieStreamParser& parser, uint8_t flags)
{
    if (flags & kHasFont)
        m_font = recordFont(m_text, parser.getWord());
    if (flags & kHasColor) {
        uint32_t red = parser.getByte(), green = parser.getByte(), blue = parser.getByte();
        // Only DefineText2 stores an alpha byte; reading one for other tags would shift every
        // later field.
        uint32_t alpha = m_text.tagCode == MovieTag::DefineText2 ? parser.getByte() : 255;
        m_color = alpha << 24 | red << 16 | green << 8 | blue;
        newColorFill(m_color);
    }
    // An offset replaces the pen position. Without one the record continues where the previous
    // record's advances ended.
    if (flags & kHasXOffset)
        m_penX = parser.getSWord();
    if (flags & kHasYOffset)
        m_penY = parser.getSWord();
    if (flags & kHasFont)
        m_height = parser.getWord();
    // The size check rounds up to whole bytes: 3 entries of 5 + 9 bits are 42 bits, and (42 + 7) /
    // 8 = 6 bytes must remain.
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
            // With height 240 and em 1024, a glyph x of 512 becomes 120 twips; a pen at 100 then
            // puts it at 220, before the text and node matrices apply.
            Affine glyphMap = Affine { { scale, 0, 0, scale, double(m_penX), double(m_penY) } }.then(m_textMatrix).then(m_toSubPixels);
            uint16_t glyphCount = m_font.font->typeData.glyphCount;
            // A glyph count of zero sets no limit here, leaving the index for the outline lookup
            // to judge.
            if (!glyphCount || glyph < glyphCount) {
                drawSelection(glyphMap, glyph);
                // Text up to 256 device pixels high comes from distance fields.
                bool distance = m_distance && m_distance->scaleY() * m_height <= textfields::distance::kLargestDistanceTextPixels * 20;
                // The outline is tried only if the distance path was not taken or declined, so a
                // glyph is never drawn by both.
                if (!(distance && drawDistanceGlyph(glyph)) && !drawGlyph(glyphMap, glyph))
                    return false;
            }
        }
        // Glyphs that were skipped are counted and advanced over as well, which keeps the
        // selection and the following glyphs in place.
        ++m_glyphNumber;
        // Summed in 64 bits and then wrapped, since signed 32-bit overflow would be undefined.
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
    // The margin is added in glyph units, so it scales with the text: at height 240 and em 1024 it
    // is 7.5 twips.
    box = { box.xmin - kSelectionMargin, box.xmax + kSelectionMargin, box.ymin - kSelectionMargin, box.ymax + kSelectionMargin };
    // All four corners are mapped, so the highlight turns and skews with the text.
    const foundation::SPOINT corners[4] = { mapPoint(glyphMap, box.xmin, box.ymin), mapPoint(glyphMap, box.xmax, box.ymin),
        mapPoint(glyphMap, box.xmax, box.ymax), mapPoint(glyphMap, box.xmin, box.ymax) };
    glimt::render::EdgeBuilder& edges = m_out.edges(glimt::render::kNonZero);
    edges.setFill(m_selectionFill);
    if (edges.addPolygon(corners, 4))
        m_drew = true;
}

bool StaticTextPainter::drawGlyph(const Affine& glyphMap, uint32_t glyph)
{
    std::vector<textfields::ShapeSegment>& segments = m_segments;
    segments.clear();
    // An outline that can't be read fails the whole text, not just this glyph.
    if (!shapeFont().outline(int32_t(glyph), segments)) {
        fail();
        return false;
    }
    glimt::render::EdgeBuilder& areas = m_out.edges(glimt::render::kTwoFill);
    areas.setFill(m_fill);
    foundation::SPOINT pen { 0, 0 };
    for (const textfields::ShapeSegment& segment : segments) {
        foundation::SPOINT to = mapPoint(glyphMap, segment.x, segment.y);
        if (segment.kind != textfields::ShapeSegment::Kind::Move) {
            // A glyph has one fill: each edge bounds its area.
            foundation::CURVE curve;
            bool line = segment.kind == textfields::ShapeSegment::Kind::Line;
            // A line gets its midpoint as control point, so both kinds of edge fill the same
            // CURVE: from x 0 to 100 it is 50.
            foundation::SPOINT control = line ? foundation::SPOINT { int32_t((int64_t(pen.x) + to.x) >> 1), int32_t((int64_t(pen.y) + to.y) >> 1) }
                                               : mapPoint(glyphMap, segment.controlX, segment.controlY);
            curve.set(pen, control, to);
            curve.isLine = line;
            // A refused segment ends this glyph only; the method still returns true and the text
            // goes on.
            if (!areas.addSegment(curve))
                break;
            m_drew = true;
        }
        pen = to;
    }
    return true;
}

} // namespace

// The painter lives for this call alone, while pixels is the caller's holder and outlasts it.
bool drawStaticText(SObject& node, const SCharacter& text, const DrawRequest& request, NodeDrawing& out,
    std::unique_ptr<glimt::bitmap::SBitmapCore>& pixels)
{
    return StaticTextPainter(node, text, request, out, pixels).draw();
}

} // namespace movie
