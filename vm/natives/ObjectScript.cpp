#include "vm/library/Object/ObjectScript.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/library/Errors/ErrorScript.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/NativeToplevel.h"

namespace pondrak {

String* ObjectScript::functionToString()
{
    return m_toplevel->core()->newConstantStringLatin1("function Function() {}");
}

void ObjectScript::throwCoercionFailed(Atom value, const char* type)
{
    AvmCore* core = m_toplevel->core();
    m_toplevel->throwTypeError(
        kCheckTypeFailedError, core->atomToErrorString(value), core->newConstantStringLatin1(type));
}

FunctionObject* ObjectScript::coerceToFunction(Atom receiver)
{
    if (atomKind(receiver) == kObjectType && !isNullOrUndefined(receiver)) {
        auto* object = static_cast<ScriptObject*>(atomPointer(receiver));
        if (auto* function = dynamic_cast<FunctionObject*>(object))
            return function;
    }
    throwCoercionFailed(receiver, "Function");
}

Atom ObjectScript::functionApply(Atom receiver, Atom thisObject, Atom arguments)
{
    return coerceToFunction(receiver)->apply(thisObject, arguments);
}

void ObjectScript::setMethodClosurePrototype(Atom)
{
    AvmCore* core = m_toplevel->core();
    Atom rest[2] = { core->newConstantStringLatin1("prototype")->toAtom(),
        core->newConstantStringLatin1("MethodClosure")->toAtom() };
    throwErrorOfType(
        m_toplevel, m_toplevel->builtinClass(BuiltinClassId::ReferenceError), kConstWriteError, rest, 2);
}

String* ObjectScript::namespaceText(Atom receiver, Atom prototype)
{
    if (receiver == prototype)
        return m_toplevel->core()->emptyString();
    if (isNullOrUndefined(receiver))
        m_toplevel->throwTypeError(kConvertNullError);
    if (atomKind(receiver) != kNamespaceType)
        throwCoercionFailed(receiver, "Namespace");
    return static_cast<Namespace*>(atomPointer(receiver))->uri();
}

} // namespace pondrak
