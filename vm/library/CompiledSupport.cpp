#include "vm/library/CompiledSupport.h"

#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/AotObjects.h"
#include "vm/exec/types/VTable.h"
#include "vm/library/CoreLibrary.h"
#include "vm/natives/ErrorClass.h"
#include "vm/natives/NotImplemented.h"

#include <algorithm>
#include <vector>

namespace pondrak {

NumberClass* numberClassOf(MethodEnv* env)
{
    // The natives' Number class object lives in the toplevels that carry the core library.
    if (auto* toplevel = dynamic_cast<LibraryToplevel*>(env->toplevel()))
        return toplevel->numberClass();
    throwNotImplemented("Number");
}

namespace {

ScriptObject* classObjectOf(Atom value)
{
    if (atomKind(value) != kObjectType || isNullOrUndefined(value))
        return nullptr;
    return static_cast<ScriptObject*>(atomPointer(value))->asClassObject();
}

// The base class objects from Object down to the base itself: the class objects at the end
// of the base's instance scope, which its own creation captured the same way.
void appendBaseClasses(ClassClosure* base, std::vector<Atom>& out)
{
    size_t first = out.size();
    const ScopeChain* scope = base->ivtable() ? base->ivtable()->scope() : nullptr;
    for (int32_t i = scope ? scope->size() - 1 : -1; i >= 0; --i) {
        Atom value = scope->value(i);
        if (!classObjectOf(value))
            break;
        out.push_back(value);
    }
    if (out.size() == first)
        out.push_back(base->toAtom());
    std::reverse(out.begin() + ptrdiff_t(first), out.end());
}

} // namespace

ClassClosure* createScriptClass(MethodEnv* env, ScriptObject* global, uint32_t classIndex, ClassClosure* base)
{
    std::vector<Atom> scopes { global->toAtom() };
    if (base)
        appendBaseClasses(base, scopes);
    Atom made = aotNewClass(env, classIndex, scopes.data(), base ? base->toAtom() : nullObjectAtom, 0,
        int32_t(scopes.size()), scopes.data());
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
