// The compiled methods of Namespace.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Namespace/NamespaceNatives.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

namespace {

// The receiver of a prototype function: Namespace.prototype itself reads as the empty
// string; null and undefined raise 1009; other values that are no namespace raise 1034.
Namespace* namespaceOf(MethodEnv* env, Atom receiver, bool& isPrototype)
{
    Toplevel* toplevel = env->toplevel();
    isPrototype = receiver == prototypeAtomOf(env, BuiltinClassId::Namespace);
    if (isPrototype)
        return nullptr;
    if (receiver == nullObjectAtom || receiver == undefinedAtom)
        toplevel->throwTypeError(kConvertNullError);
    if (atomKind(receiver) != kNamespaceType) {
        toplevel->throwTypeError(kCheckTypeFailedError, toplevel->core()->atomToErrorString(receiver),
            toplevel->core()->internStringLatin1("Namespace"));
    }
    return static_cast<Namespace*>(atomPointer(receiver));
}

} // namespace

Atom Namespace_iinit(Namespace*, Atom, Atom, MethodEnv*)
{
    // Only Object's constructor: namespaces are made natively from a prefix and a URI.
    return undefinedAtom;
}

Atom Namespace_closure_valueOf(Atom receiver, MethodEnv* env)
{
    bool isPrototype;
    Namespace* ns = namespaceOf(env, receiver, isPrototype);
    return isPrototype ? env->toplevel()->core()->emptyString()->toAtom() : ns->get_uri()->toAtom();
}

Atom Namespace_closure_toString(Atom receiver, MethodEnv* env)
{
    bool isPrototype;
    Namespace* ns = namespaceOf(env, receiver, isPrototype);
    return isPrototype ? env->toplevel()->core()->emptyString()->toAtom()
                       : Namespace_GS3_toString(ns, env)->toAtom();
}

Atom Namespace_cinit(NamespaceClass* receiver, MethodEnv* env)
{
    return initWrapperClass(env, receiver, integer(2),
        { { "valueOf", methodIndex_Namespace_closure_valueOf },
            { "toString", methodIndex_Namespace_closure_toString } });
}

} // namespace pondrak::corelib
