// The compiled methods of the sandbox bridges: Security's copies of bridge arguments and
// results and its bridged functions, and SandboxBridgeProxy, the face of a LoaderInfo's bridge
// to code of another security domain. The copies are SandboxBridge.h's; the code running on a
// proxy is the receiving domain's (the proxy's toplevel).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/system/SandboxBridge.h"
#include "player/script/PlayerAvmCore.h"
#include "gc/GC.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/SlotWords.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Object/ObjectScript.h"
#include "vm/library/Proxy/ProxyNatives.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Serialization/Amf3Writer.h"

#include <atomic>
#include <new>

namespace player::bridge {

using pondrak::ArrayObject;
using pondrak::Atom;
using pondrak::ScriptObject;
using pondrak::String;
using pondrak::Toplevel;

namespace {

// Where SandboxBridgeProxy's field of a name lies: its slot and the slot's word (its offset and
// storage kind, Traits::slotOffsetsAndKinds). The class's declaration fixes its slots, the same
// in every world and every worker's core, so each field is looked up by name once.
struct BridgeProxyField {
    const char* name;
    std::atomic<int64_t> found { -1 }; // the slot << 32 | its word, once looked up
};

Atom bridgeProxyField(const ScriptObject* receiver, BridgeProxyField& field)
{
    int64_t found = field.found.load(std::memory_order_relaxed);
    if (found < 0) [[unlikely]] {
        int32_t slot = pondrak::slotNamed(receiver->traits(), field.name);
        if (slot < 0)
            return pondrak::undefinedAtom;
        uint32_t word = receiver->traits()->slotOffsetsAndKinds()[slot];
        found = int64_t(slot) << 32 | word;
        field.found.store(found, std::memory_order_relaxed);
    }
    Atom value;
    if (pondrak::readSlotByWord(receiver, uint32_t(found), value))
        return value;
    return const_cast<ScriptObject*>(receiver)->getSlotAtom(uint32_t(found >> 32));
}

// The value of work, run in the bridge's world: what it throws reaches the receiving world as
// a copy.
template <typename Work> Atom inBridgeWorld(PlayerAvmCore* core, Toplevel* world, Toplevel* receiving, Work work)
{
    Atom result = pondrak::undefinedAtom;
    if (!pondrak::playerlib::runCaught(receiving->core(), [&] { result = work(); }))
        rethrowCopied(core, world, receiving);
    return result;
}

bool isCopiedObject(Atom value)
{
    return pondrak::atomKind(value) == pondrak::kObjectType && !pondrak::isNullOrUndefined(value);
}

ScriptObject* createBridgeProxy(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(SandboxBridgeProxyObject));
    return new (memory) SandboxBridgeProxyObject(traits, cls->prototypePtr(), cls->toplevel());
}

} // namespace

pondrak::ClassClosure* SandboxBridgeProxyClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made
        = new (allocClassObject(cvtable, sizeof(SandboxBridgeProxyClass))) SandboxBridgeProxyClass(cvtable, createBridgeProxy);
    made->createVanillaPrototype();
    return made;
}

PlayerAvmCore* SandboxBridgeProxyObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(toplevel()->core());
}

ScriptObject* SandboxBridgeProxyObject::bridge() const
{
    static BridgeProxyField s_bridge { "_bridge" };
    return pondrak::objectOf(bridgeProxyField(this, s_bridge));
}

Toplevel* SandboxBridgeProxyObject::bridgeWorld(ScriptObject* bridge)
{
    if (bridge == m_worldOf && m_world) [[likely]]
        return m_world;
    return findBridgeWorld(bridge);
}

Toplevel* SandboxBridgeProxyObject::findBridgeWorld(ScriptObject* bridge)
{
    m_world = worldOf(playerCore(), bridge, playerCore()->toplevelOfObject(bridge));
    m_worldOf = bridge;
    m_worlds = WorldPair::between(m_world, toplevel());
    m_argumentWorlds = WorldPair::between(toplevel(), m_world);
    return m_world;
}

Atom SandboxBridgeProxyObject::callInWorld(Toplevel* world, Atom function, Atom self, const Atom* arguments, uint32_t count)
{
    PlayerAvmCore* core = playerCore();
    const WorldPair* argumentWorlds = &m_argumentWorlds;
    const WorldPair* resultWorlds = &m_worlds;
    WorldPair otherArguments;
    WorldPair otherResult;
    if (world != m_world || !m_world) {
        otherArguments = WorldPair::between(toplevel(), world);
        otherResult = WorldPair::between(world, toplevel());
        argumentWorlds = &otherArguments;
        resultWorlds = &otherResult;
    }
    ArrayObject* copied = copyArguments(core, arguments, count, *argumentWorlds);
    return inBridgeWorld(core, world, toplevel(), [&] {
        Atom made = pondrak::ObjectScript(world).functionApply(function, self, copied->toAtom());
        return copyValue(core, made, *resultWorlds);
    });
}

Atom SandboxBridgeProxyObject::received(Atom value, ScriptObject* bridge)
{
    if (!isCopiedObject(value))
        return value;
    // Plain data (which a function never is, by its type) is copied without an exception frame:
    // nothing raises there. The pair is the bridge's, found with its world by bridgeWorld before
    // every read.
    Atom copy;
    if (copyPlainData(m_worlds, value, copy)) [[likely]]
        return copy;
    return receivedObject(value, bridge);
}

Atom SandboxBridgeProxyObject::receivedObject(Atom value, ScriptObject* bridge)
{
    // An Object or Array of the world is no function: its type answers without a closer look.
    pondrak::Traits* traits = pondrak::atomToScriptObject(value)->traits();
    bool plain = traits == m_worlds.objectTraits || traits == m_worlds.arrayTraits;
    if (!plain && pondrak::serialization::isFunctionValue(value))
        return bridgedFunction(playerCore(), value, bridge->toAtom(), toplevel());
    return inBridgeWorld(playerCore(), m_worlds.from, toplevel(), [&] { return copyValue(playerCore(), value, m_worlds); });
}

Atom SandboxBridgeProxyObject::readProperty(String* name)
{
    ScriptObject* target = bridge();
    if (!target)
        return pondrak::undefinedAtom;
    bridgeWorld(target);
    // The exception frame is only armed where the read can throw. Object declares no public
    // instance members, so the late-bound read of a plain Object finds no binding and reads
    // the dynamic property: that read is made directly. Nor can it run script or throw: a
    // plain Object finds its dynamic properties in its own table and along Object's
    // prototype, where no getter can stand. Its world's Object type is the bridge's pair's.
    if (target->traits() != m_worlds.objectTraits)
        return readGuarded(target, name);
    // A member of its own is found in its table at once, under the key the object gives the
    // name (an index names an integer key); any other name is read as the object reads it.
    const pondrak::InlineHashtable* members = target->embeddedTableAt(m_worlds.objectTraits->tableOffset());
    Atom key = name->toIntegerAtom();
    Atom value = memberOf(*members, key ? key : name->toAtom());
    return received(value ? value : target->getAtomProperty(name->toAtom()), target);
}

Atom SandboxBridgeProxyObject::memberOf(const pondrak::InlineHashtable& members, Atom key)
{
    // The slot the last member read was found at, checked first: reads of one member take it
    // there without probing, and a slot that holds another key since (the member moved, was
    // removed, or the bridge changed) is only a miss.
    if (const Atom* value = members.valueAtSlot(m_memberSlot, key)) [[likely]]
        return *value;
    uint32_t slot = members.slotOf(key);
    if (slot == pondrak::InlineHashtable::kNoSlot)
        return 0;
    m_memberSlot = slot;
    return members.atoms()[slot + 1];
}

Atom SandboxBridgeProxyObject::readGuarded(ScriptObject* target, String* name)
{
    Toplevel* world = m_world;
    Atom value = inBridgeWorld(playerCore(), world, toplevel(), [&] { return world->getPublicProperty(target->toAtom(), name); });
    return received(value, target);
}

// The bridge's function runs with the bridge as its receiver and the arguments copied into
// its domain; its result comes back copied into the caller's.
Atom SandboxBridgeProxyObject::callBridgeProperty(String* name, const Atom* arguments, uint32_t count)
{
    ScriptObject* target = bridge();
    if (!target)
        toplevel()->throwTypeError(pondrak::kCallOfNonFunctionError, name);
    Toplevel* world = bridgeWorld(target);
    PlayerAvmCore* core = playerCore();
    Atom function = inBridgeWorld(core, world, toplevel(), [&] { return world->getPublicProperty(target->toAtom(), name); });
    if (!pondrak::serialization::isFunctionValue(function))
        toplevel()->throwTypeError(pondrak::kCallOfNonFunctionError, name);
    return callInWorld(world, function, target->toAtom(), arguments, count);
}

bool SandboxBridgeProxyObject::hasBridgeProperty(String* name)
{
    ScriptObject* target = bridge();
    if (!target)
        return false;
    Atom key = name->toAtom();
    return inBridgeWorld(playerCore(), bridgeWorld(target), toplevel(),
               [&] { return pondrak::playerlib::booleanAtom(target->hasAtomProperty(key)); })
        == pondrak::trueAtom;
}

int32_t SandboxBridgeProxyObject::bridgeNextNameIndex(int32_t index)
{
    ScriptObject* target = bridge();
    if (!target)
        return 0;
    int32_t next = 0;
    inBridgeWorld(playerCore(), bridgeWorld(target), toplevel(), [&] {
        next = target->nextNameIndex(index);
        return pondrak::undefinedAtom;
    });
    return next;
}

// A name that is no string (a dictionary's object key) is copied as a read value is, then
// named in the caller's domain.
String* SandboxBridgeProxyObject::bridgeNextName(int32_t index)
{
    ScriptObject* target = bridge();
    if (!target)
        return nullptr;
    Toplevel* world = bridgeWorld(target);
    Atom name = inBridgeWorld(playerCore(), world, toplevel(), [&] { return target->nextName(index); });
    if (pondrak::isNullOrUndefined(name))
        return nullptr;
    if (pondrak::atomKind(name) == pondrak::kStringType)
        return toplevel()->core()->atomToString(name);
    return toplevel()->core()->atomToString(received(name, target));
}

Atom SandboxBridgeProxyObject::bridgeNextValue(int32_t index)
{
    ScriptObject* target = bridge();
    if (!target)
        return pondrak::undefinedAtom;
    Toplevel* world = bridgeWorld(target);
    Atom value = inBridgeWorld(playerCore(), world, toplevel(), [&] { return target->nextValue(index); });
    return received(value, target);
}

// A bridged function's call: the arguments go into the function's domain, the function runs
// on the bridge (null for a function that crossed as a value), and its result or what it
// throws comes back copied.
Atom SandboxBridgeProxyObject::callBridged(const Atom* arguments, uint32_t count)
{
    static BridgeProxyField s_function { "_function" };
    Atom function = bridgeProxyField(this, s_function);
    ScriptObject* functionObject = pondrak::objectOf(function);
    if (!functionObject)
        toplevel()->throwTypeError(pondrak::kCallOfNonFunctionError, toplevel()->core()->internConstantStringLatin1("function"));
    ScriptObject* target = bridge();
    PlayerAvmCore* core = playerCore();
    Toplevel* fallback = target ? bridgeWorld(target) : core->toplevelOfObject(functionObject);
    Toplevel* world = worldOf(core, functionObject, fallback);
    return callInWorld(world, function, target ? target->toAtom() : pondrak::nullObjectAtom, arguments, count);
}

// The object protocol goes to the bridge directly; a name reaches it as the proxy methods
// would receive it, as a string.

Atom SandboxBridgeProxyObject::getAtomProperty(Atom name)
{
    return readProperty(toplevel()->core()->atomToString(name));
}

Atom SandboxBridgeProxyObject::getMultinameProperty(const pondrak::Multiname& name)
{
    return readProperty(toplevel()->core()->atomToString(nameOf(name)));
}

bool SandboxBridgeProxyObject::hasAtomProperty(Atom name)
{
    return hasBridgeProperty(toplevel()->core()->atomToString(name));
}

bool SandboxBridgeProxyObject::hasMultinameProperty(const pondrak::Multiname& name)
{
    return hasBridgeProperty(toplevel()->core()->atomToString(nameOf(name)));
}

Atom SandboxBridgeProxyObject::callProperty(const pondrak::Multiname& name, int32_t argc, Atom* argv)
{
    // argv[0] is the caller's receiver, the proxy itself.
    return callBridgeProperty(toplevel()->core()->atomToString(nameOf(name)), argv + 1, uint32_t(argc > 0 ? argc : 0));
}

Atom SandboxBridgeProxyObject::nextName(int32_t index)
{
    String* name = bridgeNextName(index);
    return name ? name->toAtom() : pondrak::nullStringAtom;
}

Atom SandboxBridgeProxyObject::nextValue(int32_t index)
{
    return bridgeNextValue(index);
}

int32_t SandboxBridgeProxyObject::nextNameIndex(int32_t index)
{
    return bridgeNextNameIndex(index);
}

} // namespace player::bridge

namespace pondrak::playerlib {

using player::bridge::SandboxBridgeProxyObject;

namespace {

// The name as a string.
String* propertyName(Atom name, MethodEnv* env)
{
    return env->toplevel()->core()->atomToString(name);
}

} // namespace

ArrayObject* glimt_system_Security_static_duplicateSandboxBridgeInputArguments(
    ::api::display::SecurityClass*, Atom thisArg, ArrayObject* args, MethodEnv* env)
{
    ScriptObject* owner = api::display::objectOfAtom(thisArg);
    if (!owner || !args || args->get_length() >= player::bridge::kArgumentLimit)
        return nullptr;
    Toplevel* ownerWorld = player::bridge::worldOf(playerCore(env), owner, env->toplevel());
    return player::bridge::copyElements(playerCore(env), args, env->toplevel(), ownerWorld);
}

Atom glimt_system_Security_static_duplicateSandboxBridgeOutputArgument(
    ::api::display::SecurityClass*, Atom thisArg, Atom arg, MethodEnv* env)
{
    ScriptObject* owner = api::display::objectOfAtom(thisArg);
    if (!owner)
        return nullObjectAtom;
    Toplevel* ownerWorld = player::bridge::worldOf(playerCore(env), owner, env->toplevel());
    return player::bridge::copyValue(playerCore(env), arg, ownerWorld, env->toplevel());
}

FunctionObject* glimt_system_Security_static_private_createSandboxBridgeProxyFunction(
    ::api::display::SecurityClass*, Atom function, Atom thisObject, Atom, Atom, MethodEnv* env)
{
    if (!serialization::isFunctionValue(function))
        return nullptr;
    Atom receiver = api::display::objectOfAtom(thisObject) ? thisObject : nullObjectAtom;
    Atom made = player::bridge::bridgedFunction(playerCore(env), function, receiver, env->toplevel());
    return static_cast<FunctionObject*>(api::display::objectOfAtom(made));
}

Atom glimt_system_SandboxBridgeProxy_iinit(SandboxBridgeProxyObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_system_SandboxBridgeProxy_glimt_proxy_getProperty(SandboxBridgeProxyObject* receiver, Atom name, MethodEnv* env)
{
    return receiver->readProperty(propertyName(name, env));
}

Atom glimt_system_SandboxBridgeProxy_glimt_proxy_callProperty(
    SandboxBridgeProxyObject* receiver, Atom name, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    return receiver->callBridgeProperty(propertyName(name, env), rest, restCount);
}

bool glimt_system_SandboxBridgeProxy_glimt_proxy_hasProperty(SandboxBridgeProxyObject* receiver, Atom name, MethodEnv* env)
{
    return receiver->hasBridgeProperty(propertyName(name, env));
}

Atom glimt_system_SandboxBridgeProxy_private_callBridged(SandboxBridgeProxyObject* receiver, Atom* rest, uint32_t restCount, MethodEnv*)
{
    return receiver->callBridged(rest, restCount);
}

} // namespace pondrak::playerlib
