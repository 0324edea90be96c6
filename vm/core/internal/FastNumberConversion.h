#pragma once

#include <cstdint>

namespace pondrak {

// Fast paths of number printing and parsing that give exactly what the exact big-integer
// algorithms give, or decline so that the caller runs those.

// The shortest digits of a positive normal double that read back to it, the closest one
// when several qualify (0-9 values in digits, at least 18 entries); decimalExponent k puts
// the point after the first k digits. False when 64-bit arithmetic cannot decide: the
// caller then generates the digits exactly.
bool fastShortestDigits(double value, uint8_t* digits, int32_t& count, int32_t& decimalExponent);

// digits x 10^exponent rounded to the nearest double, ties to even, for a non-zero
// significand of at most 19 decimal digits. False when the product of 128 bits cannot
// decide, which the caller settles exactly.
bool fastDecimalToDouble(uint64_t digits, int64_t exponent, double& value);

} // namespace pondrak
