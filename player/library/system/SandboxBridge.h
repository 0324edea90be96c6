#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/library/Proxy/ProxyNatives.h"

#include <cstdint>

namespace pondrak {
class ArrayClass;
class ArrayObject;
class InlineHashtable;
class ObjectEncodingClass;
class Traits;
class Multiname;
class ScriptObject;
class String;
class Toplevel;
}

namespace player {
class PlayerAvmCore;
}

// Values that cross a sandbox bridge (LoaderInfo.parentSandboxBridge and childSandboxBridge)
// between the worlds of two security domains, each a toplevel with classes of its own. No
// object of one world reaches the other: objects go across as AMF3 copies made with the
// destination's classes (shared and cyclic references stay shared within one crossing),
// errors and regular expressions become new ones of the destination carrying the copied
// properties, and functions become functions of the destination that call the original with
// copied arguments and hand back a copy of its result. Primitive values pass as they are.
namespace player::bridge {

// Argument lists of this many elements or more are not copied.
constexpr uint32_t kArgumentLimit = uint32_t(1) << 29;

// The world whose classes made the object: for a function, its code's toplevel; for any other
// object, the toplevel whose Object prototype ends its prototype chain; the fallback when it is
// of no toplevel the player knows.
pondrak::Toplevel* worldOf(PlayerAvmCore* core, pondrak::ScriptObject* object, pondrak::Toplevel* fallback);

// What copying from one world into another asks of them, looked up once for the pair: the
// source's Object and Array types and its ObjectEncoding class, the destination's Object and
// Array classes. Worlds and their classes live as long as their core.
struct WorldPair {
    pondrak::Toplevel* from { nullptr };
    pondrak::Toplevel* to { nullptr };
    pondrak::Traits* objectTraits { nullptr };
    pondrak::Traits* arrayTraits { nullptr };
    pondrak::ObjectEncodingClass* encoding { nullptr };
    pondrak::ClassClosure* objectClass { nullptr };
    pondrak::ArrayClass* arrayClass { nullptr };

    static WorldPair between(pondrak::Toplevel* from, pondrak::Toplevel* to);

    // Whether the AMF3 round trip between the two treats plain data as plain: no serialisation
    // hooks on either side, no dynamic-property writer and no class alias for Object in the
    // source. The answer is kept with the serialisation generation and the two worlds'
    // serialisation hosts it was drawn from, and drawn again once any of them changes.
    bool copiesPlainData() const;

private:
    // The answer drawn anew and kept with what it was drawn from.
    [[gnu::noinline]] bool checkPlainData(uint32_t generation) const;

    enum class Plain : uint8_t { Unknown, Yes, No };
    mutable Plain m_plain { Plain::Unknown };
    mutable uint32_t m_checkedGeneration { 0 };
    mutable const void* m_checkedFromHost { nullptr };
    mutable const void* m_checkedToHost { nullptr };
};

// Copies count values of the world from into the world to, out[i] for values[i]. May raise
// (a graph nested too deep, a getter of the source that throws).
void copyValues(PlayerAvmCore* core, uint32_t count, const pondrak::Atom* values, pondrak::Toplevel* from,
    pondrak::Toplevel* to, pondrak::Atom* out);
pondrak::Atom copyValue(PlayerAvmCore* core, pondrak::Atom value, pondrak::Toplevel* from, pondrak::Toplevel* to);
pondrak::Atom copyValue(PlayerAvmCore* core, pondrak::Atom value, const WorldPair& worlds);
// The copy of plain data (Objects and Arrays of the core's classes with primitive leaves) as
// copyValue makes it, made without running script and without raising; false, with copy
// untouched, for anything else, which copyValue copies.
bool copyPlainData(const WorldPair& worlds, pondrak::Atom value, pondrak::Atom& copy);
// A new Array of the world to holding copies of the values.
pondrak::ArrayObject* copyArguments(PlayerAvmCore* core, const pondrak::Atom* values, uint32_t count, const WorldPair& worlds);

// The same for the elements of an Array of the world from.
pondrak::ArrayObject* copyElements(
    PlayerAvmCore* core, pondrak::ArrayObject* source, pondrak::Toplevel* from, pondrak::Toplevel* to);

// A function of the world to that calls function (of another world) on receiver: its
// arguments copied into the function's world, the result copied back.
pondrak::Atom bridgedFunction(PlayerAvmCore* core, pondrak::Atom function, pondrak::Atom receiver, pondrak::Toplevel* to);

// Raises in the world to a copy of the exception the other world's code threw (the core's
// pending exception): what reaches the catching code is its own world's.
[[noreturn]] void rethrowCopied(PlayerAvmCore* core, pondrak::Toplevel* from, pondrak::Toplevel* to);

class SandboxBridgeProxyClass final : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The face of a published object to code of another security domain (its own toplevel, the
// receiving world), or, holding a function, a bridged function's holder. Reads, presence
// tests, enumeration and calls through properties go straight to the published object here
// rather than through the proxy methods' dispatch; the proxy methods of its script class
// answer the same through the same members.
class SandboxBridgeProxyObject final : public pondrak::ProxyObject {
public:
    using pondrak::ProxyObject::ProxyObject;

    // The published object (the receiver of a bridged function), or null.
    pondrak::ScriptObject* bridge() const;

    // A property of the published object as the receiving world gets it: a function bridged,
    // anything else copied; what the read throws arrives as a copy.
    pondrak::Atom readProperty(pondrak::String* name);
    // The published object's function of that name, called with the arguments copied into
    // its world; the result copied back. TypeError 1006 when there is no such function.
    pondrak::Atom callBridgeProperty(pondrak::String* name, const pondrak::Atom* arguments, uint32_t count);
    bool hasBridgeProperty(pondrak::String* name);
    int32_t bridgeNextNameIndex(int32_t index);
    pondrak::String* bridgeNextName(int32_t index);
    pondrak::Atom bridgeNextValue(int32_t index);
    // A bridged function's call: the held function on the published object (null for a
    // function that crossed as a value).
    pondrak::Atom callBridged(const pondrak::Atom* arguments, uint32_t count);

    pondrak::Atom getAtomProperty(pondrak::Atom name) override;
    pondrak::Atom getMultinameProperty(const pondrak::Multiname& name) override;
    bool hasAtomProperty(pondrak::Atom name) override;
    bool hasMultinameProperty(const pondrak::Multiname& name) override;
    pondrak::Atom callProperty(const pondrak::Multiname& name, int32_t argc, pondrak::Atom* argv) override;
    pondrak::Atom nextName(int32_t index) override;
    pondrak::Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    PlayerAvmCore* playerCore() const;
    // The world of the published object, looked up once for it: an object's world never
    // changes, and toplevels live as long as their core.
    pondrak::Toplevel* bridgeWorld(pondrak::ScriptObject* bridge);
    [[gnu::noinline]] pondrak::Toplevel* findBridgeWorld(pondrak::ScriptObject* bridge);
    // A value read from the bridge (whose world bridgeWorld found) as the receiving world gets it.
    pondrak::Atom received(pondrak::Atom value, pondrak::ScriptObject* bridge);
    // The same for what is no plain data: a function bridged, anything else copied.
    [[gnu::noinline]] pondrak::Atom receivedObject(pondrak::Atom value, pondrak::ScriptObject* bridge);
    // A property of the bridge (whose world bridgeWorld found) read inside an exception frame,
    // as the receiving world gets it.
    [[gnu::noinline]] pondrak::Atom readGuarded(pondrak::ScriptObject* target, pondrak::String* name);
    // The value of the member of a plain Object's table under the key, or 0 when it has none.
    pondrak::Atom memberOf(const pondrak::InlineHashtable& members, pondrak::Atom key);

    // The function of the world called on self with the arguments copied into its world, its
    // result copied back; the bridge's pairs of worlds serve when it is of the bridge's world.
    pondrak::Atom callInWorld(pondrak::Toplevel* world, pondrak::Atom function, pondrak::Atom self,
        const pondrak::Atom* arguments, uint32_t count);

    pondrak::ScriptObject* m_worldOf { nullptr };
    pondrak::Toplevel* m_world { nullptr };
    // From the bridge's world into the receiving one, for the copies of what is read and what
    // calls give back; from the receiving world into the bridge's, for the arguments of calls.
    WorldPair m_worlds;
    WorldPair m_argumentWorlds;
    // Where the last member read from a plain Object's table was found.
    uint32_t m_memberSlot { 0xFFFFFFFF };
};

} // namespace player::bridge
