#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClassTable.h"
#include "vm/natives/NativeClassObject.h"

#include <cstdint>

namespace pondrak {

class String;

// Error numbers the natives raise.
namespace errornumber {
constexpr int32_t kInvalidPrecision = 1002;
constexpr int32_t kInvalidRadix = 1003;
constexpr int32_t kIncompatibleReceiver = 1004;
constexpr int32_t kNotAConstructor = 1007;
constexpr int32_t kNullObjectReference = 1009;
constexpr int32_t kUndefinedReference = 1010;
constexpr int32_t kCoercionFailed = 1034;
constexpr int32_t kCannotCreateProperty = 1056;
constexpr int32_t kNotAConstructorMethod = 1064;
constexpr int32_t kFunctionBodyNotSupported = 1066;
constexpr int32_t kReadOnlyProperty = 1074;
constexpr int32_t kApplyNeedsArray = 1116;
} // namespace errornumber

// What the natives need of the toplevel they run in: its core, its class objects by
// builtin class number, and raising an error of a builtin class by number. The toplevel
// answers the classes from its builtin class table.
class NativeToplevel {
public:
    explicit NativeToplevel(AvmCore* core)
        : m_core(core)
    {
    }

    AvmCore* core() const { return m_core; }
    virtual NativeClassObject* builtinClass(BuiltinClassId id) = 0;

    // Formats the message of errorId with up to three arguments, makes an instance of the
    // class from it and throws it to the innermost exception frame.
    [[noreturn]] void throwErrorOfClass(
        BuiltinClassId classId, int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr)
    {
        Atom argv[3];
        m_core->makeErrorArguments(argv, errorId, arg1, arg2, arg3);
        m_core->throwAtom(builtinClass(classId)->construct(2, argv));
    }
    [[noreturn]] void throwRangeError(
        int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr)
    {
        throwErrorOfClass(BuiltinClassId::RangeError, errorId, arg1, arg2, arg3);
    }
    [[noreturn]] void throwTypeError(
        int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr)
    {
        throwErrorOfClass(BuiltinClassId::TypeError, errorId, arg1, arg2, arg3);
    }

protected:
    ~NativeToplevel() = default;

private:
    AvmCore* m_core;
};

} // namespace pondrak
