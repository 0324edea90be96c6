// The compiled methods of the core library's script Proxy.gs: the defaults of the proxy
// methods raise IllegalOperationError; a subclass overrides them.

#include "abc/corelib.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Proxy/ProxyNatives.h"

namespace pondrak::corelib {

namespace {

// Being noreturn, it lets the default methods below declare Atom, bool, int32_t or String* results
// and still end without a return statement.
[[noreturn]] void notOverridden(MethodEnv* env, int32_t errorId)
{
    env->toplevel()->throwErrorOfClass(BuiltinClassId::IllegalOperationError, errorId);
}

} // namespace

// Sets up nothing on the class object. The method bindings are resolved by ProxyClass's
// constructor instead.
Atom glimt_utils_Proxy_cinit(ProxyClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_utils_Proxy_iinit(ProxyObject*, MethodEnv*)
{
    return undefinedAtom;
}

// ProxyObject::invoke reaches this and the other defaults through the instance's dispatch table
// when the subclass has put no override in that slot. The arguments stay unnamed because each
// default raises before it would need them.
Atom glimt_utils_Proxy_glimt_proxy_getProperty(ProxyObject*, Atom, MethodEnv* env)
{
    notOverridden(env, kProxyGetPropertyError);
}

Atom glimt_utils_Proxy_glimt_proxy_setProperty(ProxyObject*, Atom, Atom, MethodEnv* env)
{
    notOverridden(env, kProxySetPropertyError);
}

// The only default that takes an argument pointer and a count, since a call through a property can
// carry any number of arguments after the name.
Atom glimt_utils_Proxy_glimt_proxy_callProperty(ProxyObject*, Atom, Atom*, uint32_t, MethodEnv* env)
{
    notOverridden(env, kProxyCallPropertyError);
}

bool glimt_utils_Proxy_glimt_proxy_hasProperty(ProxyObject*, Atom, MethodEnv* env)
{
    notOverridden(env, kProxyHasPropertyError);
}

bool glimt_utils_Proxy_glimt_proxy_deleteProperty(ProxyObject*, Atom, MethodEnv* env)
{
    notOverridden(env, kProxyDeletePropertyError);
}

Atom glimt_utils_Proxy_glimt_proxy_getDescendants(ProxyObject*, Atom, MethodEnv* env)
{
    notOverridden(env, kProxyGetDescendantsError);
}

int32_t glimt_utils_Proxy_glimt_proxy_nextNameIndex(ProxyObject*, int32_t, MethodEnv* env)
{
    notOverridden(env, kProxyNextNameIndexError);
}

String* glimt_utils_Proxy_glimt_proxy_nextName(ProxyObject*, int32_t, MethodEnv* env)
{
    notOverridden(env, kProxyNextNameError);
}

Atom glimt_utils_Proxy_glimt_proxy_nextValue(ProxyObject*, int32_t, MethodEnv* env)
{
    notOverridden(env, kProxyNextValueError);
}

// Object's class object is fetched first because createScriptClass takes it as the base for the
// Proxy class it creates for this script.
Atom Proxy_script_init(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, receiver, classIndex_glimt_utils_Proxy, object);
    return undefinedAtom;
}

} // namespace pondrak::corelib
