#include "vm/exec/execution/ExecutionManager.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/debugger/ExecutionHooks.h"
#include "vm/exec/execution/ArgumentConversion.h"
#include "vm/exec/execution/CompiledInvoker.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/exec/execution/NativeInvoker.h"
#include "vm/exec/execution/PoolConstants.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/exec/interpreter/Interpreter.h"
#include "vm/exec/interpreter/TypeProofWriter.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/types/MethodSignature.h"
#include "vm/exec/verifier/CodeWriter.h"
#include "vm/exec/verifier/PoolVerifierEnvironment.h"

#include <alloca.h>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pondrak {

namespace {

bool returnsNumber(const MethodSignature* signature)
{
    return signature->returnType && signature->returnType->builtinType() == BUILTIN_number;
}

// Resolves the signature; a fault of the declared types comes back as its script error.
const MethodSignature* resolveSignature(MethodInfo* method, Toplevel* toplevel, ScriptError& error)
{
    try {
        return resolveSignature(method);
    } catch (const AbcFault& fault) {
        error = scriptErrorOf(toplevel, fault);
    }
    return nullptr;
}

// Verifies the method in the scope chain of env (when it has one); a refusal comes back as
// its script error.
bool verifyMethod(
    MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv, MethodEnv* env, ScopeChainStore& store, ScriptError& error)
{
    // The chain the method runs in, as the verifier sees it: the types of the scope's entries.
    std::vector<uintptr_t> entries;
    VerifierScopeChain declaring {};
    const VerifierScopeChain* declaringScope = nullptr;
    if (const ScopeTypeChain* types = env && env->scope() ? env->scope()->scopeTypes() : nullptr) {
        for (int32_t i = 0; i < types->fullSize(); ++i) {
            const ScopeTypeChain::Entry& entry = types->entry(i);
            entries.push_back(reinterpret_cast<uintptr_t>(entry.traits) | (entry.isWith ? 1 : 0));
        }
        declaring = { types->size(), types->fullSize(), types->owner(), entries.data() };
        declaringScope = &declaring;
    } else if (Traits* declarer = method->declarer()) {
        // Without a scope chain the type's own chain from an earlier verification serves, or
        // an empty one: the method then runs in no outer scope.
        declaringScope = store.find(declarer);
        if (!declaringScope) {
            declaring = { 0, 0, declarer, nullptr };
            declaringScope = &declaring;
        }
    }
    // What the verifier proves of the method's values goes to the interpreter's record.
    TypeProofWriter writer(method);
    std::optional<AbcFault> fault = verifyLoadedMethod(method, declaringScope, store, &writer, abcEnv);
    if (fault)
        error = scriptErrorOf(toplevel, *fault);
    return !fault;
}

// The error of an invocation fault: the argument count, or the argument that does not
// convert to its parameter type.
[[noreturn]] void throwInvocationFault(
    MethodEnv* env, const MethodSignature* signature, const InvocationFault& fault, int32_t argc, const Atom* argv)
{
    if (fault.errorId == kArgumentCountError)
        argcError(env, argc);
    AvmCore* core = coreOfEnv(env);
    Traits* type = signature->parameterTypes[size_t(fault.argument - 1)];
    throwScriptError(env->toplevel(), ScriptErrorClass::TypeError, kCheckTypeFailedError,
        core->atomToErrorString(argv[fault.argument]), core->traitsToErrorString(type));
}

void checkArgumentCount(MethodEnv* env, const MethodSignature* signature, int32_t argc)
{
    if (!signature->acceptsArgumentCount(argc))
        argcError(env, argc);
}

// Finishes the binding of the environment after its method was bound.
void bindEnvironment(MethodEnv* env)
{
    if (MethodEntry entry = env->method()->nativeEntry())
        env->setEntry(entry);
}

void verifyOnFirstCall(MethodEnv* env)
{
    MethodInfo* method = env->method();
    ExecutionManager::of(coreOfEnv(env))->verifyAndBind(method, env->toplevel(), env->abcEnv(), env);
    bindEnvironment(env);
}

} // namespace

void initializeReceiverSlots(MethodEnv* env, Atom receiver)
{
    Traits* type = env->method()->declarer();
    if (!type || atomKind(receiver) != kObjectType || isNullOrUndefined(receiver))
        return;
    setDeclaredSlotDefaults(coreOfEnv(env), type, static_cast<ScriptObject*>(atomPointer(receiver)));
}

void coerceInterpretedArguments(
    MethodEnv* env, AvmCore* core, const MethodSignature& signature, int32_t argc, Atom* argv)
{
    int32_t declared = argc < signature.parameterCount ? argc : signature.parameterCount;
    for (int32_t i = 1; i <= declared; ++i) {
        if (!coerceArgumentAtom(core, argv[i], signature.parameterTypes[size_t(i - 1)]))
            throwInvocationFault(env, &signature, { kCheckTypeFailedError, i }, argc, argv);
    }
}

namespace {

template <bool kInit, bool kCoercing> Atom invokeInterpretedWith(MethodEnv* env, int32_t argc, Atom* argv)
{
    if (kInit)
        initializeReceiverSlots(env, argv[0]);
    const MethodSignature* signature = signatureOf(env->method(), env->toplevel());
    checkArgumentCount(env, signature, argc);
    if (kCoercing)
        coerceInterpretedArguments(env, coreOfEnv(env), *signature, argc, argv);
    return interpretMethod(env, argc, argv);
}

// The default values of the optional parameters, as atoms, in out (optionalCount entries).
void fillDefaultValues(MethodEnv* env, Atom* out)
{
    MethodInfo* method = env->method();
    AvmCore* core = coreOfEnv(env);
    for (size_t i = 0; i < method->optionalValues.size(); ++i) {
        const OptionalValue& value = method->optionalValues[i];
        out[i] = poolConstantAtom(core, method->pool(), value.kind, value.index);
    }
}

// What a compiled method with a direct call layout keeps from its binding on.
struct DirectCallRecord : MethodInfo::InterpreterData {
    explicit DirectCallRecord(const DirectCallLayout& layout)
        : layout(layout)
    {
    }
    DirectCallLayout layout;
};

// Raises TypeError 1034 for a default value that its parameter type does not accept.
[[noreturn]] void throwDefaultFault(MethodEnv* env, const MethodSignature* signature, int32_t parameter, Atom value)
{
    AvmCore* core = coreOfEnv(env);
    throwScriptError(env->toplevel(), ScriptErrorClass::TypeError, kCheckTypeFailedError, core->atomToErrorString(value),
        core->traitsToErrorString(signature->parameterTypes[size_t(parameter - 1)]));
}

uint64_t enterCompiledBits(MethodEnv* env, int32_t argc, Atom* area)
{
    MethodInfo* method = env->method();
    AvmCore* core = coreOfEnv(env);
    const MethodSignature* signature = signatureOf(method, env->toplevel());
    // The declared defaults of the optional parameters; none to make for most methods.
    size_t optionalCount = method->optionalValues.size();
    auto* defaults = static_cast<Atom*>(alloca(sizeof(Atom) * (optionalCount + 1)));
    if (optionalCount != 0)
        fillDefaultValues(env, defaults);
    CompiledCallShape shape { nativeCallShapeOf(*signature), defaults, collectionOf(*method), method->compiledThunk() };
    // A compiled constructor starts, as an interpreted one does, from its slots' declared
    // defaults; its body only sets what it computes.
    if (Traits* declarer = method->declarer(); declarer && declarer->init == method) [[unlikely]]
        initializeReceiverSlots(env, boxNativeResult(core, signature->receiverType, area[0]));
    CompiledResult result;
    // A debugger or a sampler sees the compiled call as it sees an interpreted one.
    ExecutionHooks* hooks = ExecutionManager::activeHooks(core);
    alignas(CallStackNode) unsigned char nodeStorage[sizeof(CallStackNode)];
    CallStackNode* node = hooks ? hooks->enterNativeMethod(env, nodeStorage) : nullptr;
    InvocationFault fault = invokeCompiled(core, shape, method->compiledEntry(), env, argc, area, result);
    if (hooks) [[unlikely]]
        hooks->exitMethod(node);
    if (fault.errorId == kArgumentCountError)
        argcError(env, argc);
    if (fault.errorId) {
        // The area holds native forms; the value that failed is named by its boxed form.
        Traits* type = signature->parameterTypes[size_t(fault.argument - 1)];
        throwScriptError(env->toplevel(), ScriptErrorClass::TypeError, kCheckTypeFailedError,
            core->atomToErrorString(boxNativeResult(core, nullptr, area[fault.argument])),
            core->traitsToErrorString(type));
    }
    return result.bits;
}

// The native entry of an interpreted method: the area's values back to atoms by their
// declared types, the invoker, and the result in the native form of the return type.
uint64_t enterInterpretedBits(MethodEnv* env, int32_t argc, Atom* area)
{
    MethodInfo* method = env->method();
    const MethodSignature* signature = signatureOf(method, env->toplevel());
    AvmCore* core = coreOfEnv(env);
    size_t bytes = sizeof(Atom) * size_t(argc + 1);
    grumel::GC::ScratchMark mark { nullptr, nullptr };
    auto* argv = static_cast<Atom*>(bytes < kStackAreaLimit ? alloca(bytes) : scratchArea(core, bytes, mark));
    argv[0] = boxNativeResult(core, signature->receiverType, area[0]);
    for (int32_t i = 1; i <= argc; ++i) {
        Traits* type = i <= signature->parameterCount ? signature->parameterTypes[size_t(i - 1)] : nullptr;
        argv[i] = boxNativeResult(core, type, area[i]);
    }
    Atom result = method->invoker()(env, argc, argv);
    if (mark.gc)
        releaseScratchArea(core, mark);
    uint64_t bits = result;
    if (!coerceAndUnboxArgument(core, result, signature->returnType, bits)) {
        throwScriptError(env->toplevel(), ScriptErrorClass::TypeError, kCheckTypeFailedError,
            core->atomToErrorString(result), core->traitsToErrorString(signature->returnType));
    }
    return bits;
}

double bitsToDouble(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Atom enterInterpreted(MethodEnv* env, int32_t argc, Atom* area)
{
    return enterInterpretedBits(env, argc, area);
}

double enterInterpretedNumber(MethodEnv* env, int32_t argc, Atom* area)
{
    return bitsToDouble(enterInterpretedBits(env, argc, area));
}

Atom notImplementedInvoker(MethodEnv* env, int32_t, Atom*)
{
    env->toplevel()->throwError(kNotImplementedError, methodNameString(env->toplevel(), env->method()));
}

// Calls the environment with the receiver and count arguments read by element(i).
template <typename Element> Atom invokeWithElements(MethodEnv* env, Atom receiver, uint32_t count, Element element)
{
    AvmCore* core = coreOfEnv(env);
    if (count > (UINT32_MAX / sizeof(Atom)) - 1)
        grumel::GCHeap::abortObjectTooLarge();
    size_t bytes = sizeof(Atom) * (size_t(count) + 1);
    grumel::GC::ScratchMark mark { nullptr, nullptr };
    auto* argv = static_cast<Atom*>(bytes < kStackAreaLimit ? alloca(bytes) : scratchArea(core, bytes, mark));
    argv[0] = receiver;
    for (uint32_t i = 0; i < count; ++i)
        argv[i + 1] = element(i);
    Atom result = env->invoke(int32_t(count), argv);
    if (mark.gc)
        releaseScratchArea(core, mark);
    return result;
}

} // namespace

const MethodSignature* signatureOf(MethodInfo* method, Toplevel* toplevel)
{
    if (const MethodSignature* signature = method->signature())
        return signature;
    ScriptError error;
    if (const MethodSignature* signature = resolveSignature(method, toplevel, error))
        return signature;
    throwScriptError(toplevel, error);
}

ExecutionManager::ExecutionManager(AvmCore* core)
    : m_core(core)
    , m_scopeChains(std::make_unique<ScopeChainStore>())
{
}

ExecutionManager::~ExecutionManager() = default;

ExecutionHooks& ExecutionManager::hooks()
{
    if (!m_hooks)
        m_hooks = std::make_unique<ExecutionHooks>(m_core);
    return *m_hooks;
}

void ExecutionManager::setHooksActive(bool active)
{
    m_activeHooks = active ? &hooks() : nullptr;
}

namespace {
std::atomic<ExecutionManager::CoreHook> s_coreHook { nullptr };
}

void ExecutionManager::setCoreHook(CoreHook hook)
{
    s_coreHook.store(hook);
}

ExecutionManager* ExecutionManager::of(AvmCore* core)
{
    if (!core->execMgr()) {
        core->setExecMgr(std::make_unique<ExecutionManager>(core));
        if (CoreHook hook = s_coreHook.load())
            hook(core);
    }
    return static_cast<ExecutionManager*>(core->execMgr());
}

void ExecutionManager::setFunctionFactory(Toplevel* toplevel, FunctionFactory* factory)
{
    if (factory)
        m_functionFactories[toplevel] = factory;
    else
        m_functionFactories.erase(toplevel);
}

FunctionFactory* ExecutionManager::functionFactory(Toplevel* toplevel) const
{
    auto found = m_functionFactories.find(toplevel);
    return found != m_functionFactories.end() ? found->second : nullptr;
}

void ExecutionManager::initMethod(MethodInfo* method)
{
    if (!method->hasFlag(methodflag::kNative)) {
        uint32_t countdown = m_config.runMode == 0 && m_config.osrEnabled ? m_config.osrThreshold : 0;
        if (m_core->verboseFlags() & AvmCore::VerboseExecPolicy) {
            std::string name = method->buildName();
            m_core->console()
                .writeCString("execpolicy OSR=")
                .writeUint(countdown)
                .writeCString(" (")
                .writeInt(method->methodIndex())
                .writeCString(") ")
                .writeBytes(name.data(), name.size())
                .writeChar('\n');
        }
    }
    // Every method starts with the first-call entries: they resolve the signature, verify and
    // bind on the first call.
    method->setInvoker(verifyThenInvoke);
    method->setNativeEntry(nullptr);
}

void ExecutionManager::initMethodEnv(MethodEnv* env)
{
    MethodInfo* method = env->method();
    if (!method->invoker())
        initMethod(method);
    if (MethodEntry entry = method->nativeEntry()) {
        env->setEntry(entry);
        return;
    }
    // A Number result comes back in a floating-point register: the first entry must have that
    // form too. A signature that does not resolve leaves the plain entry, whose first call
    // reports the fault.
    const MethodSignature* signature = method->signature();
    if (!signature) {
        ScriptError ignored;
        signature = resolveSignature(method, env->toplevel(), ignored);
    }
    if (signature && returnsNumber(signature))
        env->setEntry(castProc<MethodEntry>(verifyThenEnterNumber));
    else
        env->setEntry(bindEnvEntry);
}

void ExecutionManager::onSignatureResolved(MethodInfo* method)
{
    if (!m_config.verifyAll)
        method->setInvoker(verifyThenInvoke);
}

void ExecutionManager::onVTableResolved(VTable*)
{
    // The interface slots of a table start as resolvers when the table resolves.
}

void ExecutionManager::onAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv)
{
    if (!m_config.verifyAll)
        return;
    for (auto& method : abcEnv->pool()->methods) {
        if (!method->hasBody() || method->invoker() != verifyThenInvoke)
            continue;
        verifyAndBind(method.get(), toplevel, abcEnv, nullptr);
        if (m_config.verifyOnly)
            method->setInvoker(returnUndefinedInvoker);
    }
}

void ExecutionManager::verifyAndBind(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv, MethodEnv* env)
{
    const MethodSignature* signature = signatureOf(method, toplevel);
    if (!method->hasFlag(methodflag::kNative)) {
        verifyForInterpreter(method, toplevel, abcEnv, env);
        return;
    }
    if (method->hasFlag(methodflag::kCompiled)) {
        method->setNativeEntry(returnsNumber(signature) ? castProc<MethodEntry>(enterCompiledNumber) : enterCompiled);
        // The record is made once: a method bound again for another environment may be running.
        DirectCallLayout layout;
        if (method->interpreterData || directCallLayoutOf(*method, *signature, layout)) {
            if (!method->interpreterData)
                method->interpreterData.reset(new DirectCallRecord(layout));
            method->setInvoker(invokeCompiledDirectly);
            return;
        }
    } else if (method->nativeRecord()) {
        method->setNativeEntry(method->nativeRecord()->thunk);
    } else {
        // A native method without a native body, as verify-only loading admits.
        method->setInvoker(notImplementedInvoker);
        method->setNativeEntry(notImplementedInvoker);
        return;
    }
    method->setInvoker(invokeNativeWithAtoms);
}

void ExecutionManager::verifyForInterpreter(MethodInfo* method, Toplevel* toplevel, AbcEnv* abcEnv, MethodEnv* env)
{
    // A refused method keeps its first-call entries: every later call verifies again and
    // fails again.
    ScriptError error;
    if (!verifyMethod(method, toplevel, abcEnv, env, *m_scopeChains, error))
        throwScriptError(toplevel, error);
    if (m_core->verboseFlags() & AvmCore::VerboseExecPolicy) {
        std::string name = method->buildName();
        m_core->console().writeCString("execpolicy interp ").writeBytes(name.data(), name.size()).writeChar('\n');
    }
    bindInterpreter(method, method->signature());
}

void ExecutionManager::bindInterpreter(MethodInfo* method, const MethodSignature* signature)
{
    bool constructor = method->declarer() && method->declarer()->init == method;
    bool typed = false;
    for (Traits* type : signature->parameterTypes)
        typed = typed || type;
    static constexpr MethodInvoker invokers[2][2] = {
        { invokeInterpreted, invokeInterpretedCoercing },
        { invokeInterpretedInit, invokeInterpretedInitCoercing },
    };
    method->setInvoker(invokers[constructor][typed]);
    method->setNativeEntry(returnsNumber(signature) ? castProc<MethodEntry>(enterInterpretedNumber) : enterInterpreted);
}

Atom ExecutionManager::invokeWithArray(MethodEnv* env, Atom receiver, ScriptObject* array)
{
    // Through late binding: an Array's length is an accessor of its class, which a plain
    // property read of the object does not find.
    Atom length = env->toplevel()->getPublicProperty(array->toAtom(), m_core->strings().length);
    double count = m_core->atomToNumber(length);
    if (count < 0)
        grumel::GCHeap::abortObjectTooLarge();
    uint32_t argc = uint32_t(m_core->atomToInt32(length));
    return invokeWithElements(env, receiver, argc, [&](uint32_t i) { return array->getUintProperty(i); });
}

Atom ExecutionManager::invokeWithArgs(MethodEnv* env, Atom receiver, int32_t argc, const Atom* argv)
{
    uint32_t count = argc > 0 ? uint32_t(argc) : 0;
    return invokeWithElements(env, receiver, count, [&](uint32_t i) { return argv[i]; });
}

Atom verifyThenInvoke(MethodEnv* env, int32_t argc, Atom* argv)
{
    verifyOnFirstCall(env);
    return env->method()->invoker()(env, argc, argv);
}

Atom verifyThenEnter(MethodEnv* env, int32_t argc, Atom* area)
{
    verifyOnFirstCall(env);
    return env->enter(argc, area);
}

double verifyThenEnterNumber(MethodEnv* env, int32_t argc, Atom* area)
{
    verifyOnFirstCall(env);
    return castProc<NativeNumberMethodProc>(env->entry())(env, argc, area);
}

Atom bindEnvEntry(MethodEnv* env, int32_t argc, Atom* area)
{
    return verifyThenEnter(env, argc, area);
}

Atom invokeInterpreted(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeInterpretedWith<false, false>(env, argc, argv);
}

Atom invokeInterpretedCoercing(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeInterpretedWith<false, true>(env, argc, argv);
}

Atom invokeInterpretedInit(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeInterpretedWith<true, false>(env, argc, argv);
}

Atom invokeInterpretedInitCoercing(MethodEnv* env, int32_t argc, Atom* argv)
{
    return invokeInterpretedWith<true, true>(env, argc, argv);
}

Atom invokeNativeWithAtoms(MethodEnv* env, int32_t argc, Atom* argv)
{
    MethodInfo* method = env->method();
    const MethodSignature* signature = signatureOf(method, env->toplevel());
    Atom result = undefinedAtom;
    ExecutionHooks* hooks = ExecutionManager::activeHooks(coreOfEnv(env));
    alignas(CallStackNode) unsigned char nodeStorage[sizeof(CallStackNode)];
    CallStackNode* node = hooks ? hooks->enterNativeMethod(env, nodeStorage) : nullptr;
    InvocationFault fault = invokeNativeWithAtoms(
        coreOfEnv(env), nativeCallShapeOf(*signature), method->nativeEntry(), env, argc, argv, result);
    if (hooks) [[unlikely]]
        hooks->exitMethod(node);
    if (fault.errorId)
        throwInvocationFault(env, signature, fault, argc, argv);
    return result;
}

Atom invokeCompiledDirectly(MethodEnv* env, int32_t argc, Atom* argv)
{
    MethodInfo* method = env->method();
    AvmCore* core = coreOfEnv(env);
    // A debugger or a sampler sees the call through the general path, which reports it.
    if (ExecutionManager::activeHooks(core)) [[unlikely]]
        return invokeNativeWithAtoms(env, argc, argv);
    const MethodSignature* signature = method->signature();
    const DirectCallLayout& layout = static_cast<const DirectCallRecord*>(method->interpreterData.get())->layout;
    if (!signature->acceptsArgumentCount(argc)) [[unlikely]]
        argcError(env, argc);
    Atom* defaults = nullptr;
    if (argc < layout.parameterCount) {
        defaults = static_cast<Atom*>(alloca(sizeof(Atom) * method->optionalValues.size()));
        fillDefaultValues(env, defaults);
    }
    uint64_t cells[kMaxDirectCells];
    InvocationFault fault = fillDirectCells(core, layout, env, argc, argv, defaults, cells);
    if (fault.errorId) [[unlikely]] {
        if (fault.argument <= argc)
            throwInvocationFault(env, signature, fault, argc, argv);
        throwDefaultFault(env, signature, fault.argument, defaults[fault.argument - 1 - layout.requiredCount]);
    }
    // A compiled constructor starts, as an interpreted one does, from its slots' declared
    // defaults; its body only sets what it computes.
    if (Traits* declarer = method->declarer(); declarer && declarer->init == method) [[unlikely]]
        initializeReceiverSlots(env, argv[0]);
    return boxNativeResult(core, layout.returnType, callDirect(layout, cells).bits);
}

Atom enterCompiled(MethodEnv* env, int32_t argc, Atom* area)
{
    return enterCompiledBits(env, argc, area);
}

double enterCompiledNumber(MethodEnv* env, int32_t argc, Atom* area)
{
    return bitsToDouble(enterCompiledBits(env, argc, area));
}

Atom returnUndefinedInvoker(MethodEnv*, int32_t, Atom*)
{
    return undefinedAtom;
}

} // namespace pondrak
