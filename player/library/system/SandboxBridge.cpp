#include "player/library/system/SandboxBridge.h"

#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/SerializationGeneration.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VTable.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/ObjectEncodingNatives.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace player::bridge {

using pondrak::ArrayObject;
using pondrak::Atom;
using pondrak::BuiltinClassId;
using pondrak::ScriptObject;
using pondrak::String;
using pondrak::Toplevel;

namespace {

pondrak::serialization::SerializationHooks* bridgeHooksOf(Toplevel* toplevel)
{
    pondrak::serialization::SerializationHost* host = static_cast<pondrak::LibraryToplevel*>(toplevel)->serializationHost();
    return host ? host->amf3Hooks(toplevel) : nullptr;
}

bool isBridgeObject(Atom value)
{
    return pondrak::atomKind(value) == pondrak::kObjectType && !pondrak::isNullOrUndefined(value);
}

// Objects other than functions cross as AMF3 copies.
bool crossesAsCopy(Atom value)
{
    return isBridgeObject(value) && !pondrak::serialization::isFunctionValue(value);
}

bool isInstanceOfBuiltin(Toplevel* toplevel, Atom value, BuiltinClassId id)
{
    return toplevel->core()->isOfType(value, toplevel->builtinClass(id)->instanceTraits());
}

Atom newOfBuiltin(Toplevel* toplevel, BuiltinClassId id, Atom first = pondrak::undefinedAtom,
    Atom second = pondrak::undefinedAtom)
{
    Atom argv[] = { pondrak::nullObjectAtom, first, second };
    int32_t argc = first == pondrak::undefinedAtom ? 0 : second == pondrak::undefinedAtom ? 1 : 2;
    return toplevel->builtinClass(id)->construct(argc, argv);
}

// Each dynamic property of the copy goes onto the object made for it.
void copyDynamicProperties(ScriptObject* copy, Atom made)
{
    ScriptObject* target = pondrak::atomToScriptObject(made);
    for (int32_t index = copy->nextNameIndex(0); index > 0; index = copy->nextNameIndex(index))
        target->setAtomProperty(copy->nextName(index), copy->nextValue(index));
}

// An error of the source arrives as an Error of the destination with the source's message
// (when it is no object) and error number and the copy's properties; a regular expression as one of the destination with the
// source's pattern and flags (a copy of its writable members alone would lose the pattern).
Atom remade(Atom source, Atom copy, Toplevel* from, Toplevel* to)
{
    ScriptObject* copied = isBridgeObject(copy) ? pondrak::atomToScriptObject(copy) : nullptr;
    if (!copied)
        return copy;
    pondrak::AvmCore* core = to->core();
    if (isInstanceOfBuiltin(from, source, BuiltinClassId::Error)) {
        // The message and number are declared members, which the copy need not carry.
        Atom message = from->getPublicProperty(source, core->internConstantStringLatin1("message"));
        Atom number = from->getPublicProperty(source, core->internConstantStringLatin1("errorID"));
        Atom made = newOfBuiltin(to, BuiltinClassId::Error, isBridgeObject(message) ? core->emptyString()->toAtom() : message, number);
        copyDynamicProperties(copied, made);
        return made;
    }
    if (isInstanceOfBuiltin(from, source, BuiltinClassId::RegExp)) {
        auto flag = [&](const char* name) {
            return core->atomToBoolean(from->getPublicProperty(source, core->internConstantStringLatin1(name)));
        };
        static constexpr std::pair<const char*, char> kFlags[] = { { "global", 'g' }, { "ignoreCase", 'i' },
            { "multiline", 'm' }, { "dotall", 's' }, { "extended", 'x' } };
        char flags[std::size(kFlags) + 1] = {};
        size_t length = 0;
        for (const auto& [name, letter] : kFlags) {
            if (flag(name))
                flags[length++] = letter;
        }
        Atom pattern = from->getPublicProperty(source, core->internConstantStringLatin1("source"));
        Atom made = newOfBuiltin(to, BuiltinClassId::RegExp, pattern, core->internStringLatin1(flags)->toAtom());
        copyDynamicProperties(copied, made);
        return made;
    }
    return copy;
}

// The copies of plain data made straight in the destination: Objects and Arrays of the core's
// own classes with primitive leaves come out as the AMF3 round trip makes them (the same
// members in the same order, functions left out, an Array's dense part up to its first hole or
// function, shared and cyclic references kept shared, strings shared as they are immutable),
// without writing bytes, decoding strings again or building the round trip's reference tables.
// Anything else (an instance of another class, a Date, XML, a ByteArray, a vector, a
// dictionary, a namespace, a graph nested deeper than the round trip allows) ends the attempt
// before any script could run, and the caller copies everything through AMF3 instead.
class BridgePlainCopier {
public:
    explicit BridgePlainCopier(const WorldPair& worlds)
        : m_to(worlds.to)
        , m_core(worlds.to->core())
        , m_objectTraits(worlds.objectTraits)
        , m_arrayTraits(worlds.arrayTraits)
        , m_objectClass(worlds.objectClass)
        , m_arrayClass(worlds.arrayClass)
    {
    }

    // The copy of an object that crosses; false when the graph is not plain data.
    bool copy(ScriptObject* source, Atom& out) { return copyObjectValue(source, out, 0); }

private:
    struct Copied {
        ScriptObject* source;
        ScriptObject* copy;
    };

    bool copyValue(Atom value, Atom& out, uint32_t depth)
    {
        // The round trip's reader counts every value it reads, leaves too, and refuses a graph
        // deeper than its limit; such a graph takes the round trip to raise that error.
        if (depth + 1 > pondrak::serialization::kMaxNesting)
            return false;
        if (isLeaf(value)) {
            out = value;
            return true;
        }
        if (pondrak::atomKind(value) != pondrak::kObjectType)
            return false;
        return copyObjectValue(pondrak::atomToScriptObject(value), out, depth);
    }

    // The same for an object, as deep in the graph as its parent's depth says.
    bool copyObjectValue(ScriptObject* source, Atom& out, uint32_t depth)
    {
        if (ScriptObject* known = copyOf(source)) {
            out = known->toAtom();
            return true;
        }
        pondrak::Traits* traits = source->traits();
        if (traits == m_objectTraits)
            return copyObject(source, out, depth + 1);
        if (traits != m_arrayTraits)
            return false;
        if (ScriptObject* array = source->asArray())
            return copyArray(static_cast<ArrayObject*>(array), out, depth + 1);
        return false;
    }

    // A value that crosses as it is: a string, a boolean, a number, null or undefined.
    static bool isLeaf(Atom value)
    {
        constexpr unsigned kLeafKinds = 1u << pondrak::kStringType | 1u << pondrak::kBooleanType
            | 1u << pondrak::kIntptrType | 1u << pondrak::kDoubleType;
        return ((kLeafKinds >> pondrak::atomKind(value)) & 1) || pondrak::isNullOrUndefined(value);
    }

    // Each member the round trip writes by name, copied and handed to store with its name: not a
    // function, its name not empty, and not one that skip leaves to another part.
    template <typename Skip, typename Store> bool copyNamedMembers(ScriptObject* source, uint32_t depth, Skip skip, Store store)
    {
        for (int32_t index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index)) {
            Atom name = source->nextName(index);
            if (skip(name))
                continue;
            Atom value = source->nextValue(index);
            if (pondrak::serialization::isFunctionValue(value))
                continue;
            String* text = m_core->atomToString(name);
            if (text->length() == 0)
                continue;
            Atom copied;
            if (!copyValue(value, copied, depth))
                return false;
            store(m_core->internString(text), copied);
        }
        return true;
    }

    bool copyObject(ScriptObject* source, Atom& out, uint32_t depth)
    {
        // Object's constructor does nothing: the instance is made without calling it.
        ScriptObject* copy = m_objectClass->newInstance();
        remember(source, copy);
        out = copy->toAtom();
        // Object declares no public instance members, so a member can only be a dynamic
        // property: the pairs are read straight from the source's table and go straight into
        // the copy's, in enumeration order as the reader's store puts them. The keys are the
        // source's own (interned names and integers, shared as they are immutable), so no name
        // is looked up, converted or interned again.
        const pondrak::InlineHashtable* members = source->embeddedTableAt(m_objectTraits->tableOffset());
        if (!members->hasSlots())
            return true;
        // The pairs of a small table are taken by their slots: each member's value is copied
        // (and held by this stack until it is stored), and the copies go into the copy's table
        // in enumeration order (integer keys first, then the others, each in slot order), as the
        // reader's adds put them. Larger tables are walked pair by pair.
        if (members->capacity() > 2 * kListedPairs)
            return copyManyMembers(copy, *members, depth);
        const Atom* slots = members->atoms();
        uint32_t pairs = members->capacity() / 2;
        Atom keys[kListedPairs];
        Atom values[kListedPairs];
        uint32_t count = 0;
        bool integerKeys = false;
        // A leaf is one level below the Object, as copyValue counts it.
        bool leavesFit = depth + 1 <= pondrak::serialization::kMaxNesting;
        for (uint32_t pair = 0; pair < pairs; ++pair) {
            Atom key = slots[2 * pair];
            if (!isListedKey(key) || isEmptyName(key))
                continue;
            Atom value = slots[2 * pair + 1];
            if (isLeaf(value) && leavesFit) {
                values[count] = value;
            } else {
                if (isFunction(value))
                    continue;
                if (!copyValue(value, values[count], depth))
                    return false;
            }
            keys[count] = key;
            integerKeys |= isIntegerKey(key);
            ++count;
        }
        if (integerKeys)
            listIntegerKeysFirst(keys, values, count);
        if (count)
            copy->getDynamicTable()->addDistinctPairs(keys, values, count, m_to);
        return true;
    }

    static bool isIntegerKey(Atom key) { return (key & pondrak::kAtomTagMask) == pondrak::kIntptrType; }

    // Moves the pairs of integer keys ahead of the others, each kind keeping its order.
    static void listIntegerKeysFirst(Atom* keys, Atom* values, uint32_t count)
    {
        Atom orderedKeys[kListedPairs];
        Atom orderedValues[kListedPairs];
        uint32_t at = 0;
        for (bool integers : { true, false }) {
            for (uint32_t i = 0; i < count; ++i) {
                if (isIntegerKey(keys[i]) == integers) {
                    orderedKeys[at] = keys[i];
                    orderedValues[at++] = values[i];
                }
            }
        }
        std::copy_n(orderedKeys, count, keys);
        std::copy_n(orderedValues, count, values);
    }

    // Whether the enumeration lists a key of an Object's table: a live key that is an integer or
    // is not marked DontEnum (Object's tables support the mark).
    static bool isListedKey(Atom key)
    {
        if (key == pondrak::InlineHashtable::kEmptyKey || key == pondrak::InlineHashtable::kRemovedKey)
            return false;
        return isIntegerKey(key) || !(key & 1);
    }

    // The pairs of the tables whose members are taken by their slots, on the copier's stack at
    // each level of the graph.
    static constexpr uint32_t kListedPairs = 16;
    // The members that a first table takes without growing.
    static inline const uint32_t kMembersOfFirstTable = [] {
        uint32_t members = 0;
        while (pondrak::InlineHashtable::pairsAfterAdds(ScriptObject::kInitialTableCapacity, members + 1)
            == uint32_t(ScriptObject::kInitialTableCapacity))
            ++members;
        return members;
    }();

    bool copyManyMembers(ScriptObject* copy, const pondrak::InlineHashtable& members, uint32_t depth)
    {
        uint32_t cursor = 0;
        uint32_t count = 0;
        Atom key;
        Atom value;
        while (nextMember(members, cursor, key, value))
            ++count;
        bool sized;
        pondrak::InlineHashtable* table = tableForMembers(copy, members, count, sized, [&](auto visit) {
            uint32_t at = 0;
            while (nextMember(members, at, key, value) && visit(key)) { }
        });
        cursor = 0;
        while (nextMember(members, cursor, key, value)) {
            if (!storeMember(table, sized, key, value, depth))
                return false;
        }
        return true;
    }

    // The copy's table for count members of the source: made at the size the reader's adds
    // would leave it with the pairs in the same slots (no growth, or every key starting at a
    // pair of its own) and then filled without key comparisons (sized), or else as its first
    // store makes it. forEachKey hands each member's key to its argument until that answers
    // false.
    template <typename ForEachKey>
    static pondrak::InlineHashtable* tableForMembers(
        ScriptObject* copy, const pondrak::InlineHashtable& members, uint32_t count, bool& sized, ForEachKey forEachKey)
    {
        constexpr uint32_t kInitialPairs = ScriptObject::kInitialTableCapacity;
        uint32_t pairs = count <= kMembersOfFirstTable ? kInitialPairs : pondrak::InlineHashtable::pairsAfterAdds(kInitialPairs, count);
        sized = pairs == kInitialPairs || startsApart(members, pairs, forEachKey);
        if (sized) {
            copy->initDynamicTable(int32_t(pairs));
            pondrak::InlineHashtable* table = copy->embeddedTableAt(copy->traits()->tableOffset());
            sized = table->hasSlots();
            if (sized)
                return table;
        }
        return copy->getDynamicTable();
    }

    // Whether the keys start their probe paths at pairs of their own in a table of that many
    // pairs with the members' key rules (checked up to 64 pairs, in a bit set of one word).
    template <typename ForEachKey>
    static bool startsApart(const pondrak::InlineHashtable& members, uint32_t pairs, ForEachKey forEachKey)
    {
        if (pairs > 64)
            return false;
        uint64_t taken = 0;
        bool apart = true;
        forEachKey([&](Atom key) {
            uint64_t bit = uint64_t(1) << members.firstPairOf(key, pairs);
            apart = !(taken & bit);
            taken |= bit;
            return apart;
        });
        return apart;
    }

    bool storeMember(pondrak::InlineHashtable* table, bool sized, Atom key, Atom value, uint32_t depth)
    {
        Atom copied;
        if (!copyValue(value, copied, depth))
            return false;
        storeCopy(table, sized, key, copied);
        return true;
    }

    void storeCopy(pondrak::InlineHashtable* table, bool sized, Atom key, Atom copied)
    {
        if (sized)
            table->addDistinct(key, copied);
        else
            table->add(key, copied, m_to);
    }

    // The next pair of an Object's table that the round trip writes as a member: not a
    // function, and not the empty name (which would end the members' list in its bytes).
    bool nextMember(const pondrak::InlineHashtable& members, uint32_t& cursor, Atom& key, Atom& value) const
    {
        while (members.nextPair(cursor, key, value)) {
            if (isMember(key, value))
                return true;
        }
        return false;
    }

    bool isMember(Atom key, Atom value) const { return !isEmptyName(key) && !isFunction(value); }

    // An Object or Array of the source's world is no function: its type answers without a
    // closer look.
    bool isFunction(Atom value) const
    {
        if (pondrak::atomKind(value) != pondrak::kObjectType || pondrak::isNullOrUndefined(value))
            return false;
        pondrak::Traits* traits = pondrak::atomToScriptObject(value)->traits();
        if (traits == m_objectTraits || traits == m_arrayTraits)
            return false;
        return pondrak::serialization::isFunctionValue(value);
    }

    static bool isEmptyName(Atom key)
    {
        return pondrak::atomKind(key) == pondrak::kStringType && static_cast<String*>(pondrak::atomPointer(key))->length() == 0;
    }

    bool copyArray(ArrayObject* array, Atom& out, uint32_t depth)
    {
        ScriptObject* source = array;
        bool leaves = false;
        const Atom* entries = nullptr;
        uint32_t window = 0;
        if (isPlainWindow(array, entries, window, leaves))
            return copyWindow(array, entries, window, leaves, out, depth);
        uint32_t length = array->get_length();
        uint32_t dense = 0;
        while (dense < length && source->hasUintProperty(dense))
            ++dense;
        for (uint32_t i = 0; i < dense; ++i) {
            if (pondrak::serialization::isFunctionValue(source->getUintProperty(i))) {
                dense = i;
                break;
            }
        }
        ArrayObject* made = m_arrayClass->newArray(dense);
        remember(source, made);
        auto inDensePart = [dense](Atom name) {
            return pondrak::atomKind(name) == pondrak::kIntptrType && pondrak::atomGetIntptr(name) >= 0
                && pondrak::atomGetIntptr(name) < int64_t(dense);
        };
        Toplevel* to = m_to;
        if (!copyNamedMembers(source, depth, inDensePart,
                [to, made](String* name, Atom value) { to->setPublicProperty(made->toAtom(), name, value); }))
            return false;
        for (uint32_t i = 0; i < dense; ++i) {
            Atom copied;
            if (!copyValue(source->getUintProperty(i), copied, depth))
                return false;
            made->setUintProperty(i, copied);
        }
        out = made->toAtom();
        return true;
    }

    // Whether the Array is its window alone: elements from index 0 up to its length, none
    // missing and none a function, and no other member. The round trip writes such an Array
    // as its dense part only. The same pass tells whether every element is a leaf (no object),
    // and hands over the elements and their count.
    bool isPlainWindow(ArrayObject* array, const Atom*& entries, uint32_t& length, bool& leaves) const
    {
        length = array->denseLength();
        if (array->firstIndex() != 0 || length != array->get_length())
            return false;
        if (array->embeddedTableAt(m_arrayTraits->tableOffset())->hasSlots())
            return false;
        entries = array->denseEntries();
        leaves = true;
        for (uint32_t i = 0; i < length; ++i) {
            Atom entry = entries[i];
            if (!entry)
                return false;
            if (pondrak::atomKind(entry) != pondrak::kObjectType)
                continue;
            if (pondrak::serialization::isFunctionValue(entry))
                return false;
            leaves = false;
        }
        return true;
    }

    // The copy of such an Array: a new Array of the same length, element by element; made in
    // one step from the elements themselves when all are leaves.
    bool copyWindow(ArrayObject* source, const Atom* entries, uint32_t length, bool leaves, Atom& out, uint32_t depth)
    {
        if (leaves) {
            // The elements are leaves, one level below the Array, as copyValue counts them.
            if (length && depth + 1 > pondrak::serialization::kMaxNesting)
                return false;
            ArrayObject* made = m_arrayClass->newArrayOf(entries, length);
            remember(source, made);
            out = made->toAtom();
            return true;
        }
        ArrayObject* made = m_arrayClass->newArray(length);
        remember(source, made);
        out = made->toAtom();
        for (uint32_t i = 0; i < length; ++i) {
            Atom copied;
            // Each element is read anew: no script runs while copying, but copying allocates.
            if (!copyValue(source->denseEntry(i), copied, depth))
                return false;
            made->append(copied);
        }
        return true;
    }

    // Every copy is also held by its parent copy or by the caller's stack, where the collector
    // finds it; this table only answers which source was copied to which.
    // A few copies are searched in a list; past that an index of the collector takes over (the
    // copier holds nothing that needs a destructor: a script error may leave it at any point).
    ScriptObject* copyOf(ScriptObject* source) const
    {
        if (m_index) {
            Atom found = m_index->get(source->toAtom());
            return pondrak::atomKind(found) == pondrak::kObjectType && !pondrak::isNullOrUndefined(found)
                ? pondrak::atomToScriptObject(found)
                : nullptr;
        }
        for (size_t i = 0; i < m_listedCount; ++i) {
            if (m_listed[i].source == source)
                return m_listed[i].copy;
        }
        return nullptr;
    }
    [[gnu::always_inline]] void remember(ScriptObject* source, ScriptObject* copy)
    {
        if (m_listedCount < kListedCopies) [[likely]] {
            m_listed[m_listedCount++] = { source, copy };
            return;
        }
        rememberInIndex(source, copy);
    }
    void rememberInIndex(ScriptObject* source, ScriptObject* copy)
    {
        if (!m_index) {
            grumel::GC* gc = m_core->gc();
            m_index = new (gc) pondrak::HeapHashtable(gc);
            for (const Copied& entry : m_listed)
                m_index->add(entry.source->toAtom(), entry.copy->toAtom());
        }
        m_index->add(source->toAtom(), copy->toAtom());
    }

    static constexpr size_t kListedCopies = 16;

    Toplevel* m_to;
    pondrak::AvmCore* m_core;
    pondrak::Traits* m_objectTraits;
    pondrak::Traits* m_arrayTraits;
    pondrak::ClassClosure* m_objectClass;
    pondrak::ArrayClass* m_arrayClass;
    Copied m_listed[kListedCopies];
    size_t m_listedCount { 0 };
    pondrak::HeapHashtable* m_index { nullptr };
};

// Argument lists up to this long are copied as plain data when they are; longer ones take the
// round trip.
constexpr uint32_t kPlainValueBatch = 16;

// Copies the values at(0) .. at(count - 1) from one world into the other through one AMF3
// buffer of the source, handing each result to put(i, value). The buffer is a byte array of
// the collector, so that nothing is lost when a getter of the source throws in the middle.
template <typename At, typename Put>
void copyEach(PlayerAvmCore* core, uint32_t count, At at, const WorldPair& worlds, Put put)
{
    Toplevel* from = worlds.from;
    Toplevel* to = worlds.to;
    bool anyCopy = false;
    for (uint32_t i = 0; i < count && !anyCopy; ++i)
        anyCopy = crossesAsCopy(at(i));
    if (!anyCopy) {
        for (uint32_t i = 0; i < count; ++i) {
            Atom value = at(i);
            put(i, isBridgeObject(value) ? bridgedFunction(core, value, pondrak::nullObjectAtom, to) : value);
        }
        return;
    }
    // Plain data first, without the round trip; one copier for all the values, so that what
    // they share stays shared.
    BridgePlainCopier plain(worlds);
    if (worlds.copiesPlainData()) {
        Atom copies[kPlainValueBatch];
        bool copied = count <= kPlainValueBatch;
        for (uint32_t i = 0; i < count && copied; ++i) {
            Atom value = at(i);
            copies[i] = value;
            if (crossesAsCopy(value))
                copied = plain.copy(pondrak::atomToScriptObject(value), copies[i]);
        }
        if (copied) {
            for (uint32_t i = 0; i < count; ++i) {
                Atom value = at(i);
                put(i, crossesAsCopy(value) || !isBridgeObject(value) ? copies[i]
                                                                      : bridgedFunction(core, value, pondrak::nullObjectAtom, to));
            }
            return;
        }
    }
    auto* buffer = static_cast<pondrak::ByteArrayObject*>(from->builtinClass(BuiltinClassId::ByteArray)->constructObject());
    pondrak::serialization::ByteStoreOutput output(buffer->store());
    pondrak::serialization::Amf3Writer writer(output, from, bridgeHooksOf(from));
    for (uint32_t i = 0; i < count; ++i) {
        if (Atom value = at(i); crossesAsCopy(value))
            writer.writeAtom(value);
    }
    buffer->store().setPosition(0);
    pondrak::serialization::ByteStoreInput input(buffer->store());
    pondrak::serialization::Amf3Reader reader(input, to, bridgeHooksOf(to));
    for (uint32_t i = 0; i < count; ++i) {
        Atom value = at(i);
        if (crossesAsCopy(value))
            put(i, remade(value, reader.readAtom(), from, to));
        else
            put(i, isBridgeObject(value) ? bridgedFunction(core, value, pondrak::nullObjectAtom, to) : value);
    }
}

} // namespace

Toplevel* worldOf(PlayerAvmCore* core, ScriptObject* object, Toplevel* fallback)
{
    // A function's world is its code's: bound methods and closures of the core's classes end
    // their prototype chains nowhere a toplevel can be told by.
    if (pondrak::MethodEnv* code = object ? object->callEnvironment() : nullptr)
        return code->toplevel();
    const Toplevel* world = object ? core->events().toplevelOfObject(object) : nullptr;
    return world ? const_cast<Toplevel*>(world) : fallback;
}

WorldPair WorldPair::between(Toplevel* from, Toplevel* to)
{
    WorldPair worlds;
    worlds.from = from;
    worlds.to = to;
    worlds.objectTraits = from->builtinClass(BuiltinClassId::Object)->instanceTraits();
    worlds.arrayTraits = from->builtinClass(BuiltinClassId::Array)->instanceTraits();
    worlds.encoding = static_cast<pondrak::ObjectEncodingClass*>(from->builtinClass(BuiltinClassId::ObjectEncoding));
    worlds.objectClass = to->builtinClass(BuiltinClassId::Object);
    worlds.arrayClass = static_cast<pondrak::ArrayClass*>(to->builtinClass(BuiltinClassId::Array));
    return worlds;
}

bool WorldPair::copiesPlainData() const
{
    uint32_t generation = pondrak::serializationGeneration();
    const void* fromHost = static_cast<pondrak::LibraryToplevel*>(from)->serializationHost();
    const void* toHost = static_cast<pondrak::LibraryToplevel*>(to)->serializationHost();
    if (m_plain != Plain::Unknown && generation == m_checkedGeneration && fromHost == m_checkedFromHost
        && toHost == m_checkedToHost) [[likely]]
        return m_plain == Plain::Yes;
    return checkPlainData(generation);
}

bool WorldPair::checkPlainData(uint32_t generation) const
{
    bool plain = !bridgeHooksOf(from) && !bridgeHooksOf(to) && !encoding->get_dynamicPropertyWriter();
    if (plain && from->hasClassAliases()) {
        String* alias = from->getAliasForClass(objectTraits);
        plain = !alias || alias->length() == 0;
    }
    m_plain = plain ? Plain::Yes : Plain::No;
    m_checkedGeneration = generation;
    m_checkedFromHost = static_cast<pondrak::LibraryToplevel*>(from)->serializationHost();
    m_checkedToHost = static_cast<pondrak::LibraryToplevel*>(to)->serializationHost();
    return plain;
}

void copyValues(PlayerAvmCore* core, uint32_t count, const Atom* values, Toplevel* from, Toplevel* to, Atom* out)
{
    copyEach(core, count, [values](uint32_t i) { return values[i]; }, WorldPair::between(from, to),
        [out](uint32_t i, Atom value) { out[i] = value; });
}

Atom copyValue(PlayerAvmCore* core, Atom value, const WorldPair& worlds)
{
    Atom copy = value;
    copyEach(core, 1, [value](uint32_t) { return value; }, worlds, [&copy](uint32_t, Atom made) { copy = made; });
    return copy;
}

bool copyPlainData(const WorldPair& worlds, Atom value, Atom& copy)
{
    // A function is no plain data: the copier refuses it by its type.
    if (!isBridgeObject(value))
        return false;
    if (!worlds.copiesPlainData())
        return false;
    BridgePlainCopier plain(worlds);
    return plain.copy(pondrak::atomToScriptObject(value), copy);
}

Atom copyValue(PlayerAvmCore* core, Atom value, Toplevel* from, Toplevel* to)
{
    Atom copy = value;
    copyValues(core, 1, &value, from, to, &copy);
    return copy;
}

ArrayObject* copyArguments(PlayerAvmCore* core, const Atom* values, uint32_t count, const WorldPair& worlds)
{
    ArrayObject* made = ArrayObject::create(worlds.arrayClass, 0);
    copyEach(core, count, [values](uint32_t i) { return values[i]; }, worlds,
        [made](uint32_t i, Atom value) { made->setUintProperty(i, value); });
    return made;
}

ArrayObject* copyElements(PlayerAvmCore* core, ArrayObject* source, Toplevel* from, Toplevel* to)
{
    ArrayObject* made = ArrayObject::create(to->builtinClass(BuiltinClassId::Array), 0);
    copyEach(core, source->get_length(), [source](uint32_t i) { return source->getUintProperty(i); }, WorldPair::between(from, to),
        [made](uint32_t i, Atom value) { made->setUintProperty(i, value); });
    return made;
}

// The function is kept by a SandboxBridgeProxy of the destination, whose private callBridged,
// bound to it, is the function the destination's code calls.
Atom bridgedFunction(PlayerAvmCore* core, Atom function, Atom receiver, Toplevel* to)
{
    pondrak::ClassClosure* proxyClass = core->events().apiClass(api::display::ApiClass::SandboxBridgeProxy, to);
    Atom argv[] = { pondrak::nullObjectAtom };
    ScriptObject* holder = pondrak::atomToScriptObject(proxyClass->construct(0, argv));
    pondrak::setPrivateField(holder, "_bridge", receiver);
    pondrak::setPrivateField(holder, "_function", function);
    pondrak::VTable* vtable = to->vtableOf(holder->toAtom());
    pondrak::PoolObject* pool = holder->traits()->pool();
    for (uint32_t id = 0; vtable && id < vtable->methodCount(); ++id) {
        pondrak::MethodEnv* method = vtable->methodEnv(id);
        if (method && method->method()->pool() == pool
            && method->method()->methodIndex() == int32_t(pondrak::playerlib::methodIndex_glimt_system_SandboxBridgeProxy_private_callBridged))
            return to->methodClosureClass()->createBoundMethod(method, holder->toAtom())->toAtom();
    }
    return pondrak::nullObjectAtom;
}

void rethrowCopied(PlayerAvmCore* player, Toplevel* from, Toplevel* to)
{
    pondrak::AvmCore* core = to->core();
    pondrak::Exception* thrown = core->pendingException();
    // A timeout or a termination is nobody's value: it goes on as it is, uncatchable.
    if (!thrown || (thrown->flags & pondrak::Exception::Uncatchable))
        core->throwException(thrown);
    Atom value = thrown->atom;
    Atom copy = pondrak::undefinedAtom;
    if (!pondrak::playerlib::runCaught(core, [&] { copy = copyValue(player, value, from, to); }))
        copy = newOfBuiltin(to, BuiltinClassId::Error);
    core->throwAtom(copy);
}

} // namespace player::bridge
