#include "vm/library/CompiledSupport.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/AotObjects.h"
#include "vm/core/VTable.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

AvmCore* coreOf(MethodEnv* env)
{
    return env->toplevel()->core();
}

ArrayClass* arrayClassOf(MethodEnv* env)
{
    return static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array));
}

NumberClass* numberClassOf(MethodEnv* env)
{
    // The natives' Number class object lives in the toplevels that carry the core library.
    if (auto* toplevel = dynamic_cast<LibraryToplevel*>(env->toplevel()))
        return toplevel->numberClass();
    throwNotImplemented("Number");
}

Namespace* gs3Namespace(MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    String* uri = core->internConstantStringLatin1("http://glimt.org/2006/builtin");
    return core->internNamespace(core->newNamespaceFromURI(uri, Namespace::Public));
}

namespace {

ScriptObject* classObjectOf(Atom value)
{
    if (atomKind(value) != kObjectType || isNullOrUndefined(value))
        return nullptr;
    return static_cast<ScriptObject*>(atomPointer(value))->asClassObject();
}

// The deepest class hierarchy a script initializer creates classes in. The scope values
// live on the stack: a class initializer that throws unwinds past this frame without
// running destructors.
constexpr int32_t kMaxCapturedScopes = 32;

// Appends the base class objects from Object down to the base itself: the class objects at
// the end of the base's instance scope, one for each type of its instance type's chain,
// which its own creation captured the same way.
int32_t appendBaseClasses(MethodEnv* env, ClassClosure* base, Atom* out, int32_t count)
{
    const ScopeChain* scope = base->ivtable() ? base->ivtable()->scope() : nullptr;
    int32_t bases = 0;
    for (Traits* type = base->ivtable() ? base->ivtable()->traits() : nullptr; type; type = type->base())
        ++bases;
    if (!scope || bases < 1 || bases > scope->size() || count + bases > kMaxCapturedScopes)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    for (int32_t i = scope->size() - bases; i < scope->size(); ++i)
        out[count++] = scope->value(i);
    return count;
}

} // namespace

ClassClosure* createScriptClass(MethodEnv* env, ScriptObject* global, uint32_t classIndex, ClassClosure* base)
{
    Atom scopes[kMaxCapturedScopes] = { global->toAtom() };
    int32_t count = base ? appendBaseClasses(env, base, scopes, 1) : 1;
    Atom made = aotNewClass(env, classIndex, scopes, base ? base->toAtom() : nullObjectAtom, 0, count, scopes);
    auto* cls = static_cast<ClassClosure*>(classObjectOf(made));
    Traits* instanceTraits = env->method()->pool()->instances[classIndex];
    Binding slot = global->traits()->findBinding(instanceTraits->qualifiedName);
    // A script whose global does not declare its class is not the script it was compiled for.
    if (slot.kind() != BindingKind::Const && slot.kind() != BindingKind::Var)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    global->coerceAndSetSlotAtom(slot.index(), made);
    return cls;
}

} // namespace pondrak
