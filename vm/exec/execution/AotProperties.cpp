#include "vm/exec/execution/AotProperties.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/AotConversions.h"
#include "vm/exec/execution/AotNames.h"

namespace pondrak {

namespace {

constexpr int32_t kDeleteOperandError = 1119;

// The receiver keyed by objects, when the name is an object: dictionaries look up object
// keys by identity, not by their string.
ScriptObject* objectKeyedReceiver(Atom object, Atom runtimeName)
{
    if (!aotObjectOrNull(runtimeName) || !AvmCore::isDictionary(object))
        return nullptr;
    return aotObjectOrNull(object);
}

} // namespace

Atom aotGetProperty(MethodFrame* frame, const Multiname* name, Atom object)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    return toplevel->getProperty(object, *name, toplevel->vtableOf(object));
}

void aotSetProperty(MethodFrame* frame, const Multiname* name, Atom object, Atom value)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    toplevel->setProperty(object, *name, value, toplevel->vtableOf(object));
}

Atom aotGetPropertyRuntimeName(MethodFrame* frame, const Multiname* name, Atom object, Atom runtimeName)
{
    if (ScriptObject* dictionary = objectKeyedReceiver(object, runtimeName))
        return dictionary->getAtomProperty(runtimeName);
    Multiname complete;
    aotMakeRuntimeMultiname(aotCoreOf(frame), name, runtimeName, &complete);
    return aotGetProperty(frame, &complete, object);
}

void aotSetPropertyRuntimeName(MethodFrame* frame, const Multiname* name, Atom object, Atom runtimeName, Atom value)
{
    if (ScriptObject* dictionary = objectKeyedReceiver(object, runtimeName)) {
        dictionary->setAtomProperty(runtimeName, value);
        return;
    }
    Multiname complete;
    aotMakeRuntimeMultiname(aotCoreOf(frame), name, runtimeName, &complete);
    aotSetProperty(frame, &complete, object, value);
}

Atom aotDeletePropertyRuntimeName(MethodFrame* frame, const Multiname* name, Atom object, Atom runtimeName)
{
    if (ScriptObject* dictionary = objectKeyedReceiver(object, runtimeName))
        return dictionary->deleteAtomProperty(runtimeName) ? trueAtom : falseAtom;
    AvmCore* core = aotCoreOf(frame);
    Toplevel* toplevel = aotToplevelOf(frame);
    if (AvmCore::atomToXMLList(object))
        toplevel->throwTypeError(kDeleteOperandError, core->traitsToErrorString(toplevel->toTraits(object)));
    Multiname complete;
    aotMakeRuntimeMultiname(core, name, runtimeName, &complete);
    return frame->env()->deleteProperty(object, &complete);
}

Atom aotGetPropertyRuntimeNamespace(MethodFrame* frame, const Multiname* name, Atom namespaceValue, Atom object)
{
    Multiname complete = *name;
    complete.setNamespace(frame->env()->internNamespace(namespaceValue));
    complete.setFlags(complete.flags() & ~(Multiname::NamespaceSetFlag | Multiname::RuntimeNamespace));
    return aotGetProperty(frame, &complete, object);
}

Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom object)
{
    return frame->env()->getDescendants(object, name);
}

} // namespace pondrak
