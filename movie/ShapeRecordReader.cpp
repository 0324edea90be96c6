/*
 * Turns the bit-packed records of shapes, morph shapes and glyphs into edges in device space and
 * paints for filling and stroking them. The style arrays are read first, then readShapeRecord
 * delivers one record per call until it returns endOfShape. The current point, its transformed
 * copy and the chosen style indices carry over from one record to the next. A record may bring new
 * style arrays, which replace the lists while the earlier paints stay alive. The parser's error
 * flag links the steps: once it is set, the next record ends the shape.
 */
#include "movie/ShapeRecordReader.h"
#include "shared/movieformat/MovieTags.h"

#include "movie/ScriptPlayer.h"

#include <algorithm>

namespace movie {

namespace {

uint32_t clampChannel(int32_t value)
{
    return static_cast<uint32_t>(std::clamp(value, 0, 255));
}

// add + (mult × c >> 8) per channel of 0xAARRGGBB, clamped.
uint32_t applyColorTransform(const ColorTransform& cx, uint32_t argb)
{
    // A multiplier of 256 stands for one: 128 with an offset of 10 turns 200 into 110. The
    // channels are made signed so that a negative multiplier gives a negative product, which the
    // clamp brings to 0.
    uint32_t a = clampChannel(cx.alphaOffset + ((cx.alphaMultiplier * static_cast<int32_t>(argb >> 24)) >> 8));
    uint32_t r = clampChannel(cx.redOffset + ((cx.redMultiplier * static_cast<int32_t>((argb >> 16) & 0xFF)) >> 8));
    uint32_t g = clampChannel(cx.greenOffset + ((cx.greenMultiplier * static_cast<int32_t>((argb >> 8) & 0xFF)) >> 8));
    uint32_t b = clampChannel(cx.blueOffset + ((cx.blueMultiplier * static_cast<int32_t>(argb & 0xFF)) >> 8));
    return a << 24 | r << 16 | g << 8 | b;
}

// Tells whether an opaque colour might lose alpha. It errs towards yes: a multiplier of 128 with
// an offset of 255 keeps opaque colours opaque, yet still counts as transparent.
bool makesTransparent(const ColorTransform& cx)
{
    return cx.alphaMultiplier < 256 || cx.alphaOffset < 0;
}

void toDoubles(const foundation::MATRIX& m, double out[6])
{
    FloatMatrix f = matrixToFloat(m);
    if (!m.isFloat()) {
        // The float form of a fixed matrix loses bits; the doubles keep all 16.16 of them.
        out[0] = m.fixed.a / 65536.0;
        out[1] = m.fixed.b / 65536.0;
        out[2] = m.fixed.c / 65536.0;
        out[3] = m.fixed.d / 65536.0;
    } else {
        out[0] = f.a;
        out[1] = f.b;
        out[2] = f.c;
        out[3] = f.d;
    }
    out[4] = m.tx;
    out[5] = m.ty;
}

// first, then second: x' = a x + c y + tx, y' = b x + d y + ty.
void concatenate(const double first[6], const double second[6], double out[6])
{
    // Built in a local array because the output may be one of the inputs, as when setupPaint
    // passes paintMatrix as both.
    double result[6] = {
        first[0] * second[0] + first[1] * second[2],
        first[0] * second[1] + first[1] * second[3],
        first[2] * second[0] + first[3] * second[2],
        first[2] * second[1] + first[3] * second[3],
        first[4] * second[0] + first[5] * second[2] + second[4],
        first[4] * second[1] + first[5] * second[3] + second[5],
    };
    std::copy(result, result + 6, out);
}

foundation::SPOINT offsetPoint(foundation::SPOINT p, int32_t dx, int32_t dy)
{
    // The sum is made in 64 bits and then wrapped, since deltas from the data could overflow 32
    // bits, which is undefined for signed integers.
    return { foundation::wrap32(static_cast<int64_t>(p.x) + dx), foundation::wrap32(static_cast<int64_t>(p.y) + dy) };
}

} // namespace

ShapeRecordReader::ShapeRecordReader(ScriptPlayer* movie, const uint8_t* data, int32_t start, int32_t end,
    const foundation::MATRIX& matrix, int tagCode)
    : m_movie(movie)
    , m_matrix(matrix)
{
    m_parser.attachData(data, start, end);
    // A range that is not valid sets the parser's error, so readShapeRecord returns endOfShape at
    // once, and the player is told to terminate. The movie may be null here.
    if (start < 0 || start > end) {
        m_parser.setError();
        if (movie && movie->context() && movie->context()->player)
            movie->context()->player->setTerminating();
    }
    // Keeps the device point in step with the shape point from the start, so that a first edge
    // with no move before it begins in the right place.
    m_device = m_matrix.transformPoint(m_point);
    m_hasAlpha = tagCode == MovieTag::DefineShape3 || tagCode == MovieTag::DefineShape4 || tagCode == MovieTag::DefineMorphShape || tagCode == MovieTag::DefineMorphShape2;
    // Mode 2 means that line styles carry a flags word and more fields, while mode 0 is a plain
    // width and colour.
    m_lineStyleMode = tagCode == MovieTag::DefineShape4 || tagCode == MovieTag::DefineMorphShape2 ? 2 : 0;
}

// Reads the two four-bit widths in which the records that follow store their fill and line
// indices. Normal shapes get them in readStyleArrays instead.
void ShapeRecordReader::startGlyph()
{
    m_parser.initBits();
    m_fillBits = static_cast<int>(m_parser.getBits(4));
    m_lineBits = static_cast<int>(m_parser.getBits(4));
}

// A glyph has no style arrays. Index 0 is the empty entry from clearStyles, so the one paint added
// here becomes fill 1.
void ShapeRecordReader::startGlyphShape()
{
    clearStyles();
    m_fills.push_back(newPaint(0));
    startGlyph();
}

int32_t ShapeRecordReader::readCount()
{
    int32_t count = m_parser.getByte();
    // A byte of 255 is an escape: the real count follows as a word, so 300 styles are stored as
    // 255 and then 300.
    if (count == 0xFF)
        count = m_parser.getWord();
    return count;
}

// m_paints owns every paint, while the fill and line lists hold plain pointers. Each paint is
// allocated on its own, so those pointers stay valid as the vector grows or the lists are
// replaced.
ShapePaint* ShapeRecordReader::newPaint(int32_t layer)
{
    m_paints.push_back(std::make_unique<ShapePaint>());
    ShapePaint* paint = m_paints.back().get();
    paint->layer = layer;
    return paint;
}

// Entry 0 of both lists means no fill or no line, so the real styles start at index 1.
void ShapeRecordReader::clearStyles()
{
    m_fills.assign(1, nullptr);
    m_lines.assign(1, LineStyle {});
}

uint32_t ShapeRecordReader::readColor()
{
    return m_parser.getColor(m_hasAlpha);
}

// Applies the colour transform first, as it works on plain channels, and then multiplies the
// channels by alpha. With alpha 128, a red of 200 becomes (129 * 200) >> 8 = 100.
uint32_t ShapeRecordReader::finishSolid(ShapePaint& paint, uint32_t argb)
{
    if (!m_colorTransform.isIdentity())
        argb = applyColorTransform(m_colorTransform, argb);
    uint32_t alpha = argb >> 24;
    if (alpha <= 254) {
        paint.transparent = true;
        uint32_t r = ((alpha + 1) * ((argb >> 16) & 0xFF)) >> 8;
        uint32_t g = ((alpha + 1) * ((argb >> 8) & 0xFF)) >> 8;
        uint32_t b = ((alpha + 1) * (argb & 0xFF)) >> 8;
        argb = alpha << 24 | r << 16 | g << 8 | b;
    }
    paint.kind = ShapePaint::Kind::Solid;
    paint.color = argb;
    return argb;
}

bool ShapeRecordReader::readFillStyle(ShapePaint& paint)
{
    uint8_t type = m_parser.getByte();
    paint.fillType = type;
    if (type == 0x00) {
        finishSolid(paint, readColor());
    } else if (type & 0x10) {
        paint.kind = ShapePaint::Kind::Gradient;
        paint.color = ShapePaint::opaqueRed;
        m_parser.getMatrix(paint.matrix);
        uint8_t g = m_parser.getByte();
        // The low four bits are the number of stops, 0 to 15, and the high four the spread and
        // interpolation: 0x43 means 3 stops and a value of 4.
        paint.gradientCount = g & 0x0F;
        paint.spreadAndInterpolation = g >> 4;
        for (int i = 0; i < paint.gradientCount; i++) {
            paint.ratios[i] = m_parser.getByte();
            paint.colors[i] = readColor();
            if (paint.colors[i] >> 24 != 0xFF)
                paint.transparent = true;
        }
        paint.focalPoint = type == 0x13 ? m_parser.getSWord() : 0;
        finishGradient(paint);
    } else if (type & 0x40) {
        uint16_t id = m_parser.getWord();
        m_parser.getMatrix(paint.matrix);
        finishBitmap(paint, id);
    } else {
        // The length of an unknown style cannot be told, so nothing after it could be read
        // properly.
        m_parser.setError();
        return false;
    }
    if (m_parser.pos() > m_parser.tagEnd())
        m_parser.setError();
    return !m_parser.hasError();
}

// Bits 1 and 2 of the flags choose the scaling. With neither the width follows the matrix, with
// both it ignores the matrix, and with one it follows a single axis: y for 4, x for 2.
uint16_t ShapeRecordReader::scaledLineWidth(int32_t width, uint16_t flags, int divisor) const
{
    int32_t result;
    int noScale = flags & 6;
    if (!noScale) {
        result = m_matrix.transformThickness(width);
    } else if (noScale == 6) {
        result = m_antialiasFactor * width / divisor;
    } else {
        foundation::SPOINT v = m_matrix.deltaTransformPoint({ width, width });
        result = noScale == 4 ? v.y : v.x;
        if (result < 0)
            result = -result;
    }
    // A line that was asked for is at least 1 wide. Callers deal with a width of 0 themselves and
    // do not come here for it.
    return static_cast<uint16_t>(std::clamp(result, 1, 0xFFFF));
}

bool ShapeRecordReader::readStyleArrays()
{
    m_parser.flushBits();
    clearStyles();
    int32_t fillCount = readCount();
    for (int32_t i = 1; i <= fillCount; i++) {
        // Layers number the fills first and then the lines: from a base of 0, two fills and a line
        // get 1, 2 and 3.
        ShapePaint* paint = newPaint(m_styleBase + i);
        if (!readFillStyle(*paint))
            break;
        setupPaint(*paint, nullptr);
        m_fills.push_back(paint);
    }
    int32_t lineCount = m_parser.hasError() ? 0 : readCount();
    for (int32_t i = 1; i <= lineCount && !m_parser.hasError(); i++) {
        ShapePaint* paint = newPaint(m_styleBase + fillCount + i);
        int32_t width = m_parser.getWord();
        LineStyle style { paint, 0, 768, 0 };
        if (m_lineStyleMode == 0) {
            style.deviceWidth = width ? static_cast<uint16_t>(std::clamp(m_matrix.transformThickness(width), 0, 0xFFFF)) : 0;
            finishSolid(*paint, readColor());
        } else {
            if (m_lineStyleMode == 1) {
                uint8_t b = m_parser.getByte();
                // Mode 1 stores its flags in one byte, whose top two bits are repeated as bits 8
                // and 9: 0xC0 becomes 0x3C0.
                style.flags = static_cast<uint16_t>((b >> 6) << 8 | b);
            } else {
                style.flags = m_parser.getWord();
            }
            // The limit is in the data only for this join setting. It has to be read just then, or
            // the colour after it would be misread.
            if ((style.flags & 0x30) == 0x20)
                style.miterLimit = std::max<uint16_t>(m_parser.getWord(), 256);
            style.deviceWidth = width ? scaledLineWidth(width, style.flags, 20) : 0;
            if (style.flags & 0x08)
                readFillStyle(*paint);
            else
                finishSolid(*paint, m_parser.getColor(true));
        }
        m_lines.push_back(style);
    }
    m_parser.initBits();
    m_fillBits = static_cast<int>(m_parser.getBits(4));
    m_lineBits = static_cast<int>(m_parser.getBits(4));
    if (m_parser.hasError()) {
        // Drops half-read lists, so that no index can choose a style from them.
        clearStyles();
        return false;
    }
    return true;
}

// The ratio has 16 fraction bits and 0x8000 rounds to nearest: halfway from 100 to 200 gives 150.
// The product needs 64 bits.
int32_t ShapeRecordReader::interpolate(int32_t a, int32_t b) const
{
    return foundation::wrap32(a + (((static_cast<int64_t>(b) - a) * m_morphRatio + 0x8000) >> 16));
}

// Mixes each eight-bit channel apart, so that rounding in one cannot carry into the next.
uint32_t ShapeRecordReader::mixColor(uint32_t start, uint32_t end) const
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<uint32_t>(interpolate((start >> shift) & 0xFF, (end >> shift) & 0xFF) & 0xFF) << shift;
    return out;
}

void ShapeRecordReader::finishGradient(ShapePaint& paint) const
{
    if (!m_colorTransform.isIdentity()) {
        for (int i = 0; i < paint.gradientCount; i++)
            paint.colors[i] = applyColorTransform(m_colorTransform, paint.colors[i]);
        // The stops were tested for alpha before the transform, so a transform that lowers it has
        // to be allowed for here.
        if (makesTransparent(m_colorTransform))
            paint.transparent = true;
    }
    // A radial gradient that does not pad is drawn as a focal one.
    if (paint.fillType == 0x12 && (paint.spreadAndInterpolation >> 2) != 0) {
        paint.fillType = 0x13;
        paint.focalPoint = 0;
    }
}

// Opaque red unless the id names a bitmap.
void ShapeRecordReader::finishBitmap(ShapePaint& paint, uint16_t id) const
{
    // Only a bitmap id changes the paint's kind, so with a missing or different character the
    // paint keeps this colour. The colour transform is stored with the bitmap rather than applied
    // here.
    paint.color = ShapePaint::opaqueRed;
    SCharacter* bitmap = m_movie ? m_movie->findCharacter(id) : nullptr;
    if (bitmap && bitmap->type == CharacterType::Bitmap) {
        paint.kind = ShapePaint::Kind::Bitmap;
        paint.bitmap = bitmap;
        paint.colorTransform = m_colorTransform;
    }
}

// Reads each value as a start and end pair and blends the two by m_morphRatio. The paint then
// looks like that of an ordinary shape, so the same finishing methods serve both.
bool ShapeRecordReader::readMorphFillStyle(ShapePaint& paint)
{
    auto mixMatrices = [this](const foundation::MATRIX& a, const foundation::MATRIX& b) {
        foundation::MATRIX m = a;
        m.fixed.a = interpolate(a.fixed.a, b.fixed.a);
        m.fixed.b = interpolate(a.fixed.b, b.fixed.b);
        m.fixed.c = interpolate(a.fixed.c, b.fixed.c);
        m.fixed.d = interpolate(a.fixed.d, b.fixed.d);
        m.tx = interpolate(a.tx, b.tx);
        m.ty = interpolate(a.ty, b.ty);
        return m;
    };
    uint8_t type = m_parser.getByte();
    paint.fillType = type;
    if (type == 0x00) {
        uint32_t start = m_parser.getColor(true);
        uint32_t end = m_parser.getColor(true);
        // The colours are mixed before finishSolid, which multiplies by alpha and would otherwise
        // distort the blend.
        finishSolid(paint, mixColor(start, end));
    } else if (type & 0x10) {
        paint.kind = ShapePaint::Kind::Gradient;
        paint.color = ShapePaint::opaqueRed;
        foundation::MATRIX start, end;
        m_parser.getMatrix(start);
        m_parser.getMatrix(end);
        paint.matrix = mixMatrices(start, end);
        uint8_t g = m_parser.getByte();
        paint.gradientCount = g & 0x0F;
        paint.spreadAndInterpolation = g >> 4;
        for (int i = 0; i < paint.gradientCount; i++) {
            uint8_t startRatio = m_parser.getByte();
            uint32_t startColor = m_parser.getColor(true);
            uint8_t endRatio = m_parser.getByte();
            uint32_t endColor = m_parser.getColor(true);
            paint.ratios[i] = static_cast<uint8_t>(interpolate(startRatio, endRatio));
            paint.colors[i] = mixColor(startColor, endColor);
            // One translucent end is enough to mark the paint, even at a ratio where the mixed
            // colour is opaque.
            if ((startColor >> 24) != 0xFF || (endColor >> 24) != 0xFF)
                paint.transparent = true;
        }
        if (type == 0x13) {
            int16_t start = m_parser.getSWord();
            int16_t end = m_parser.getSWord();
            paint.focalPoint = static_cast<int16_t>(interpolate(start, end));
        }
        finishGradient(paint);
    } else if (type & 0x40) {
        uint16_t id = m_parser.getWord();
        foundation::MATRIX start, end;
        m_parser.getMatrix(start);
        m_parser.getMatrix(end);
        bool version8 = m_movie && m_movie->contentVersion() >= 8;
        // Before content version 8 a bitmap fill keeps its start matrix throughout the morph. The
        // end matrix is read all the same, to get past it.
        paint.matrix = version8 ? mixMatrices(start, end) : start;
        finishBitmap(paint, id);
    } else {
        m_parser.setError();
    }
    return !m_parser.hasError();
}

// Reads the paired styles of a morph shape, none of which may begin at or after the end position.
// Unlike readStyleArrays, it does not read the index widths.
bool ShapeRecordReader::readMorphStyleArrays(int32_t end)
{
    clearStyles();
    int32_t fillCount = readCount();
    for (int32_t i = 1; i <= fillCount; i++) {
        if (m_parser.pos() >= end) {
            m_parser.setError();
            break;
        }
        ShapePaint* paint = newPaint(m_styleBase + i);
        if (!readMorphFillStyle(*paint))
            break;
        setupPaint(*paint, nullptr);
        m_fills.push_back(paint);
    }
    int32_t lineCount = m_parser.hasError() ? 0 : readCount();
    for (int32_t i = 1; i <= lineCount && !m_parser.hasError(); i++) {
        if (m_parser.pos() >= end) {
            m_parser.setError();
            break;
        }
        ShapePaint* paint = newPaint(m_styleBase + fillCount + i);
        // Read in order: the order in which a call's arguments are evaluated is unspecified.
        int32_t startWidth = m_parser.getWord();
        int32_t endWidth = m_parser.getWord();
        int32_t width = interpolate(startWidth, endWidth);
        LineStyle style { paint, 0, 768, 0 };
        if (m_lineStyleMode == 2) {
            style.flags = m_parser.getWord();
            if ((style.flags & 0x30) == 0x20)
                style.miterLimit = std::max<uint16_t>(m_parser.getWord(), 256);
        }
        if (width && (style.flags & 6)) {
            // A no-scale line under a matrix that flattens an axis is not drawn.
            foundation::SPOINT probe = m_matrix.deltaTransformPoint({ 100, 100 });
            // A width of 0 is kept apart here because scaledLineWidth would raise it to 1 and so
            // draw the line.
            style.deviceWidth = probe.x == 0 || probe.y == 0 ? 0 : scaledLineWidth(width, style.flags, 16);
        } else if (width) {
            style.deviceWidth = static_cast<uint16_t>(std::clamp(m_matrix.transformThickness(width), 0, 0xFFFF));
        }
        if (style.flags & 0x08) {
            readMorphFillStyle(*paint);
        } else {
            uint32_t startColor = m_parser.getColor(true);
            uint32_t endColor = m_parser.getColor(true);
            finishSolid(*paint, mixColor(startColor, endColor));
        }
        m_lines.push_back(style);
    }
    m_parser.initBits();
    if (m_parser.hasError()) {
        clearStyles();
        return false;
    }
    return true;
}

// Returns 0 for an edge, the flags for a style change or move, and endOfShape at the end or on an
// error. The edge is to be used only after a 0.
int ShapeRecordReader::readShapeRecord(ShapeEdge& edge)
{
    if (m_parser.hasError())
        return endOfShape;
    if (m_parser.getBits(1)) {
        edge.start = m_device;
        bool straight = m_parser.getBits(1);
        // The stored width is two less than the real one, so deltas take 2 to 17 bits.
        int bits = static_cast<int>(m_parser.getBits(4)) + 2;
        if (straight) {
            int32_t dx = 0, dy = 0;
            if (m_parser.getBits(1)) {
                dx = m_parser.getSBits(bits);
                dy = m_parser.getSBits(bits);
            } else if (m_parser.getBits(1)) {
                dy = m_parser.getSBits(bits);
            } else {
                dx = m_parser.getSBits(bits);
            }
            m_point = offsetPoint(m_point, dx, dy);
            edge.anchor = m_matrix.transformPoint(m_point);
            // A straight edge gets its midpoint as control point, so it can also be handled as a
            // curve.
            edge.control = { foundation::wrap32((static_cast<int64_t>(edge.start.x) + edge.anchor.x) >> 1),
                foundation::wrap32((static_cast<int64_t>(edge.start.y) + edge.anchor.y) >> 1) };
            edge.isLine = true;
        } else {
            int32_t cx = m_parser.getSBits(bits);
            int32_t cy = m_parser.getSBits(bits);
            // The control point is relative to the current point and the anchor to the control
            // point: from (0,0), deltas (10,0) and (0,10) end at (10,10).
            m_point = offsetPoint(m_point, cx, cy);
            edge.control = m_matrix.transformPoint(m_point);
            int32_t ax = m_parser.getSBits(bits);
            int32_t ay = m_parser.getSBits(bits);
            m_point = offsetPoint(m_point, ax, ay);
            edge.anchor = m_matrix.transformPoint(m_point);
            edge.isLine = false;
        }
        m_device = edge.anchor;
        return m_parser.hasError() ? endOfShape : 0;
    }
    int flags = static_cast<int>(m_parser.getBits(5));
    if (!flags || m_parser.hasError())
        return endOfShape;
    if (flags & 0x01) {
        int bits = static_cast<int>(m_parser.getBits(5));
        // A move gives an absolute position in shape units, not a delta.
        m_point.x = m_parser.getSBits(bits);
        m_point.y = m_parser.getSBits(bits);
        m_device = m_matrix.transformPoint(m_point);
    }
    // The indices are read with the old bit widths, before new arrays can change those. They are
    // checked afterwards, against the lists then in force.
    if (flags & 0x02)
        m_fill0 = static_cast<int>(m_parser.getBits(m_fillBits));
    if (flags & 0x04)
        m_fill1 = static_cast<int>(m_parser.getBits(m_fillBits));
    if (flags & 0x08)
        m_line = static_cast<int>(m_parser.getBits(m_lineBits));
    if (flags & newStylesFlag) {
        // The counts must be those of the lists about to be replaced. With 2 fills and 1 line the
        // base rises by 3, so the layers of the new styles follow all earlier ones.
        m_styleBase += fillCount() + lineCount();
        readStyleArrays();
        // The styles this record does not choose were chosen from the old arrays: none of the
        // new ones is chosen until a record chooses it.
        if (!(flags & 0x02))
            m_fill0 = 0;
        if (!(flags & 0x04))
            m_fill1 = 0;
        if (!(flags & 0x08))
            m_line = 0;
    }
    // An index outside the list falls back to 0. It also ends the shape, unless the reader is
    // lenient.
    for (int* index : { &m_fill0, &m_fill1 }) {
        if (*index < 0 || *index > fillCount()) {
            *index = 0;
            if (!m_lenient)
                m_parser.setError();
        }
    }
    if (m_line < 0 || m_line > lineCount()) {
        m_line = 0;
        if (!m_lenient)
            m_parser.setError();
    }
    return m_parser.hasError() ? endOfShape : flags;
}

// Combines the paint's matrix, the extra one if given and the drawing matrix, in that order, into
// toDevice. A solid colour has no position and needs none of it.
void ShapeRecordReader::setupPaint(ShapePaint& paint, const foundation::MATRIX* extra) const
{
    if (paint.kind == ShapePaint::Kind::Solid)
        return;
    double paintMatrix[6];
    double drawing[6];
    toDoubles(paint.matrix, paintMatrix);
    toDoubles(m_matrix, drawing);
    if (extra) {
        double extraMatrix[6];
        toDoubles(*extra, extraMatrix);
        concatenate(paintMatrix, extraMatrix, paintMatrix);
    }
    double forward[6];
    concatenate(paintMatrix, drawing, forward);
    std::copy(forward, forward + 6, paint.toDevice);
    // Only bitmaps are tested here: gradient colours were already transformed in finishGradient,
    // while a bitmap still carries its transform along.
    if (paint.kind == ShapePaint::Kind::Bitmap && makesTransparent(paint.colorTransform))
        paint.transparent = true;
}

} // namespace movie
