/*
 * Computes sine, cosine, arc tangent and quotients of fixed-point numbers in integer arithmetic.
 * Sine and cosine bring the angle into one turn, fold it into the first quarter, read the
 * interpolated table and put the sign back. The arc tangent goes the other way: it divides with
 * saturation, inverts ratios above 1.0 so that the polynomial sees only 0..1, and restores the
 * quadrant from the signs.
 */
#include "foundation/geometry/FixedTrig.h"

#include "foundation/geometry/FixedTables.h"

#include <limits>

namespace foundation {

namespace {

// Newton coefficients A0..A10 and nodes N0..N9 of the arc tangent in degrees, both with
// 25 fraction bits.
const int32_t atanCoefficients[11] = {
    0x00000000,
    0x72977063,
    static_cast<int32_t>(0xFFFA2214),
    static_cast<int32_t>(0xD9CD8811),
    0x00440D74,
    0x16BC31BB,
    static_cast<int32_t>(0xF9C12219),
    static_cast<int32_t>(0xF59CAB63),
    0x0A44F19D,
    static_cast<int32_t>(0xFCEB901A),
    static_cast<int32_t>(0xFE34E3A5),
};
// Step i of the evaluation subtracts node i, so there is one node fewer than coefficients; A10
// only starts the sum.
const int32_t atanNodes[10] = {
    0x0000000,
    0x0000D1B,
    0x0004189,
    0x0008312,
    0x0051EB8,
    0x0333333,
    0x0999999,
    0x1000000,
    0x1666666,
    0x1CCCCCC,
};

int64_t degrees(int64_t whole, int fractionBits)
{
    return whole << fractionBits;
}

// Brings an angle into 0 up to a full turn. A negative exact multiple of the full turn
// becomes the full turn itself, which the callers treat like 0.
int64_t reduceAngle(int64_t angle, int fractionBits)
{
    int64_t fullTurn = degrees(360, fractionBits);
    if (angle >= fullTurn)
        angle %= fullTurn;
    // -90 degrees gains one turn and gives 270; -360 gains two and gives 360.
    if (angle < 0)
        angle += fullTurn * (-angle / fullTurn + 1);
    return angle;
}

} // namespace

int32_t fixedDivide(int64_t numerator, int64_t denominator, int fractionBits)
{
    constexpr int64_t maximum = std::numeric_limits<int32_t>::max();
    constexpr int64_t minimum = std::numeric_limits<int32_t>::min();
    // A zero numerator counts as positive here, so 0 / 0 gives the int32 maximum.
    if (!denominator)
        return numerator < 0 ? static_cast<int32_t>(minimum) : static_cast<int32_t>(maximum);
    // One extra bit of quotient decides the rounding: half rounds away from zero.
    int64_t quotient = numerator * (int64_t(1) << (fractionBits + 1)) / denominator;
    int64_t half = quotient >> 1;
    int64_t roundBit = quotient & 1;
    int64_t result = half >= 0 ? half + roundBit : half - roundBit;
    if (result > maximum)
        return static_cast<int32_t>(maximum);
    if (result < minimum)
        return static_cast<int32_t>(minimum);
    return static_cast<int32_t>(result);
}

int32_t fixedSinTable(int32_t angle, int inBits, int outBits)
{
    uint32_t index;
    int64_t remainder = 0;
    if (inBits >= 2) {
        // The table steps in quarter degrees, so two fraction bits stay in the index: 30 degrees
        // with 16 fraction bits is 0x1E0000, and >> 14 gives entry 120.
        index = static_cast<uint32_t>(angle >> (inBits - 2));
        remainder = angle - (static_cast<int64_t>(index) << (inBits - 2));
    } else {
        index = static_cast<uint32_t>(angle) << (2 - inBits);
    }
    index &= 511;
    // With 16 fraction bits the remainder has 14 bits and the shift is 16, so only a
    // quarter of the step to the next entry is followed. Every user relies on these values.
    int64_t low = fixedSineTable[index];
    int64_t high = fixedSineTable[(index + 1) & 511];
    int64_t rounding = int64_t(1) << (31 - inBits);
    int shift = 32 - inBits;
    uint32_t value;
    if (high >= low)
        value = static_cast<uint32_t>(low + (((high - low) * remainder + rounding) >> shift));
    else
        value = static_cast<uint32_t>(low - (((low - high) * remainder + rounding) >> shift));
    // Drops from 31 fraction bits to outBits, with half a unit added to round. The entry for 90
    // degrees is 2^31, which needs the unsigned type; it comes out as 65536 for 16 bits.
    uint64_t scaled = (static_cast<uint64_t>(value) + (uint64_t(1) << (30 - outBits))) >> (31 - outBits);
    return static_cast<int32_t>(scaled);
}

int32_t fixedSin(int32_t angle, int inBits, int outBits)
{
    int64_t halfTurn = degrees(180, inBits);
    int64_t quarterTurn = degrees(90, inBits);
    int64_t reduced = reduceAngle(angle, inBits);
    // 210 degrees folds to 30 and is negated at the end; 150 is mirrored to 30 and stays positive.
    // A full turn folds to 180, then to 0.
    int64_t folded = reduced < halfTurn ? reduced : reduced - halfTurn;
    if (folded > quarterTurn)
        folded = halfTurn - folded;
    int32_t sine = fixedSinTable(static_cast<int32_t>(folded), inBits, outBits);
    return reduced < halfTurn ? sine : -sine;
}

int32_t fixedCos(int32_t angle, int inBits, int outBits)
{
    int64_t halfTurn = degrees(180, inBits);
    int64_t quarterTurn = degrees(90, inBits);
    int64_t threeQuarters = degrees(270, inBits);
    int64_t reduced = reduceAngle(angle, inBits);
    auto table = [&](int64_t a) { return fixedSinTable(static_cast<int32_t>(a), inBits, outBits); };
    if (reduced < quarterTurn)
        return table(quarterTurn - reduced);
    // Between 90 and 270 degrees the cosine is negative and its size is the sine of the distance
    // to the nearer end: 120 degrees reads the table at 30 and gives -0.5.
    if (reduced < threeQuarters)
        return reduced <= halfTurn ? -table(reduced - quarterTurn) : -table(threeQuarters - reduced);
    return table(reduced - threeQuarters);
}

int32_t fixedAtanPoly(int32_t ratio, int ratioBits, int outBits)
{
    int32_t u = ratioBits <= 25 ? static_cast<int32_t>(static_cast<uint32_t>(ratio) << (25 - ratioBits))
                                : ratio >> (ratioBits - 25);
    int32_t accumulator = atanCoefficients[10];
    // Horner's scheme from the innermost term outwards. The last pass uses node 0 and coefficient
    // 0, both zero, so a ratio of 0 gives exactly 0.
    for (int i = 9; i >= 0; --i) {
        int64_t difference = static_cast<int64_t>(u) - atanNodes[i];
        int64_t term = (difference * accumulator + (int64_t(1) << 24)) >> 25;
        accumulator = static_cast<int32_t>(static_cast<uint32_t>(atanCoefficients[i]) + static_cast<uint32_t>(term));
    }
    // The accumulator holds degrees with 25 fraction bits (0x5A000000 at a ratio of 1.0).
    if (outBits < 25)
        return static_cast<int32_t>(
            (static_cast<int64_t>(accumulator) + (int64_t(1) << (24 - outBits))) >> (25 - outBits));
    return static_cast<int32_t>(static_cast<uint32_t>(accumulator) << (outBits - 25));
}

int32_t fixedAtan2(int32_t y, int32_t x, int ratioBits, int outBits)
{
    int64_t right = degrees(90, outBits);
    // A zero x must not reach the division. The zero vector also gives 90 degrees.
    if (!x)
        return static_cast<int32_t>(y < 0 ? -right : right);
    int32_t ratio = y ? fixedDivide(y, x, ratioBits) : 0;
    bool negative = ratio < 0;
    // Negating the int32 minimum would overflow, so a ratio saturated there becomes the maximum.
    int32_t magnitude = ratio == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
        : negative                                                   ? -ratio
                                                                     : ratio;
    // Above 1.0, atan(r) = 90 - atan(1 / r): y = 2, x = 1 gives 90 - 26.57 = 63.43 degrees.
    int64_t one = int64_t(1) << ratioBits;
    int64_t angle;
    if (magnitude <= one)
        angle = fixedAtanPoly(magnitude, ratioBits, outBits);
    else
        angle = right - fixedAtanPoly(fixedDivide(one, magnitude, ratioBits), ratioBits, outBits);
    if (negative)
        angle = -angle;
    // The ratio is the same for opposite vectors, so a negative x adds or takes half a turn: x =
    // -1, y = 1 goes from -45 to 135 degrees.
    if (x < 0)
        angle += y >= 0 ? degrees(180, outBits) : -degrees(180, outBits);
    return static_cast<int32_t>(angle);
}

} // namespace foundation
