#pragma once

// Helpers the compiled class initializers of the builtin classes share.

#include "abc/corelib.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include <cstddef>
#include <cstdint>

namespace pondrak::corelib {

inline Atom integer(int32_t value)
{
    return AvmCore::intToAtom(value);
}

// A prototype function and its name.
struct PrototypeFunction {
    const char* name;
    uint32_t methodIndex;
};

template <size_t count>
inline void installPrototypeFunctions(
    MethodEnv* env, ScriptObject* prototype, const PrototypeFunction (&functions)[count])
{
    for (const PrototypeFunction& function : functions)
        installPrototypeFunction(env, prototype, function.name, function.methodIndex);
}

// The class initializer of Namespace and Boolean: their length, then their two prototype
// functions, hidden from for..in.
inline Atom initWrapperClass(
    MethodEnv* env, ClassClosure* classObject, Atom length, const PrototypeFunction (&functions)[2])
{
    setClassConstant(env, classObject, "length", length);
    installPrototypeFunctions(env, classObject->prototypePtr(), functions);
    dontEnumPrototype(classObject->prototypePtr());
    return undefinedAtom;
}

} // namespace pondrak::corelib
