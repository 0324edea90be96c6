// The compiled methods of the sandbox bridges: Security's copies of bridge arguments and
// results, and SandboxBridgeProxy, the face of a LoaderInfo's bridge to code of another
// security domain. The copies are SandboxBridge.h's.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/system/SandboxBridge.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Object/ObjectScript.h"
#include "vm/library/Proxy/ProxyNatives.h"

namespace pondrak::playerlib {

namespace {

ScriptObject* bridgeOf(ProxyObject* receiver)
{
    return api::display::objectOfAtom(privateField(receiver, "_bridge"));
}

// The bridge's domain: the toplevel whose code made it.
Toplevel* bridgeToplevel(ScriptObject* bridge, MethodEnv* env)
{
    Toplevel* own = playerCore(env)->toplevelOfObject(bridge);
    return own ? own : env->toplevel();
}

// The name as a string.
String* propertyName(Atom name, MethodEnv* env)
{
    return env->toplevel()->core()->atomToString(name);
}

} // namespace

ArrayObject* glimt_system_Security_static_duplicateSandboxBridgeInputArguments(
    ::api::display::SecurityClass*, Atom, ArrayObject* args, MethodEnv* env)
{
    if (!args || args->get_length() > player::bridge::kMaxArguments)
        return nullptr;
    uint32_t count = args->get_length();
    ArrayObject* made = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    for (uint32_t i = 0; i < count; ++i)
        made->setUintProperty(i, player::bridge::copyValue(*playerCore(env), args->getUintProperty(i), env->toplevel()));
    return made;
}

Atom glimt_system_Security_static_duplicateSandboxBridgeOutputArgument(
    ::api::display::SecurityClass*, Atom thisArg, Atom arg, MethodEnv* env)
{
    if (!api::display::objectOfAtom(thisArg))
        return nullObjectAtom;
    return player::bridge::copyValue(*playerCore(env), arg, env->toplevel());
}

Atom glimt_system_SandboxBridgeProxy_iinit(ProxyObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_system_SandboxBridgeProxy_glimt_proxy_getProperty(ProxyObject* receiver, Atom name, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    if (!bridge)
        return undefinedAtom;
    Atom value = bridgeToplevel(bridge, env)->getPublicProperty(bridge->toAtom(), propertyName(name, env));
    return player::bridge::copyValue(*playerCore(env), value, env->toplevel());
}

Atom glimt_system_SandboxBridgeProxy_glimt_proxy_setProperty(
    ProxyObject* receiver, Atom name, Atom value, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    if (!bridge)
        return undefinedAtom;
    Toplevel* target = bridgeToplevel(bridge, env);
    target->setPublicProperty(
        bridge->toAtom(), propertyName(name, env), player::bridge::copyValue(*playerCore(env), value, target));
    return undefinedAtom;
}

// The bridge's function runs with the bridge as its receiver and the arguments copied into
// its domain; its result comes back copied into the caller's.
Atom glimt_system_SandboxBridgeProxy_glimt_proxy_callProperty(
    ProxyObject* receiver, Atom name, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    if (!bridge)
        env->toplevel()->throwTypeError(kCallOfNonFunctionError, propertyName(name, env));
    player::PlayerAvmCore* core = playerCore(env);
    Toplevel* target = bridgeToplevel(bridge, env);
    Atom function = target->getPublicProperty(bridge->toAtom(), propertyName(name, env));
    if (!api::display::objectOfAtom(function))
        env->toplevel()->throwTypeError(kCallOfNonFunctionError, propertyName(name, env));
    ArrayObject* arguments = player::bridge::copyArguments(*core, rest, restCount, target);
    Atom result = pondrak::ObjectScript(target).functionApply(function, bridge->toAtom(), arguments->toAtom());
    return player::bridge::copyValue(*core, result, env->toplevel());
}

bool glimt_system_SandboxBridgeProxy_glimt_proxy_hasProperty(ProxyObject* receiver, Atom name, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    return bridge && bridge->hasAtomProperty(propertyName(name, env)->toAtom());
}

} // namespace pondrak::playerlib
