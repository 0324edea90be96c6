// The compiled methods of the core library's script Proxy.gs.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include "vm/library/NotImplemented.h"

namespace pondrak::corelib {

// Creates the Proxy class under Object, with default handlers for property access, calls,
// deletion, descendants and enumeration. Each handler throws when reached, and so does the
// constructor, while class setup itself succeeds.
Atom glimt_utils_Proxy_iinit(ProxyObject* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_iinit");
}

Atom glimt_utils_Proxy_glimt_proxy_getProperty(ProxyObject* receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_getProperty");
}

Atom glimt_utils_Proxy_glimt_proxy_setProperty(ProxyObject* receiver, Atom name, Atom value, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_setProperty");
}

// rest points at restCount atoms that follow the name; the count is the only record of their
// number.
Atom glimt_utils_Proxy_glimt_proxy_callProperty(
    ProxyObject* receiver, Atom name, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_callProperty");
}

// The caller gets an exception rather than false, so it can't mistake the outcome for an absent
// property.
bool glimt_utils_Proxy_glimt_proxy_hasProperty(ProxyObject* receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_hasProperty");
}

bool glimt_utils_Proxy_glimt_proxy_deleteProperty(ProxyObject* receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_deleteProperty");
}

Atom glimt_utils_Proxy_glimt_proxy_getDescendants(ProxyObject* receiver, Atom name, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_getDescendants");
}

// This and the two methods below work on a plain integer index, so enumeration state is carried by
// the caller and not by the receiver.
int32_t glimt_utils_Proxy_glimt_proxy_nextNameIndex(ProxyObject* receiver, int32_t index, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_nextNameIndex");
}

String* glimt_utils_Proxy_glimt_proxy_nextName(ProxyObject* receiver, int32_t index, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_nextName");
}

Atom glimt_utils_Proxy_glimt_proxy_nextValue(ProxyObject* receiver, int32_t index, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Proxy_glimt_proxy_nextValue");
}

Atom glimt_utils_Proxy_cinit(ProxyClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom Proxy_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    // The scope captured for the new class is the global followed by the base chain from Object
    // down. With Object as the base that chain has one entry, so two values are captured.
    createScriptClass(env, receiver, classIndex_glimt_utils_Proxy, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
