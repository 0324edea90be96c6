#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"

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

// Builtin class numbers by which the natives reach the core library's class objects.
enum class BuiltinClassId : int32_t {
    Object = 0,
    Class = 1,
    Function = 2,
    Namespace = 3,
    Boolean = 4,
    Number = 5,
    Int = 6,
    Uint = 7,
    String = 8,
    Array = 9,
    MethodClosure = 15,
    Math = 16,
    Error = 17,
    DefinitionError = 18,
    EvalError = 19,
    RangeError = 20,
    ReferenceError = 21,
    SecurityError = 22,
    SyntaxError = 23,
    TypeError = 24,
    URIError = 25,
    VerifyError = 26,
    UninitializedError = 27,
    ArgumentError = 28,
    IOError = 29,
    MemoryError = 30,
    IllegalOperationError = 31,
    EOFError = 32,
};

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
    virtual ClassClosure* builtinClass(BuiltinClassId id) = 0;

    // Formats the message of errorId with up to three arguments, makes an instance of the
    // class from it and throws it to the innermost exception frame.
    [[noreturn]] void throwErrorOfClass(
        BuiltinClassId classId, int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr)
    {
        m_core->throwErrorV(builtinClass(classId), errorId, arg1, arg2, arg3);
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
