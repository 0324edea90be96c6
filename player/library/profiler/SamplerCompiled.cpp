// The compiled methods of the sampler's records, the sampler's package functions, the trace
// switch, and the class of the authoring tool's dialog bridge (Sampler.gs; its natives refuse
// with the authoring tool's other classes, CustomActionsCompiled.cpp). The records' fields are filled
// from the VM's sampler (SampleIterator.h); a stack frame prints itself. The sampler and the
// trace settings are those of a core made with debugger support; elsewhere every function gives
// its empty answer. Reading the script world through the sampler, and hearing every call through
// the trace listener, is for trusted code only (mayUseSampler). The authoring tool's members
// have the generated bodies that raise 1001.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/profiler/SampleIterator.h"
#include "player/script/PlayerDebuggerGlue.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScopeChain.h"
#include "vm/exec/debugger/ExecutionHooks.h"
#include "vm/exec/debugger/Sampler.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/core/ScriptValueObject.h"
#include "vm/library/XML/QNameNatives.h"
#include "vm/library/ScriptFields.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

#include <initializer_list>

namespace pondrak::playerlib {

void makeSamplerClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* sample = maker.make(classIndex_glimt_sampler_Sample, object);
    maker.make(classIndex_glimt_sampler_NewObjectSample, sample);
    maker.make(classIndex_glimt_sampler_DeleteObjectSample, sample);
    ClassClosure* frame = maker.make(classIndex_glimt_sampler_StackFrame, object);
    // The sampler makes its records from the factory's four classes.
    ClassClosure* factory = maker.make(classIndex_glimt_sampler_ClassFactory, object);
    player::setFactoryClass(factory, "StackFrameClass", frame);
    player::setFactoryClass(factory, "SampleClass", sample);
    player::setFactoryClass(factory, "NewObjectSampleClass", maker.made(classIndex_glimt_sampler_NewObjectSample));
    player::setFactoryClass(factory, "DeleteObjectSampleClass", maker.made(classIndex_glimt_sampler_DeleteObjectSample));
    maker.core()->setPlayerClass(player::PlayerClass::SamplerClassFactory, factory);
    maker.core()->setPlayerClass(player::PlayerClass::SampleIterator, maker.make(classIndex_glimt_sampler_SampleIterator, object));
    maker.core()->setPlayerClass(player::PlayerClass::MemberIterator, maker.make(classIndex_glimt_sampler_MemberIterator, object));
    maker.make(classIndex_glimt_trace_Trace, object);
    maker.make(classIndex_korva_utils_XMLUI, object);
}

namespace {

// The sampler fills the records after making them: until then their numbers are not numbers.
void leaveUnfilled(ScriptObject* record, std::initializer_list<const char*> fields, MethodEnv* env)
{
    for (const char* field : fields)
        setPrivateField(record, field, env->toplevel()->core()->nanAtom());
}

} // namespace

Atom glimt_sampler_Sample_iinit(ScriptObject* receiver, MethodEnv* env)
{
    leaveUnfilled(receiver, { "time" }, env);
    return undefinedAtom;
}

Atom glimt_sampler_NewObjectSample_iinit(ScriptObject* receiver, MethodEnv* env)
{
    leaveUnfilled(receiver, { "id" }, env);
    return glimt_sampler_Sample_iinit(receiver, env);
}

Atom glimt_sampler_DeleteObjectSample_iinit(ScriptObject* receiver, MethodEnv* env)
{
    leaveUnfilled(receiver, { "id", "size" }, env);
    return glimt_sampler_Sample_iinit(receiver, env);
}

Atom glimt_sampler_StackFrame_iinit(ScriptObject* receiver, MethodEnv* env)
{
    leaveUnfilled(receiver, { "scriptID" }, env);
    return undefinedAtom;
}

// "name()" followed, when the frame knows its file, by "[file:line]".
String* glimt_sampler_StackFrame_toString(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    String* text = core->concatStrings(core->atomToString(privateField(receiver, "name")), core->internConstantStringLatin1("()"));
    String* file = core->atomToStringOrNull(privateField(receiver, "file"));
    if (!file || file->length() == 0)
        return text;
    text = core->concatStrings(text, core->internConstantStringLatin1("["));
    text = core->concatStrings(text, file);
    text = core->concatStrings(text, core->internConstantStringLatin1(":"));
    text = core->concatStrings(text, core->atomToString(privateField(receiver, "line")));
    return core->concatStrings(text, core->internConstantStringLatin1("]"));
}

namespace {

// The core's sampler: that of a core made with debugger support, null elsewhere.
Sampler* coreSampler(MethodEnv* env)
{
    return playerCore(env)->sampler();
}

// The sampler and the trace listener show what every script of the player does, so only code
// of the application, the runtime or the local-trusted sandbox may use them.
bool mayUseSampler(MethodEnv* env)
{
    player::SecurityContext* caller = playerCore(env)->callerSecurityContext();
    if (!caller)
        return false;
    player::SandboxType sandbox = caller->sandboxType();
    return sandbox == player::SandboxType::LocalTrusted || isApplicationOrRuntimeCaller(env);
}

// The sampler, when the caller may use it; null otherwise.
Sampler* trustedSampler(MethodEnv* env)
{
    Sampler* sampler = coreSampler(env);
    return sampler && mayUseSampler(env) ? sampler : nullptr;
}

// The trace settings: the debugger of a core made with debugger support.
player::PlayerDebuggerGlue* traceSettings(MethodEnv* env)
{
    return playerCore(env)->createDebugger();
}

// The binding of the name in the object's type, or in the instance type of a class object when
// its own type has none; the type it was found in goes to found.
Binding samplerBinding(ScriptObject* object, QNameObject* qname, Traits*& found, MethodEnv* env)
{
    const Multiname& name = static_cast<QNameValue*>(qname)->name();
    found = object->traits();
    Binding binding = env->toplevel()->getBinding(found, name);
    if (binding.kind() != BindingKind::None)
        return binding;
    auto* cls = object->traits()->kind() == TraitsKind::Class ? static_cast<ClassClosure*>(object) : nullptr;
    if (!cls || !cls->instanceTraits())
        return binding;
    found = cls->instanceTraits();
    return env->toplevel()->getBinding(found, name);
}

bool samplerIsFunction(Atom value, MethodEnv* env)
{
    return objectOf(value) && coreOf(env)->isOfType(value, builtinClassOf(env, BuiltinClassId::Function)->instanceTraits());
}

// How often the method of the name was called: kind 0 the method (or a function held in a
// variable or a dynamic property), 1 the getter, 2 the setter; -1 when there is none.
double invocationCount(Atom object, QNameObject* qname, uint32_t kind, MethodEnv* env)
{
    if (!trustedSampler(env))
        return -1;
    ScriptObject* target = objectOf(object);
    if (!target || !qname)
        return -1;
    Traits* traits = nullptr;
    Binding binding = samplerBinding(target, qname, traits, env);
    const ExecutionHooks& hooks = ExecutionManager::of(coreOf(env))->hooks();
    MethodInfo* method = nullptr;
    switch (binding.kind()) {
    case BindingKind::Method:
        method = traits->methodAt(binding.index());
        break;
    case BindingKind::Getter:
    case BindingKind::Setter:
    case BindingKind::GetSet:
        if (kind == 2 && binding.hasSetter())
            method = traits->methodAt(binding.index() + 1);
        else if (kind == 1 && binding.hasGetter())
            method = traits->methodAt(binding.index());
        break;
    default: {
        // A variable or a dynamic property that holds a function counts that function's calls.
        const Multiname& name = static_cast<QNameValue*>(qname)->name();
        Atom value = env->toplevel()->getProperty(target->toAtom(), name, env->toplevel()->vtableOf(target->toAtom()));
        if (samplerIsFunction(value, env)) {
            MethodEnv* called = static_cast<FunctionObject*>(objectOf(value))->callEnvironment();
            method = called ? called->method() : nullptr;
        }
        break;
    }
    }
    return method ? double(hooks.invocationCount(method)) : -1;
}

} // namespace

// --- Trace

Atom glimt_trace_Trace_static_setLevel(ClassClosure*, int32_t level, int32_t target, MethodEnv* env)
{
    player::PlayerDebuggerGlue* settings = traceSettings(env);
    if (!settings)
        return undefinedAtom;
    if (target < 2) {
        settings->setConsoleTraceLevel(level);
        return undefinedAtom;
    }
    playerCore(env)->setTraceListenerLevel(level);
    if (ScriptObject* listener = settings->traceFunction())
        settings->setTraceFunction(listener, level);
    return undefinedAtom;
}

int32_t glimt_trace_Trace_static_getLevel(ClassClosure*, int32_t target, MethodEnv* env)
{
    player::PlayerDebuggerGlue* settings = traceSettings(env);
    if (!settings)
        return 0;
    return target < 2 ? settings->consoleTraceLevel() : playerCore(env)->traceListenerLevel();
}

// The listener hears every call of every script of the player: only code that may use the
// sampler may set it.
Atom glimt_trace_Trace_static_setListener(ClassClosure*, Atom listener, MethodEnv* env)
{
    player::PlayerDebuggerGlue* settings = traceSettings(env);
    if (!settings)
        return undefinedAtom;
    if (!isNullOrUndefined(listener) && !samplerIsFunction(listener, env))
        env->toplevel()->throwArgumentError(kInvalidArgumentError, "Function");
    if (!mayUseSampler(env))
        return undefinedAtom;
    settings->setTraceFunction(objectOf(listener), playerCore(env)->traceListenerLevel());
    return undefinedAtom;
}

FunctionObject* glimt_trace_Trace_static_getListener(ClassClosure*, MethodEnv* env)
{
    player::PlayerDebuggerGlue* settings = traceSettings(env);
    return settings ? static_cast<FunctionObject*>(settings->traceFunction()) : nullptr;
}

// --- The sampler's package functions

Atom glimt_sampler_clearSamples(ScriptObject*, MethodEnv* env)
{
    if (Sampler* sampler = trustedSampler(env))
        sampler->clearSamples();
    return undefinedAtom;
}

Atom glimt_sampler_startSampling(ScriptObject*, MethodEnv* env)
{
    if (Sampler* sampler = trustedSampler(env))
        sampler->startSampling();
    return undefinedAtom;
}

Atom glimt_sampler_stopSampling(ScriptObject*, MethodEnv* env)
{
    if (Sampler* sampler = trustedSampler(env))
        sampler->stopSampling();
    return undefinedAtom;
}

Atom glimt_sampler_pauseSampling(ScriptObject*, MethodEnv* env)
{
    if (Sampler* sampler = trustedSampler(env))
        sampler->pauseSampling();
    return undefinedAtom;
}

Atom glimt_sampler_sampleInternalAllocs(ScriptObject*, bool sample, MethodEnv* env)
{
    if (Sampler* sampler = trustedSampler(env))
        sampler->setSampleAllocations(sample);
    return undefinedAtom;
}

double glimt_sampler_getSampleCount(ScriptObject*, MethodEnv* env)
{
    Sampler* sampler = coreSampler(env);
    if (!sampler)
        return -1;
    int32_t count = 0;
    return sampler->getSamples(count) ? count : 0;
}

// A for-each over the answer takes the samples held now; undefined without samples.
Atom glimt_sampler_getSamples(ScriptObject*, MethodEnv* env)
{
    Sampler* sampler = trustedSampler(env);
    int32_t count = 0;
    if (!sampler || !sampler->getSamples(count) || count == 0)
        return undefinedAtom;
    player::PlayerAvmCore* core = playerCore(env);
    ClassClosure* iterators = core->playerClass(player::PlayerClass::SampleIterator);
    Atom argv[] = { nullObjectAtom };
    auto* iterator = static_cast<player::SampleIteratorObject*>(objectOf(iterators->construct(0, argv)));
    iterator->begin(sampler, core->playerClass(player::PlayerClass::SamplerClassFactory));
    return iterator->toAtom();
}

// The bytes an object, a string or a namespace uses; 8 for a number that is not an integer, 4
// for any other value.
double glimt_sampler_getSize(ScriptObject*, Atom value, MethodEnv* env)
{
    if (!coreSampler(env))
        return 0;
    switch (atomKind(value)) {
    case kObjectType:
    case kStringType:
    case kNamespaceType:
        if (isNullOrUndefined(value))
            return 4;
        return double(static_cast<ScriptValueObject*>(atomPointer(value))->bytesUsed());
    case kDoubleType:
        return 8;
    default:
        return 4;
    }
}

double glimt_sampler_getInvocationCount(ScriptObject*, Atom object, QNameObject* qname, MethodEnv* env)
{
    return invocationCount(object, qname, 0, env);
}

double glimt_sampler_getGetterInvocationCount(ScriptObject*, Atom object, QNameObject* qname, MethodEnv* env)
{
    return invocationCount(object, qname, 1, env);
}

double glimt_sampler_getSetterInvocationCount(ScriptObject*, Atom object, QNameObject* qname, MethodEnv* env)
{
    return invocationCount(object, qname, 2, env);
}

bool glimt_sampler_isGetterSetter(ScriptObject*, Atom object, QNameObject* qname, MethodEnv* env)
{
    if (!coreSampler(env))
        return false;
    ScriptObject* target = objectOf(object);
    if (!target)
        env->toplevel()->throwArgumentError(kInvalidArgumentError, "object");
    if (!qname)
        env->toplevel()->throwArgumentError(kInvalidArgumentError, "qname");
    Traits* found = nullptr;
    return samplerBinding(target, qname, found, env).isAccessor();
}

Atom glimt_sampler_getSavedThis(ScriptObject*, FunctionObject* function, MethodEnv* env)
{
    if (!trustedSampler(env) || !function)
        return undefinedAtom;
    MethodClosure* closure = function->asMethodClosure();
    return closure ? closure->getSavedThis() : undefinedAtom;
}

// A for-each over the answer takes the QNames of the members of o's type and then of its bases;
// of a class's instance type when o is a class and instanceNames is true.
Atom glimt_sampler_getMemberNames(ScriptObject*, Atom value, bool instanceNames, MethodEnv* env)
{
    ScriptObject* object = objectOf(value);
    if (!trustedSampler(env) || !object)
        return undefinedAtom;
    Traits* type = object->traits();
    if (instanceNames && type->kind() == TraitsKind::Class) {
        if (Traits* instances = static_cast<ClassClosure*>(object)->instanceTraits())
            type = instances;
    }
    player::PlayerAvmCore* core = playerCore(env);
    ClassClosure* iterators = core->playerClass(player::PlayerClass::MemberIterator);
    Atom argv[] = { nullObjectAtom };
    auto* iterator = static_cast<player::MemberIteratorObject*>(objectOf(iterators->construct(0, argv)));
    iterator->begin(type, builtinClassOf(env, BuiltinClassId::QName));
    return iterator->toAtom();
}

// The scope objects a function closed over, innermost first; null when it saved none.
ArrayObject* glimt_sampler_getLexicalScopes(ScriptObject*, FunctionObject* function, MethodEnv* env)
{
    if (!trustedSampler(env) || !function)
        return nullptr;
    MethodEnv* called = function->getCallEnvironment();
    ScopeChain* scope = called ? called->scope() : nullptr;
    if (!scope || scope->size() == 0)
        return nullptr;
    ArrayObject* scopes = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), uint32_t(scope->size()));
    for (int32_t index = scope->size() - 1, at = 0; index >= 0; --index, ++at)
        scopes->insertAt(at, scope->value(index));
    return scopes;
}

String* glimt_sampler_getMasterString(ScriptObject*, String* text, MethodEnv* env)
{
    if (!trustedSampler(env) || !text)
        return nullptr;
    return text->getMaster();
}

// The sampled object while it lives (the sampler holds it weakly by the record's id);
// undefined once it died or for a record without an object.
Atom glimt_sampler_NewObjectSample_get_object(ScriptObject* receiver, MethodEnv* env)
{
    Sampler* sampler = coreSampler(env);
    double id = coreOf(env)->atomToNumber(privateField(receiver, "id"));
    if (!sampler || !(id > 0))
        return undefinedAtom;
    uint64_t typeWord = 0;
    const void* object = sampler->sampledObject(uint64_t(id), typeWord);
    if (!object)
        return undefinedAtom;
    switch (typeWord & Sampler::kTypeTagMask) {
    case grumel::kStringTypeWord:
        return static_cast<const String*>(object)->toAtom();
    case grumel::kNamespaceTypeWord:
        return static_cast<const Namespace*>(object)->toAtom();
    default:
        return static_cast<const ScriptObject*>(object)->toAtom();
    }
}

double glimt_sampler_NewObjectSample_get_size(ScriptObject* receiver, MethodEnv* env)
{
    double recorded = coreOf(env)->atomToNumber(privateField(receiver, "_recordedSize"));
    if (recorded > 0)
        return recorded;
    return glimt_sampler_getSize(receiver, glimt_sampler_NewObjectSample_get_object(receiver, env), env);
}

} // namespace pondrak::playerlib
