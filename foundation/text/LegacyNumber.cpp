/*
 * Formats a double as text by trying NaN and infinities, then 32-bit integers, then general
 * notation with a trimmed exponent.
 */
#include "foundation/text/LegacyNumber.h"

#include "foundation/text/TextUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace foundation {

char* legacyNumberToString(double value)
{
    if (std::isnan(value))
        return stringDuplicate("NaN");
    if (std::isinf(value))
        return stringDuplicate(value > 0 ? "Infinity" : "-Infinity");
    char text[40];
    // The range test comes before the cast, which is undefined for values outside int. Negative
    // zero passes and prints as "0".
    if (value == std::trunc(value) && value >= -2147483648.0 && value <= 2147483647.0) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        return stringDuplicate(text);
    }
    std::snprintf(text, sizeof text, "%.15g", value);
    // The C library writes at least two exponent digits; the legacy format has no leading zeros there.
    char* exponent = std::strchr(text, 'e');
    if (exponent) {
        char* digits = exponent + 2;
        char* firstSignificant = digits;
        // Skips the 'e' and the sign, then the zeros but never the last digit: "1e-07" becomes
        // "1e-7".
        while (*firstSignificant == '0' && firstSignificant[1])
            ++firstSignificant;
        std::memmove(digits, firstSignificant, std::strlen(firstSignificant) + 1);
    }
    return stringDuplicate(text);
}

} // namespace foundation
