/*
 * Calls a native entry with atom arguments: the count is checked, an area of 8-byte words is sized
 * and filled, the entry runs on it and its raw result is boxed back to an atom. The template
 * withNativeArea drives these steps in that order, and the first fault ends the run before the
 * entry is reached. The order matters, because the filling step checks neither the count nor the
 * room in the area.
 */
#include "vm/exec/execution/NativeInvoker.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/ArgumentConversion.h"

namespace pondrak {

namespace {

bool shapeReturnsNumber(const NativeCallShape& shape)
{
    return shape.returnType && shape.returnType->builtinType() == BUILTIN_number;
}

} // namespace

NativeCallShape nativeCallShapeOf(const MethodSignature& signature)
{
    return { signature.receiverType, signature.parameterTypes.data(), signature.parameterCount, signature.optionalCount,
        signature.allowsExtraArguments, signature.returnType };
}

InvocationFault checkArgumentCount(const NativeCallShape& shape, int32_t argc)
{
    // With 3 parameters, 1 of them optional, argc 2 and 3 pass, 1 faults, and 4 passes only where
    // extra arguments are accepted.
    if (argc < shape.requiredCount() || (argc > shape.parameterCount && !shape.acceptsExtraArguments))
        return { 1063, 0 };
    return {};
}

size_t nativeAreaSize(const NativeCallShape& shape, int32_t argc)
{
    uint64_t extra = argc > shape.parameterCount ? uint64_t(argc - shape.parameterCount) : 0;
    // Keeps the total size within 32 bits; the division avoids a multiplication that could
    // overflow.
    if (extra > (UINT32_MAX - shape.restOffset()) / 8)
        grumel::GCHeap::abortObjectTooLarge();
    // With 2 parameters and argc 5 this is 24 + 8 * 3 = 48 bytes.
    return shape.restOffset() + 8 * extra;
}

uint64_t* scratchArea(AvmCore* core, size_t size, grumel::GC::ScratchMark& mark)
{
    return static_cast<uint64_t*>(core->gc()->scratchAlloc(size, mark));
}

void releaseScratchArea(AvmCore* core, const grumel::GC::ScratchMark& mark)
{
    core->gc()->scratchReleaseTo(mark);
}

// Fills the area: the receiver, the declared arguments converted, the extra ones as atoms.
InvocationFault unboxArgumentsFromAtoms(
    AvmCore* core, const NativeCallShape& shape, int32_t argc, const Atom* argv, uint64_t* area)
{
    area[0] = unboxReceiver(argv[0], shape.receiverType);
    // Omitted optional parameters keep their words in the area but stay unwritten; the entry
    // receives argc as well.
    int32_t declared = argc < shape.parameterCount ? argc : shape.parameterCount;
    for (int32_t i = 1; i <= declared; i++) {
        if (!coerceAndUnboxArgument(core, argv[i], shape.parameterTypes[i - 1], area[i]))
            return { 1034, i };
    }
    for (int32_t i = declared + 1; i <= argc; i++)
        area[i] = argv[i];
    return {};
}

InvocationFault invokeNativeWithAtoms(AvmCore* core, const NativeCallShape& shape, NativeMethodProc entry,
    MethodEnv* env, int32_t argc, const Atom* argv, Atom& result)
{
    return withNativeArea(core, shape, argc, argv, [&](uint64_t* area) {
        Atom* args = reinterpret_cast<Atom*>(area);
        // Entries that return Number have a function type of their own, and calling one through
        // the plain type would be undefined.
        if (shapeReturnsNumber(shape))
            result = boxNativeNumberResult(core, castProc<NativeNumberMethodProc>(entry)(env, argc, args));
        else
            result = boxNativeResult(core, shape.returnType, entry(env, argc, args));
    });
}

} // namespace pondrak
