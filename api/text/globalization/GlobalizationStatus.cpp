/*
 * Merges status codes so that the weightier one is kept, and gives each known code the string that
 * scripts read.
 */
#include "api/text/globalization/GlobalizationStatus.h"

namespace apitext {

// Zero is tested apart because warnings are negative: -127 replaces a stored 0 although it is
// lower. Stored -127 gives way to -126, while stored 6 stays when -127 arrives. A code of 0 never
// clears a stored status.
void setStatusIfHigher(GlobalizationStatus* status, GlobalizationStatus code)
{
    if (!status || code == 0)
        return;
    if (*status != 0 && *status >= code)
        return;
    *status = code;
}

// kErrorCodeUnknown has no case and gets its string from the default, like a number outside the
// enum.
const char* globalizationStatusString(GlobalizationStatus code)
{
    switch (code) {
    case kNoError: return "noError";
    case kUnexpectedToken: return "unexpectedToken";
    case kPatternSyntaxError: return "patternSyntaxError";
    case kParseError: return "parseError";
    case kInvalidAttrValue: return "invalidAttrValue";
    case kIllegalArgumentError: return "illegalArgumentError";
    case kNumberOverflowError: return "numberOverflowError";
    case kInvalidCharFound: return "invalidCharFound";
    case kTruncatedCharFound: return "truncatedCharFound";
    case kIndexOutOfBoundsError: return "indexOutOfBoundsError";
    case kPlatformAPIFailed: return "platformAPIFailed";
    case kUnsupportedError: return "unsupportedError";
    case kBufferOverflowError: return "bufferOverflowError";
    case kMemoryAllocationError: return "memoryAllocationError";
    case kUsingFallbackWarning: return "usingFallbackWarning";
    case kUsingDefaultWarning: return "usingDefaultWarning";
    default: return "errorCodeUnknown";
    }
}

} // namespace apitext
