#pragma once

#include <cstdint>
#include <string>

namespace pondrak {

// Error numbers of the loader. Every structural fault of a block is a VerifyError; an
// ambiguous type name is a ReferenceError.
namespace abcerror {
constexpr int32_t kAmbiguousBinding = 1008;
constexpr int32_t kClassNotFound = 1014;
constexpr int32_t kIllegalVoid = 1022;
constexpr int32_t kMethodInfoExceedsCount = 1027;
constexpr int32_t kCpoolIndexRange = 1032;
constexpr int32_t kCpoolEntryWrongType = 1033;
constexpr int32_t kInvalidMagic = 1042;
constexpr int32_t kUnsupportedTraitsKind = 1045;
constexpr int32_t kMethodInfoOrder = 1046;
constexpr int32_t kNoEntryPoint = 1047;
constexpr int32_t kIllegalOverride = 1053;
constexpr int32_t kIllegalSlotInInterface = 1057;
constexpr int32_t kClassInfoOrder = 1059;
constexpr int32_t kClassInfoExceedsCount = 1060;
constexpr int32_t kAlreadyBound = 1071;
constexpr int32_t kIllegalNativeMethod = 1079;
constexpr int32_t kIllegalNamespace = 1080;
constexpr int32_t kIllegalDefaultValue = 1102;
constexpr int32_t kCannotExtendFinalClass = 1103;
constexpr int32_t kCorruptAbc = 1107;
constexpr int32_t kCannotExtend = 1110;
constexpr int32_t kCannotImplement = 1111;
constexpr int32_t kDuplicateMethodBody = 1121;
constexpr int32_t kIllegalInterfaceMethodBody = 1122;
constexpr int32_t kPropertyNotFound = 1069;
} // namespace abcerror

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

    AbcErrorClass errorClass() const
    {
        return errorId == abcerror::kAmbiguousBinding ? AbcErrorClass::ReferenceError : AbcErrorClass::VerifyError;
    }
};

// Leaves the load in progress. Only the loader's own entry points catch it, so it never
// crosses a script frame.
[[noreturn]] void raiseAbcFault(int32_t errorId, int64_t first = 0, int64_t second = 0);
[[noreturn]] void raiseAbcFaultNamed(int32_t errorId, std::string name, std::string otherName = {});

} // namespace pondrak
