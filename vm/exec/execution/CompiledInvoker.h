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
#include "vm/exec/execution/ArgumentConversion.h"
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

// A call of a compiled method from atoms straight into its thunk's cells, without the native
// argument area between them: what such calls read of the method, laid out once when the
// method is bound. Only methods with a thunk that collect no arguments object and whose cells
// fit kMaxDirectCells take this path; the others go through the area.
struct DirectCallLayout {
    // How much of the thunk's result register the return type fills.
    enum class ResultWidth : uint8_t { Full, Low32, Low8 };

    CompiledCallThunk thunk;
    CompiledMethodProc entry;
    Traits* receiverType;
    Traits* const* parameterTypes;
    Traits* returnType;
    int32_t parameterCount;
    int32_t requiredCount;
    bool collectsRest;
    // The receiver type takes the atom as it is (any, Object, void).
    bool receiverIsAtom;
    ResultWidth resultWidth;
};

constexpr int32_t kMaxDirectCells = 24;

// The layout of the method's direct calls; false when the method must take the general path.
bool directCallLayoutOf(const class MethodInfo& method, const struct MethodSignature& signature, DirectCallLayout& layout);

// Fills cells from argv (argv[0] the receiver, argv[1..argc] the arguments, a count the caller
// has checked): the receiver and the declared arguments in their machine forms, the defaults
// for missing optional parameters (defaults[j] for optional parameter j, read only when argc
// falls short), the rest, then env. The rest of a method that collects one is the caller's own
// extra atoms, which live until the call returns: a body copies what it keeps of them. A value
// its parameter does not accept stops the filling with TypeError 1034 naming the parameter.
[[gnu::always_inline]] inline InvocationFault fillDirectCells(AvmCore* core, const DirectCallLayout& layout,
    MethodEnv* env, int32_t argc, Atom* argv, const Atom* defaults, uint64_t* cells)
{
    cells[0] = layout.receiverIsAtom ? argv[0] : unboxReceiver(argv[0], layout.receiverType);
    int32_t count = layout.parameterCount;
    int32_t declared = argc < count ? argc : count;
    for (int32_t i = 1; i <= declared; i++) {
        Traits* type = layout.parameterTypes[i - 1];
        if (!type)
            cells[i] = argv[i];
        else if (!coerceAndUnboxArgument(core, argv[i], type, cells[i]))
            return { 1034, i };
    }
    for (int32_t i = declared + 1; i <= count; i++) {
        if (!coerceAndUnboxArgument(core, defaults[i - 1 - layout.requiredCount], layout.parameterTypes[i - 1], cells[i]))
            return { 1034, i };
    }
    int32_t next = count + 1;
    if (layout.collectsRest) {
        // With no extra arguments the count is 0 and the body reads no cell of the rest.
        cells[next++] = reinterpret_cast<uintptr_t>(argv + declared + 1);
        cells[next++] = uint32_t(argc - declared);
    }
    cells[next] = reinterpret_cast<uintptr_t>(env);
    return {};
}

// The result register narrowed to what the return type fills.
[[gnu::always_inline]] inline uint64_t narrowResult(DirectCallLayout::ResultWidth width, uint64_t raw)
{
    switch (width) {
    case DirectCallLayout::ResultWidth::Low32:
        return uint32_t(raw);
    case DirectCallLayout::ResultWidth::Low8:
        return uint8_t(raw);
    default:
        return raw;
    }
}

// Calls the entry through its thunk with the cells fillDirectCells made.
[[gnu::always_inline]] inline CompiledResult callDirect(const DirectCallLayout& layout, const uint64_t* cells)
{
    return { narrowResult(layout.resultWidth, layout.thunk(layout.entry, cells)) };
}

// Calls entry with the values of a native argument area (receiver first, then argc supplied
// values: declared parameters in their native forms, extra ones as atoms).
InvocationFault invokeCompiled(AvmCore* core, const CompiledCallShape& shape, CompiledMethodProc entry, MethodEnv* env,
    int32_t argc, const uint64_t* area, CompiledResult& result);

// The atom form: converts argv as the native invoker does, calls, and boxes the result.
InvocationFault invokeCompiledWithAtoms(AvmCore* core, const CompiledCallShape& shape, CompiledMethodProc entry,
    MethodEnv* env, int32_t argc, const Atom* argv, Atom& result);

} // namespace pondrak
