#pragma once

// The standard error classes of the core library. Each is Error's native class with a builtin
// id of its own, and its instances are plain error objects; one list makes them all.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <cstdint>

namespace pondrak {

class VTable;

#define GLIMT_STANDARD_ERRORS(X)                                                                                       \
    X(DefinitionError)                                                                                                 \
    X(EvalError)                                                                                                       \
    X(RangeError)                                                                                                      \
    X(ReferenceError)                                                                                                  \
    X(SecurityError)                                                                                                   \
    X(SyntaxError)                                                                                                     \
    X(TypeError)                                                                                                       \
    X(URIError)                                                                                                        \
    X(VerifyError)                                                                                                     \
    X(UninitializedError)                                                                                              \
    X(ArgumentError)

#define GLIMT_DECLARE_STANDARD_ERROR(Name)                                                                             \
    class Name##Class : public NativeErrorClass {                                                                      \
    public:                                                                                                            \
        using NativeErrorClass::NativeErrorClass;                                                                      \
        explicit Name##Class(VTable* cvtable)                                                                          \
            : NativeErrorClass(cvtable, BuiltinClassId::Name)                                                          \
        {                                                                                                              \
        }                                                                                                              \
        static ClassClosure* createClassClosure(VTable* cvtable);                                                      \
    };                                                                                                                 \
    class Name##Object : public ErrorObject {                                                                          \
    public:                                                                                                            \
        using ErrorObject::ErrorObject;                                                                                \
    };
GLIMT_STANDARD_ERRORS(GLIMT_DECLARE_STANDARD_ERROR)
#undef GLIMT_DECLARE_STANDARD_ERROR

} // namespace pondrak
