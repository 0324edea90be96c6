/*
 * Supplies the default behaviour of script objects: allocation, dynamic properties, declared
 * slots, calls that raise, enumeration and collector tracing. Access by multiname is checked and
 * passed on to access by name, and names and small indexes become one kind of atom key for the
 * object's hashtable. Reads may continue along the delegates, while writes, deletions and presence
 * tests stay on the object's own table. That table is made only when a property is first stored,
 * so the readers treat a missing table as an empty one. The traits decide where the table and the
 * slots lie, and any pointer stored in the object goes through a collector write barrier.
 */
#include "vm/core/ScriptObject.h"

#include "gc/AllocationSampler.h"
#include "gc/GC.h"
#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/AvmCore.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/SlotWords.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"

#include <algorithm>

namespace pondrak {

namespace {

// Names from this index up are keyed by their decimal string.
constexpr uint32_t kIntegerKeyLimit = uint32_t(1) << 28;
// A kind with this bit set is an object pointer whatever its other bits say, so it has to be
// tested before a kind is compared with the plain enumerators.
constexpr uint8_t kSlotObjectBit = 8;

// The range test needs the pointer kinds to stay contiguous in the enumeration, from SlotString to
// SlotObject. gcTrace marks by this answer and coerceAndSetSlotAtom picks its barrier by it, so a
// pointer kind left out would go unmarked and be stored as a plain value.
bool isPointerKind(uint8_t kind)
{
    return (kind >= Traits::SlotString && kind <= Traits::SlotObject) || (kind & kSlotObjectBit);
}

} // namespace

// Two of the four words are m_traits and m_delegate, which leaves two for the base and the mark
// bytes together: 32 bytes in all with 8-byte pointers.
static_assert(sizeof(ScriptObject) == 4 * sizeof(void*), "the layout mark lies in the count word's padding");

ScriptObject::ScriptObject(Traits* traits, ScriptObject* delegate)
    : m_traits(traits)
{
    grumel::sampleAllocationInfo(this, reinterpret_cast<uintptr_t>(traits));
    // The object is its own container and its slot is still empty: the barrier needs neither
    // a search for the container nor a release of an old value, only the count of the new one.
    if (delegate) {
        grumel::GC::writeBarrier(grumel::collectorOf(this), this, &m_delegate, delegate);
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(delegate));
    }
}

ScriptObject::~ScriptObject()
{
    // Without the mark, the bytes at the traits' table offset may be a subclass's own fields, and
    // reading them as a table would release garbage.
    if (m_laidOutByTraits)
        releaseTableOfReapedObject();
    // Drops the count that the constructor or setDelegate took on the delegate.
    grumel::GC::clearRCSlot(&m_delegate);
}

void ScriptObject::releaseTableOfReapedObject()
{
    // A reaped object gives back its dynamic table now: what only the table held is counted
    // down and reaped in the same pass, and the table's block goes back to its allocator
    // instead of waiting, with all it holds, for the next full collection. A sweep's
    // finalizers leave the block to the sweep, which may have reclaimed it already.
    // The traits are read only while the collector's core lives: a core being destroyed has
    // left the collector, and the reaps after that meet objects whose traits are gone.
    // Dictionaries keep a heap table of their own, a collected object the reap does not own.
    grumel::GC* gc = grumel::collectorOf(this);
    if (!gc->zeroCountTable().isReaping() || gc->isCollecting() || !gc->core() || !m_traits)
        return;
    uint32_t offset = m_traits->tableOffset();
    if (offset == 0 || m_traits->isDictionary())
        return;
    InlineHashtable* table = embeddedTableAt(offset);
    // A table that never got its slots owns no storage, so there is nothing to give back.
    if (table->hasSlots())
        table->destroy();
}

namespace {

// The memory of a counted object, as RCObject's operator new takes it, with the collector's
// allocation inline: every script object is made through here.
void* allocCounted(grumel::GC* gc, size_t size)
{
    return gc->alloc(size, grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized | grumel::AllocRefCounted);
}

} // namespace

void* ScriptObject::allocInstance(grumel::GC* gc, Traits* traits, size_t nativeSize)
{
    // The larger size wins, since the traits may know of slots and a table beyond the native part:
    // a native size of 32 and a total of 56 allocate 56 bytes. Without traits the native size
    // stands alone.
    size_t size = std::max<size_t>(nativeSize, traits ? traits->totalSize() : 0);
    return allocCounted(gc, size);
}

namespace {

// The word at which the room for an instance's first table starts, or 0 when it gets none: a
// dynamic type with an embedded table whose fields, native ones included, end within the
// reach of the object's room mark.
uint32_t tableRoomWords(Traits* traits, size_t nativeSize)
{
    if (!traits || !(traits->flags() & traitsflag::kDynamic) || traits->tableOffset() == 0 || traits->isDictionary())
        return 0;
    // Rounds up to whole words, because the room is addressed in words from the object's start.
    // With 8-byte pointers, 60 bytes give (60 + 7) / 8 = 8 words.
    size_t words = (std::max<size_t>(nativeSize, traits->totalSize()) + sizeof(void*) - 1) / sizeof(void*);
    // The place is kept in a uint8_t, so 255 words is the furthest it can be. At 256 the answer is
    // 0 and the object is allocated without room.
    return words <= UINT8_MAX ? uint32_t(words) : 0;
}

} // namespace

// Sets roomWords in either case; 0 tells the maker that the memory has no room and must not be
// marked as having it. With 8-byte pointers, fields of 56 bytes give roomWords 7 and an allocation
// of 56 bytes plus the area for four pairs.
void* ScriptObject::allocInstanceWithTableRoom(grumel::GC* gc, Traits* traits, size_t nativeSize, uint32_t& roomWords)
{
    roomWords = tableRoomWords(traits, nativeSize);
    if (!roomWords)
        return allocInstance(gc, traits, nativeSize);
    size_t size = roomWords * sizeof(void*) + InlineHashtable::embeddedAreaBytes(kInitialTableCapacity);
    return allocCounted(gc, size);
}

void ScriptObject::setDelegate(ScriptObject* delegate)
{
    // Unlike in the constructor, the slot may already hold a delegate here, so this barrier has to
    // release the old value as well as count the new one.
    grumel::GC::writeBarrierRCSlot(&m_delegate, reinterpret_cast<uintptr_t>(delegate));
}

bool ScriptObject::isDynamic() const
{
    return m_traits && (m_traits->flags() & traitsflag::kDynamic);
}

bool ScriptObject::hasDynamicTableOffset() const
{
    return m_traits && m_traits->tableOffset() != 0;
}

AvmCore* ScriptObject::core() const
{
    return static_cast<AvmCore*>(grumel::collectorOf(this)->core());
}

void ScriptObject::throwScriptError(int32_t errorId, String* arg1) const
{
    if (Toplevel* toplevel = AvmCore::threadToplevel())
        toplevel->throwErrorById(errorId, arg1);
    // Without a toplevel the number itself is thrown, so the failure still reaches the
    // innermost exception frame.
    core()->throwAtom(AvmCore::intToAtom(errorId));
}

void ScriptObject::throwPropertyError(int32_t errorId, const Multiname& name, Traits* traits) const
{
    Toplevel* toplevel = AvmCore::threadToplevel();
    // throwAtom does not return, so the toplevel used below is not null.
    if (!toplevel)
        core()->throwAtom(AvmCore::intToAtom(errorId));
    toplevel->throwErrorOfClass(BuiltinClassId::ReferenceError, errorId, core()->multinameToErrorString(&name),
        core()->traitsToErrorString(traits));
}

// Turns the key into a public multiname for the other overload. An integer key 5 is reported as
// "5", while an object key leaves the text null.
void ScriptObject::throwPropertyError(int32_t errorId, Atom name, Traits* traits) const
{
    // Keys are strings or numbers; an object key is not converted, which could run script
    // code inside the thrower.
    String* text = nullptr;
    if (atomKind(name) == kStringType)
        text = static_cast<String*>(atomPointer(name));
    else if (atomKind(name) != kObjectType)
        text = core()->atomToString(name);
    Multiname multiname(core()->findPublicNamespace(), text);
    throwPropertyError(errorId, multiname, traits);
}

// The dynamic table.

void* ScriptObject::tableField() const
{
    // Needs traits with a non-zero table offset; an offset of 0 would point at the object's own
    // header. Callers ask hasDynamicTableOffset first or rely on the room mark, which implies it.
    return reinterpret_cast<char*>(const_cast<ScriptObject*>(this)) + m_traits->tableOffset();
}

// Null means either that the object can have no table or that its table is not made yet. For a
// dictionary the field holds a pointer to a heap table, otherwise the table itself lies in the
// object.
InlineHashtable* ScriptObject::existingTable() const
{
    if (!hasDynamicTableOffset())
        return nullptr;
    if (m_traits->isDictionary()) {
        HeapHashtable* heapTable = *static_cast<HeapHashtable**>(tableField());
        return heapTable && heapTable->table().hasSlots() ? &heapTable->table() : nullptr;
    }
    auto* table = static_cast<InlineHashtable*>(tableField());
    return table->hasSlots() ? table : nullptr;
}

InlineHashtable* ScriptObject::getDynamicTable()
{
    if (m_tableRoomWords) {
        // Made already, as it mostly is by now: no call to ask.
        auto* table = static_cast<InlineHashtable*>(tableField());
        if (!table->hasSlots())
            initDynamicTable(kInitialTableCapacity);
        return table;
    }
    if (hasDynamicTableOffset() && m_traits->isDictionary()) {
        auto** field = static_cast<HeapHashtable**>(tableField());
        if (!*field) {
            grumel::GC* gc = grumel::collectorOf(this);
            // The heap table is a collected object of its own, so the pointer to it must be stored
            // through the barrier for the collector to learn of the new reference.
            grumel::GC::writeBarrier(gc, this, field, new (gc) HeapHashtable(gc, kInitialTableCapacity));
        }
        return &(*field)->table();
    }
    // Does nothing when the table already exists, so this path serves both the first call and
    // later ones. The result is null when the object is not dynamic.
    initDynamicTable(kInitialTableCapacity);
    return existingTable();
}

void ScriptObject::initDynamicTable(int32_t capacity)
{
    // An object with room for its first table is dynamic and no dictionary, and keeps its table
    // at its traits' offset: only whether the table is made yet is left to ask.
    if (m_tableRoomWords && capacity > 0 && capacity <= kInitialTableCapacity) {
        auto* table = static_cast<InlineHashtable*>(tableField());
        if (table->hasSlots())
            return;
        table->setDontEnumSupport();
        // Uses the full four pairs whatever smaller capacity was asked for, since the room was
        // sized for exactly that: a request for 3 also gives 4.
        table->initializeEmbedded(reinterpret_cast<void**>(this) + m_tableRoomWords, this, kInitialTableCapacity);
        return;
    }
    if (capacity == 0 || !isDynamic() || !hasDynamicTableOffset() || m_traits->isDictionary() || existingTable())
        return;
    auto* table = static_cast<InlineHashtable*>(tableField());
    table->setDontEnumSupport();
    if (m_tableRoomWords && capacity <= kInitialTableCapacity) {
        table->initializeEmbedded(reinterpret_cast<void**>(this) + m_tableRoomWords, this, kInitialTableCapacity);
        return;
    }
    // Reached by objects without room and by requests too large for it. Asking for 10 pairs on an
    // object with room takes a separate block and leaves the room unused.
    table->initialize(grumel::collectorOf(this), capacity);
}

bool ScriptObject::getOwnDynamicProperty(Atom key, Atom& value)
{
    InlineHashtable* table = existingTable();
    if (!table)
        return false;
    value = table->findValue(key);
    // Zero is the mark for an absent key. A property that holds undefined is stored as
    // undefinedAtom and therefore counts as found, which ends a walk along the chain.
    return value != 0;
}

// Makes obj["12"] and obj[12] reach the same entry: the string "12" becomes the integer atom 12,
// the key the index methods build directly, while "abc" stays as it is. Stores and lookups must
// both pass through here or they would miss each other. The null string is returned early because
// it has no String to ask.
Atom ScriptObject::keyOf(Atom name) const
{
    if (atomKind(name) != kStringType || name == nullStringAtom)
        return name;
    Atom integer = static_cast<String*>(atomPointer(name))->toIntegerAtom();
    return integer ? integer : name;
}

// Expects a key already converted by keyOf. An object without a table is skipped, but its delegate
// is still searched. The walk ends only at a hit or a null delegate, so the chain must not contain
// a cycle. Zero means that no object had the key.
Atom ScriptObject::lookupAlongChain(ScriptObject* start, Atom key) const
{
    for (ScriptObject* object = start; object; object = object->m_delegate) {
        if (!object->hasDynamicTableOffset())
            continue;
        Atom value;
        if (object->getOwnDynamicProperty(key, value))
            return value;
    }
    return 0;
}

// Properties by name.

Atom ScriptObject::findOnPrototypeChain(Atom name, ScriptObject* start, Traits* traits)
{
    if (start) {
        Atom value = lookupAlongChain(start, keyOf(name));
        if (value)
            return value;
    }
    // The error names the traits handed in, those of the object first asked, and not those of the
    // last delegate searched.
    throwPropertyError(kReadSealedError, name, traits);
}

Atom ScriptObject::getAtomProperty(Atom name)
{
    // A sealed object has no dynamic properties of its own, so the search begins at its delegate
    // and a miss raises an error. A dynamic object begins with itself, and a miss there answers
    // undefined.
    if (!isDynamic())
        return findOnPrototypeChain(name, m_delegate, m_traits);
    Atom value = lookupAlongChain(this, keyOf(name));
    return value ? value : undefinedAtom;
}

void ScriptObject::setAtomProperty(Atom name, Atom value)
{
    // The throw does not return, so from here on a table can be made. The store goes to this
    // object even when a delegate holds the same name, which then shadows the delegate's value.
    if (!isDynamic() || !hasDynamicTableOffset())
        throwCannotCreateProperty(name);
    InlineHashtable* table = existingTable();
    if (!table)
        table = getDynamicTable();
    table->add(keyOf(name), value, AvmCore::threadToplevel());
}

// True means that the object permits deletion, not that something was removed: an absent name on a
// dynamic object also answers true.
bool ScriptObject::deleteAtomProperty(Atom name)
{
    if (!isDynamic())
        return false;
    if (InlineHashtable* table = existingTable())
        table->remove(keyOf(name));
    return true;
}

bool ScriptObject::hasAtomProperty(Atom name)
{
    // These tests come before the string is dereferenced below. An integer atom answers false
    // here; hasUintProperty is the query for integers.
    if (!isDynamic() || isNullOrUndefined(name) || atomKind(name) != kStringType)
        return false;
    // A name that was never interned cannot be a key.
    if (!static_cast<String*>(atomPointer(name))->isInterned())
        return false;
    InlineHashtable* table = existingTable();
    return table && table->contains(keyOf(name));
}

bool ScriptObject::getAtomPropertyIsEnumerable(Atom name)
{
    if (!isDynamic())
        return false;
    InlineHashtable* table = existingTable();
    return table && table->isEnumerable(keyOf(name));
}

void ScriptObject::setAtomPropertyIsEnumerable(Atom name, bool enumerable)
{
    if (!isDynamic() || !hasDynamicTableOffset())
        throwCannotCreateProperty(name);
    // With no table yet there is no entry to change, so the call does nothing, whereas a sealed
    // object has already raised an error above.
    if (InlineHashtable* table = existingTable())
        table->setEnumerable(keyOf(name), enumerable);
}

void ScriptObject::throwCannotCreateProperty(Atom name)
{
    throwPropertyError(kWriteSealedError, name, m_traits);
}

void ScriptObject::throwSlotTypeError(Atom value, Traits* type) const
{
    if (Toplevel* toplevel = AvmCore::threadToplevel())
        toplevel->throwErrorOfClass(BuiltinClassId::TypeError, kCheckTypeFailedError, core()->atomToErrorString(value),
            core()->traitsToErrorString(type));
    core()->throwAtom(AvmCore::intToAtom(kCheckTypeFailedError));
}

void ScriptObject::throwNotInstantiable()
{
    // A class object names the class its instances would have.
    Traits* named = m_traits && m_traits->instanceTraits() ? m_traits->instanceTraits() : m_traits;
    throwScriptError(kNotInstantiableError, core()->traitsToErrorString(named));
}

// Properties by multiname.

bool ScriptObject::isValidDynamicName(const Multiname& name)
{
    // Attributes, names with parts still to be supplied at run time and names without text are
    // ruled out. A true answer therefore guarantees a non-null name(), which the multiname methods
    // below dereference without asking again.
    if (name.isAttribute() || name.isRuntime() || !name.name())
        return false;
    if (NamespaceSet* set = name.namespaceSet())
        return set->containsAnyPublicNamespace();
    Namespace* ns = name.singleNamespace();
    return ns && ns->isPublic();
}

Atom ScriptObject::getMultinameProperty(const Multiname& name)
{
    // Being dynamic is not tested here, because getAtomProperty handles sealed objects itself by
    // searching their delegates.
    if (isValidDynamicName(name))
        return getAtomProperty(name.name()->toAtom());
    throwPropertyError(name.isNamespaceSet() ? kReadSealedNsError : kReadSealedError, name, m_traits);
}

void ScriptObject::setMultinameProperty(const Multiname& name, Atom value)
{
    // Testing for a sealed object here, ahead of setAtomProperty, lets the error carry the whole
    // multiname instead of the bare name.
    if (!isDynamic() || !isValidDynamicName(name))
        throwPropertyError(kWriteSealedError, name, m_traits);
    setAtomProperty(name.name()->toAtom(), value);
}

bool ScriptObject::deleteMultinameProperty(const Multiname& name)
{
    return isDynamic() && isValidDynamicName(name) && deleteAtomProperty(name.name()->toAtom());
}

bool ScriptObject::hasMultinameProperty(const Multiname& name)
{
    return isDynamic() && isValidDynamicName(name) && hasAtomProperty(name.name()->toAtom());
}

// Properties by index.

Atom ScriptObject::getUintProperty(uint32_t index)
{
    // 268435455 is the last index that can be an integer key; 268435456 is looked up as a string.
    if (index >= kIntegerKeyLimit || !isDynamic()) {
        // A miss never creates the decimal string.
        String* name = nullptr;
        if (!core()->findInternedUint(index, name))
            return undefinedAtom;
        if (index >= kIntegerKeyLimit)
            return getAtomProperty(name->toAtom());
        // The string is needed for the error text. The search turns it back into its integer key,
        // so an index of 7 still finds an entry stored under integer 7.
        return findOnPrototypeChain(name->toAtom(), m_delegate, m_traits);
    }
    Atom value = lookupAlongChain(this, AvmCore::uintToAtom(index));
    return value ? value : undefinedAtom;
}

void ScriptObject::setUintProperty(uint32_t index, Atom value)
{
    if (index >= kIntegerKeyLimit) {
        setAtomProperty(core()->internUint(index)->toAtom(), value);
        return;
    }
    // The decimal string is interned here only to name the property in the error; a successful
    // store below the limit creates no string.
    if (!isDynamic() || !hasDynamicTableOffset())
        throwCannotCreateProperty(core()->internUint(index)->toAtom());
    getDynamicTable()->add(AvmCore::uintToAtom(index), value, AvmCore::threadToplevel());
}

bool ScriptObject::delUintProperty(uint32_t index)
{
    if (index >= kIntegerKeyLimit)
        return deleteAtomProperty(core()->internUint(index)->toAtom());
    if (!isDynamic())
        return false;
    if (InlineHashtable* table = existingTable())
        table->remove(AvmCore::uintToAtom(index));
    return true;
}

bool ScriptObject::hasUintProperty(uint32_t index)
{
    // Interning first matters, because hasAtomProperty answers false for a string that is not
    // interned.
    if (index >= kIntegerKeyLimit)
        return hasAtomProperty(core()->internUint(index)->toAtom());
    if (!isDynamic())
        return false;
    InlineHashtable* table = existingTable();
    return table && table->contains(AvmCore::uintToAtom(index));
}

// Calls.

Atom ScriptObject::callProperty(const Multiname& name, int32_t argc, Atom* argv)
{
    Atom value = getMultinameProperty(name);
    // Both tests are needed before the cast below: a number or string atom holds no ScriptObject,
    // and the null object atom has the object kind but no object.
    if (atomKind(value) != kObjectType || value == nullObjectAtom)
        throwScriptError(kCallOfNonFunctionError, core()->multinameToErrorString(&name));
    // The receiver is this object even when the function was found on a delegate. Whatever the
    // caller had put in the receiver slot is overwritten.
    argv[0] = toAtom();
    return static_cast<ScriptObject*>(atomPointer(value))->call(argc, argv);
}

// The default for objects that cannot be called. The name used in the call is not known here, so a
// fixed word stands in the message; callProperty names the property itself when the value is no
// object.
Atom ScriptObject::call(int32_t argc, Atom* argv)
{
    throwScriptError(kCallOfNonFunctionError, core()->strings().value);
}

Atom ScriptObject::construct(int32_t argc, Atom* argv)
{
    throwScriptError(kConstructOfNonFunctionError);
}

Atom ScriptObject::getDescendants(const Multiname& name)
{
    throwScriptError(kDescendantsNotSupportedError, core()->traitsToErrorString(m_traits));
}

Atom ScriptObject::applyTypeArgs(int32_t argc, Atom* argv)
{
    throwScriptError(kTypeAppOfNonParamTypeError);
}

void ScriptObject::printDebugName(PrintWriter& writer) const
{
    if (m_traits && m_traits->hasName())
        writer.writeTraits(m_traits);
    else
        writer.writeCString("{}");
    writer.writeChar('@').writeHexAddr(uint64_t(toAtom()));
}

String* ScriptObject::formatObjectString()
{
    AvmCore* avm = core();
    // Remains the name when there are no traits or they have no name at all, giving "[object
    // null]".
    String* name = avm->newConstantStringLatin1("null");
    if (m_traits && m_traits->name()) {
        name = m_traits->name();
    } else if (m_traits && !m_traits->qualifiedName.name.empty()) {
        // A type loaded from a block carries its name as the block spells it.
        std::string_view text = m_traits->qualifiedName.name;
        // The length is passed explicitly, since a string_view need not end in a null byte.
        name = avm->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }
    String* text = avm->concatStrings(avm->newConstantStringLatin1("[object "), name);
    return avm->concatStrings(text, avm->cachedChar(']'));
}

// Enumeration.

int32_t ScriptObject::nextNameIndex(int32_t index)
{
    // Enumeration passes each answer back in as the next index until 0 comes back, which is also
    // the answer for a sealed object or one without a table. Delegates are not visited.
    InlineHashtable* table = isDynamic() ? existingTable() : nullptr;
    return table ? table->next(index) : 0;
}

Atom ScriptObject::nextName(int32_t index)
{
    InlineHashtable* table = isDynamic() ? existingTable() : nullptr;
    if (!table)
        return nullStringAtom;
    Atom key = table->keyAt(index);
    if (key <= undefinedAtom)
        return nullStringAtom;
    // The lowest bit is cleared before the key is handed out, so the result can differ in that bit
    // from what the table stores.
    return key & ~Atom(1);
}

Atom ScriptObject::nextValue(int32_t index)
{
    if (!isDynamic())
        return undefinedAtom;
    InlineHashtable* table = existingTable();
    if (!table)
        return nullStringAtom;
    // The key decides whether the entry is live, not the value, so a property that holds undefined
    // is still returned as undefined.
    Atom key = table->keyAt(index);
    if (key <= undefinedAtom)
        return nullStringAtom;
    return table->valueAt(index);
}

// Declared slots.

void* ScriptObject::slotAddress(uint32_t slot, uint8_t& kind) const
{
    // One word packs the slot's offset and kind. The slot must be below the size of
    // slotOffsetsAndKinds and the traits must be set; neither is checked here.
    uint32_t word = m_traits->slotOffsetsAndKinds()[slot];
    kind = slotWordKind(word);
    return slotWordAddress(this, word);
}

Atom ScriptObject::getSlotAtom(uint32_t slot)
{
    uint8_t kind;
    void* address = slotAddress(slot, kind);
    // Must precede the switch: a kind such as 9 has the bit set (9 & 8 is 8) but matches none of
    // the cases, and would fall to the default and be read as a double.
    if (kind & kSlotObjectBit) {
        auto* object = *static_cast<ScriptObject**>(address);
        return object ? object->toAtom() : nullObjectAtom;
    }
    switch (kind) {
    case Traits::SlotAtom:
        return *static_cast<Atom*>(address);
    case Traits::SlotString: {
        auto* string = *static_cast<String**>(address);
        return string ? string->toAtom() : nullStringAtom;
    }
    case Traits::SlotNamespace: {
        auto* ns = *static_cast<Namespace**>(address);
        // A null namespace is the bare kind tag with no pointer bits, which keeps its atom
        // distinct from a null string or a null object.
        return ns ? ns->toAtom() : kNamespaceType;
    }
    case Traits::SlotObject: {
        auto* object = *static_cast<ScriptObject**>(address);
        return object ? object->toAtom() : nullObjectAtom;
    }
    case Traits::SlotInt:
        return AvmCore::intToAtom(*static_cast<int32_t*>(address));
    case Traits::SlotUint:
        return AvmCore::uintToAtom(*static_cast<uint32_t*>(address));
    case Traits::SlotBoolean:
        return *static_cast<int32_t*>(address) ? trueAtom : falseAtom;
    default:
        return core()->doubleToAtom(*static_cast<double*>(address));
    }
}

ScriptObject* ScriptObject::slotObject(uint32_t slot)
{
    uint8_t kind;
    void* address = slotAddress(slot, kind);
    if (kind == Traits::SlotObject)
        return *static_cast<ScriptObject**>(address);
    if (kind == Traits::SlotAtom) {
        Atom atom = *static_cast<Atom*>(address);
        // The null object atom passes this test too and yields a null pointer, the same answer as
        // for an atom of another kind.
        if (atomKind(atom) == kObjectType)
            return static_cast<ScriptObject*>(atomPointer(atom));
    }
    return nullptr;
}

void ScriptObject::coerceAndSetSlotAtom(uint32_t slot, Atom value)
{
    uint8_t kind;
    void* address = slotAddress(slot, kind);
    Traits* type = m_traits->slotDeclaredType(slot);
    // Folds the pointer kinds into one value that has no case of its own, so they leave by the
    // default and share the code after the switch. The original kind is kept for the choice made
    // there.
    switch (isPointerKind(kind) ? uint8_t(Traits::SlotObject) : kind) {
    case Traits::SlotAtom:
        // A slot with a declared type cannot hold undefined and gets null instead; an untyped slot
        // keeps undefined.
        if (type && value == undefinedAtom)
            value = nullObjectAtom;
        atomWriteBarrier(grumel::collectorOf(this), this, static_cast<Atom*>(address), value);
        return;
    case Traits::SlotInt:
    // Both kinds store the same 32 bits and differ only when read. The number 4294967295 converts
    // to -1 here, and getSlotAtom reads it back from a uint slot as 4294967295.
    case Traits::SlotUint:
        *static_cast<int32_t*>(address) = core()->atomToInt32(value);
        return;
    case Traits::SlotBoolean:
        *static_cast<int32_t*>(address) = core()->atomToBoolean(value) ? 1 : 0;
        return;
    case Traits::SlotDouble:
        *static_cast<double*>(address) = core()->atomToNumber(value);
        return;
    default:
        break;
    }

    // Null and undefined both store a null pointer, whatever type the slot declares.
    uintptr_t pointer = 0;
    if (!isNullOrUndefined(value)) {
        // A string slot converts its value, while namespace and object slots accept only a value
        // of the right kind and raise an error otherwise. The store comes last, so a failure
        // leaves the old value in place.
        if (kind == Traits::SlotString) {
            pointer = reinterpret_cast<uintptr_t>(core()->atomToString(value));
        } else if (kind == Traits::SlotNamespace) {
            if (atomKind(value) != kNamespaceType)
                throwSlotTypeError(value, type);
            pointer = reinterpret_cast<uintptr_t>(atomPointer(value));
        } else {
            if (atomKind(value) != kObjectType)
                throwSlotTypeError(value, type);
            auto* object = static_cast<ScriptObject*>(atomPointer(value));
            // A slot without a declared type takes any object. With one, an object that has no
            // traits is refused, since it cannot be shown to be a subtype.
            if (type && !(object->traits() && object->traits()->isSubtypeOf(type)))
                throwSlotTypeError(value, type);
            pointer = reinterpret_cast<uintptr_t>(object);
        }
    }
    grumel::GC::writeBarrierRC(grumel::collectorOf(this), this, address, pointer);
}

// Collector support.

size_t ScriptObject::bytesUsed() const
{
    size_t size = m_traits && m_traits->totalSize() ? m_traits->totalSize() : sizeof(ScriptObject);
    if (hasDynamicTableOffset() && m_traits->isDictionary()) {
        // Read from the field directly, because existingTable would hide a heap table whose slots
        // are not made yet.
        if (HeapHashtable* heapTable = *static_cast<HeapHashtable**>(tableField()))
            size += heapTable->bytesUsed();
    } else if (InlineHashtable* table = existingTable()) {
        size += table->containerBytes();
    }
    return size;
}

bool ScriptObject::gcTrace(grumel::GC* gc, size_t cursor)
{
    // Marked before the traits are tested, since an object without traits can still hold a
    // delegate.
    gc->markPointer(m_delegate);
    if (!m_traits)
        return false;
    // Numeric and boolean slots match neither test and are passed over: their bits are values, not
    // references.
    for (uint32_t slot = 0; slot < m_traits->slotOffsetsAndKinds().size(); ++slot) {
        uint8_t kind;
        void* address = slotAddress(slot, kind);
        if (kind == Traits::SlotAtom)
            gc->markAtom(*static_cast<Atom*>(address));
        else if (isPointerKind(kind))
            gc->markPointer(*static_cast<void**>(address));
    }
    // A dictionary's heap table is a separate collected object, so marking its pointer is enough
    // here. An embedded table is part of this object, so its entries have to be marked from here.
    if (hasDynamicTableOffset() && m_traits->isDictionary())
        gc->markPointer(*static_cast<HeapHashtable**>(tableField()));
    else if (InlineHashtable* table = existingTable())
        table->markSlots(gc);
    return false;
}

String* QNameObject::get_localName()
{
    return localName();
}

Atom QNameObject::get_uri()
{
    // A missing URI answers the null object atom, and the test also keeps toAtom from being called
    // on a null String.
    String* text = uri();
    return text ? text->toAtom() : nullObjectAtom;
}

} // namespace pondrak
