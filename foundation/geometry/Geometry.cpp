/*
 * Does the arithmetic on integer rectangles and points, on affine matrices and on premultiplied
 * pixels. A matrix holds its four coefficients either as fixed-point numbers with 16 fraction bits
 * or as floats, while its translation is an integer in both formats; the format flag decides which
 * arithmetic runs, and mixed operands are converted first. A movie context chooses the format of
 * newly built matrices, and without one they are fixed. Lengths and angles come from the integer
 * table and trigonometry routines, and decompose ties these together by rebuilding a matrix from
 * its scales and angle.
 */
#include "foundation/geometry/Geometry.h"

#include "foundation/geometry/FixedTables.h"
#include "foundation/geometry/FixedTrig.h"
#include "foundation/geometry/MovieContext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace foundation {

namespace {

// 1.0 with 16 fraction bits.
constexpr int32_t fixedOne = 0x10000;

// A null context selects the fixed format.
bool usesFloatFormat(const MovieContext* context)
{
    return context && context->usesVersion8Rules();
}

// The negation is done unsigned, so the int32 minimum gives 2^31 instead of overflowing.
uint32_t magnitude(int32_t v)
{
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// The rounding of float results to twips: to nearest, ties to even.
int32_t roundFloat(float v)
{
    // lrintf follows the current rounding mode, so ties go to even only while the default mode is
    // set: 2.5 gives 2, 3.5 gives 4.
    return wrap32(std::lrintf(v));
}

// The sum is formed in 64 bits, so it cannot overflow before wrap32 brings it back to 32.
int32_t add32(int64_t a, int64_t b)
{
    return wrap32(a + b);
}

SPOINT difference(SPOINT p, SPOINT q)
{
    // Each coordinate is widened before it is negated, since the int32 minimum has no positive
    // counterpart.
    return { add32(p.x, -static_cast<int64_t>(q.x)), add32(p.y, -static_cast<int64_t>(q.y)) };
}

// Matches positive zero only; -0.0f has its sign bit set and counts as nonzero. The mapping code
// uses this to leave out whole products, so an infinite coordinate times a zero coefficient does
// not bring in a NaN.
bool isZeroBits(float v)
{
    return std::bit_cast<uint32_t>(v) == 0;
}

// True when the exponent field is not zero: zeros and denormals have none.
bool hasExponent(float v)
{
    return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0;
}

float fixedToFloat(int32_t v)
{
    // The factor is a power of two and exact; the precision loss is in the cast, for values of
    // more than 24 significant bits.
    return static_cast<float>(v) * (1.0f / 65536.0f);
}

// Converting NaN or an out-of-range double to int32 is undefined, so each such case is settled
// before the cast: NaN gives 0 and the rest stop at the limits.
int32_t saturatingTruncate(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// An affine map with float translation, for building a matrix from two triangles.
struct FloatAffine {
    // Maps x to a * x + c * y + tx and y to b * x + d * y + ty, the same layout as the matrix
    // coefficients.
    float a, b, c, d, tx, ty;
};

// The map that takes (0, 0) to p[0], (1, 0) to p[1] and (0, 1) to p[2]. Its first two pairs are
// the triangle's edges from p[0], and its translation is p[0] itself.
FloatAffine triangleFrame(const SPOINT p[3])
{
    auto f = [](int32_t v) { return static_cast<float>(v); };
    return { f(p[1].x) - f(p[0].x), f(p[1].y) - f(p[0].y), f(p[2].x) - f(p[0].x), f(p[2].y) - f(p[0].y), f(p[0].x),
        f(p[0].y) };
}

} // namespace

// The division for 16 fraction bits: 1 / 2 gives 32768. It inherits the saturation of fixedDivide,
// including the limit value for a zero divisor.
int32_t fixDiv(int64_t numerator, int64_t denominator)
{
    return fixedDivide(numerator, denominator, 16);
}

// Rectangles.

SPOINT SRECT::anchorPoint(int index) const
{
    // The sum is widened so that it cannot overflow, and the shift rounds down: edges -3 and 0
    // have their centre at -2.
    int32_t cx = wrap32((static_cast<int64_t>(xmin) + xmax) >> 1);
    int32_t cy = wrap32((static_cast<int64_t>(ymin) + ymax) >> 1);
    // 0 to 3 go round the corners starting at (xmin, ymax), 4 to 7 are the edge midpoints, and any
    // other index gives the centre. transformRect depends on 0 to 3 being the four corners.
    switch (index) {
    case 0:
        return { xmin, ymax };
    case 1:
        return { xmax, ymax };
    case 2:
        return { xmax, ymin };
    case 3:
        return { xmin, ymin };
    case 4:
        return { cx, ymax };
    case 5:
        return { xmax, cy };
    case 6:
        return { cx, ymin };
    case 7:
        return { xmin, cy };
    default:
        return { cx, cy };
    }
}

void SRECT::setMaximal()
{
    // The edges are -2^22 and 2^22 - 1, far enough inside int32 that a width or height still fits
    // in 32 bits.
    xmin = ymin = -4194304;
    xmax = ymax = 4194303;
}

// Moves each edge by the distance between the matching edges of reference and target, scaled by
// this rectangle's size over the reference's. With x 0..200, reference 0..100 and target 10..120,
// xmin moves by 10 * 200 / 100 = 20 and xmax by 40, giving 20..240.
void SRECT::mapEdges(const SRECT& reference, const SRECT& target)
{
    // The extents are taken before any edge moves, because both edges of an axis must be scaled by
    // the old size.
    int64_t width = static_cast<int64_t>(xmax) - xmin;
    int64_t height = static_cast<int64_t>(ymax) - ymin;
    // A reference without extent counts as 1 wide, which avoids a division by zero.
    int64_t referenceWidth
        = reference.xmin == reference.xmax ? 1 : static_cast<int64_t>(reference.xmax) - reference.xmin;
    int64_t referenceHeight
        = reference.ymin == reference.ymax ? 1 : static_cast<int64_t>(reference.ymax) - reference.ymin;
    auto shift = [](int32_t to, int32_t from, int64_t extent, int64_t referenceExtent) {
        return ((static_cast<int64_t>(to) - from) * extent) / referenceExtent;
    };
    xmin = add32(xmin, shift(target.xmin, reference.xmin, width, referenceWidth));
    xmax = add32(xmax, shift(target.xmax, reference.xmax, width, referenceWidth));
    ymin = add32(ymin, shift(target.ymin, reference.ymin, height, referenceHeight));
    ymax = add32(ymax, shift(target.ymax, reference.ymax, height, referenceHeight));
}

void SRECT::include(SPOINT point)
{
    // The edges of an empty rectangle must not enter the minimum and maximum below, so the first
    // point replaces them and gives a rectangle of zero width and height.
    if (isEmpty()) {
        *this = { point.x, point.x, point.y, point.y };
        return;
    }
    xmin = std::min(xmin, point.x);
    xmax = std::max(xmax, point.x);
    ymin = std::min(ymin, point.y);
    ymax = std::max(ymax, point.y);
}

SRECT SRECT::intersect(const SRECT& a, const SRECT& b)
{
    if (a.isEmpty() || b.isEmpty())
        return empty();
    SRECT result { std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
        std::min(a.ymax, b.ymax) };
    // Only a real gap gives the empty rectangle. Ranges that merely touch, such as 0..10 and
    // 10..20, give a zero-width result at 10.
    if (result.xmax < result.xmin || result.ymax < result.ymin)
        return empty();
    return result;
}

// An empty operand adds nothing, so the other is returned as it is; two empty ones give b.
SRECT rectUnion(const SRECT& a, const SRECT& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return { std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax) };
}

bool rectEqualsWithin(const SRECT& a, const SRECT& b, int32_t tolerance)
{
    // Two empty rectangles are equal whatever their edges hold, and an empty one never equals a
    // non-empty one, however large the tolerance.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty();
    // The tolerance is inclusive and applies to each edge on its own. The 64-bit difference keeps
    // edges far apart from wrapping round to look close.
    auto near = [tolerance](int32_t p, int32_t q) { return std::abs(static_cast<int64_t>(p) - q) <= tolerance; };
    return near(a.xmin, b.xmin) && near(a.xmax, b.xmax) && near(a.ymin, b.ymin) && near(a.ymax, b.ymax);
}

// Points.

uint32_t approximateLength(SPOINT v)
{
    uint32_t x = magnitude(v.x);
    uint32_t y = magnitude(v.y);
    // The longer side plus half the shorter, without a root: (3, 4) gives 7 - 1 = 6 where the true
    // length is 5. For two sides of 2^31 the sum wraps, but the unsigned subtraction brings it
    // back to the right value.
    return x + y - (std::min(x, y) >> 1);
}

// Scales the longer side by sqrt(1 + r^2), interpolated from the table. For (3, 4) the ratio is
// 49152, the index 48 with no fraction, and the scale 81920 (1.25), so 4 becomes 5.
uint32_t pointLength(SPOINT v)
{
    uint32_t a = magnitude(v.x);
    uint32_t b = magnitude(v.y);
    uint32_t longer = std::max(a, b);
    uint32_t shorter = std::min(a, b);
    if (!longer)
        return 0;
    // The table holds 2^20 × sqrt(1 + r²) for ratios r = shorter / longer in 64 steps.
    // fixDiv(shorter, longer) without the integer division: the quotient with one extra bit
    // is below 2^17 and the division in doubles is within 2^-36 of it, nearer than any
    // non-integer quotient of a 32-bit divisor comes to the next integer, so truncating it
    // gives the integer quotient exactly.
    int64_t doubled = static_cast<int64_t>(double(shorter) * 131072.0 / double(longer));
    int32_t ratio = static_cast<int32_t>((doubled >> 1) + (doubled & 1));
    int32_t index = ratio >> 10;
    int64_t fraction = ratio & 1023;
    // The weights add up to 1024 and the entries have 20 fraction bits, so >> 14 leaves a scale
    // with 16. The products need 64 bits.
    int64_t scale = (fraction * pointLengthTable[index + 1] + (1024 - fraction) * pointLengthTable[index]) >> 14;
    return static_cast<uint32_t>((static_cast<uint64_t>(longer) * static_cast<uint64_t>(scale) + 0x8000) >> 16);
}

uint32_t pointDistanceApprox(SPOINT p, SPOINT q)
{
    return approximateLength(difference(p, q));
}

uint32_t pointDistance(SPOINT p, SPOINT q)
{
    return pointLength(difference(p, q));
}

// The direction from q to p, in degrees with 16 fraction bits. Coinciding points give 90 degrees
// (5898240), as fixedAtan2 does for a zero vector.
int32_t pointAngle(SPOINT p, SPOINT q)
{
    SPOINT d = difference(p, q);
    return fixedAtan2(d.y, d.x, 16, 16);
}

// Uses the same angle convention as pointAngle: 0 degrees lies along positive x, and 90 along
// positive y.
SPOINT pointOnCircle(int32_t radius, int32_t angle, SPOINT centre)
{
    return { add32(centre.x, fixMul(fixedCos(angle, 16, 16), radius)),
        add32(centre.y, fixMul(fixedSin(angle, 16, 16), radius)) };
}

void pointNormalize(SPOINT& v, int32_t length)
{
    float x = static_cast<float>(v.x);
    float y = static_cast<float>(v.y);
    float d = std::sqrt(x * x + y * y);
    if (std::isinf(d) || std::isnan(d)) {
        uint32_t estimate = pointLength(v);
        if (!estimate)
            return;
        int32_t factor = length ? fixDiv(length, estimate) : 0;
        v = { fixMul(v.x, factor), fixMul(v.y, factor) };
        return;
    }
    // A zero vector has no direction and stays as it is. Otherwise both sides share one factor:
    // (3, 4) at length 10 is scaled by 2 to (6, 8).
    if (d > 0) {
        float scale = static_cast<float>(length) / d;
        v = { roundFloat(scale * x), roundFloat(scale * y) };
    }
}

double degreesToRadians(double degrees)
{
    // fmod keeps the sign, so -450 becomes -90 and then -pi / 2; the result lies strictly between
    // -2 pi and 2 pi.
    return std::fmod(degrees, 360.0) * 3.141592653589793 / 180.0;
}

// Matrices: construction and access.

void MATRIX::setIdentity(const MovieContext* context)
{
    tx = ty = 0;
    if (usesFloatFormat(context)) {
        floats = { 1.0f, 0.0f, 0.0f, 1.0f };
        format = floatFormat;
    } else {
        fixed = { fixedOne, 0, 0, fixedOne };
        format = fixedFormat;
    }
}

void MATRIX::setTranslation(int32_t x, int32_t y, const MovieContext* context)
{
    // This has to come first, because setIdentity clears the translation as well as choosing the
    // format.
    setIdentity(context);
    tx = x;
    ty = y;
}

// Takes factors with 16 fraction bits, so 65536 leaves the size alone. Like the other setters
// named for a format, it sets that format without asking a context.
void MATRIX::setScaleFixed(int32_t sx, int32_t sy)
{
    fixed = { sx, 0, 0, sy };
    tx = ty = 0;
    format = fixedFormat;
}

void MATRIX::setScaleFloat(float sx, float sy)
{
    floats = { sx, 0.0f, 0.0f, sy };
    tx = ty = 0;
    format = floatFormat;
}

void MATRIX::setRotationFixed(int32_t angle)
{
    int32_t cosine = fixedCos(angle, 16, 16);
    int32_t sine = fixedSin(angle, 16, 16);
    // Positive x turns towards positive y: at 90 degrees the coefficients are 0, 65536, -65536, 0,
    // and (100, 0) maps to (0, 100).
    fixed = { cosine, sine, -sine, cosine };
    tx = ty = 0;
    format = fixedFormat;
}

// The same layout as setRotationFixed, but in the float format and from an angle in plain degrees.
void MATRIX::setRotationDegrees(double angle)
{
    double radians = angle * 0.017453292522222223;
    float sine = static_cast<float>(std::sin(radians));
    float cosine = static_cast<float>(std::cos(radians));
    floats = { cosine, sine, -sine, cosine };
    tx = ty = 0;
    format = floatFormat;
}

// Keeps the current format, so the matrix must already have one. Translations are truncated, not
// rounded (-1.9 gives -1), and fixed coefficients saturate: 40000.0 does not fit with 16 fraction
// bits and becomes the int32 maximum.
void MATRIX::setComponents(double x, double y, double a, double b, double c, double d)
{
    tx = saturatingTruncate(x);
    ty = saturatingTruncate(y);
    if (isFloat()) {
        floats = { static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), static_cast<float>(d) };
        return;
    }
    fixed = { saturatingTruncate(a * 65536), saturatingTruncate(b * 65536), saturatingTruncate(c * 65536),
        saturatingTruncate(d * 65536) };
}

namespace {

// The two member pointers must name the same letter; the matrix format decides which of them is
// read, and the result is a plain number in either case.
double coefficient(
    const MATRIX& m, int32_t MATRIX::FixedCoefficients::*fixedField, float MATRIX::FloatCoefficients::*floatField)
{
    if (m.isFloat())
        return m.floats.*floatField;
    return m.fixed.*fixedField / 65536.0;
}

// Rounds to the nearest fixed step, unlike setComponents, which truncates. The value passes
// through float first, so a fixed coefficient gets at most 24 significant bits.
void setCoefficient(MATRIX& m, int32_t MATRIX::FixedCoefficients::*fixedField,
    float MATRIX::FloatCoefficients::*floatField, double value)
{
    if (m.isFloat())
        m.floats.*floatField = static_cast<float>(value);
    else
        m.fixed.*fixedField = roundFloat(static_cast<float>(value) * 65536.0f);
}

} // namespace

double MATRIX::getA() const
{
    return coefficient(*this, &FixedCoefficients::a, &FloatCoefficients::a);
}

double MATRIX::getB() const
{
    return coefficient(*this, &FixedCoefficients::b, &FloatCoefficients::b);
}

double MATRIX::getC() const
{
    return coefficient(*this, &FixedCoefficients::c, &FloatCoefficients::c);
}

double MATRIX::getD() const
{
    return coefficient(*this, &FixedCoefficients::d, &FloatCoefficients::d);
}

void MATRIX::setA(double value)
{
    setCoefficient(*this, &FixedCoefficients::a, &FloatCoefficients::a, value);
}

void MATRIX::setB(double value)
{
    setCoefficient(*this, &FixedCoefficients::b, &FloatCoefficients::b, value);
}

void MATRIX::setC(double value)
{
    setCoefficient(*this, &FixedCoefficients::c, &FloatCoefficients::c, value);
}

void MATRIX::setD(double value)
{
    setCoefficient(*this, &FixedCoefficients::d, &FloatCoefficients::d, value);
}

// Leaves tx and ty alone, since they are integers in both formats. Calling it on a float matrix
// does nothing.
void MATRIX::convertToFloat()
{
    if (isFloat())
        return;
    floats = { fixedToFloat(fixed.a), fixedToFloat(fixed.b), fixedToFloat(fixed.c), fixedToFloat(fixed.d) };
    format = floatFormat;
}

void MATRIX::convertToFixed()
{
    if (!isFloat())
        return;
    // Detail finer than 1 / 65536 is lost here, and a coefficient of 32768 or more in size does
    // not fit the fixed format.
    auto toFixed = [](float v) { return roundFloat(v * 65536.0f); };
    fixed = { toFixed(floats.a), toFixed(floats.b), toFixed(floats.c), toFixed(floats.d) };
    format = fixedFormat;
}

// Matrices: mapping points and rectangles.

SPOINT MATRIX::deltaTransformPointFloatFormat(SPOINT p) const
{
    float x = static_cast<float>(p.x);
    float y = static_cast<float>(p.y);
    float mappedX = floats.a * x;
    float mappedY = floats.d * y;
    if (!isZeroBits(floats.c))
        mappedX += floats.c * y;
    if (!isZeroBits(floats.b))
        mappedY += floats.b * x;
    // Each sum is rounded once at the end: parts of 0.4 and 0.4 give 1, where rounding them apart
    // would give 0.
    return { roundFloat(mappedX), roundFloat(mappedY) };
}

// Needs a matrix already in float format, and returns the mapped point unrounded.
FloatPoint MATRIX::transformPointFloat(FloatPoint p) const
{
    float x = floats.a * p.x + static_cast<float>(tx);
    float y = floats.d * p.y + static_cast<float>(ty);
    if (!isZeroBits(floats.c))
        x += floats.c * p.y;
    if (!isZeroBits(floats.b))
        y += floats.b * p.x;
    return { x, y };
}

// Three corners are enough to fix the mapped parallelogram; the fourth is corners[1] + corners[2]
// - corners[0], apart from rounding.
void MATRIX::transformRectCorners(const SRECT& rect, SPOINT corners[3]) const
{
    corners[0] = transformPoint({ rect.xmin, rect.ymin });
    corners[1] = transformPoint({ rect.xmax, rect.ymin });
    corners[2] = transformPoint({ rect.xmin, rect.ymax });
}

SRECT MATRIX::transformRect(const SRECT& rect) const
{
    if (rect.isEmpty())
        return SRECT::empty();
    // With rotation or skew any corner may end up outermost, so the result is the box round all
    // four. The test reads the fixed view before the format is asked.
    if (fixed.b || fixed.c) {
        SRECT bounds = SRECT::empty();
        for (int corner = 0; corner < 4; ++corner)
            bounds.include(transformPoint(rect.anchorPoint(corner)));
        return bounds;
    }
    int32_t x0, x1, y0, y1;
    if (isFloat()) {
        x0 = roundFloat(floats.a * static_cast<float>(rect.xmin));
        x1 = roundFloat(floats.a * static_cast<float>(rect.xmax));
        y0 = roundFloat(floats.d * static_cast<float>(rect.ymin));
        y1 = roundFloat(floats.d * static_cast<float>(rect.ymax));
    } else {
        x0 = fixMul(rect.xmin, fixed.a);
        x1 = fixMul(rect.xmax, fixed.a);
        y0 = fixMul(rect.ymin, fixed.d);
        y1 = fixMul(rect.ymax, fixed.d);
    }
    // A negative scale swaps the edges, so they are put in order again: -10..20 scaled by -1 gives
    // 10 and -20, stored as -20..10. The translation is added after rounding, as an integer.
    return { add32(std::min(x0, x1), tx), add32(std::max(x0, x1), tx), add32(std::min(y0, y1), ty),
        add32(std::max(y0, y1), ty) };
}

// Maps the diagonal (width, width) without translation, so that both axes count, and turns its
// length back into a width. Under the identity a width of 20 has a diagonal of 28, which comes
// back as 20.
int32_t MATRIX::transformThickness(int32_t width) const
{
    uint64_t length = pointLength(deltaTransformPoint({ width, width }));
    // A visible line never maps to nothing.
    if (width > 0 && length < 3)
        return 1;
    // 46341 / 65536 is 1 / sqrt(2): the diagonal (w, w) is sqrt(2) times the width.
    return wrap32(static_cast<int64_t>((length * 46341 + 0x8000) >> 16));
}

// Matrices: combining and inverting.

MATRIX MATRIX::concat(MATRIX& m2)
{
    if (isFloat() || m2.isFloat()) {
        convertToFloat();
        m2.convertToFloat();
        return concatToFloat(m2, false);
    }
    MATRIX out;
    out.format = fixedFormat;
    // Without rotation or skew on either side the cross products are all zero, so two products per
    // axis are enough.
    if (!fixed.b && !fixed.c && !m2.fixed.b && !m2.fixed.c) {
        out.fixed = { fixMul(fixed.a, m2.fixed.a), 0, 0, fixMul(fixed.d, m2.fixed.d) };
        out.tx = add32(m2.tx, fixMul(m2.fixed.a, tx));
        out.ty = add32(m2.ty, fixMul(m2.fixed.d, ty));
        return out;
    }
    auto sum = [](int32_t p, int32_t q) { return add32(p, q); };
    out.fixed.a = sum(fixMul(fixed.a, m2.fixed.a), fixMul(fixed.b, m2.fixed.c));
    out.fixed.b = sum(fixMul(fixed.a, m2.fixed.b), fixMul(fixed.b, m2.fixed.d));
    out.fixed.c = sum(fixMul(fixed.c, m2.fixed.a), fixMul(fixed.d, m2.fixed.c));
    out.fixed.d = sum(fixMul(fixed.c, m2.fixed.b), fixMul(fixed.d, m2.fixed.d));
    // The first translation goes through the second matrix before the second translation is added:
    // tx = 10 followed by a scale of 2 with tx = 5 gives 25.
    out.tx = wrap32(static_cast<int64_t>(m2.tx) + fixMul(m2.fixed.a, tx) + fixMul(m2.fixed.c, ty));
    out.ty = wrap32(static_cast<int64_t>(m2.ty) + fixMul(m2.fixed.b, tx) + fixMul(m2.fixed.d, ty));
    return out;
}

// Unlike concat, this converts copies and leaves both operands in their own formats.
MATRIX MATRIX::concatToFloat(const MATRIX& m2, bool roundHalfUp) const
{
    MATRIX first = *this;
    MATRIX second = m2;
    first.convertToFloat();
    second.convertToFloat();
    const FloatCoefficients& p = first.floats;
    const FloatCoefficients& q = second.floats;
    // The two modes differ on ties: 2.5 gives 3 with roundHalfUp and 2 without, -1.5 gives -1 and
    // -2.
    auto round
        = [roundHalfUp](float v) { return roundHalfUp ? wrap32(std::lrintf(std::floor(v + 0.5f))) : roundFloat(v); };
    float x = static_cast<float>(tx);
    float y = static_cast<float>(ty);
    MATRIX out;
    out.format = floatFormat;
    if (isZeroBits(p.b) && isZeroBits(p.c) && isZeroBits(q.b) && isZeroBits(q.c)) {
        out.floats = { p.a * q.a, 0.0f, 0.0f, p.d * q.d };
        out.tx = add32(m2.tx, round(q.a * x));
        out.ty = add32(m2.ty, round(q.d * y));
        return out;
    }
    out.floats = { p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d };
    out.tx = add32(m2.tx, round(q.a * x + q.c * y));
    out.ty = add32(m2.ty, round(q.b * x + q.d * y));
    return out;
}

// On failure out becomes the identity in the format the context asks for, and false is returned.
// out must be a different object from this matrix, because its fields are written before the last
// reads of the source.
bool MATRIX::invert(MATRIX& out, const MovieContext* context) const
{
    auto fail = [&] {
        out.setIdentity(context);
        return false;
    };
    if (isFloat()) {
        const FloatCoefficients& m = floats;
        float x = static_cast<float>(tx);
        float y = static_cast<float>(ty);
        out.format = floatFormat;
        if (!isZeroBits(m.b) || !isZeroBits(m.c)) {
            float det = m.a * m.d - m.b * m.c;
            if (det == 0.0f)
                return fail();
            out.floats = { m.d / det, -m.b / det, -m.c / det, m.a / det };
            out.tx = -roundFloat(out.floats.a * x + out.floats.c * y);
            out.ty = -roundFloat(out.floats.b * x + out.floats.d * y);
            return true;
        }
        // Zeros and denormals are both refused, since the reciprocal of a denormal can overflow to
        // infinity.
        if (!hasExponent(m.a) || !hasExponent(m.d))
            return fail();
        out.floats = { 1.0f / m.a, 0.0f, 0.0f, 1.0f / m.d };
        out.tx = -roundFloat(x / m.a);
        out.ty = -roundFloat(y / m.d);
        return true;
    }
    const FixedCoefficients& m = fixed;
    if (!m.b && !m.c) {
        // fixDiv would turn a zero divisor into a saturated scale, so a zero on the diagonal has
        // to be caught here.
        if (!m.a || !m.d)
            return fail();
        out.fixed = { fixDiv(fixedOne, m.a), 0, 0, fixDiv(fixedOne, m.d) };
        out.tx = wrap32(-static_cast<int64_t>(fixMul(tx, out.fixed.a)));
        out.ty = wrap32(-static_cast<int64_t>(fixMul(ty, out.fixed.d)));
        out.format = fixedFormat;
        return true;
    }
    // Normalise the coefficients so that the determinant keeps about 30 significant bits
    // whatever their magnitude.
    uint32_t bits = magnitude(m.a) | magnitude(m.b) | magnitude(m.c) | magnitude(m.d);
    int shifts = 0;
    // Ends because b or c is nonzero on this path, so bits is too. A quarter turn has bits = 2^16
    // and takes 13 shifts.
    while (bits < (1u << 29)) {
        bits <<= 1;
        ++shifts;
    }
    int determinantShift = 32 - 2 * shifts;
    int64_t ad = static_cast<int64_t>(m.a) * m.d;
    int64_t bc = static_cast<int64_t>(m.b) * m.c;
    int64_t det;
    int coefficientShift;
    // Each product is reduced before the subtraction so that the difference stays small. The
    // shifts for the determinant and the coefficients add up to 16, and fixDiv supplies 16 more,
    // which together restore the scale. For a quarter turn they are 6 and 10: determinant and
    // shifted coefficient are both 2^26, and the quotient is 1.0.
    if (determinantShift > 0) {
        int64_t half = int64_t(1) << (determinantShift - 1);
        det = ((half + ad) >> determinantShift) - ((half + bc) >> determinantShift);
        coefficientShift = 2 * shifts - 16;
    } else {
        // Reached when all coefficients are below 2^14 (0.25 in size); their products are small
        // enough to be kept whole.
        det = ad - bc;
        coefficientShift = 16;
    }
    if (!det)
        return fail();
    auto shifted = [coefficientShift](int32_t v) -> int64_t {
        // The shift is negative for coefficients of 2^22 and up, which then have to lose low bits.
        if (coefficientShift >= 0)
            return static_cast<int64_t>(v) * (int64_t(1) << coefficientShift);
        return static_cast<int64_t>(v) >> -coefficientShift;
    };
    auto divide = [&](int32_t v) { return shifted(v) ? fixDiv(shifted(v), det) : 0; };
    out.fixed = { divide(m.d), wrap32(-static_cast<int64_t>(divide(m.b))), wrap32(-static_cast<int64_t>(divide(m.c))),
        divide(m.a) };
    // The inverse translation is the old one sent through the inverted coefficients and negated,
    // so format and coefficients have to be in place before this mapping.
    out.format = fixedFormat;
    out.tx = out.ty = 0;
    SPOINT translation = out.deltaTransformPoint({ tx, ty });
    out.tx = wrap32(-static_cast<int64_t>(translation.x));
    out.ty = wrap32(-static_cast<int64_t>(translation.y));
    return true;
}

// Matrices: predicates and comparisons.

bool MATRIX::isIdentity() const
{
    // An exact test without tolerance, and the translation counts; isUnitScale is the tolerant
    // form that ignores the translation.
    if (tx || ty)
        return false;
    if (isFloat())
        return floats.a == 1.0f && floats.d == 1.0f && floats.b == 0.0f && floats.c == 0.0f;
    return fixed.a == fixedOne && fixed.d == fixedOne && !fixed.b && !fixed.c;
}

bool MATRIX::isPositiveScaleOnly() const
{
    // Both formats use the same limit: 1 / 4096 is 16 / 65536. The translation is not looked at,
    // and mirrored matrices fail.
    if (isFloat()) {
        constexpr float limit = 1.0f / 4096.0f;
        return std::fabs(floats.b) <= limit && std::fabs(floats.c) <= limit && floats.a > 0 && floats.d > 0;
    }
    return magnitude(fixed.b) <= 16 && magnitude(fixed.c) <= 16 && fixed.a > 0 && fixed.d > 0;
}

bool MATRIX::isUnitScale() const
{
    if (isFloat()) {
        constexpr float limit = 1.0f / 4096.0f;
        return std::fabs(floats.a - 1.0f) <= limit && std::fabs(floats.b) <= limit && std::fabs(floats.c) <= limit
            && std::fabs(floats.d - 1.0f) <= limit;
    }
    auto near = [](int64_t v, int64_t target) { return std::abs(v - target) <= 16; };
    return near(fixed.a, fixedOne) && near(fixed.b, 0) && near(fixed.c, 0) && near(fixed.d, fixedOne);
}

// False when the axes map onto axes, either straight (b and c zero) or swapped as in a quarter
// turn (a and d zero). Anything else, such as a turn by 30 degrees, is true.
bool MATRIX::isOffAxis() const
{
    if (isFloat())
        return !(floats.b == 0.0f && floats.c == 0.0f) && !(floats.a == 0.0f && floats.d == 0.0f);
    return !(!fixed.b && !fixed.c) && !(!fixed.a && !fixed.d);
}

// Reads only the fixed coefficients, so both matrices must be in that format. One tolerance covers
// coefficients, in steps of 1 / 65536, and translations, in whole units.
bool MATRIX::equalsFixed(const MATRIX& m2, int32_t tolerance) const
{
    auto near = [tolerance](int32_t p, int32_t q) { return std::abs(static_cast<int64_t>(p) - q) <= tolerance; };
    return near(fixed.a, m2.fixed.a) && near(fixed.b, m2.fixed.b) && near(fixed.c, m2.fixed.c)
        && near(fixed.d, m2.fixed.d) && near(tx, m2.tx) && near(ty, m2.ty);
}

bool MATRIX::equalsFloat(const MATRIX& m2, double tolerance) const
{
    auto near = [tolerance](double p, double q) { return std::fabs(p - q) <= tolerance; };
    return near(floats.a, m2.floats.a) && near(floats.b, m2.floats.b) && near(floats.c, m2.floats.c)
        && near(floats.d, m2.floats.d) && near(tx, m2.tx) && near(ty, m2.ty);
}

// Brings m2 into this matrix's format in place. In float the tolerance is divided by 65536 for the
// translation too, so below 65536 it demands equal translations.
bool MATRIX::equals(MATRIX& m2, int32_t tolerance) const
{
    if (isFloat()) {
        m2.convertToFloat();
        return equalsFloat(m2, tolerance / 65536.0);
    }
    m2.convertToFixed();
    return equalsFixed(m2, tolerance);
}

// Here the context picks the format, and both matrices are converted to it in place. Translations
// are ignored.
bool MATRIX::equalsLinear(MATRIX& m2, double tolerance, const MovieContext* context)
{
    if (usesFloatFormat(context)) {
        convertToFloat();
        m2.convertToFloat();
        auto near = [tolerance](double p, double q) { return std::fabs(p - q) <= tolerance; };
        return near(floats.a, m2.floats.a) && near(floats.b, m2.floats.b) && near(floats.c, m2.floats.c)
            && near(floats.d, m2.floats.d);
    }
    convertToFixed();
    m2.convertToFixed();
    auto near = [tolerance](int32_t p, int32_t q) { return std::abs(static_cast<double>(p) - q) <= tolerance; };
    return near(fixed.a, m2.fixed.a) && near(fixed.b, m2.fixed.b) && near(fixed.c, m2.fixed.c)
        && near(fixed.d, m2.fixed.d);
}

// Matrices: building from other shapes, and taking apart.

MATRIX MATRIX::mapRectToRect(const SRECT& src, const SRECT& dst, const MovieContext* context)
{
    int64_t width = static_cast<int64_t>(src.xmax) - src.xmin;
    int64_t height = static_cast<int64_t>(src.ymax) - src.ymin;
    // A source less than 2 units wide, reversed ones included, counts as 1, so the divisions below
    // never see zero.
    if (width < 2)
        width = 1;
    if (height < 2)
        height = 1;
    int64_t dstWidth = static_cast<int64_t>(dst.xmax) - dst.xmin;
    int64_t dstHeight = static_cast<int64_t>(dst.ymax) - dst.ymin;
    MATRIX out;
    if (usesFloatFormat(context)) {
        float sx = static_cast<float>(dstWidth) / static_cast<float>(width);
        float sy = static_cast<float>(dstHeight) / static_cast<float>(height);
        out.floats = { sx, 0.0f, 0.0f, sy };
        // The left edge is pinned through xmin and the y axis through ymax, so any rounding error
        // of the scale shows at the opposite edges. The fixed path has to pin the same two.
        out.tx = roundFloat(static_cast<float>(dst.xmin) - sx * static_cast<float>(src.xmin));
        out.ty = roundFloat(static_cast<float>(dst.ymax) - sy * static_cast<float>(src.ymax));
        out.format = floatFormat;
        return out;
    }
    // Rounded to nearest with the extra quotient bit, like fixDiv without its sign rules.
    auto scale = [](int64_t to, int64_t from) -> int32_t {
        if (!to)
            return 0;
        // 131072 is 2^17, one bit more than the result keeps: 200 over 100 gives 262144, halved to
        // 131072, which is 2.0.
        int64_t q = to * 131072 / from;
        return wrap32(q / 2 + (q & 1));
    };
    int32_t a = scale(dstWidth, width);
    int32_t d = scale(dstHeight, height);
    out.fixed = { a, 0, 0, d };
    out.tx = add32(dst.xmin, -static_cast<int64_t>(fixMul(src.xmin, a)));
    out.ty = add32(dst.ymax, -static_cast<int64_t>(fixMul(src.ymax, d)));
    out.format = fixedFormat;
    return out;
}

// Goes from the source triangle back to the unit frame and from there to the destination, so
// src[i] lands on dst[i] up to rounding. The result is always in float format.
MATRIX MATRIX::fromTriangles(const SPOINT src[3], const SPOINT dst[3])
{
    FloatAffine s = triangleFrame(src);
    FloatAffine d = triangleFrame(dst);
    FloatAffine inverse { 1, 0, 0, 1, 0, 0 };
    float det = s.a * s.d - s.b * s.c;
    // A degenerate source triangle has no inverse; the identity stands in for it so that
    // no infinity reaches the result.
    if (det != 0.0f) {
        if (isZeroBits(s.b) && isZeroBits(s.c)) {
            inverse = { 1.0f / s.a, 0.0f, 0.0f, 1.0f / s.d, -s.tx / s.a, -s.ty / s.d };
        } else {
            float a = s.d / det;
            float b = -s.b / det;
            float c = -s.c / det;
            float e = s.a / det;
            inverse = { a, b, c, e, -(a * s.tx + c * s.ty), -(b * s.tx + e * s.ty) };
        }
    }
    MATRIX out;
    out.format = floatFormat;
    const FloatAffine& p = inverse;
    if (isZeroBits(p.b) && isZeroBits(p.c) && isZeroBits(d.b) && isZeroBits(d.c)) {
        out.floats = { p.a * d.a, 0.0f, 0.0f, p.d * d.d };
        out.tx = roundFloat(d.tx + d.a * p.tx);
        out.ty = roundFloat(d.ty + d.d * p.ty);
        return out;
    }
    // The same product order as concat, with the inverse applied first. The translation stays in
    // float until this point and is rounded only once.
    out.floats = { p.a * d.a + p.b * d.c, p.a * d.b + p.b * d.d, p.c * d.a + p.d * d.c, p.c * d.b + p.d * d.d };
    out.tx = roundFloat(d.tx + d.a * p.tx + d.c * p.ty);
    out.ty = roundFloat(d.ty + d.b * p.tx + d.d * p.ty);
    return out;
}

// The scales are the lengths of (a, b) and (c, d), and the angle is that of (a, b). Lengths carry
// no sign, so a mirrored matrix is not rebuilt by them and is reported as skewed when the test
// runs.
MatrixDecomposition MATRIX::decompose(int version, SkewTest skewTest) const
{
    auto toFixed = [](double v) { return wrap32(std::lrint(v * 65536)); };
    int32_t a = toFixed(getA());
    int32_t b = toFixed(getB());
    int32_t c = toFixed(getC());
    int32_t d = toFixed(getD());
    MatrixDecomposition result { pointLength({ a, b }), pointLength({ c, d }), fixedAtan2(b, a, 16, 16), false };
    // hasSkew is then false because it was not tested, not because skew was ruled out.
    if (skewTest == SkewTest::Skip)
        return result;
    // A matrix without skew is rebuilt exactly (within rounding) from its scales and angle.
    MATRIX rebuilt;
    rebuilt.setScaleFixed(wrap32(result.xScale), wrap32(result.yScale));
    MATRIX rotation;
    rotation.setRotationFixed(result.angle);
    // Scale first, then rotation: this order gives rows of length xScale and yScale, matching how
    // the lengths were measured.
    rebuilt = rebuilt.concat(rotation);
    // A copy, because the method is const and the conversion below works in place. The translation
    // is cleared since the rebuilt matrix has none.
    MATRIX linear = *this;
    linear.tx = linear.ty = 0;
    linear.convertToFixed();
    // 1 / 256 of the smaller scale, but at least 16 steps: a scale of 1.0 allows 256, one of 0.01
    // still gets 16.
    int32_t tolerance = std::max<int32_t>(wrap32(std::min(result.xScale, result.yScale) >> 8), 16);
    result.hasSkew = version < 9 ? !rebuilt.equalsFixed(linear, tolerance) : !rebuilt.equals(linear, tolerance);
    return result;
}

// Pixels.

uint32_t scalePixelByAlpha(uint32_t pixel, uint32_t alpha)
{
    alpha &= 0xFF;
    uint32_t result = 0;
    // Covers all four bytes, so the pixel's own alpha is scaled with its colours and the result
    // stays premultiplied.
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t t = ((pixel >> shift) & 0xFF) * alpha;
        // Divides by 255 with shifts, as t + t / 256 with rounding over 256: 255 * 255 gives 255,
        // and 128 * 128 gives 64.
        result |= ((t + ((t + 127) >> 8) + 128) >> 8) << shift;
    }
    return result;
}

// Multiplies each colour by 255 / alpha, taken from the table with 8 fraction bits. With alpha 128
// the factor is 510, and a channel of 64 becomes 127. Alpha 0 has a factor of 0, so its colours
// come out as 0.
uint32_t unpremultiplyPixel(uint32_t pixel)
{
    uint32_t alpha = pixel >> 24;
    if (!pixel || alpha == 255)
        return pixel;
    uint32_t reciprocal = unpremultiplyTable[alpha];
    uint32_t result = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t channel = (pixel >> shift) & 0xFF;
        // A channel above its alpha is not a valid premultiplied value; it is clamped
        // rather than spilling into the neighbouring channel.
        uint32_t value = std::min<uint32_t>((reciprocal * channel + 127) >> 8, 255);
        result |= value << shift;
    }
    return result;
}

namespace {

constexpr std::array<uint32_t, 256> makeUnpremultiplyTable()
{
    std::array<uint32_t, 256> table {};
    // 65280 is 255 * 256. The loop starts at 1 to avoid dividing by zero, which leaves entry 0 at
    // 0.
    for (uint32_t i = 1; i < 256; ++i)
        table[i] = 65280 / i;
    return table;
}

} // namespace

// The initialiser is a constant expression, so the table is filled before any start-up code could
// read it.
const std::array<uint32_t, 256> unpremultiplyTable = makeUnpremultiplyTable();

} // namespace foundation
