#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"

#include <cstdint>

namespace pondrak {

// Error numbers the natives raise.
namespace errornumber {
constexpr int32_t kInvalidPrecision = 1002;
constexpr int32_t kInvalidRadix = 1003;
constexpr int32_t kIncompatibleReceiver = 1004;
constexpr int32_t kNullObjectReference = 1009;
constexpr int32_t kUndefinedReference = 1010;
constexpr int32_t kNotAConstructorMethod = 1064;
constexpr int32_t kFunctionBodyNotSupported = 1066;
constexpr int32_t kReadOnlyProperty = 1074;
constexpr int32_t kApplyNeedsArray = 1116;
} // namespace errornumber

} // namespace pondrak
