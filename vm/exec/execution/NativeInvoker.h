#pragma once

// Calling a native or compiled method through its native entry with atom arguments: the
// argument count check, the native argument area, the conversion of each argument to its
// parameter's native form and the boxing of the result. The method environment's invoker
// runs this over the method's resolved signature and throws the fault it reports
// (ArgumentError 1063 or TypeError 1034) through the toplevel.

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/exec/CompiledAbc.h"

#include <alloca.h>
#include <cstddef>
#include <cstdint>

namespace pondrak {

class AvmCore;
class MethodEnv;
class Traits;

// What the invoker reads of a resolved signature.
struct NativeCallShape {
    Traits* receiverType;
    Traits* const* parameterTypes; // parameter i + 1 at index i; null entries are the any type
    int32_t parameterCount;
    int32_t optionalCount;
    // Needs arguments, needs rest, or ignores extra arguments.
    bool acceptsExtraArguments;
    // Null: no return type, the entry's result is the atom.
    Traits* returnType;

    int32_t requiredCount() const { return parameterCount - optionalCount; }
    // The byte size of the receiver and the declared parameters in the area.
    uint32_t restOffset() const { return 8 * uint32_t(parameterCount + 1); }
};

// The shape of a resolved signature; it points into the signature, which must outlive it.
NativeCallShape nativeCallShapeOf(const struct MethodSignature& signature);

struct InvocationFault {
    // 0: none; 1063: argument count (expected: shape.requiredCount(), got: argc); 1034:
    // argument `argument` (1-based) does not convert to its parameter type.
    int32_t errorId { 0 };
    int32_t argument { 0 };
};

// Areas below this size live on the machine stack, larger ones in the collector's scratch
// area, released after the call or by the exception frame a throw lands in.
constexpr uint32_t kStackAreaLimit = 4001;

// Builds the native argument area of argv (argv[0] the receiver, argv[1..argc] the
// arguments) after the count check, and hands it to call(area), which runs on the area while
// it lives. A fault stops before the call.
template <typename Call>
InvocationFault withNativeArea(AvmCore* core, const NativeCallShape& shape, int32_t argc, const Atom* argv, Call call);

// argv[0] is the receiver and argv[1..argc] the arguments. On a fault nothing is called and
// result is left alone.
InvocationFault invokeNativeWithAtoms(AvmCore* core, const NativeCallShape& shape, NativeMethodProc entry,
    MethodEnv* env, int32_t argc, const Atom* argv, Atom& result);

// The parts of withNativeArea.
InvocationFault checkArgumentCount(const NativeCallShape& shape, int32_t argc);
size_t nativeAreaSize(const NativeCallShape& shape, int32_t argc);
InvocationFault unboxArgumentsFromAtoms(
    AvmCore* core, const NativeCallShape& shape, int32_t argc, const Atom* argv, uint64_t* area);
uint64_t* scratchArea(AvmCore* core, size_t size, grumel::GC::ScratchMark& mark);
void releaseScratchArea(AvmCore* core, const grumel::GC::ScratchMark& mark);

template <typename Call>
InvocationFault withNativeArea(AvmCore* core, const NativeCallShape& shape, int32_t argc, const Atom* argv, Call call)
{
    InvocationFault fault = checkArgumentCount(shape, argc);
    if (fault.errorId)
        return fault;
    size_t size = nativeAreaSize(shape, argc);
    grumel::GC::ScratchMark mark { nullptr, nullptr };
    uint64_t* area = size < kStackAreaLimit ? static_cast<uint64_t*>(alloca(size)) : scratchArea(core, size, mark);
    fault = unboxArgumentsFromAtoms(core, shape, argc, argv, area);
    if (!fault.errorId)
        call(area);
    if (mark.gc)
        releaseScratchArea(core, mark);
    return fault;
}

} // namespace pondrak
