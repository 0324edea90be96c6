#pragma once

#include "legacy/core/CorePlayer.h"

namespace legacy {

// Option bits of sort and sortOn.
enum SortOption : uint32_t {
    kSortCaseInsensitive = 1,
    kSortDescending = 2,
    kSortUnique = 4,
    kSortReturnIndexes = 8,
    kSortNumeric = 16,
};

// Method ids of the legacy Array class.
enum ArrayMethod : int64_t {
    kArrayReverse = 11,
    kArraySort = 10,
    kArraySortOn = 12,
};

// The Array class's native handler: dispatches on the call's method id. Calls on a this value that is
// not an object do nothing.
void arrayNative(NativeCallInfo& call);

} // namespace legacy
