#pragma once

#include "vm/core/MethodEnv.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak {

class CompatibilityFlags;
class PoolObject;
class PrintWriter;
struct NativeMethodRecord;
// The entry of a compiled method, type-erased, as the compiled-in block records keep it.
using CompiledMethodProc = void (*)();
// Calls a compiled entry through its own type (the block's records keep one per signature).
using CompiledCallThunk = uint64_t (*)(CompiledMethodProc entry, const uint64_t* values);
class Namespace;
class String;
class Toplevel;
class Traits;

// One entry of a method's exception handler table; it covers [from, to).
struct ExceptionHandler {
    Traits* catchType; // null catches every value
    int32_t from;
    int32_t to;
    int32_t target;
    Traits* scopeTraits { nullptr }; // the type of the catch scope newcatch makes
};

struct ExceptionHandlerTable {
    int32_t count;
    ExceptionHandler* handlers;
};

// Flags of a method descriptor: the low byte is the ABC method_info flags byte.
namespace methodflag {
#define GLIMT_ABC_METHOD_FLAG(engineName, toolName, value) constexpr uint64_t engineName = value;
#include "vm/core/AbcFormat.def"
// The engine's own flags, above the block's byte.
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

// The resolved signature of a method: types as `Traits` (null for any type) and the figures
// of its body.
struct MethodSignature {
    Traits* returnType { nullptr };
    Traits* receiverType { nullptr };
    std::vector<Traits*> parameterTypes; // Declared parameters, after the receiver.
    int32_t parameterCount { 0 };
    int32_t optionalCount { 0 };
    int32_t maxStack { 0 };
    int32_t localCount { 0 };
    int32_t scopeSlots { 0 };
    int32_t frameSize { 0 };
    bool isNative { false };
    bool allowsExtraArguments { false };
    int32_t argumentBytes() const { return 8 * (parameterCount + 1); }
    // Whether a call with argc arguments suits the count of parameters.
    bool acceptsArgumentCount(int32_t argc) const
    {
        return argc >= parameterCount - optionalCount && (argc <= parameterCount || allowsExtraArguments);
    }
};

// A method of a block: its signature as the block declares it (type names as multiname
// indexes of the pool), its flags and what runs it.
class MethodInfo {
public:
    // Flags the core tests.
    enum Flags : uint32_t {
        NativeMethod = 0x20,
        NonInterruptible = 0x800,
    };

    MethodInfo(int32_t methodIndex, PoolObject* pool, uint32_t infoPosition, uint64_t flags,
        const NativeMethodRecord* nativeRecord)
        : m_methodIndex(methodIndex)
        , m_pool(pool)
        , m_infoPosition(infoPosition)
        , m_flags(flags)
        , m_nativeRecord(nativeRecord)
    {
    }
    // A method with a name and no block entry, as the core's own tests make one.
    MethodInfo(PoolObject* pool, String* name, uint32_t flags)
        : MethodInfo(-1, pool, 0, flags, nullptr)
    {
        m_name = name;
    }

    String* getMethodName() const { return m_name; }
    // The printed name: the declaring type and the block's name for the method
    // ("Shape/area", "Shape/get label"), the type alone for its instance initializer,
    // "Shape$cinit" and "global$init" for class and script initializers, and
    // "MethodInfo-" and the index when nothing names it.
    std::string buildName() const;
    // The name as traces print it: the name and "()", or "?()" when nothing names it.
    void printName(PrintWriter& writer) const;
    bool isInterruptible() const { return !(m_flags & NonInterruptible); }
    bool isNative() const { return m_flags & NativeMethod; }
    const ExceptionHandlerTable* handlerTable() const { return m_handlers; }
    void setHandlerTable(const ExceptionHandlerTable* table) { m_handlers = table; }
    // Keeps the table that verification resolved with the method and makes it the method's.
    void adoptHandlerTable(std::vector<ExceptionHandler> handlers)
    {
        m_ownedHandlers = std::move(handlers);
        m_ownedTable = { int32_t(m_ownedHandlers.size()), m_ownedHandlers.data() };
        m_handlers = &m_ownedTable;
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

    // On-stack replacement threshold from the method's ExecPolicy metadata; 0 when none.
    int32_t osrThreshold { 0 };

    // Body: where the body entry begins (after its method index), 0 when none.
    uint32_t bodyPosition { 0 };
    bool hasBody() const { return bodyPosition != 0; }
    Traits* activationTraits { nullptr };

    const NativeMethodRecord* nativeRecord() const { return m_nativeRecord; }
    CompiledMethodProc compiledEntry() const { return m_compiledEntry; }
    // The thunk that calls the compiled entry through its own type; null when the block gives none.
    CompiledCallThunk compiledThunk() const { return m_compiledThunk; }
    CompiledInvoker compiledInvoker() const { return m_invoker; }

    // The two entries the execution manager installs: the atom-form invoker and the
    // native entry. Both are null until the method is first bound to an environment.
    MethodInvoker invoker() const { return m_invokerProc; }
    MethodEntry nativeEntry() const { return m_nativeEntry; }
    void setInvoker(MethodInvoker invoker) { m_invokerProc = invoker; }
    void setNativeEntry(MethodEntry entry) { m_nativeEntry = entry; }

    // The signature once resolved from the block (the loader's resolveSignature); null before.
    const MethodSignature* signature() const { return m_signature.get(); }
    void setSignature(std::shared_ptr<MethodSignature> signature) { m_signature = std::move(signature); }
    void setCompiled(CompiledMethodProc entry, CompiledInvoker invoker, CompiledCallThunk thunk = nullptr)
    {
        m_compiledEntry = entry;
        m_invoker = invoker;
        m_compiledThunk = thunk;
    }

    // What the execution keeps of the method once it runs: for an interpreted method the
    // interpreter's record (the figures of its body, the caches of its instructions), for a
    // compiled one the layout of its direct calls; made and defined by the execution manager
    // and the interpreter.
    class InterpreterData {
    public:
        virtual ~InterpreterData() = default;
    };
    std::unique_ptr<InterpreterData> interpreterData;

private:
    int32_t m_methodIndex;
    PoolObject* m_pool;
    uint32_t m_infoPosition;
    uint64_t m_flags;
    const NativeMethodRecord* m_nativeRecord;
    CompiledMethodProc m_compiledEntry { nullptr };
    CompiledCallThunk m_compiledThunk { nullptr };
    CompiledInvoker m_invoker { CompiledInvoker::None };
    MethodInvoker m_invokerProc { nullptr };
    MethodEntry m_nativeEntry { nullptr };
    Traits* m_declarer { nullptr };
    String* m_name { nullptr };
    const ExceptionHandlerTable* m_handlers { nullptr };
    std::vector<ExceptionHandler> m_ownedHandlers;
    ExceptionHandlerTable m_ownedTable { 0, nullptr };
    std::shared_ptr<MethodSignature> m_signature;
};

// The code context of loaded content: its API version and compatibility flags.
class CodeContext {
public:
    virtual int32_t apiVersion() const = 0;
    virtual CompatibilityFlags* compatibilityFlags() const = 0;

protected:
    ~CodeContext() = default;
};

// One running call in the core's chain of frames. The second word is a method
// environment, or with bit 0 a code context the host pushed; bit 1 says that the third
// word holds a default XML namespace.
struct MethodFrame {
    static constexpr uintptr_t kCodeContextBit = 1;
    static constexpr uintptr_t kDxnsBit = 2;

    MethodFrame* next { nullptr };
    uintptr_t envOrCodeContext { 0 };
    Namespace* dxns { nullptr };
    // The count of interpreted frames up to this one (the interpreter's frames set it).
    int32_t depth { 0 };

    bool isCodeContextFrame() const { return envOrCodeContext & kCodeContextBit; }
    bool hasDxns() const { return envOrCodeContext & kDxnsBit; }
    MethodEnv* env() const
    {
        return isCodeContextFrame() ? nullptr : reinterpret_cast<MethodEnv*>(envOrCodeContext & ~uintptr_t(3));
    }
    CodeContext* codeContext() const
    {
        return isCodeContextFrame() ? reinterpret_cast<CodeContext*>(envOrCodeContext & ~uintptr_t(3)) : nullptr;
    }
};

} // namespace pondrak
