/*
 * Serves the property reads, writes, deletes and super accesses of compiled code, each as a free
 * function that takes the caller's frame first. Named reads and writes get the toplevel from the
 * frame and hand it the object with the object's vtable; deletes, super accesses, descendants and
 * value-indexed accesses pass the frame's environment to a shared operation instead. Where part of
 * a name is known only at run time, a finished Multiname is built in a local and the access goes
 * on with that. No state is kept here between calls.
 */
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
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/exec/execution/ScriptErrors.h"

namespace pondrak {

namespace {

// The receiver keyed by objects, when the name is an object: dictionaries look up object
// keys by identity, not by their string.
ScriptObject* objectKeyedReceiver(Atom object, Atom runtimeName)
{
    // Both conditions must hold: a string name on a dictionary gives null here, and so does an
    // object name on an ordinary object. The caller then goes on to complete the multiname.
    if (!aotObjectOrNull(runtimeName) || !AvmCore::isDictionary(object))
        return nullptr;
    return aotObjectOrNull(object);
}

// The object of an element access; compiled code may pass a null reference of its type.
ScriptObject* elementReceiver(MethodFrame* frame, ScriptObject* object)
{
    // The callers dereference the result at once, so they rely on this test and on throwTypeError
    // not returning.
    if (!object)
        aotToplevelOf(frame)->throwTypeError(kConvertNullError);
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
    // This has to come before the name is completed, because a multiname could not tell two
    // distinct objects with the same string apart, while the dictionary keeps them as two keys.
    if (ScriptObject* dictionary = objectKeyedReceiver(object, runtimeName))
        return dictionary->getAtomProperty(runtimeName);
    // The name passed in stays unchanged; the completed one lives in this stack frame, so the
    // access has to run before the function returns.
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
    // An XMLList is refused before the name is completed, so the error does not depend on what the
    // runtime name converts to.
    if (AvmCore::isXMLList(object))
        toplevel->throwTypeError(kDeleteOfXmlListError, core->traitsToErrorString(toplevel->toTraits(object)));
    Multiname complete;
    aotMakeRuntimeMultiname(core, name, runtimeName, &complete);
    return deleteProperty(frame->env(), object, &complete);
}

Atom aotGetPropertyInt(MethodFrame* frame, Atom object, int32_t index)
{
    return getPropertyInt(frame->env(), object, index);
}

Atom aotGetPropertyUint(MethodFrame* frame, Atom object, uint32_t index)
{
    return getPropertyUint(frame->env(), object, index);
}

Atom aotGetPropertyDouble(MethodFrame* frame, Atom object, double index)
{
    return getPropertyDouble(frame->env(), object, index);
}

void aotSetPropertyInt(MethodFrame* frame, Atom object, int32_t index, Atom value)
{
    setPropertyInt(frame->env(), object, index, value);
}

void aotSetPropertyUint(MethodFrame* frame, Atom object, uint32_t index, Atom value)
{
    setPropertyUint(frame->env(), object, index, value);
}

void aotSetPropertyDouble(MethodFrame* frame, Atom object, double index, Atom value)
{
    setPropertyDouble(frame->env(), object, index, value);
}

Atom aotGetIndexedUint(MethodFrame* frame, ScriptObject* object, uint32_t index)
{
    // A uint index cannot be negative, so it goes straight to the object's element read without a
    // detour through an atom.
    return elementReceiver(frame, object)->getUintProperty(index);
}

Atom aotGetIndexedInt(MethodFrame* frame, ScriptObject* object, int32_t index)
{
    // An int index may be negative, and -1 is no element index. The object therefore becomes an
    // atom again and takes the general path, which can fall back to a name.
    return aotGetPropertyInt(frame, elementReceiver(frame, object)->toAtom(), index);
}

Atom aotGetIndexedDouble(MethodFrame* frame, ScriptObject* object, double index)
{
    return aotGetPropertyDouble(frame, elementReceiver(frame, object)->toAtom(), index);
}

void aotSetIndexedUint(MethodFrame* frame, ScriptObject* object, uint32_t index, Atom value)
{
    elementReceiver(frame, object)->setUintProperty(index, value);
}

void aotSetIndexedInt(MethodFrame* frame, ScriptObject* object, int32_t index, Atom value)
{
    aotSetPropertyInt(frame, elementReceiver(frame, object)->toAtom(), index, value);
}

void aotSetIndexedDouble(MethodFrame* frame, ScriptObject* object, double index, Atom value)
{
    aotSetPropertyDouble(frame, elementReceiver(frame, object)->toAtom(), index, value);
}

void aotInitProperty(MethodFrame* frame, const Multiname* name, Atom object, Atom value)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    initProperty(frame->env(), object, name, value, toplevel->vtableOf(object));
}

void aotInitPropertyRuntimeName(MethodFrame* frame, const Multiname* name, Atom object, Atom runtimeName, Atom value)
{
    // An object used as the name is completed into a multiname here too; the identity lookup of
    // dictionaries belongs to the plain read, write and delete.
    Multiname complete;
    aotMakeRuntimeMultiname(aotCoreOf(frame), name, runtimeName, &complete);
    aotInitProperty(frame, &complete, object, value);
}

Atom aotGetSuper(MethodFrame* frame, const Multiname* name, Atom object)
{
    return getSuper(frame->env(), object, name);
}

void aotSetSuper(MethodFrame* frame, const Multiname* name, Atom object, Atom value)
{
    setSuper(frame->env(), object, name, value);
}

Atom aotCallSuper(MethodFrame* frame, const Multiname* name, int32_t argc, Atom* argv)
{
    // The count changes meaning here: a super call with two arguments arrives with argc 3 and
    // passes on 2. argv is not shifted, so the receiver stays at index 0, and argc must be at
    // least 1.
    return callSuper(frame->env(), name, argc - 1, argv);
}

Atom aotGetPropertyRuntimeNamespace(MethodFrame* frame, const Multiname* name, Atom namespaceValue, Atom object)
{
    // Working on a copy keeps the pool's name reusable when the same access runs again with
    // another namespace.
    Multiname complete = *name;
    complete.setNamespace(internNamespace(frame->env(), namespaceValue));
    // Once a single namespace is filled in, the flags for a namespace set and for a namespace
    // still to come must go, or the copy would still describe itself as incomplete. The mask keeps
    // the other flags.
    complete.setFlags(complete.flags() & ~(Multiname::NamespaceSetFlag | Multiname::RuntimeNamespace));
    return aotGetProperty(frame, &complete, object);
}

Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom object)
{
    return getDescendants(frame->env(), object, name);
}

} // namespace pondrak
