#pragma once

#include <cstdint>

namespace pondrak {

// Fast paths of number printing and parsing that give exactly what the exact big-integer
// algorithms give, or decline so that the caller runs those.

// The shortest digits of a positive double that read back to it, the closest one when
// several qualify and the upper one of an exact tie (0-9 values in digits, at least 18
// entries); decimalExponent k puts the point after the first k digits. Works with 128-bit
// products of scaled powers of five. False for denormals and the smallest normal power of
// two, whose margins the VM takes from a 53-bit mantissa: the caller then generates the
// digits exactly.
bool fastShortestDigits(double value, uint8_t* digits, int32_t& count, int32_t& decimalExponent);

// digits x 10^exponent rounded to the nearest double, ties to even, for a non-zero
// significand of at most 19 decimal digits. False when the product of 128 bits cannot
// decide, which the caller settles exactly.
bool fastDecimalToDouble(uint64_t digits, int64_t exponent, double& value);

} // namespace pondrak
