#pragma once

// How methods run. Every method has two entries, both installed by the execution manager:
// the invoker (atom form) and the native entry (native argument area). A method starts with
// first-call entries that verify a bytecode body (or take the native or compiled body as it
// is) and bind the method's real entries, then continue into them. Native and compiled
// bodies run through their native entry; the invoker converts atom arguments for them.
// Bytecode bodies run in the interpreter through one of four interpreter invokers.

#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExecMgr.h"
#include "vm/exec/execution/ScriptEnv.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace pondrak {

class AvmCore;
class ExecutionHooks;
class ScopeChainStore;
struct MethodSignature;

// What the core's configuration says about execution.
struct ExecutionConfig {
    // 0: mixed; the host sets it from its compiler setting. Countdowns are given only in 0.
    int32_t runMode { 0 };
    uint32_t osrThreshold { 0 };
    bool osrEnabled { true };
    // Verify every method when a block is prepared, instead of on first call.
    bool verifyAll { false };
    // Methods verified in verify-all mode only return undefined.
    bool verifyOnly { false };
};

class ExecutionManager final : public ExecMgr {
public:
    explicit ExecutionManager(AvmCore* core);
    ~ExecutionManager() override;

    // The core's manager, made on first use.
    static ExecutionManager* of(AvmCore* core);
    // Called with every core right after its manager is made: how a host attaches its tools
    // (a debugger, a sampler) to cores it does not make itself. Process-wide; set before any
    // core exists. Scripts cannot reach it.
    using CoreHook = void (*)(AvmCore* core);
    static void setCoreHook(CoreHook hook);

    ExecutionConfig& config() { return m_config; }
    AvmCore* core() const { return m_core; }

    void initMethod(MethodInfo* method) override;
    void initMethodEnv(MethodEnv* env) override;
    void onSignatureResolved(MethodInfo* method) override;
    void onVTableResolved(VTable* vtable) override;
    void onAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv) override;
    Atom invokeWithArray(MethodEnv* env, Atom receiver, ScriptObject* array) override;
    Atom invokeWithArgs(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv) override;

    // The final binding of a method on its first call: a bytecode method is verified and gets
    // an interpreter invoker; a native or compiled one its native entry and the atom invoker
    // that converts for it. A verification fault is thrown as VerifyError through the toplevel
    // and leaves the first-call entries in place.
    void verifyAndBind(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv, MethodEnv* env);

    // The maker of function objects for a toplevel; null until the Function class registers.
    void setFunctionFactory(Toplevel* toplevel, FunctionFactory* factory);
    FunctionFactory* functionFactory(Toplevel* toplevel) const;

    // The static scope chains that verification makes, shared by every verification of the core.
    ScopeChainStore& scopeChains() { return *m_scopeChains; }

    // The hooks of the debugger and the sampler, made on first use; the executing code sees
    // them only while one of the two is attached (activeHooks).
    ExecutionHooks& hooks();
    // What executing code asks at each call: null, one load and one branch, unless a debugger
    // or a sampler is attached to the core.
    static ExecutionHooks* activeHooks(AvmCore* core)
    {
        ExecMgr* manager = core->execMgr();
        return manager ? static_cast<ExecutionManager*>(manager)->m_activeHooks : nullptr;
    }
    void setHooksActive(bool active);

private:
    void verifyForInterpreter(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv, MethodEnv* env);
    void bindInterpreter(MethodInfo* method, const MethodSignature* signature);

    AvmCore* m_core;
    ExecutionConfig m_config;
    std::unique_ptr<ScopeChainStore> m_scopeChains;
    std::unordered_map<Toplevel*, FunctionFactory*> m_functionFactories;
    std::unique_ptr<ExecutionHooks> m_hooks;
    ExecutionHooks* m_activeHooks { nullptr };
};

// The method's signature, resolved on first use; a fault of its declared types or figures is
// thrown as the script error it is, never as the loader's C++ fault.
const MethodSignature* signatureOf(MethodInfo* method, Toplevel* toplevel);

// Entries the execution manager installs.
// First-call entries: verify and bind, then continue into the new entry.
Atom verifyThenInvoke(MethodEnv* env, int32_t argc, Atom* argv);
Atom verifyThenEnter(MethodEnv* env, int32_t argc, Atom* area);
double verifyThenEnterNumber(MethodEnv* env, int32_t argc, Atom* area);
// An environment's first native entry: takes the method's current native entry.
Atom bindEnvEntry(MethodEnv* env, int32_t argc, Atom* area);

// The interpreter invokers: argument count check, coercion of typed parameters (the
// Coercing pair), receiver slot defaults for constructors (the Init pair).
Atom invokeInterpreted(MethodEnv* env, int32_t argc, Atom* argv);
Atom invokeInterpretedCoercing(MethodEnv* env, int32_t argc, Atom* argv);
Atom invokeInterpretedInit(MethodEnv* env, int32_t argc, Atom* argv);
Atom invokeInterpretedInitCoercing(MethodEnv* env, int32_t argc, Atom* argv);
// The Init invokers' part: the receiver's slots that the constructor's type declares with a
// default value receive that value.
void initializeReceiverSlots(MethodEnv* env, Atom receiver);
// The Coercing invokers' part: each supplied argument of a declared parameter coerced in
// place to its type; TypeError 1034 naming the first that does not convert.
void coerceInterpretedArguments(
    MethodEnv* env, AvmCore* core, const MethodSignature& signature, int32_t argc, Atom* argv);
// The invoker of native and compiled methods: atom arguments to the native argument area,
// the native entry, the result boxed.
Atom invokeNativeWithAtoms(MethodEnv* env, int32_t argc, Atom* argv);
// The invoker of compiled methods that have a direct call layout (DirectCallLayout): atom
// arguments straight into the thunk's cells, the result boxed.
Atom invokeCompiledDirectly(MethodEnv* env, int32_t argc, Atom* argv);
// The native entry of a compiled method: the compiled invoker over the native argument area.
Atom enterCompiled(MethodEnv* env, int32_t argc, Atom* area);
double enterCompiledNumber(MethodEnv* env, int32_t argc, Atom* area);
// The invoker of methods verified in verify-only mode.
Atom returnUndefinedInvoker(MethodEnv* env, int32_t argc, Atom* argv);

} // namespace pondrak
