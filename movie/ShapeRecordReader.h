#pragma once

#include "foundation/geometry/Geometry.h"
#include "movie/MovieStreamParser.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace movie {

class ScriptPlayer;
struct SCharacter;

// A paint built from one fill or line style: what the renderers need to draw it. The
// renderers own rasterising; the reader decides colours, transparency and transforms.
struct ShapePaint {
    enum class Kind { Solid, Gradient, Bitmap };
    static constexpr uint32_t opaqueRed = 0xFFFF0000;

    Kind kind { Kind::Solid };
    // Premultiplied 0xAARRGGBB for solid paints (and the fallback of the others).
    uint32_t color { 0 };
    bool transparent { false };
    int32_t layer { 0 };
    uint8_t fillType { 0 };
    // Gradient: the records, ratios and unpremultiplied 0xAARRGGBB colours.
    foundation::MATRIX matrix {};
    int gradientCount { 0 };
    uint8_t spreadAndInterpolation { 0 };
    uint8_t ratios[16] {};
    uint32_t colors[16] {};
    int16_t focalPoint { 0 };
    // Bitmap: the bitmap character and the colour transform the bitmap is drawn with.
    SCharacter* bitmap { nullptr };
    ColorTransform colorTransform { ColorTransform::identity() };
    // Paint space to device space, in double precision (see ShapeRecordReader::setupPaint).
    double toDevice[6] { 1, 0, 0, 1, 0, 0 };
};

struct LineStyle {
    ShapePaint* paint;
    uint16_t deviceWidth;
    uint16_t miterLimit; // 8.8
    uint16_t flags;
};

// One edge: device points; a straight edge's control point is the midpoint of its ends.
struct ShapeEdge {
    foundation::SPOINT start;
    foundation::SPOINT control;
    foundation::SPOINT anchor;
    bool isLine;
};

// Reads the style arrays and records of a shape, morph shape or glyph: one record at a time,
// each an edge or a style change, in device coordinates through the drawing matrix.
class ShapeRecordReader {
public:
    static constexpr int endOfShape = 128;
    static constexpr int newStylesFlag = 0x10;

    // The body of a definition (tag 2, 22, 32, 83, 46, 84, or a glyph: code 0), from start to
    // end in data. A start outside the data marks the player terminating.
    ShapeRecordReader(ScriptPlayer* movie, const uint8_t* data, int32_t start, int32_t end, const foundation::MATRIX& matrix,
        int tagCode);

    MovieStreamParser& parser() { return m_parser; }
    void setColorTransform(const ColorTransform& cx) { m_colorTransform = cx; }
    void setLenient(bool lenient) { m_lenient = lenient; }
    void setMorphRatio(int32_t ratio) { m_morphRatio = ratio; }
    void setAntialiasFactor(int factor) { m_antialiasFactor = factor; }
    // Records without style arrays before them: a morph shape's edges (its arrays came first),
    // or a font's glyph shape (startGlyphShape: one fill, chosen as style 1, and no lines).
    void startGlyph();
    void startGlyphShape();

    bool readStyleArrays();
    bool readMorphStyleArrays(int32_t end);
    // 0 for an edge, the style-change flags, or endOfShape (also on an error).
    int readShapeRecord(ShapeEdge& edge);

    // The paint's device transform from its matrix and the drawing matrix (and an extra matrix
    // applied to the paint first). Computed in double precision: the 16.16 fixed-point form
    // overflows for translations of 0x8000 twips and more once scaled for precision.
    void setupPaint(ShapePaint& paint, const foundation::MATRIX* extra) const;

    int fillCount() const { return static_cast<int>(m_fills.size()) - 1; }
    int lineCount() const { return static_cast<int>(m_lines.size()) - 1; }
    ShapePaint* fill(int index) const { return index >= 0 && index < static_cast<int>(m_fills.size()) ? m_fills[index] : nullptr; }
    const LineStyle* line(int index) const { return index > 0 && index < static_cast<int>(m_lines.size()) ? &m_lines[index] : nullptr; }
    int fill0() const { return m_fill0; }
    int fill1() const { return m_fill1; }
    int lineIndex() const { return m_line; }
    int32_t styleBase() const { return m_styleBase; }
    foundation::SPOINT currentPoint() const { return m_device; }
    const std::vector<std::unique_ptr<ShapePaint>>& paints() const { return m_paints; }

private:
    int32_t readCount();
    ShapePaint* newPaint(int32_t layer);
    bool readFillStyle(ShapePaint& paint);
    bool readMorphFillStyle(ShapePaint& paint);
    uint32_t readColor();
    uint32_t finishSolid(ShapePaint& paint, uint32_t argb);
    uint16_t scaledLineWidth(int32_t width, uint16_t flags, int divisor) const;
    void clearStyles();
    int32_t interpolate(int32_t a, int32_t b) const;
    uint32_t mixColor(uint32_t start, uint32_t end) const;
    void finishGradient(ShapePaint& paint) const;
    void finishBitmap(ShapePaint& paint, uint16_t id) const;

    MovieStreamParser m_parser;
    ScriptPlayer* m_movie;
    foundation::MATRIX m_matrix;
    ColorTransform m_colorTransform { ColorTransform::identity() };
    foundation::SPOINT m_point { 0, 0 };
    foundation::SPOINT m_device { 0, 0 };
    std::vector<ShapePaint*> m_fills { nullptr };
    std::vector<LineStyle> m_lines { LineStyle {} };
    std::vector<std::unique_ptr<ShapePaint>> m_paints;
    int32_t m_styleBase { 0 };
    int m_fill0 { 0 };
    int m_fill1 { 0 };
    int m_line { 0 };
    int m_fillBits { 0 };
    int m_lineBits { 0 };
    bool m_hasAlpha;
    int m_lineStyleMode;
    bool m_lenient { false };
    int32_t m_morphRatio { 0 };
    int m_antialiasFactor { 4 };
};

} // namespace movie
