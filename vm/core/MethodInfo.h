#pragma once

#include <cstdint>

namespace pondrak {

class CompatibilityFlags;
class Namespace;
class String;
class Toplevel;
class Traits;

// One parsed bytecode file as the core sees it: builtin or loaded, and the API version
// its code was compiled against.
class PoolObject {
public:
    PoolObject(bool isBuiltin, int32_t apiVersion)
        : m_isBuiltin(isBuiltin)
        , m_apiVersion(apiVersion)
    {
    }
    bool isBuiltin() const { return m_isBuiltin; }
    int32_t apiVersion() const { return m_apiVersion; }

private:
    bool m_isBuiltin;
    int32_t m_apiVersion;
};

// One entry of a method's exception handler table; it covers [from, to).
struct ExceptionHandler {
    Traits* catchType; // null catches every value
    int32_t from;
    int32_t to;
    int32_t target;
};

struct ExceptionHandlerTable {
    int32_t count;
    ExceptionHandler* handlers;
};

// A method as the core sees it: flags, handler table, pool and name.
class MethodInfo {
public:
    enum Flags : uint32_t {
        NativeMethod = 0x20,
        NonInterruptible = 0x800,
        // Catches every exception whatever its handler table says.
        CatchesEverything = 0x1000,
    };

    MethodInfo(PoolObject* pool, String* name, uint32_t flags)
        : m_pool(pool)
        , m_name(name)
        , m_flags(flags)
    {
    }

    PoolObject* pool() const { return m_pool; }
    String* getMethodName() const { return m_name; }
    uint32_t flags() const { return m_flags; }
    bool isInterruptible() const { return !(m_flags & NonInterruptible); }
    bool isNative() const { return m_flags & NativeMethod; }
    bool catchesEverything() const { return m_flags & CatchesEverything; }
    const ExceptionHandlerTable* handlerTable() const { return m_handlers; }
    void setHandlerTable(const ExceptionHandlerTable* table) { m_handlers = table; }

private:
    PoolObject* m_pool;
    String* m_name;
    uint32_t m_flags;
    const ExceptionHandlerTable* m_handlers { nullptr };
};

// The code context of loaded content: its API version and compatibility flags.
class CodeContext {
public:
    virtual int32_t apiVersion() const = 0;
    virtual CompatibilityFlags* compatibilityFlags() const = 0;

protected:
    ~CodeContext() = default;
};

// A method bound to its scope chain, as the core's frame walks see it.
class MethodEnv {
public:
    MethodEnv(MethodInfo* method, Toplevel* toplevel, CodeContext* codeContext)
        : m_method(method)
        , m_toplevel(toplevel)
        , m_codeContext(codeContext)
    {
    }
    MethodInfo* method() const { return m_method; }
    Toplevel* toplevel() const { return m_toplevel; }
    // The code context of the environment's pool environment.
    CodeContext* codeContext() const { return m_codeContext; }
    // The default XML namespace of the scope chain, null when none is set.
    Namespace* defaultXmlNamespace() const { return m_defaultXmlNamespace; }
    void setDefaultXmlNamespace(Namespace* ns) { m_defaultXmlNamespace = ns; }

private:
    MethodInfo* m_method;
    Toplevel* m_toplevel;
    CodeContext* m_codeContext;
    Namespace* m_defaultXmlNamespace { nullptr };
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
