// The entry points of MathUtils that give their text as a String.

#include "vm/core/MathUtilsStrings.h"

#include "vm/core/MathUtils.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

namespace pondrak {

// Answers NaN and both infinities here with constant strings, so MathUtils::formatNumber gets only
// finite values and the core's current compatibility flags decide how those are rounded.
String* formatNumber(StringCore* core, NumberFormatMode mode, int32_t precision, double x)
{
    if (MathUtils::isNaN(x))
        return core->newConstantStringLatin1("NaN");
    if (int infinite = MathUtils::isInfinite(x))
        return core->newConstantStringLatin1(infinite > 0 ? "Infinity" : "-Infinity");
    FormattedNumber text;
    MathUtils::formatNumber(mode, precision, x, core->currentCompatibilityFlags(), text);
    return core->newStringLatin1(text.chars(), text.length());
}

String* int32ToString(StringCore* core, int32_t value, bool isUnsigned)
{
    // An unsigned value goes through uint32_t first so its top bit isn't taken as a sign: the bits
    // of -1 give 4294967295. Either way the value fits an int64, hence the final false.
    return int64ToString(core, isUnsigned ? int64_t(uint32_t(value)) : int64_t(value), 10, false);
}

String* int64ToString(StringCore* core, int64_t value, int32_t radix, bool isUnsigned)
{
    char buffer[MathUtils::kIntegerBufferSize];
    // Goes in as the buffer's size and comes back as the count of characters. The digits are
    // right-aligned, so the text begins at the returned pointer, not at buffer.
    int32_t length = sizeof(buffer);
    const char* digits = MathUtils::formatIntegerDigits(value, buffer, length, radix, isUnsigned);
    if (!digits)
        return nullptr;
    return core->newStringLatin1(digits, length);
}

String* formatRadix(StringCore* core, int32_t radix, double x)
{
    char buffer[MathUtils::kRadixBufferSize];
    int32_t length = sizeof(buffer);
    const char* digits = MathUtils::formatRadix(radix, x, buffer, length);
    if (!digits)
        return nullptr;
    return core->newStringLatin1(digits, length);
}

} // namespace pondrak
