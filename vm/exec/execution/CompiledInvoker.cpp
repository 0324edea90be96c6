#include "vm/exec/execution/CompiledInvoker.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/ArgumentConversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pondrak {

namespace {

// The registers of the procedure-call convention: integer and pointer arguments fill the
// general registers in order, doubles the floating-point registers; what does not fit goes
// to the stack in declaration order. Stack arguments take one 8-byte cell each, except under
// Apple's arm64 convention, which packs them by their natural size and alignment.
#if defined(__x86_64__)
constexpr int32_t kIntegerRegisters = 6;
constexpr bool kPackedStackArguments = false;
#elif defined(__aarch64__)
constexpr int32_t kIntegerRegisters = 8;
#if defined(__APPLE__)
constexpr bool kPackedStackArguments = true;
#else
constexpr bool kPackedStackArguments = false;
#endif
#else
#error "compiled-method calls need the argument layout of this platform"
#endif
constexpr int32_t kFloatRegisters = 8;
constexpr int32_t kMaxStackCells = 32;

class MachineCall {
public:
    // size: the argument's natural size in bytes (1 for Boolean, 4 for int and uint, 8 for
    // atoms and pointers), which only the packed stack layout reads.
    void addInteger(uint64_t value, uint32_t size)
    {
        addCell(value);
        if (m_integerCount < kIntegerRegisters)
            m_integers[m_integerCount++] = value;
        else
            addStack(value, size);
    }
    void addDouble(double value)
    {
        uint64_t cell;
        std::memcpy(&cell, &value, sizeof(cell));
        addCell(cell);
        if (m_floatCount < kFloatRegisters) {
            m_floats[m_floatCount++] = value;
            return;
        }
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        addStack(bits, sizeof(bits));
    }

    // Calls with every register and stack cell loaded; the callee reads those its signature
    // declares. The result comes back in the integer or the floating-point result register.
    uint64_t callInteger(CompiledMethodProc entry) { return call<uint64_t>(entry); }
    double callDouble(CompiledMethodProc entry) { return call<double>(entry); }
    // Calls through the entry's own type: the thunk takes the values in declaration order.
    uint64_t callThrough(CompiledCallThunk thunk, CompiledMethodProc entry) const { return thunk(entry, m_cells); }

private:
    void addCell(uint64_t value)
    {
        if (m_cellCount == kMaxCells) {
            std::fputs("Compiled method has more arguments than the invoker can pass\n", stderr);
            std::abort();
        }
        m_cells[m_cellCount++] = value;
    }

    void addStack(uint64_t value, uint32_t size)
    {
        if (!kPackedStackArguments)
            size = 8;
        uint32_t offset = (m_stackBytes + size - 1) & ~(size - 1);
        // Compiled signatures are written by the block compiler; one beyond this limit is a
        // fault of the build, not of script input.
        if (offset + size > sizeof(m_stack)) {
            std::fputs("Compiled method has more arguments than the invoker can pass\n", stderr);
            std::abort();
        }
        // The low bytes of the value, on a little-endian machine.
        std::memcpy(reinterpret_cast<uint8_t*>(m_stack) + offset, &value, size);
        m_stackBytes = offset + size;
    }

    // The entry is called through the register-shaped type on purpose: that is how the machine
    // passes the arguments its real signature declares. Clang's check of function types at
    // indirect calls cannot see that, so it is off here alone.
    template <typename Result, size_t... I, size_t... F, size_t... S>
#if defined(__clang__)
    __attribute__((no_sanitize("function")))
#endif
    Result callWith(
        CompiledMethodProc entry, std::index_sequence<I...>, std::index_sequence<F...>, std::index_sequence<S...>) const
    {
        using Proc = Result (*)(decltype(I, uint64_t())..., decltype(F, double())..., decltype(S, uint64_t())...);
        return reinterpret_cast<Proc>(entry)(m_integers[I]..., m_floats[F]..., m_stack[S]...);
    }
    // The registers and stack cells no argument took are passed too, as zeros.
    template <typename Result> Result call(CompiledMethodProc entry)
    {
        std::fill(m_integers + m_integerCount, m_integers + kIntegerRegisters, 0);
        std::fill(m_floats + m_floatCount, m_floats + kFloatRegisters, 0.0);
        std::fill(reinterpret_cast<uint8_t*>(m_stack) + m_stackBytes, reinterpret_cast<uint8_t*>(m_stack + kMaxStackCells),
            uint8_t(0));
        return callWith<Result>(entry, std::make_index_sequence<kIntegerRegisters>(),
            std::make_index_sequence<kFloatRegisters>(), std::make_index_sequence<kMaxStackCells>());
    }

    // The arrays are written as arguments are added, not cleared first (a call clears what
    // it passes beyond them): most calls take a few arguments, through a thunk that reads
    // only the cells added.
    static constexpr int32_t kMaxCells = kIntegerRegisters + kFloatRegisters + kMaxStackCells;
    uint64_t m_cells[kMaxCells];
    int32_t m_cellCount { 0 };
    uint64_t m_integers[kIntegerRegisters];
    double m_floats[kFloatRegisters];
    uint64_t m_stack[kMaxStackCells];
    int32_t m_integerCount { 0 };
    int32_t m_floatCount { 0 };
    uint32_t m_stackBytes { 0 };
};

bool isNumber(Traits* type)
{
    return type && type->builtinType() == BUILTIN_number;
}

// Adds one value in the native form of its type.
void addNative(MachineCall& call, Traits* type, uint64_t value)
{
    switch (type ? type->builtinType() : uint8_t(BUILTIN_any)) {
    case BUILTIN_number: {
        double number;
        std::memcpy(&number, &value, sizeof(number));
        call.addDouble(number);
        return;
    }
    case BUILTIN_boolean:
        call.addInteger(value, 1);
        return;
    case BUILTIN_int:
    case BUILTIN_uint:
        call.addInteger(value, 4);
        return;
    default:
        call.addInteger(value, 8);
    }
}

// How much of the result register the return type fills: int and uint come back in the low
// 32 bits, Boolean in the low 8, and the rest of the register is undefined.
DirectCallLayout::ResultWidth resultWidthOf(Traits* returnType)
{
    switch (returnType ? returnType->builtinType() : uint8_t(BUILTIN_any)) {
    case BUILTIN_int:
    case BUILTIN_uint:
        return DirectCallLayout::ResultWidth::Low32;
    case BUILTIN_boolean:
        return DirectCallLayout::ResultWidth::Low8;
    default:
        return DirectCallLayout::ResultWidth::Full;
    }
}

uint64_t normalizeResult(Traits* returnType, uint64_t raw)
{
    return narrowResult(resultWidthOf(returnType), raw);
}

} // namespace

Collection collectionOf(const MethodInfo& method)
{
    if (method.hasFlag(methodflag::kNeedArguments | methodflag::kCompiledNeedsArguments))
        return Collection::Arguments;
    if (method.hasFlag(methodflag::kNeedRest))
        return Collection::Rest;
    return Collection::None;
}

InvocationFault invokeCompiled(AvmCore* core, const CompiledCallShape& shape, CompiledMethodProc entry, MethodEnv* env,
    int32_t argc, const uint64_t* area, CompiledResult& result)
{
    const NativeCallShape& native = shape.native;
    InvocationFault fault = checkArgumentCount(native, argc);
    if (fault.errorId)
        return fault;

    int32_t declared = argc < native.parameterCount ? argc : native.parameterCount;
    int32_t collected = 0;
    Atom* collection = nullptr;
    if (shape.collection != Collection::None) {
        int32_t extra = argc - declared;
        collected = shape.collection == Collection::Arguments ? argc + 1 : extra;
        // A new collected array: the body builds its rest or arguments object from it.
        collection = static_cast<Atom*>(core->gc()->alloc(
            size_t(collected > 0 ? collected : 1) * sizeof(Atom), grumel::AllocZeroed | grumel::AllocPointers));
        int32_t next = 0;
        if (shape.collection == Collection::Arguments) {
            collection[next++] = boxNativeResult(core, native.receiverType, area[0]);
            for (int32_t i = 1; i <= declared; i++)
                collection[next++] = boxNativeResult(core, native.parameterTypes[i - 1], area[i]);
        }
        for (int32_t i = declared + 1; i <= argc; i++)
            collection[next++] = Atom(area[i]);
    }

    MachineCall call;
    addNative(call, native.receiverType, area[0]);
    for (int32_t i = 1; i <= native.parameterCount; i++) {
        Traits* type = native.parameterTypes[i - 1];
        if (i <= declared) {
            addNative(call, type, area[i]);
            continue;
        }
        uint64_t value = 0;
        Atom defaultValue = shape.defaultValues[i - 1 - native.requiredCount()];
        if (!coerceAndUnboxArgument(core, defaultValue, type, value))
            return { 1034, i };
        addNative(call, type, value);
    }
    if (collection) {
        call.addInteger(reinterpret_cast<uintptr_t>(collection), 8);
        call.addInteger(uint32_t(shape.collection == Collection::Arguments ? collected - 1 : collected), 4);
    }
    call.addInteger(reinterpret_cast<uintptr_t>(env), 8);

    if (shape.thunk) {
        result.bits = normalizeResult(native.returnType, call.callThrough(shape.thunk, entry));
    } else if (isNumber(native.returnType)) {
        double number = call.callDouble(entry);
        std::memcpy(&result.bits, &number, sizeof(number));
    } else {
        result.bits = normalizeResult(native.returnType, call.callInteger(entry));
    }
    return {};
}

bool directCallLayoutOf(const MethodInfo& method, const MethodSignature& signature, DirectCallLayout& layout)
{
    Collection collection = collectionOf(method);
    // The receiver, the parameters, the rest's two cells and the environment.
    int32_t cellCount = signature.parameterCount + (collection == Collection::Rest ? 4 : 2);
    if (!method.compiledThunk() || collection == Collection::Arguments || cellCount > kMaxDirectCells)
        return false;
    uint8_t receiver = signature.receiverType ? signature.receiverType->builtinType() : uint8_t(BUILTIN_any);
    layout = { method.compiledThunk(), method.compiledEntry(), signature.receiverType, signature.parameterTypes.data(),
        signature.returnType, signature.parameterCount, signature.parameterCount - signature.optionalCount,
        collection == Collection::Rest,
        receiver == BUILTIN_any || receiver == BUILTIN_object || receiver == BUILTIN_void,
        resultWidthOf(signature.returnType) };
    return true;
}

InvocationFault invokeCompiledWithAtoms(AvmCore* core, const CompiledCallShape& shape, CompiledMethodProc entry,
    MethodEnv* env, int32_t argc, const Atom* argv, Atom& result)
{
    InvocationFault fault;
    InvocationFault areaFault = withNativeArea(core, shape.native, argc, argv, [&](uint64_t* area) {
        CompiledResult compiled;
        fault = invokeCompiled(core, shape, entry, env, argc, area, compiled);
        if (!fault.errorId)
            result = boxNativeResult(core, shape.native.returnType, compiled.bits);
    });
    return areaFault.errorId ? areaFault : fault;
}

} // namespace pondrak
