#pragma once

// Records of the bytecode blocks compiled into the program: the descriptor of a block,
// its native method and native class tables, and the helpers that the generated argument
// thunks use to read a native argument area. The build generates these records from the
// block declarations (tools/GlimtAbc.cmake); the loader reads them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pondrak {

// A 64-bit tagged script value: the low 3 bits are the tag (1 object, 2 string, 3 namespace,
// 4 undefined, 5 boolean, 6 integer, 7 double). The same alias as the engine core's value header
// (vm/core/Atom.h), so that both may be included together.
using Atom = uintptr_t;

class AvmCore;
class ClassClosure;
class MethodEnv;
class Namespace;
class PoolObject;
class ScriptObject;
class String;
class VTable;

// Native entry of a method: (environment, argument count, native argument area) -> result in the
// machine form of the return type. A method declared to return Number returns a double.
using NativeMethodProc = Atom (*)(MethodEnv* env, int32_t argc, Atom* args);
using NativeNumberMethodProc = double (*)(MethodEnv* env, int32_t argc, Atom* args);
// Compiled entries have signatures of their own; the table keeps them type-erased.
using CompiledMethodProc = void (*)();
using CreateClassClosureProc = ClassClosure* (*)(VTable* cvtable);

// Calls a compiled entry through a pointer of its own type, so that no call goes through a
// function type other than the callee's. The values come in declaration order (receiver,
// parameters, rest or arguments pair, environment), one 8-byte cell each: a double as its
// bits, int, uint and Boolean in the low bits, pointers and atoms as they are. The result
// comes back the same way. The generated glue has one per signature of its compiled methods.
using CompiledCallThunk = uint64_t (*)(CompiledMethodProc entry, const uint64_t* values);

// A cell of a compiled call in the machine form of the parameter type T, and a result back
// into a cell; the generated thunks use them.
template <typename T> inline T compiledArgument(uint64_t cell)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<uintptr_t>(cell));
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<double>(cell);
    else if constexpr (std::is_same_v<T, bool>)
        return (cell & 0xFF) != 0;
    else
        return static_cast<T>(cell);
}
template <typename T> inline uint64_t compiledResultCell(T result)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(result);
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<uint64_t>(result);
    else if constexpr (std::is_same_v<T, bool>)
        return result ? 1 : 0;
    else if constexpr (std::is_signed_v<T>)
        return static_cast<uint32_t>(result);
    else
        return static_cast<uint64_t>(result);
}

// Entries change type through the generic procedure type, the form in which the tables keep them.
template <typename To, typename From> inline To castProc(From proc)
{
    return reinterpret_cast<To>(reinterpret_cast<CompiledMethodProc>(proc));
}

struct NativeMethodRecord {
    // The native's own function; the thunk, shared by the natives of one signature, calls it through
    // nativeHandlerOf. The generated tables always give a plain function, so the adjustment is 0; bit 0
    // set would take the handler from the receiver's dispatch table.
    CompiledMethodProc handler;
    uintptr_t handlerAdjustment;
    NativeMethodProc thunk; // A Number-returning thunk is stored as NativeNumberMethodProc.
    int32_t methodId; // -1 ends the table.
};

struct NativeClassRecord {
    CreateClassClosureProc createClassClosure;
    int32_t classId; // -1 ends the table.
    uint16_t classSize;
    uint16_t classSlotOffset;
    uint16_t instanceSize;
    uint16_t instanceSlotOffset;
    // The loader copies these bytes into the class traits (first) and the instance traits (second and
    // third); the second marks classes whose subclasses from other blocks cannot be instantiated.
    uint8_t classFlag;
    uint8_t restrictInheritance;
    uint8_t instanceFlag;
};

struct ActivationInitializerRecord {
    int32_t methodIndex; // 0xFFFFFFFF (-1) when the method has no compiled activation initializer.
    CompiledMethodProc entry;
};

// Per-method debug record; only read when a descriptor has a debug table (none of the generated ones).
struct CompiledMethodDebugRecord {
    uint32_t localCount;
    uint32_t debuggerValue; // Handed to the debugger's method record with the local count.
    uint32_t sourceFileString; // 0: none.
    const uint32_t* localNames; // localCount string indexes, 0 for an unnamed local.
    uint32_t lineCount;
    const uint32_t* lines;
};

struct LoadedPool {
    PoolObject* pool;
    AvmCore* core;
};

struct CompiledAbcDescriptor {
    uint8_t digest[20];
    const uint8_t* abcData;
    uint64_t abcLength;
    const void* debugTable;
    const CompiledMethodProc* compiledMethods;
    uint64_t methodCount;
    const uint32_t* argumentsFlags;
    // Per method, the thunk that calls its compiled entry; null for a method without one (the
    // invoker then lays the call out itself, which sanitizers that check function types refuse).
    const CompiledCallThunk* compiledThunks;
    uint64_t reserved1;
    const ActivationInitializerRecord* activationInitializers;
    CompiledAbcDescriptor* const* dependencies;
    uint64_t dependencyCount;
    uint64_t reserved2[3];
    LoadedPool* loadedPoolsBegin;
    LoadedPool* loadedPoolsEnd;
    LoadedPool* loadedPoolsCapacity;
    uint64_t reserved3;
};

static_assert(sizeof(NativeMethodRecord) == 32);
static_assert(sizeof(NativeClassRecord) == 24);
static_assert(sizeof(ActivationInitializerRecord) == 16);
static_assert(sizeof(LoadedPool) == 16);
static_assert(offsetof(CompiledAbcDescriptor, abcData) == 24);
static_assert(offsetof(CompiledAbcDescriptor, compiledThunks) == 72);
static_assert(offsetof(CompiledAbcDescriptor, activationInitializers) == 88);
static_assert(offsetof(CompiledAbcDescriptor, loadedPoolsBegin) == 136);
static_assert(sizeof(CompiledAbcDescriptor) == 168);

// The handler of the native method that `env` runs, as its native method record gave it. The argument
// thunks are shared by natives of one signature and call the handler through it. The VM implements it.
CompiledMethodProc nativeHandlerOf(MethodEnv* env);

// Default values of native parameters that only the block's pool can make. The VM implements them:
// string and namespace constant `index` of the pool that declares the method of `env`.
String* nativeDefaultString(MethodEnv* env, uint32_t index);
Namespace* nativeDefaultNamespace(MethodEnv* env, uint32_t index);

// Reading the native argument area: 8 bytes per value; int, uint and Boolean in the low 32 bits.
namespace native {

inline int32_t argInt(const Atom* args, int i)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(args[i])));
}

inline uint32_t argUint(const Atom* args, int i)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(args[i]));
}

inline bool argBool(const Atom* args, int i)
{
    return argUint(args, i) != 0;
}

inline double argDouble(const Atom* args, int i)
{
    double value;
    std::memcpy(&value, &args[i], sizeof value);
    return value;
}

template <typename T> inline T* argPointer(const Atom* args, int i)
{
    return reinterpret_cast<T*>(args[i]);
}

inline Atom atomFromBool(bool value)
{
    return value ? 1 : 0;
}

inline constexpr Atom undefinedAtom = 4;
inline constexpr Atom nullObjectAtom = 1;

} // namespace native

} // namespace pondrak
