#pragma once

#include "vm/exec/CompiledAbc.h"

#include <cstdint>
#include <vector>

namespace pondrak {

class PoolObject;
class Traits;

// Flags of a method descriptor: the low byte is the ABC method_info flags byte.
namespace methodflag {
constexpr uint64_t kNeedArguments = 0x01;
constexpr uint64_t kNeedActivation = 0x02;
constexpr uint64_t kNeedRest = 0x04;
constexpr uint64_t kHasOptional = 0x08;
constexpr uint64_t kIgnoreRest = 0x10;
constexpr uint64_t kNative = 0x20;
constexpr uint64_t kSetsDxns = 0x40;
constexpr uint64_t kHasParamNames = 0x80;
constexpr uint64_t kIsGetter = 0x100;
constexpr uint64_t kIsSetter = 0x200;
constexpr uint64_t kOverride = 0x400;
constexpr uint64_t kBuiltin = 0x800;
constexpr uint64_t kUnboxThis = 0x1000;
constexpr uint64_t kNeedsDxns = 0x4000;
constexpr uint64_t kHasExceptions = 0x8000;
constexpr uint64_t kFinal = 0x40000;
constexpr uint64_t kAbcBody = 0x100000;
constexpr uint64_t kResolved = 0x200000;
constexpr uint64_t kInitializer = 0x400000;
constexpr uint64_t kCompiled = uint64_t(1) << 34;
constexpr uint64_t kCompiledNeedsArguments = uint64_t(1) << 37;
} // namespace methodflag

// Which invoker a compiled method is entered through.
enum class CompiledInvoker : uint8_t { None, Generic, Number };

// One default value of an optional parameter: constant index and constant kind.
struct OptionalValue {
    uint32_t index;
    uint8_t kind;
};

// A method of a block: its signature as the block declares it (type names as multiname
// indexes of the pool), its flags and what runs it.
class MethodInfo {
public:
    MethodInfo(int32_t methodIndex, PoolObject* pool, uint32_t infoPosition, uint64_t flags,
        const NativeMethodRecord* nativeRecord)
        : m_methodIndex(methodIndex)
        , m_pool(pool)
        , m_infoPosition(infoPosition)
        , m_flags(flags)
        , m_nativeRecord(nativeRecord)
    {
    }

    int32_t methodIndex() const { return m_methodIndex; }
    PoolObject* pool() const { return m_pool; }
    uint32_t infoPosition() const { return m_infoPosition; }

    uint64_t flags() const { return m_flags; }
    bool hasFlag(uint64_t flag) const { return (m_flags & flag) != 0; }
    void setFlag(uint64_t flag) { m_flags |= flag; }
    void clearFlag(uint64_t flag) { m_flags &= ~flag; }

    // Signature as declared: return type and parameter types are multiname indexes (0 = any).
    uint32_t returnTypeIndex { 0 };
    std::vector<uint32_t> parameterTypeIndexes;
    std::vector<OptionalValue> optionalValues;
    uint32_t nameIndex { 0 };

    int32_t parameterCount() const { return static_cast<int32_t>(parameterTypeIndexes.size()); }
    int32_t optionalCount() const { return static_cast<int32_t>(optionalValues.size()); }
    int32_t requiredCount() const { return parameterCount() - optionalCount(); }

    // The type that declares the method: set once, when the method is bound to it.
    Traits* declarer() const { return m_declarer; }
    bool bindTo(Traits* declarer)
    {
        if (m_declarer && m_declarer != declarer)
            return false;
        m_declarer = declarer;
        return true;
    }

    // Body: where the body entry begins (after its method index), 0 when none.
    uint32_t bodyPosition { 0 };
    bool hasBody() const { return bodyPosition != 0; }
    Traits* activationTraits { nullptr };

    const NativeMethodRecord* nativeRecord() const { return m_nativeRecord; }
    CompiledMethodProc compiledEntry() const { return m_compiledEntry; }
    CompiledInvoker invoker() const { return m_invoker; }
    void setCompiled(CompiledMethodProc entry, CompiledInvoker invoker)
    {
        m_compiledEntry = entry;
        m_invoker = invoker;
    }

private:
    int32_t m_methodIndex;
    PoolObject* m_pool;
    uint32_t m_infoPosition;
    uint64_t m_flags;
    const NativeMethodRecord* m_nativeRecord;
    CompiledMethodProc m_compiledEntry { nullptr };
    CompiledInvoker m_invoker { CompiledInvoker::None };
    Traits* m_declarer { nullptr };
};

} // namespace pondrak
