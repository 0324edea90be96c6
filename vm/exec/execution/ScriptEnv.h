#pragma once

// The environment kinds the execution layer makes beside plain method environments: the
// environment of a function made by newfunction and the environment of a script initializer.

#include "gc/GCRootedMember.h"
#include "vm/core/MethodEnv.h"

namespace grumel {
class GCWeakRef;
}

namespace pondrak {

class FunctionEnv;

// Makes the function objects of newfunction for one toplevel; the Function class implements
// it and registers with the execution manager.
class FunctionFactory {
public:
    // The dispatch table of function objects: function environments run under it.
    virtual VTable* functionVTable() = 0;
    // The function object of a new function environment, linked to the Function prototype,
    // with a new plain object as its "prototype" whose "constructor" is the function (not
    // enumerable).
    virtual ScriptObject* createFunction(FunctionEnv* env) = 0;

protected:
    ~FunctionFactory() = default;
};

// The environment of a function made by newfunction: it records its function object.
class FunctionEnv final : public MethodEnv {
public:
    using MethodEnv::MethodEnv;
    ~FunctionEnv() override;
    // Null once the function object is collected.
    ScriptObject* function() const;
    void setFunction(ScriptObject* function);
    FunctionEnv* asFunctionEnv() override { return this; }

private:
    // The function holds its environment; the environment outlives it (its block owns it),
    // so it refers back weakly, and the root keeps the weak reference itself.
    grumel::GCRootedMember<grumel::GCWeakRef> m_function { collectorOf(m_toplevel) };
};

// The environment of a script initializer: it owns the script's global object, made on
// the first lookup of a name the script defines.
class ScriptEnv final : public MethodEnv {
public:
    using MethodEnv::MethodEnv;
    ~ScriptEnv() override;
    // Null until made; cleared again when the initializer throws, so that the next lookup
    // runs it again.
    ScriptObject* global() const { return m_global; }
    // The global object, made and initialized on first use.
    ScriptObject* initGlobal();
    ScriptEnv* asScriptEnv() override { return this; }
    // Gives the script its global object without running the initializer: the toplevel's
    // bootstrap makes the builtin entry point's global before its initializer may run.
    void setGlobal(ScriptObject* global);

private:
    // The environment lives outside the collected heap: a counted, rooted reference.
    grumel::GCRootedMember<ScriptObject> m_global { collectorOf(m_toplevel) };
};

} // namespace pondrak
