/*
 * Runs calls and constructions for compiled code. The property members find the receiver's
 * dispatch table through the frame's toplevel and leave the work to that toplevel, while
 * aotCallValue and aotConstruct act directly on an object atom. The members at the end call
 * nothing: they answer the method environment found in a dispatch table. Error paths rely on the
 * throw functions not returning, since the code after them uses the value that was just tested.
 */
#include "vm/exec/execution/AotCalls.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/AotConversions.h"
#include "vm/exec/execution/InterfaceMethodTable.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/core/VTable.h"

namespace pondrak {

Atom aotCallValue(MethodFrame* frame, Atom function, int32_t argc, Atom* argv)
{
    ScriptObject* object = aotObjectOrNull(function);
    if (!object) {
        Toplevel* toplevel = aotToplevelOf(frame);
        toplevel->throwTypeError(kCallOfNonFunctionError, toplevel->core()->strings().value);
    }
    // The count drops the receiver but the array keeps it: argc 3 means two arguments, in argv[1]
    // and argv[2].
    return object->call(argc - 1, argv);
}

Atom aotConstruct(MethodFrame* frame, Atom value, int32_t argc, Atom* argv)
{
    ScriptObject* object = aotObjectOrNull(value);
    if (!object)
        aotToplevelOf(frame)->throwTypeError(kConstructOfNonFunctionError);
    return object->construct(argc - 1, argv);
}

Atom aotCallProperty(MethodFrame* frame, const Multiname* name, int32_t argc, Atom* argv)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    Atom receiver = argv[0];
    VTable* vtable = toplevel->vtableOf(receiver);
    // A receiver without a dispatch table still has a type, which toTraits supplies, so the
    // binding lookup works for both.
    Binding binding = toplevel->getBindingForCall(vtable ? vtable->traits() : toplevel->toTraits(receiver), *name);
    return toplevel->callProperty(receiver, *name, argc - 1, argv, vtable, binding);
}

Atom aotCallPropLex(MethodFrame* frame, const Multiname* name, int32_t argc, Atom* argv)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    Atom base = argv[0];
    VTable* vtable = toplevel->vtableOf(base);
    Binding binding = toplevel->getBindingForCall(vtable ? vtable->traits() : toplevel->toTraits(base), *name);
    // A method needs its object as receiver, so it is called on base. Any other binding is read as
    // a value first and then called as a plain function.
    if (binding.kind() == BindingKind::Method)
        return toplevel->callProperty(base, *name, argc - 1, argv, vtable, binding);
    ScriptObject* object = aotObjectOrNull(base);
    // With no binding in the type, an object is asked directly for its own property; slots,
    // getters and values that are not objects go through the toplevel's getProperty.
    Atom function = binding.kind() == BindingKind::None && object ? object->getMultinameProperty(*name)
                                                                  : toplevel->getProperty(base, *name, vtable);
    // This overwrites the caller's array, so argv[0] no longer holds the base after the call.
    argv[0] = nullObjectAtom;
    return aotCallValue(frame, function, argc, argv);
}

Atom aotConstructProperty(MethodFrame* frame, const Multiname* name, int32_t argc, Atom* argv)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    return toplevel->constructProperty(*name, argc - 1, argv, toplevel->vtableOf(argv[0]));
}

Atom aotApplyTypeArguments(MethodFrame* frame, int32_t argc, Atom* argv)
{
    // Here argv[0] is passed on its own, so the array starts at the first type argument: argc 2
    // gives one argument, argv[1].
    return aotToplevelOf(frame)->applyTypeArguments(argv[0], argc - 1, argv + 1);
}

namespace {

// The member pointer picks which built-in type's dispatch table is indexed, so the String, Number
// and Namespace members differ only in that pointer and the name they pass.
MethodEnv* builtinMethodEnv(MethodFrame* frame, Traits* BuiltinTraits::*type, uint32_t index, const char* what)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    return methodEnvAt(toplevel, toplevel->vtableOfTraits(toplevel->core()->builtinTraits().*type), index, what);
}

} // namespace

MethodEnv* aotResolveInterfaceMethod(MethodFrame* frame, MethodInfo* interfaceMethod, ScriptObject* receiver)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    if (!receiver)
        toplevel->throwTypeError(kConvertNullError);
    VTable* vtable = toplevel->vtableOfTraits(receiver->traits());
    // The interface method table belongs to the dispatch table, so without one there is nothing to
    // search and the call ends in an error.
    if (!vtable)
        toplevel->throwNotImplementedError("interface dispatch");
    return lookupImtMethod(vtable, interfaceMethod);
}

MethodEnv* aotStringMethodEnv(MethodFrame* frame, uint32_t index)
{
    return builtinMethodEnv(frame, &BuiltinTraits::stringTraits, index, "String");
}

MethodEnv* aotNumberMethodEnv(MethodFrame* frame, uint32_t index)
{
    return builtinMethodEnv(frame, &BuiltinTraits::numberTraits, index, "Number");
}

MethodEnv* aotNamespaceMethodEnv(MethodFrame* frame, uint32_t index)
{
    return builtinMethodEnv(frame, &BuiltinTraits::namespaceTraits, index, "Namespace");
}

MethodEnv* aotValueMethodEnv(MethodFrame* frame, uint32_t index, Atom value)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    return methodEnvAt(toplevel, toplevel->vtableOf(value), index, "method");
}

} // namespace pondrak
