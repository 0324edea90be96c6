/*
 * Gives the compiled methods access to script objects by name: a lookup in the object's traits
 * yields a slot index, and the typed readers and writers are built on that one lookup. Text
 * crosses between script strings and UTF-8 standard strings, and an instance's class object is
 * found by walking the running method's scope. The caller's MethodEnv supplies the core for
 * conversions and the toplevel that raises errors. No state is kept here; a bound listener, once
 * made, lives in a slot of the object itself.
 */
#include "app/Interface/BlockSupport.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/Function/FunctionObject.h"

namespace pondrak::labblock {

uint32_t declaredSlot(ScriptObject* object, const char* name, MethodEnv* env)
{
    // A null object, or one without traits, gets an empty binding and so meets the same kind check
    // as an unknown name.
    Binding binding = object && object->traits() ? object->traits()->findAnyNamespace(name) : Binding {};
    if (binding.kind() != BindingKind::Var && binding.kind() != BindingKind::Const)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    return binding.index();
}

Atom valueField(ScriptObject* object, const char* name, MethodEnv* env)
{
    return object->getSlotAtom(declaredSlot(object, name, env));
}

double numberField(ScriptObject* object, const char* name, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(valueField(object, name, env));
}

void setNumberField(ScriptObject* object, const char* name, double value, MethodEnv* env)
{
    object->coerceAndSetSlotAtom(declaredSlot(object, name, env), coreOf(env)->doubleToAtom(value));
}

bool flagField(ScriptObject* object, const char* name, MethodEnv* env)
{
    // Compares atoms without converting, so a slot holding the number 1 reads as false.
    return valueField(object, name, env) == trueAtom;
}

void setFlagField(ScriptObject* object, const char* name, bool value, MethodEnv* env)
{
    object->coerceAndSetSlotAtom(declaredSlot(object, name, env), value ? trueAtom : falseAtom);
}

ScriptObject* objectField(ScriptObject* object, const char* name, MethodEnv* env)
{
    Atom value = valueField(object, name, env);
    return isNullOrUndefined(value) ? nullptr : atomToScriptObject(value);
}

FunctionObject* keptListener(ScriptObject* object, const char* method, const char* keptIn, MethodEnv* env)
{
    // Later calls end here with the same function object, which removing a listener depends on.
    if (auto* kept = dynamic_cast<FunctionObject*>(objectField(object, keptIn, env)))
        return kept;
    Toplevel* toplevel = env->toplevel();
    Atom closure = toplevel->getPublicProperty(object->toAtom(), coreOf(env)->internConstantStringLatin1(method));
    auto* function = dynamic_cast<FunctionObject*>(isNullOrUndefined(closure) ? nullptr : atomToScriptObject(closure));
    if (!function)
        toplevel->throwVerifyError(kCorruptAbcError);
    object->coerceAndSetSlotAtom(declaredSlot(object, keptIn, env), function->toAtom());
    return function;
}

ClassClosure* classOfInstance(ScriptObject* instance, MethodEnv* env)
{
    ScopeChain* scope = env->scope();
    // Innermost scope first: a size of 3 visits 2, 1, 0, and no scope starts at -1 and skips the
    // loop.
    for (int32_t i = scope ? scope->size() - 1 : -1; i >= 0; --i) {
        Atom value = scope->value(i);
        if (isNullOrUndefined(value) || atomKind(value) != kObjectType)
            continue;
        auto* cls = dynamic_cast<ClassClosure*>(atomToScriptObject(value));
        // The traits must be identical, so a base class in the scope does not match an instance of
        // its subclass.
        if (cls && cls->instanceTraits() == instance->traits())
            return cls;
    }
    env->toplevel()->throwVerifyError(kCorruptAbcError);
}

std::string utf8(String* text, MethodEnv* env)
{
    if (!text)
        env->toplevel()->throwTypeError(kConvertNullError);
    StackUTF8String copy(text);
    // The explicit length keeps text after an embedded zero character.
    return std::string(copy.c_str(), size_t(copy.length()));
}

String* scriptText(MethodEnv* env, const std::string& text)
{
    return coreOf(env)->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace pondrak::labblock
