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
    kArrayConstructor = 0,
    kArrayPush = 1,
    kArrayPop = 2,
    kArrayConcat = 3,
    kArrayShift = 4,
    kArrayUnshift = 5,
    kArraySlice = 6,
    kArrayJoin = 7,
    kArraySplice = 8,
    kArrayToString = 9,
    kArraySort = 10,
    kArrayReverse = 11,
    kArraySortOn = 12,
};

// The Array class's native handler: dispatches on the call's method id. The constructor makes this
// (or a new object) an Array; the methods on a this value that is not an object do nothing.
void arrayNative(NativeCallInfo& call);

} // namespace legacy
