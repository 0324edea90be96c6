#pragma once

#include <cstdint>

namespace foundation {

// Trigonometry on fixed-point angles in degrees. An angle has inBits fraction bits (at
// most 20) and results have outBits fraction bits; the player always passes 16 and 16.

// Sine of the angle, 1.0 = 2^outBits.
int32_t fixedSin(int32_t angle, int inBits, int outBits);
// Cosine of the angle, 1.0 = 2^outBits.
int32_t fixedCos(int32_t angle, int inBits, int outBits);
// Interpolated table sine of an angle already reduced to 0..90 degrees.
int32_t fixedSinTable(int32_t angle, int inBits, int outBits);
// The angle of the vector (x, y) in degrees, in (-180, 180], with outBits fraction bits.
// ratioBits is the precision of the intermediate ratio y / x.
int32_t fixedAtan2(int32_t y, int32_t x, int ratioBits, int outBits);
// Arc tangent in degrees of a ratio 0..1 with ratioBits fraction bits.
int32_t fixedAtanPoly(int32_t ratio, int ratioBits, int outBits);

// n / d with fractionBits fraction bits, rounded to nearest with ties away from zero,
// saturating at the int32 limits. A zero divisor saturates towards the sign of n.
int32_t fixedDivide(int64_t numerator, int64_t denominator, int fractionBits);

} // namespace foundation
