#pragma once

#include <cstdint>

// The status every globalization operation reports: negative values are warnings, 0 success,
// positive values failures. Scripts read it as a string (lastOperationStatus).

namespace apitext {

using GlobalizationStatus = int32_t;

enum GlobalizationStatusCode : GlobalizationStatus {
    kNoError = 0,
    kErrorCodeUnknown = 1,
    kUnexpectedToken = 2,
    kPatternSyntaxError = 3,
    kParseError = 4,
    kInvalidAttrValue = 5,
    kIllegalArgumentError = 6,
    kNumberOverflowError = 7,
    kInvalidCharFound = 8,
    kTruncatedCharFound = 9,
    kIndexOutOfBoundsError = 10,
    kPlatformAPIFailed = 11,
    kUnsupportedError = 12,
    kBufferOverflowError = 13,
    kMemoryAllocationError = 14,
    kUsingFallbackWarning = -127,
    kUsingDefaultWarning = -126,
};

inline bool isFailure(GlobalizationStatus status)
{
    return status > 0;
}

// Stores the code unless it is 0 or the stored status is a non-zero code at least as high:
// an error is never replaced by a warning, nor the default warning by the fallback one.
void setStatusIfHigher(GlobalizationStatus* status, GlobalizationStatus code);

// The script's string for a code ("noError", "parseError", ...); "errorCodeUnknown" for any
// code without one.
const char* globalizationStatusString(GlobalizationStatus code);

} // namespace apitext
