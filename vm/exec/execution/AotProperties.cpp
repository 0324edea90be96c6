#include "vm/exec/execution/AotProperties.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/AotConversions.h"
#include "vm/exec/execution/AotNames.h"
#include "vm/exec/execution/ScriptErrors.h"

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

// The largest array index: 2^32 - 1 is the length limit, not an index.
constexpr double kMaxArrayIndex = 4294967294.0;

bool isArrayIndex(double index)
{
    return index >= 0 && index <= kMaxArrayIndex && index == double(uint32_t(index));
}

// The property name of an index that is not an array index.
Atom indexName(MethodFrame* frame, double index)
{
    return aotCoreOf(frame)->internDouble(index)->toAtom();
}

// The object of an element access; compiled code may pass a null reference of its type.
ScriptObject* elementReceiver(MethodFrame* frame, ScriptObject* object)
{
    if (!object)
        aotToplevelOf(frame)->throwTypeError(execerror::kConvertNull);
    return object;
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

Atom aotGetIndexedUint(MethodFrame* frame, ScriptObject* object, uint32_t index)
{
    return aotGetIndexedDouble(frame, object, double(index));
}

Atom aotGetIndexedInt(MethodFrame* frame, ScriptObject* object, int32_t index)
{
    return aotGetIndexedDouble(frame, object, double(index));
}

Atom aotGetIndexedDouble(MethodFrame* frame, ScriptObject* object, double index)
{
    elementReceiver(frame, object);
    if (isArrayIndex(index))
        return object->getUintProperty(uint32_t(index));
    return object->getAtomProperty(indexName(frame, index));
}

void aotSetIndexedUint(MethodFrame* frame, ScriptObject* object, uint32_t index, Atom value)
{
    aotSetIndexedDouble(frame, object, double(index), value);
}

void aotSetIndexedInt(MethodFrame* frame, ScriptObject* object, int32_t index, Atom value)
{
    aotSetIndexedDouble(frame, object, double(index), value);
}

void aotSetIndexedDouble(MethodFrame* frame, ScriptObject* object, double index, Atom value)
{
    elementReceiver(frame, object);
    if (isArrayIndex(index)) {
        object->setUintProperty(uint32_t(index), value);
        return;
    }
    object->setAtomProperty(indexName(frame, index), value);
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
