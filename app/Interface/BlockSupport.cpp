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

namespace pondrak::labblock {

uint32_t declaredSlot(ScriptObject* object, const char* name, MethodEnv* env)
{
    Binding binding = object && object->traits() ? object->traits()->findAnyNamespace(name) : Binding {};
    if (binding.kind() != BindingKind::Var && binding.kind() != BindingKind::Const)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    return binding.index();
}

ClassClosure* classOfInstance(ScriptObject* instance, MethodEnv* env)
{
    ScopeChain* scope = env->scope();
    for (int32_t i = scope ? scope->size() - 1 : -1; i >= 0; --i) {
        Atom value = scope->value(i);
        if (isNullOrUndefined(value) || atomKind(value) != kObjectType)
            continue;
        auto* cls = dynamic_cast<ClassClosure*>(atomToScriptObject(value));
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
    return std::string(copy.c_str(), size_t(copy.length()));
}

String* scriptText(MethodEnv* env, const std::string& text)
{
    return coreOf(env)->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace pondrak::labblock
