#pragma once

#include "vm/core/MathUtils.h"

#include <cstdint>

namespace pondrak {

class String;
class StringCore;

// Number printing that gives a String made on a core; MathUtils does the digits.
// ToString, toFixed, toPrecision and toExponential of x.
String* formatNumber(StringCore* core, NumberFormatMode mode, int32_t precision, double x);
// The decimal text of an int32, or of the same bits as a uint32.
String* int32ToString(StringCore* core, int32_t value, bool isUnsigned);
// The text of a 64-bit integer in radix 2-36; null for other radices.
String* int64ToString(StringCore* core, int64_t value, int32_t radix, bool isUnsigned);
// The integral part of x in radix 2-36; null for other radices.
String* formatRadix(StringCore* core, int32_t radix, double x);

} // namespace pondrak
