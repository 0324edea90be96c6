#pragma once

// The numbers of the VM's errors, by name: kConvertNullError is 1009. Errors.def holds each
// number with its class and message.

#include <cstdint>

namespace pondrak {

enum ErrorCode : int32_t {
#define GLIMT_ERROR(number, name, errorClass, message) k##name##Error = number,
#include "vm/core/Errors.def"
#undef GLIMT_ERROR
};

} // namespace pondrak
