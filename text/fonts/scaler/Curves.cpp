/*
 * Converts curves between quadratic, cubic and line form, and supplies the rounding fixed-point
 * arithmetic declared beside them. The conversions keep no state: the quadratic and cubic ones
 * write to the caller's storage, while flattening sends its lines to the consumer in curve order.
 * Results too large for 32 bits are mostly clamped rather than wrapped. Flattening halves a large
 * curve recursively until each part fits a small box, then finishes it in 8.8 integers.
 */
#include "text/fonts/scaler/GlyphResults.h"

#include <cstdlib>

namespace fontengine {

namespace {

int32_t saturateToInt32(int64_t value) { return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value); }

// Finds the root one binary digit at a time, with bit stepping through powers of four. For 13 the
// loop leaves root 3 and remainder 4, so it rounds up to 4; for 12 the remainder is 3 and the
// result stays 3. For 0, bit shifts down to 0 and both loops end.
uint64_t integerSqrt(uint64_t value)
{
    uint64_t root = 0;
    uint64_t bit = uint64_t(1) << 62;
    while (bit > value)
        bit >>= 2;
    while (bit) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else
            root >>= 1;
        bit >>= 2;
    }
    // Round to nearest: the remainder exceeds root when (root + 0.5)^2 <= original.
    if (value > root)
        ++root;
    return root;
}

} // namespace

// The product has 46 fraction bits; adding 1 << 29 rounds it to nearest before the shift back to
// 16.16.
int32_t mulFixed2_30(Fixed16_16 a, Fixed2_30 b) { return saturateToInt32((int64_t(a) * b + (int64_t(1) << 29)) >> 30); }

// Gives a / b with 30 fraction bits, so 1 / 2 is 1 << 29. Quotients outside the 2.30 range clamp,
// as 3 / 1 does. Rounding works on magnitudes, so halves go away from zero for both signs.
// Division by zero gives the extreme with the sign of a, and the positive one for 0 / 0.
Fixed2_30 divToFixed2_30(int32_t a, int32_t b)
{
    if (b == 0)
        return a < 0 ? INT32_MIN : INT32_MAX;
    int64_t numerator = int64_t(a) * (int64_t(1) << 30);
    int64_t half = (b < 0 ? -int64_t(b) : int64_t(b)) / 2;
    bool negative = (numerator < 0) != (b < 0);
    int64_t magnitude = (numerator < 0 ? -numerator : numerator) + half;
    int64_t quotient = magnitude / (b < 0 ? -int64_t(b) : int64_t(b));
    return saturateToInt32(negative ? -quotient : quotient);
}

int32_t divide64By32(int64_t a, int32_t b)
{
    if (b == 0)
        return a < 0 ? INT32_MIN : INT32_MAX;
    bool negative = (a < 0) != (b < 0);
    // Negating as unsigned keeps INT64_MIN defined. Rounding on the magnitude makes 7 / 2 give 4
    // and -7 / 2 give -4.
    uint64_t magnitude = a < 0 ? uint64_t(0) - uint64_t(a) : uint64_t(a);
    uint64_t divisor = b < 0 ? uint64_t(-int64_t(b)) : uint64_t(b);
    uint64_t quotient = (magnitude + divisor / 2) / divisor;
    if (quotient > uint64_t(INT32_MAX))
        return negative ? INT32_MIN : INT32_MAX;
    return negative ? -int32_t(quotient) : int32_t(quotient);
}

Fixed2_30 sqrtFixed2_30(Fixed2_30 a)
{
    if (a < 0)
        return INT32_MIN;
    // 30 more fraction bits make 60, whose root has 30 again: 0.25 gives 0.5. The root of the
    // largest input still fits in 32 bits.
    return int32_t(integerSqrt(uint64_t(a) << 30));
}

Fixed16_16 sqrt32_32(uint64_t a)
{
    // Half of 32 fraction bits remain, so the root is already 16.16. It can reach 1 << 32, hence
    // the clamp.
    uint64_t root = integerSqrt(a);
    return root > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(root);
}

// Each cubic control lies two thirds of the way from an end point to the quadratic control, which
// gives the same curve. With 0, 3 and 6 on one axis, the controls are 2 and 4.
void quadToCubic(PathPoint p0, PathPoint control, PathPoint p2, PathPoint* control1, PathPoint* control2)
{
    constexpr int32_t three = 3 << 16;
    control1->x = control.x + fixedDiv(p0.x - control.x, three);
    control1->y = control.y + fixedDiv(p0.y - control.y, three);
    control2->x = control.x + fixedDiv(p2.x - control.x, three);
    control2->y = control.y + fixedDiv(p2.y - control.y, three);
}

int cubicToQuadratics(PathPoint p0, PathPoint c1, PathPoint c2, PathPoint p3, PathPoint controls[15], PathPoint ends[15])
{
    // Splitting into k pieces divides the cubic's third difference by k cubed. The entries for 2
    // to 14 pieces are 10 times k cubed, so each piece keeps at most 10 pixels of it. A difference
    // of 100 pixels exceeds 80 but not 270, so it takes 3 pieces. Anything above the last entry
    // also gets 15.
    static const int32_t thresholds[15] = { 1, 80, 270, 640, 1250, 2160, 3430, 5120, 7290, 10000, 13310, 17280, 21970, 27440, 65535 };
    int64_t thirdX = std::llabs(3 * (int64_t(c1.x) - c2.x) + p3.x - p0.x);
    int64_t thirdY = std::llabs(3 * (int64_t(c1.y) - c2.y) + p3.y - p0.y);
    int64_t third = thirdX > thirdY ? thirdX : thirdY;
    int64_t pixels = (third + 0xFFFF) >> 16;
    int count = 15;
    for (int k = 1; k <= 15; ++k) {
        if (thresholds[k - 1] >= pixels) {
            count = k;
            break;
        }
    }
    // Power basis: P(t) = a t^3 + b t^2 + c t + p0.
    int64_t ax = -int64_t(p0.x) + 3 * int64_t(c1.x) - 3 * int64_t(c2.x) + p3.x;
    int64_t ay = -int64_t(p0.y) + 3 * int64_t(c1.y) - 3 * int64_t(c2.y) + p3.y;
    int64_t bx = 3 * (int64_t(p0.x) - 2 * int64_t(c1.x) + c2.x);
    int64_t by = 3 * (int64_t(p0.y) - 2 * int64_t(c1.y) + c2.y);
    int64_t cx = 3 * (int64_t(c1.x) - p0.x);
    int64_t cy = 3 * (int64_t(c1.y) - p0.y);
    auto at = [&](int32_t t, int64_t a, int64_t b, int64_t c, int64_t d) {
        int64_t t2 = fixedMul(t, t);
        int64_t t3 = fixedMul(int32_t(t2), t);
        return saturateToInt32(fixedMul(saturateToInt32(a), int32_t(t3)) + int64_t(fixedMul(saturateToInt32(b), int32_t(t2))) + fixedMul(saturateToInt32(c), t) + d);
    };
    auto derivative = [&](int32_t t, int64_t a, int64_t b, int64_t c) {
        int64_t t2 = fixedMul(t, t);
        return int64_t(fixedMul(saturateToInt32(3 * a), int32_t(t2))) + fixedMul(saturateToInt32(2 * b), t) + c;
    };
    // The parameter step of one piece in 16.16. A quadratic's control lies half a step along the
    // tangent from either end, hence h / 2 below.
    int32_t h = fixedDiv(1 << 16, count << 16);
    PathPoint start = p0;
    for (int i = 1; i <= count; ++i) {
        int32_t t0 = (i - 1) * 0x10000 / count;
        int32_t t1 = i * 0x10000 / count;
        // The last piece ends on p3 itself, so rounding in the polynomial cannot open a gap to the
        // next segment.
        PathPoint end = i == count ? p3 : PathPoint { at(t1, ax, bx, cx, p0.x), at(t1, ay, by, cy, p0.y) };
        int64_t fromStartX = int64_t(start.x) + fixedMul(saturateToInt32(derivative(t0, ax, bx, cx)), h / 2);
        int64_t fromStartY = int64_t(start.y) + fixedMul(saturateToInt32(derivative(t0, ay, by, cy)), h / 2);
        int64_t fromEndX = int64_t(end.x) - fixedMul(saturateToInt32(derivative(t1, ax, bx, cx)), h / 2);
        int64_t fromEndY = int64_t(end.y) - fixedMul(saturateToInt32(derivative(t1, ay, by, cy)), h / 2);
        // The tangents at the two ends give slightly different controls unless the piece is a true
        // quadratic, so their average is used.
        controls[i - 1] = PathPoint { saturateToInt32((fromStartX + fromEndX) / 2), saturateToInt32((fromStartY + fromEndY) / 2) };
        ends[i - 1] = end;
        start = end;
    }
    return count;
}

namespace {

bool isMonotonic(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return (a <= b && b <= c && c <= d) || (a >= b && b >= c && c >= d);
}

// Tests whether the controls sit near one and two thirds of the chord, in 8.8 units. The distances
// are tripled, so 150 allows about 0.2 pixel. For a chord of 300, a first control at 100 passes
// and one at 160 fails (|300 - 480| = 180). Absolute values lose the direction, so isMonotonic
// must hold as well.
bool isNearChordThirds(int32_t p0, int32_t c1, int32_t c2, int32_t p3)
{
    int32_t chord = std::abs(p3 - p0);
    return std::abs(chord - 3 * std::abs(c1 - p0)) <= 150 && std::abs(2 * chord - 3 * std::abs(c2 - p0)) <= 150;
}

} // namespace

// The consumer must already stand at p0, which is not sent. On false, the lines sent so far remain
// with the consumer.
bool flattenCubic(PathCallbacks& consumer, PathPoint p0, PathPoint c1, PathPoint c2, PathPoint p3, int depth)
{
    if (depth > 10)
        return false;
    int32_t minX = std::min(std::min(p0.x, c1.x), std::min(c2.x, p3.x));
    int32_t maxX = std::max(std::max(p0.x, c1.x), std::max(c2.x, p3.x));
    int32_t minY = std::min(std::min(p0.y, c1.y), std::min(c2.y, p3.y));
    int32_t maxY = std::max(std::max(p0.y, c1.y), std::max(c2.y, p3.y));
    // Below 127 pixels on both axes, the 8.8 offsets stay under 32512.
    if (int64_t(maxX) - minX < 0x7F0000 && int64_t(maxY) - minY < 0x7F0000) {
        // 8.8 offsets from the box corner, subdivided with an explicit stack of five levels.
        struct Piece {
            int32_t x[4], y[4];
            int level;
        };
        // Each split takes one piece and adds two, and level 5 is not split, so at most six pieces
        // wait at once.
        Piece stack[6];
        int top = 0;
        auto to88 = [](int32_t v, int32_t base) { return int32_t((int64_t(v) - base) >> 8); };
        stack[0] = Piece { { to88(p0.x, minX), to88(c1.x, minX), to88(c2.x, minX), to88(p3.x, minX) },
            { to88(p0.y, minY), to88(c1.y, minY), to88(c2.y, minY), to88(p3.y, minY) }, 0 };
        top = 1;
        while (top > 0) {
            Piece piece = stack[--top];
            const int32_t* x = piece.x;
            const int32_t* y = piece.y;
            bool straight = isMonotonic(x[0], x[1], x[2], x[3]) && isMonotonic(y[0], y[1], y[2], y[3])
                && isNearChordThirds(x[0], x[1], x[2], x[3]) && isNearChordThirds(y[0], y[1], y[2], y[3]);
            if (straight || piece.level >= 5) {
                // An empty stack means this is the curve's final piece. It ends on p3 exactly,
                // without the fraction bits that the 8.8 form drops.
                bool last = top == 0;
                PathPoint end = last ? p3 : PathPoint { int32_t((int64_t(x[3]) << 8) + minX), int32_t((int64_t(y[3]) << 8) + minY) };
                consumer.line(end);
                continue;
            }
            Piece first;
            Piece second;
            first.level = second.level = piece.level + 1;
            for (int axis = 0; axis < 2; ++axis) {
                const int32_t* v = axis ? y : x;
                int32_t* a = axis ? first.y : first.x;
                int32_t* b = axis ? second.y : second.x;
                int32_t m01 = (v[0] + v[1]) >> 1, m12 = (v[1] + v[2]) >> 1, m23 = (v[2] + v[3]) >> 1;
                int32_t m012 = (m01 + m12) >> 1, m123 = (m12 + m23) >> 1;
                int32_t mid = (m012 + m123) >> 1;
                a[0] = v[0], a[1] = m01, a[2] = m012, a[3] = mid;
                b[0] = mid, b[1] = m123, b[2] = m23, b[3] = v[3];
            }
            // The second half goes under the first, so lines come out from p0 towards p3.
            stack[top++] = second;
            stack[top++] = first;
        }
        return true;
    }
    // Adds in 64 bits because two large coordinates can overflow 32.
    auto half = [](int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); };
    PathPoint m01 { half(p0.x, c1.x), half(p0.y, c1.y) };
    PathPoint m12 { half(c1.x, c2.x), half(c1.y, c2.y) };
    PathPoint m23 { half(c2.x, p3.x), half(c2.y, p3.y) };
    PathPoint m012 { half(m01.x, m12.x), half(m01.y, m12.y) };
    PathPoint m123 { half(m12.x, m23.x), half(m12.y, m23.y) };
    PathPoint mid { half(m012.x, m123.x), half(m012.y, m123.y) };
    // The first half must finish before the second starts, and both share mid, so the line
    // sequence stays connected.
    if (!flattenCubic(consumer, p0, m01, m012, mid, depth + 1))
        return false;
    return flattenCubic(consumer, mid, m123, m23, p3, depth + 1);
}

} // namespace fontengine
