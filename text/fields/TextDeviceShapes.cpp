// Fields that embed a movie's font of glyph shapes: measuring by the font's advance table and
// drawing each glyph's outline into the canvas.

#include "text/fields/TextDevice.h"

#include "text/fields/RichEdit.h"
#include "text/fonts/engine/EngineTypes.h"
#include "text/fonts/scaler/ScanConverter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace textfields {

namespace {

// Glyphs whose em would be this many device pixels or more are not drawn.
constexpr double kLargestShapeGlyphPixels = 2048;
// Nor are glyphs whose outline covers a box of more pixels than this (16 MB of coverage).
constexpr int64_t kLargestShapeGlyphBox = int64_t(4096) * 4096;

// The font's height in twips, as the text's format gives it.
int64_t shapeHeight(const ECharFormat& format)
{
    return std::abs(int64_t(format.heightTwips()));
}

} // namespace

FontMetrics TextDevice::shapeMetrics() const
{
    FontMetrics metrics;
    int64_t height = shapeHeight(m_format);
    int64_t em = std::max(m_shapeFont->emSquare(), 1);
    metrics.ascent = int32_t(height * m_shapeFont->ascent() / em);
    metrics.descent = int32_t(height * m_shapeFont->descent() / em);
    metrics.tabUnit = (metrics.ascent + metrics.descent) / 2;
    return metrics;
}

double TextDevice::runShapeText(const uint16_t* characters, int32_t count, uint16_t next, bool draw, double x, double y,
    uint32_t color)
{
    if (count <= 0)
        return 0;
    const ShapeFont& font = *m_shapeFont;
    int64_t height = shapeHeight(m_format);
    int64_t em = std::max(font.emSquare(), 1);
    // Content before version 7 takes the advances as they are; version 7 keeps small text on
    // whole pixels; version 8 adds the kerning pairs and the letter spacing.
    bool wholePixels = m_version >= 7 && font.isSmallText();
    bool kerning = m_version >= 8 && (m_format.flags & kFormatKerning) && font.hasKerning();
    int64_t spacing = m_version >= 8 ? m_format.letterSpacing : 0;
    if (draw && wholePixels) {
        x = std::floor((x + 10) / 20) * 20;
        y = std::floor((y + 10) / 20) * 20;
    }
    uint32_t drawn = draw ? mapColor(color) : 0;
    std::optional<distance::DistanceFieldTextRenderer> distanceRenderer
        = draw && m_canvas ? embeddedDistanceRenderer(static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX))) : std::nullopt;
    int64_t width = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t glyph = font.glyphFor(characters[i]);
        if (glyph < 0)
            continue;
        int64_t advance = font.advance(glyph);
        if (kerning)
            advance += font.kerning(characters[i], i + 1 < count ? characters[i + 1] : next);
        int64_t step = height * advance / em + spacing;
        if (wholePixels)
            step = (step + 19) / 20 * 20;
        if (draw && m_canvas)
            drawShapeGlyph(distanceRenderer ? &*distanceRenderer : nullptr, glyph, characters[i], x + double(width), y, drawn);
        width += step;
    }
    return double(width);
}

void TextDevice::drawShapeGlyph(distance::DistanceFieldTextRenderer* renderer, int32_t glyph, uint16_t code, double penX,
    double penY, uint32_t color)
{
    if (renderer) {
        distance::DeviceGlyph device;
        device.outline = shapeFontOutline;
        device.outlineSource = m_shapeFont;
        device.glyphIndex = static_cast<uint32_t>(glyph);
        device.characterCode = code;
        device.fontHash = m_shapeFont->contentHash();
        if (drawDistanceGlyph(*renderer, device, penX, penY, color))
            return;
    }
    drawShapeGlyph(glyph, penX, penY, color);
}

bool shapeFontOutline(const void* source, uint32_t glyph, float, distance::GlyphOutline& out)
{
    const auto& font = *static_cast<const ShapeFont*>(source);
    std::vector<ShapeSegment> segments;
    if (glyph > uint32_t(INT32_MAX) || !font.outline(int32_t(glyph), segments) || segments.empty())
        return false;
    float scale = 1024.0f / float(std::max(font.emSquare(), 1));
    out = distance::GlyphOutline();
    for (const ShapeSegment& segment : segments) {
        float x = float(segment.x) * scale, y = float(-segment.y) * scale;
        switch (segment.kind) {
        case ShapeSegment::Kind::Move:
            out.segments.push_back({ distance::SegmentMove, x, y, 0, 0 });
            ++out.contourCount;
            break;
        case ShapeSegment::Kind::Line: out.segments.push_back({ distance::SegmentLine, x, y, 0, 0 }); break;
        case ShapeSegment::Kind::Curve:
            out.segments.push_back({ distance::SegmentCurve, x, y, float(segment.controlX) * scale, float(-segment.controlY) * scale });
            break;
        }
    }
    out.computeBounds();
    return true;
}

// The outline in font units is scaled to the height, placed at the pen (twips) and mapped by the
// field's text-to-device matrix; its coverage by the even-odd rule is blended into the canvas.
void TextDevice::drawShapeGlyph(int32_t glyph, double penX, double penY, uint32_t color)
{
    double scale = double(shapeHeight(m_format)) / std::max(m_shapeFont->emSquare(), 1);
    foundation::MATRIX m = owner() ? owner()->textToDevice() : foundation::MATRIX {};
    if (!owner())
        m.setIdentity();
    m.convertToFloat();
    double a = m.floats.a * scale, b = m.floats.b * scale, c = m.floats.c * scale, d = m.floats.d * scale;
    double emPixels = std::max(std::hypot(a, b), std::hypot(c, d)) * m_shapeFont->emSquare();
    if (!(emPixels > 0 && emPixels < kLargestShapeGlyphPixels))
        return;
    m_shapeOutline.clear();
    if (!m_shapeFont->outline(glyph, m_shapeOutline)) {
        // A shape past the font's data: the movie is malformed.
        if (RichEditHost* host = owner() ? owner()->host() : nullptr)
            host->setTerminating();
        return;
    }
    if (m_shapeOutline.empty())
        return;
    double originX = m.floats.a * penX + m.floats.c * penY + m.tx;
    double originY = m.floats.b * penX + m.floats.d * penY + m.ty;
    double wholeX = std::floor(originX), wholeY = std::floor(originY);
    if (!(std::abs(wholeX) < 1e7 && std::abs(wholeY) < 1e7))
        return;
    auto point = [&](double u, double v) {
        double px = a * u + c * v + originX - wholeX;
        double py = b * u + d * v + originY - wholeY;
        return fontengine::PathPoint { fontengine::Fixed16_16(std::lrint(px * 65536)), fontengine::Fixed16_16(std::lrint(py * 65536)) };
    };
    fontengine::EngineStatus status = 0;
    fontengine::ScanConverter converter;
    converter.init(fontengine::plainEngineAllocator(), &status);
    converter.setEvenOdd(true);
    for (const ShapeSegment& segment : m_shapeOutline) {
        switch (segment.kind) {
        case ShapeSegment::Kind::Move: converter.move(point(segment.x, segment.y)); break;
        case ShapeSegment::Kind::Line: converter.line(point(segment.x, segment.y)); break;
        case ShapeSegment::Kind::Curve:
            converter.quadratic(point(segment.controlX, segment.controlY), point(segment.x, segment.y));
            break;
        }
    }
    converter.finish();
    // A shape may reach far past its em: a glyph whose box is larger than that draws nothing.
    int64_t box = int64_t(converter.right() - converter.left()) * (converter.bottom() - converter.top());
    if (status == 0 && box > 0 && box <= kLargestShapeGlyphBox) {
        m_shapeCoverage.resize(converter.bytesNeeded());
        if (!converter.render(m_shapeCoverage.data(), m_shapeCoverage.size()))
            box = 0;
    }
    if (status == 0 && box > 0 && box <= kLargestShapeGlyphBox) {
        int32_t width = converter.right() - converter.left();
        int32_t height = converter.bottom() - converter.top();
        int32_t left = int32_t(wholeX) + converter.left();
        int32_t top = int32_t(wholeY) + converter.top();
        for (int32_t row = 0; row < height; ++row) {
            for (int32_t column = 0; column < width; ++column) {
                uint32_t coverage = m_shapeCoverage[size_t(row) * size_t(width) + size_t(column)];
                if (coverage)
                    blendPixel(left + column, top + row, color, coverage);
            }
        }
    }
    converter.release();
}

} // namespace textfields
