#pragma once

#include <array>
#include <cstdint>

namespace foundation {

class MovieContext;

// 2D records in twips (1/20 pixel) and their arithmetic. Matrix coefficients are 16.16
// fixed point or 32-bit floats; the matrix records which. The rounding rules here are
// relied on by every renderer and by hit testing, so they are exact.

// Truncates to 32 bits with wrap-around, the way the 32-bit arithmetic of these records
// behaves on overflow.
inline int32_t wrap32(int64_t value)
{
    return static_cast<int32_t>(value);
}

// v × m in 16.16, rounded half up: (v × m + 0x8000) >> 16 on a 64-bit product.
inline int32_t fixMul(int32_t v, int32_t m)
{
    return wrap32((static_cast<int64_t>(v) * m + 0x8000) >> 16);
}

// n / d in 16.16, rounded half away from zero and saturating.
int32_t fixDiv(int64_t numerator, int64_t denominator);

struct SPOINT {
    int32_t x;
    int32_t y;

    friend bool operator==(const SPOINT&, const SPOINT&) = default;
};

struct FloatPoint {
    float x;
    float y;
};

struct SRECT {
    // The empty rectangle has every field set to this value (not 0x7FFFFFFF).
    static constexpr int32_t emptyValue = 0x7FFFFFF;

    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;

    static SRECT empty() { return { emptyValue, emptyValue, emptyValue, emptyValue }; }
    bool isEmpty() const { return xmin == emptyValue; }
    void setEmpty() { *this = empty(); }

    // 0 (xmin, ymax), 1 (xmax, ymax), 2 (xmax, ymin), 3 (xmin, ymin), 4 (cx, ymax),
    // 5 (xmax, cy), 6 (cx, ymin), 7 (xmin, cy), any other index the centre.
    SPOINT anchorPoint(int index) const;
    void setMaximal();
    // Moves the edges in proportion to the change from reference to target.
    void mapEdges(const SRECT& reference, const SRECT& target);
    // Grows the rectangle to hold the point; an empty rectangle becomes the point.
    void include(SPOINT point);
    static SRECT intersect(const SRECT& a, const SRECT& b);

    friend bool operator==(const SRECT&, const SRECT&) = default;
};

SRECT rectUnion(const SRECT& a, const SRECT& b);
bool rectEqualsWithin(const SRECT& a, const SRECT& b, int32_t tolerance);

// |x| + |y| - min(|x|, |y|) / 2: a cheap length within about 12%.
uint32_t approximateLength(SPOINT v);
// The length of v from a 65-entry interpolation table, in twips.
uint32_t pointLength(SPOINT v);
uint32_t pointDistanceApprox(SPOINT p, SPOINT q);
uint32_t pointDistance(SPOINT p, SPOINT q);
// The direction from q to p in 16.16 degrees.
int32_t pointAngle(SPOINT p, SPOINT q);
// centre + radius × (cos, sin) of an angle in 16.16 degrees.
SPOINT pointOnCircle(int32_t radius, int32_t angle, SPOINT centre);
// Scales v in place to the given length; a zero vector stays as it is.
void pointNormalize(SPOINT& v, int32_t length);
double degreesToRadians(double degrees);

struct MatrixDecomposition {
    uint32_t xScale; // 16.16
    uint32_t yScale; // 16.16
    int32_t angle; // 16.16 degrees
    bool hasSkew; // set only when the skew test was asked for
};

enum class SkewTest { Skip, Run };

struct MATRIX {
    static constexpr uint32_t fixedFormat = 0;
    static constexpr uint32_t floatFormat = 1;

    struct FixedCoefficients {
        int32_t a, b, c, d;
    };
    struct FloatCoefficients {
        float a, b, c, d;
    };

    union {
        FixedCoefficients fixed;
        FloatCoefficients floats;
    };
    int32_t tx;
    int32_t ty;
    // Odd: the coefficients are floats; even (normally 0): 16.16 fixed point.
    uint32_t format;

    bool isFloat() const { return format & 1; }

    // Floats when the context uses version-8 rules, else fixed.
    void setIdentity(const MovieContext* context = nullptr);
    void setTranslation(int32_t x, int32_t y, const MovieContext* context = nullptr);
    void setScaleFixed(int32_t sx, int32_t sy);
    void setScaleFloat(float sx, float sy);
    // A rotation by an angle in 16.16 degrees, in fixed format.
    void setRotationFixed(int32_t angle);
    // A rotation by an angle in degrees, in float format.
    void setRotationDegrees(double angle);
    void setComponents(double x, double y, double a, double b, double c, double d);

    double getA() const;
    double getB() const;
    double getC() const;
    double getD() const;
    void setA(double value);
    void setB(double value);
    void setC(double value);
    void setD(double value);

    void convertToFloat();
    void convertToFixed();

    // Both are inline: the renderers map every vertex through them.
    SPOINT transformPoint(SPOINT p) const;
    SPOINT deltaTransformPoint(SPOINT p) const;
    // deltaTransformPoint of a float-format matrix.
    SPOINT deltaTransformPointFloatFormat(SPOINT p) const;
    FloatPoint transformPointFloat(FloatPoint p) const;
    // The images of (xmin, ymin), (xmax, ymin) and (xmin, ymax).
    void transformRectCorners(const SRECT& rect, SPOINT corners[3]) const;
    SRECT transformRect(const SRECT& rect) const;
    int32_t transformThickness(int32_t width) const;

    // The matrix that applies this one first and m2 second. When either is in float
    // format, a fixed operand is converted to float in place first.
    MATRIX concat(MATRIX& m2);
    // The same in float format, operands unchanged; roundHalfUp rounds the translation
    // with floor(v + 0.5) instead of to nearest even.
    MATRIX concatToFloat(const MATRIX& m2, bool roundHalfUp) const;
    // False, with out the identity of the context's format, when the matrix is singular.
    bool invert(MATRIX& out, const MovieContext* context = nullptr) const;

    bool isIdentity() const;
    bool isPositiveScaleOnly() const;
    bool isUnitScale() const;
    bool isOffAxis() const;

    bool equalsFixed(const MATRIX& m2, int32_t tolerance) const;
    bool equalsFloat(const MATRIX& m2, double tolerance) const;
    // Tolerance in 1/65536 units; m2 is converted in place to this matrix's format.
    bool equals(MATRIX& m2, int32_t tolerance) const;
    // Compares the linear part only, both converted in place to the context's format.
    bool equalsLinear(MATRIX& m2, double tolerance, const MovieContext* context);

    static MATRIX mapRectToRect(const SRECT& src, const SRECT& dst, const MovieContext* context);
    // The matrix that maps the triangle src onto dst, in float format.
    static MATRIX fromTriangles(const SPOINT src[3], const SPOINT dst[3]);
    MatrixDecomposition decompose(int version, SkewTest skewTest) const;
};

inline SPOINT MATRIX::deltaTransformPoint(SPOINT p) const
{
    if (isFloat())
        return deltaTransformPointFloatFormat(p);
    // A zero coefficient drops its product, rounding included.
    int64_t x = fixMul(p.x, fixed.a);
    int64_t y = fixMul(p.y, fixed.d);
    if (fixed.c)
        x += fixMul(p.y, fixed.c);
    if (fixed.b)
        y += fixMul(p.x, fixed.b);
    return { wrap32(x), wrap32(y) };
}

inline SPOINT MATRIX::transformPoint(SPOINT p) const
{
    SPOINT delta = deltaTransformPoint(p);
    return { wrap32(static_cast<int64_t>(tx) + delta.x), wrap32(static_cast<int64_t>(ty) + delta.y) };
}

// Each 8-bit channel of a 32-bit pixel multiplied by alpha / 255, rounded.
uint32_t scalePixelByAlpha(uint32_t pixel, uint32_t alpha);
// Undoes the alpha premultiplication of an ARGB pixel (alpha in bits 24-31).
uint32_t unpremultiplyPixel(uint32_t pixel);

// R[0] = 0, R[i] = floor(65280 / i): the reciprocals behind unpremultiplyPixel, shared
// with the software renderer.
extern const std::array<uint32_t, 256> unpremultiplyTable;

} // namespace foundation
