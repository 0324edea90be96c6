#pragma once

#include "vm/core/ErrorCodes.h"

#include <cstdint>
#include <string>

namespace pondrak {

// Every structural fault of a block is a VerifyError; an
// ambiguous type name is a ReferenceError.
enum class AbcErrorClass : uint8_t { VerifyError, ReferenceError };

// A fault found while a block is loaded: the error number and the values its message
// names (indexes and counts, or a name). The loader stops at the first fault; the caller
// raises it as a script error through its toplevel.
struct AbcFault {
    int32_t errorId { 0 };
    int64_t first { 0 };
    int64_t second { 0 };
    std::string name;
    std::string otherName;
    std::string thirdName;

    // The error as text: "VerifyError: Error #1032: Cpool index 9 is out of range 3." The
    // message's %1 and %2 take the names when given, else the numbers; %3 takes the third name.
    std::string describe() const;

    AbcErrorClass errorClass() const
    {
        return errorId == kAmbiguousBindingError ? AbcErrorClass::ReferenceError : AbcErrorClass::VerifyError;
    }
};

// Leaves the load in progress. Only the loader's own entry points catch it, so it never
// crosses a script frame.
[[noreturn]] void raiseAbcFault(int32_t errorId, int64_t first = 0, int64_t second = 0);
[[noreturn]] void raiseAbcFaultNamed(
    int32_t errorId, std::string name, std::string otherName = {}, std::string thirdName = {});

} // namespace pondrak
