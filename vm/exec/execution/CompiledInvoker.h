#pragma once

// Entering a compiled method. A compiled method is a native function whose parameters
// follow from its declared types: the receiver, each declared parameter in its machine
// form (int, uint and Boolean as 32-bit integers, Number as a double, everything else as a
// 64-bit atom or pointer), then (Atom* collected, uint32_t count) when it takes a rest or
// arguments array, then the MethodEnv. The invoker moves the values of a native argument
// area into those parameters, fills missing optional parameters with their defaults,
// collects the rest or arguments array, checks the argument count and makes the call
// through the block's thunk for the method's signature, which calls the entry through a
// pointer of its own type. A method without a thunk (hand-made descriptors) is called with
// the argument layout of the platform's procedure-call convention, built at run time from
// the signature.

#include "vm/exec/CompiledAbc.h"
#include "vm/exec/execution/NativeInvoker.h"

#include <cstdint>

namespace pondrak {

// What a compiled method collects for its body.
enum class Collection : uint8_t {
    None,
    // The extra arguments after the declared parameters (flag NEED_REST).
    Rest,
    // The receiver and every supplied argument (flag NEED_ARGUMENTS or the compiled arguments
    // flag); the count passed excludes the receiver.
    Arguments,
};

struct CompiledCallShape {
    NativeCallShape native;
    // The default values of the optional parameters, last parameters last.
    const Atom* defaultValues;
    Collection collection;
    // Calls the entry through its own type; without one the invoker lays the call out in the
    // platform's registers itself.
    CompiledCallThunk thunk { nullptr };
};

// What a method collects, from its flags: NEED_REST, or NEED_ARGUMENTS and the compiled
// arguments flag.
Collection collectionOf(const class MethodInfo& method);

// The result in the machine form of the return type: the bits of a double for Number.
struct CompiledResult {
    uint64_t bits { 0 };
};

// Calls entry with the values of a native argument area (receiver first, then argc supplied
// values: declared parameters in their native forms, extra ones as atoms).
InvocationFault invokeCompiled(AvmCore* core, const CompiledCallShape& shape, CompiledMethodProc entry, MethodEnv* env,
    int32_t argc, const uint64_t* area, CompiledResult& result);

// The atom form: converts argv as the native invoker does, calls, and boxes the result.
InvocationFault invokeCompiledWithAtoms(AvmCore* core, const CompiledCallShape& shape, CompiledMethodProc entry,
    MethodEnv* env, int32_t argc, const Atom* argv, Atom& result);

} // namespace pondrak
