// The compiled methods of the sandbox bridges: Security's copies of bridge arguments and
// results and its bridged functions, and SandboxBridgeProxy, the face of a LoaderInfo's bridge
// to code of another security domain. The copies are SandboxBridge.h's; the code running in
// a native here is the receiving domain's (env's toplevel).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/system/SandboxBridge.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Object/ObjectScript.h"
#include "vm/library/Proxy/ProxyNatives.h"
#include "vm/library/Serialization/Amf3Writer.h"

#include <atomic>

namespace pondrak::playerlib {

namespace {

// The slot of SandboxBridgeProxy's field of that name. The class's declaration fixes its slots,
// the same in every world and every worker's core, so each field is looked up by name once.
Atom bridgeProxyField(ScriptObject* receiver, const char* name, std::atomic<int32_t>& cached)
{
    int32_t slot = cached.load(std::memory_order_relaxed);
    if (slot < 0) {
        slot = slotNamed(receiver->traits(), name);
        if (slot < 0)
            return undefinedAtom;
        cached.store(slot, std::memory_order_relaxed);
    }
    return receiver->getSlotAtom(uint32_t(slot));
}

ScriptObject* bridgeOf(ScriptObject* receiver)
{
    static std::atomic<int32_t> s_bridgeSlot { -1 };
    return api::display::objectOfAtom(bridgeProxyField(receiver, "_bridge", s_bridgeSlot));
}

// The world of the bridge's code: the toplevel whose classes made the bridge.
Toplevel* bridgeWorld(ScriptObject* bridge, MethodEnv* env)
{
    return player::bridge::worldOf(env, bridge, playerCore(env)->toplevelOfObject(bridge));
}

// The name as a string.
String* propertyName(Atom name, MethodEnv* env)
{
    return env->toplevel()->core()->atomToString(name);
}

// The value of work, run in the bridge's world: what it throws reaches the caller as a copy.
template <typename Work> Atom inBridgeWorld(Toplevel* world, MethodEnv* env, Work work)
{
    Atom result = undefinedAtom;
    if (!runCaught(env->toplevel()->core(), [&] { result = work(); }))
        player::bridge::rethrowCopied(env, world, env->toplevel());
    return result;
}

// A value read from the bridge, as the caller receives it: a function becomes one that runs
// on the bridge, anything else a copy.
Atom receivedFromBridge(Atom value, ScriptObject* bridge, Toplevel* world, MethodEnv* env)
{
    if (serialization::isFunctionValue(value))
        return player::bridge::bridgedFunction(env, value, bridge->toAtom(), env->toplevel());
    return inBridgeWorld(world, env, [&] { return player::bridge::copyValue(env, value, world, env->toplevel()); });
}

} // namespace

ArrayObject* glimt_system_Security_static_duplicateSandboxBridgeInputArguments(
    ::api::display::SecurityClass*, Atom thisArg, ArrayObject* args, MethodEnv* env)
{
    ScriptObject* owner = api::display::objectOfAtom(thisArg);
    if (!owner || !args || args->get_length() >= player::bridge::kArgumentLimit)
        return nullptr;
    Toplevel* ownerWorld = player::bridge::worldOf(env, owner, env->toplevel());
    return player::bridge::copyElements(env, args, env->toplevel(), ownerWorld);
}

Atom glimt_system_Security_static_duplicateSandboxBridgeOutputArgument(
    ::api::display::SecurityClass*, Atom thisArg, Atom arg, MethodEnv* env)
{
    ScriptObject* owner = api::display::objectOfAtom(thisArg);
    if (!owner)
        return nullObjectAtom;
    Toplevel* ownerWorld = player::bridge::worldOf(env, owner, env->toplevel());
    return player::bridge::copyValue(env, arg, ownerWorld, env->toplevel());
}

FunctionObject* glimt_system_Security_static_private_createSandboxBridgeProxyFunction(
    ::api::display::SecurityClass*, Atom function, Atom thisObject, Atom, Atom, MethodEnv* env)
{
    if (!serialization::isFunctionValue(function))
        return nullptr;
    Atom receiver = api::display::objectOfAtom(thisObject) ? thisObject : nullObjectAtom;
    Atom made = player::bridge::bridgedFunction(env, function, receiver, env->toplevel());
    return static_cast<FunctionObject*>(api::display::objectOfAtom(made));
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
    Toplevel* world = bridgeWorld(bridge, env);
    String* text = propertyName(name, env);
    // One guarded step reads and copies: a function read is handed out bridged instead.
    Atom value = inBridgeWorld(world, env, [&] {
        Atom read = world->getPublicProperty(bridge->toAtom(), text);
        return serialization::isFunctionValue(read) ? read : player::bridge::copyValue(env, read, world, env->toplevel());
    });
    if (serialization::isFunctionValue(value))
        return player::bridge::bridgedFunction(env, value, bridge->toAtom(), env->toplevel());
    return value;
}

// The bridge's function runs with the bridge as its receiver and the arguments copied into
// its domain; its result comes back copied into the caller's.
Atom glimt_system_SandboxBridgeProxy_glimt_proxy_callProperty(
    ProxyObject* receiver, Atom name, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    if (!bridge)
        env->toplevel()->throwTypeError(kCallOfNonFunctionError, propertyName(name, env));
    Toplevel* world = bridgeWorld(bridge, env);
    String* text = propertyName(name, env);
    Atom function = inBridgeWorld(world, env, [&] { return world->getPublicProperty(bridge->toAtom(), text); });
    if (!serialization::isFunctionValue(function))
        env->toplevel()->throwTypeError(kCallOfNonFunctionError, text);
    ArrayObject* arguments = player::bridge::copyArguments(env, rest, restCount, env->toplevel(), world);
    Atom result = inBridgeWorld(world, env, [&] {
        Atom made = ObjectScript(world).functionApply(function, bridge->toAtom(), arguments->toAtom());
        return player::bridge::copyValue(env, made, world, env->toplevel());
    });
    return result;
}

bool glimt_system_SandboxBridgeProxy_glimt_proxy_hasProperty(ProxyObject* receiver, Atom name, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    if (!bridge)
        return false;
    Atom key = propertyName(name, env)->toAtom();
    return inBridgeWorld(bridgeWorld(bridge, env), env, [&] { return booleanAtom(bridge->hasAtomProperty(key)); })
        == trueAtom;
}

int32_t glimt_system_SandboxBridgeProxy_glimt_proxy_nextNameIndex(ProxyObject* receiver, int32_t index, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    if (!bridge)
        return 0;
    int32_t next = 0;
    inBridgeWorld(bridgeWorld(bridge, env), env, [&] {
        next = bridge->nextNameIndex(index);
        return undefinedAtom;
    });
    return next;
}

// A name that is no string (a dictionary's object key) is copied as a read value is, then
// named in the caller's domain.
String* glimt_system_SandboxBridgeProxy_glimt_proxy_nextName(ProxyObject* receiver, int32_t index, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    if (!bridge)
        return nullptr;
    Toplevel* world = bridgeWorld(bridge, env);
    Atom name = inBridgeWorld(world, env, [&] { return bridge->nextName(index); });
    if (atomKind(name) == kStringType || isNullOrUndefined(name))
        return isNullOrUndefined(name) ? nullptr : env->toplevel()->core()->atomToString(name);
    return env->toplevel()->core()->atomToString(receivedFromBridge(name, bridge, world, env));
}

Atom glimt_system_SandboxBridgeProxy_glimt_proxy_nextValue(ProxyObject* receiver, int32_t index, MethodEnv* env)
{
    ScriptObject* bridge = bridgeOf(receiver);
    if (!bridge)
        return undefinedAtom;
    Toplevel* world = bridgeWorld(bridge, env);
    Atom value = inBridgeWorld(world, env, [&] { return bridge->nextValue(index); });
    return receivedFromBridge(value, bridge, world, env);
}

// A bridged function's call: the arguments go into the function's domain, the function runs
// on the bridge (null for a function that crossed as a value), and its result or what it
// throws comes back copied.
Atom glimt_system_SandboxBridgeProxy_private_callBridged(ProxyObject* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    Atom function = privateField(receiver, "_function");
    ScriptObject* functionObject = api::display::objectOfAtom(function);
    if (!functionObject)
        env->toplevel()->throwTypeError(kCallOfNonFunctionError, env->toplevel()->core()->internConstantStringLatin1("function"));
    ScriptObject* bridge = bridgeOf(receiver);
    Toplevel* fallback = bridge ? bridgeWorld(bridge, env) : playerCore(env)->toplevelOfObject(functionObject);
    Toplevel* world = player::bridge::worldOf(env, functionObject, fallback);
    ArrayObject* arguments = player::bridge::copyArguments(env, rest, restCount, env->toplevel(), world);
    Atom self = bridge ? bridge->toAtom() : nullObjectAtom;
    return inBridgeWorld(world, env, [&] {
        Atom made = ObjectScript(world).functionApply(function, self, arguments->toAtom());
        return player::bridge::copyValue(env, made, world, env->toplevel());
    });
}

} // namespace pondrak::playerlib
