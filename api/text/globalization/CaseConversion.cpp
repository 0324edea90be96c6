/*
 * Converts text to lower or upper case through the platform and copies it into the caller's
 * buffer. The checks run in order: status, arguments, empty text, mapping, then capacity, so even
 * a measuring call performs the mapping.
 */
#include "api/text/globalization/CaseConversion.h"

#include "api/text/globalization/LocaleResolution.h"
#include "api/text/globalization/internal/TextUnits.h"
#include "platform/locale/PlatformLocale.h"

#include <algorithm>
#include <optional>
#include <string>

namespace apitext {

int32_t convertCase(const LocalePair* pair, char16_t* output, int32_t capacity, const char16_t* text, int32_t length,
    GlobalizationStatus* status, CaseDirection direction)
{
    if (!status)
        return 0;
    *status = kNoError;
    // A null output is accepted only together with capacity 0.
    if ((!output && capacity != 0) || capacity < 0 || !pair || !text || !pair->actual) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t used = unitsBeforeNul(text, length);
    if (used == 0) {
        if (capacity > 0)
            output[0] = u'\0';
        // Empty text needs just the terminator, hence 1 rather than 0.
        return 1;
    }
    platform::CaseMapping mapping = direction == CaseDirection::Lower ? platform::CaseMapping::Lower : platform::CaseMapping::Upper;
    std::optional<std::u16string> mapped = platform::mapCase(std::u16string_view(text, used), mapping, pair->actual->platformLocale.get());
    if (!mapped) {
        *status = kPlatformAPIFailed;
        return 0;
    }
    // Sized from the mapped text, since changing case can change the length. A three-unit result
    // needs 4.
    int32_t needed = static_cast<int32_t>(mapped->size()) + 1;
    if (capacity == 0)
        return needed;
    // Too small a buffer gets an empty string rather than a cut one.
    if (capacity < needed) {
        output[0] = u'\0';
        *status = kBufferOverflowError;
        return 0;
    }
    std::copy(mapped->begin(), mapped->end(), output);
    output[mapped->size()] = u'\0';
    return needed;
}

} // namespace apitext
