/*
 * Stores array elements and runs the Array natives on them. Elements lie in a dense window,
 * m_elements, starting at index m_firstIndex, or in the base object's property table once the
 * window would be too thinly filled. A 0 in the window is a hole, and m_presentCount must equal
 * the number of entries that are not 0. Single values enter through store, and goSparse moves a
 * whole window to the table. Natives such as _shift and _splice try a path on the window first and
 * otherwise use the virtual element operations, which also serve other objects with a length.
 */
#include "vm/library/Array/ArrayNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PlainObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/internal/ArrayIndex.h"
#include "vm/library/NativeClassFactory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pondrak {

namespace {

ScriptObject* createArrayInstance(ClassClosure* cls)
{
    return ArrayObject::create(cls, 0);
}

ScriptObject* createRestrictedArrayInstance(ClassClosure* cls)
{
    return RestrictedArrayObject::create(cls);
}

// True for plain arrays alone: a subclass has other traits. Callers use it before touching
// m_length directly, because another type's length has to go through its property.
bool isExactArray(ScriptObject* object)
{
    AvmCore* core = AvmCore::getActiveCore();
    return object->asArray() && core && object->traits() == core->builtinTraits().arrayTraits;
}

// Integer clamp of an int32 position over a length taken as int32.
uint32_t clampIndex(int32_t index, uint32_t length)
{
    int64_t l = int32_t(length);
    // With length 5, index -2 gives 3, -9 gives 0 and 7 gives 5. The sum is formed in 64 bits, so
    // a very negative index cannot overflow.
    if (index < 0)
        return uint32_t(std::max<int64_t>(l + index, 0));
    return uint32_t(std::min<int64_t>(l, index));
}

// Number clamp of a position over a length.
uint32_t clampNumber(double x, uint32_t length)
{
    if (std::isnan(x))
        return 0;
    if (x < 0) {
        // The sum is a double and is truncated last: -1.5 on a length of 5 gives 3.5 and so 3.
        // Negative infinity stays below 0 and gives 0.
        double p = x + length;
        return p >= 0 ? uint32_t(std::trunc(p)) : 0;
    }
    // Positive infinity ends at the length. The comparison comes before the cast, which therefore
    // sees just values that fit a uint32.
    return x > length ? length : uint32_t(std::trunc(x));
}

// ToInteger: NaN 0, otherwise truncation toward zero.
double toInteger(AvmCore* core, Atom value)
{
    double d = core->atomToNumber(value);
    // Infinities pass through unchanged, so the result still has to be clamped before it becomes
    // an integer.
    return std::isnan(d) ? 0 : std::trunc(d);
}

// Primitives, null and undefined all become a null pointer, the natives' common sign for a
// receiver they cannot work on.
ScriptObject* objectOrNull(Atom value)
{
    return isObjectAtom(value) ? atomToScriptObject(value) : nullptr;
}

// Null is allowed in, so this can be chained after objectOrNull without a test in between.
ArrayObject* arrayOf(ScriptObject* object)
{
    return object ? static_cast<ArrayObject*>(object->asArray()) : nullptr;
}

} // namespace

// Length of array-likes.

uint32_t arrayLikeLength(Toplevel* toplevel, ScriptObject* object)
{
    if (isExactArray(object))
        return static_cast<ArrayObject*>(object)->get_length();
    AvmCore* core = toplevel->core();
    Atom length = toplevel->getPublicProperty(object->toAtom(), core->internConstantStringLatin1("length"));
    // A length property can hold any value. It is made a number, then an int32, and read as
    // unsigned, so a missing length counts as 0.
    return uint32_t(core->atomToInt32(core->numberAtom(length)));
}

void setArrayLikeLength(Toplevel* toplevel, ScriptObject* object, uint32_t length)
{
    if (isExactArray(object)) {
        // An exact array drops the elements beyond the new length itself. For other objects the
        // property write below decides what happens.
        static_cast<ArrayObject*>(object)->set_length(length);
        return;
    }
    AvmCore* core = toplevel->core();
    toplevel->setPublicProperty(object->toAtom(), core->internConstantStringLatin1("length"), AvmCore::uintToAtom(length));
}

String* localeStringOf(Toplevel* toplevel, Atom value)
{
    AvmCore* core = toplevel->core();
    Multiname name(core->findPublicNamespace(), core->internConstantStringLatin1("toLocaleString"));
    Atom argv[1] = { value };
    // The call passes 0 arguments; argv holds only the receiver. The method is looked up on the
    // value's own traits, so each type can supply its own.
    Atom text = toplevel->callProperty(
        value, name, 0, argv, toplevel->vtableOf(value), toplevel->getBinding(toplevel->toTraits(value), name));
    // A script's toLocaleString may return something that is not a string, so the result is
    // converted once more.
    return core->atomToString(text);
}

String* joinArrayLike(Toplevel* toplevel, ScriptObject* object, String* separator)
{
    // The length is read once here. Callers that have already read it use the other overload, so
    // that a length property is not read twice.
    return joinArrayLike(toplevel, object, separator, arrayLikeLength(toplevel, object));
}

String* joinArrayLike(Toplevel* toplevel, ScriptObject* object, String* separator, uint32_t length)
{
    AvmCore* core = toplevel->core();
    // An array nested in itself, directly or deeply, joins by recursion through toString.
    core->checkStackForToplevel(toplevel);
    String* result = core->emptyString();
    for (uint32_t i = 0; i < length; i++) {
        // Converting elements can take long on a large length, so each round gives the core a
        // chance to interrupt the script.
        core->pollInterrupt(toplevel, i);
        // The read is virtual, so subclasses and objects that are not arrays answer with their own
        // elements.
        Atom element = object->getUintProperty(i);
        if (!isNullOrUndefined(element))
            result = core->concatStrings(result, core->atomToString(element));
        if (i + 1 < length)
            result = core->concatStrings(result, separator);
    }
    return result;
}

// Joining the four kinds with "and" keeps bit 4 only if all of them have it, while joining the
// other three with "or" shows it if even one does.
static_assert((kSpecialType & kBooleanType & kIntptrType & kDoubleType & 4) && !((kObjectType | kStringType | kNamespaceType) & 4),
    "the uncounted atoms alone carry the tag bit 4");

void ArrayElementHelper::releaseCountedEntries(const uintptr_t* slots, uint32_t count)
{
    atomRangeRelease(slots, count);
}

// Construction.

ArrayObject::ArrayObject(Traits* traits, ScriptObject* prototype, uint32_t capacity)
    : ScriptObject(traits, prototype)
    , m_elements(grumel::collectorOf(this), capacity)
    , m_firstIndex(isDynamic() ? 0 : kNoStorage)
{
    // An array's own fields are the ones its type counts: its table lies where the type says.
    markLaidOutByTraits();
}

// All count values are taken as present without a look at them, so none may be 0, the mark of a
// hole.
ArrayObject::ArrayObject(Traits* traits, ScriptObject* prototype, const Atom* values, uint32_t count)
    : ScriptObject(traits, prototype)
    , m_elements(grumel::collectorOf(this), count, values)
    , m_firstIndex(0)
    , m_presentCount(count)
    , m_length(count)
{
    markLaidOutByTraits();
}

// The same start, but the entries begin in the caller's memory at room, which has space for
// kElementRoom of them. newArrayOf lays that space out directly behind the object's fields.
ArrayObject::ArrayObject(Traits* traits, ScriptObject* prototype, const Atom* values, uint32_t count, void* room)
    : ScriptObject(traits, prototype)
    , m_elements(this, room, kElementRoom, values, count)
    , m_firstIndex(0)
    , m_presentCount(count)
    , m_length(count)
{
    markLaidOutByTraits();
}

void ArrayObject::makeRestricted()
{
    // A sealed type's constructor chose kNoStorage. Setting 0 opens an empty window, so natives
    // such as push can store, while m_restricted makes set_length ignore requests.
    m_firstIndex = 0;
    m_restricted = true;
}

ArrayObject::~ArrayObject()
{
    m_firstIndex = 0;
    m_presentCount = 0;
    m_length = 0;
}

// The capacity only reserves room. It gives the array no length and no elements.
ArrayObject* ArrayObject::create(ClassClosure* cls, uint32_t capacity)
{
    Traits* traits = cls->instanceTraits();
    void* memory = ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(ArrayObject));
    return new (memory) ArrayObject(traits, cls->prototypePtr(), capacity);
}

Atom ArrayObject::defaultValue()
{
    return objectDefaultValue(this);
}

String* ArrayObject::toString()
{
    return objectToString(this);
}

size_t ArrayObject::bytesUsed() const
{
    // Reserved room counts in full, also where the window uses less of it.
    return ScriptObject::bytesUsed() + size_t(m_elements.capacity()) * sizeof(Atom);
}

bool ArrayObject::gcTrace(grumel::GC* gc, size_t cursor)
{
    // The window's entries are traced in every call, whatever the cursor says; the cursor steers
    // only the base object's part.
    m_elements.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

void ArrayObject::printDebugName(PrintWriter& writer) const
{
    writer.writeCString("[]@").writeHexAddr(uint64_t(toAtom()));
}

// Element storage.

// The table operations by index, reaching the base class's table directly: the base
// operations pass indexes from 2^28 on to the virtual name operations, which would come back
// here.
namespace {
constexpr uint32_t kIntegerKeyLimit = 1u << 28;
}

// The calls name the base class to bypass virtual dispatch. Without that, the read would land in
// this class's getUintProperty, which calls tableGet again without end.
Atom ArrayObject::tableGet(uint32_t index)
{
    if (index < kIntegerKeyLimit)
        return ScriptObject::getUintProperty(index);
    // From 2^28 on the key is the interned decimal string of the index. The four table operations
    // must agree on this limit, or an entry stored under one key form would not be found under the
    // other.
    return ScriptObject::getAtomProperty(core()->internUint(index)->toAtom());
}

void ArrayObject::tableSet(uint32_t index, Atom value)
{
    if (index < kIntegerKeyLimit)
        ScriptObject::setUintProperty(index, value);
    else
        ScriptObject::setAtomProperty(core()->internUint(index)->toAtom(), value);
}

bool ArrayObject::tableDelete(uint32_t index)
{
    if (index < kIntegerKeyLimit)
        return ScriptObject::delUintProperty(index);
    return ScriptObject::deleteAtomProperty(core()->internUint(index)->toAtom());
}

bool ArrayObject::tableHas(uint32_t index)
{
    if (index < kIntegerKeyLimit)
        return ScriptObject::hasUintProperty(index);
    return ScriptObject::hasAtomProperty(core()->internUint(index)->toAtom());
}

Atom ArrayObject::windowEntry(uint32_t index) const
{
    if (m_firstIndex < 0)
        return 0;
    // The subtraction is unsigned, so one comparison checks both ends. With a window starting at
    // 10, index 7 wraps to 4294967293, which is beyond the window's length.
    uint32_t k = index - uint32_t(m_firstIndex);
    return k < m_elements.length() ? m_elements.get(k) : 0;
}

Atom ArrayObject::getUintProperty(uint32_t index)
{
    // A hole and an index outside the window both give 0 here and go on to the base lookup.
    if (Atom value = windowEntry(index))
        return value;
    return tableGet(index);
}

void ArrayObject::setUintProperty(uint32_t index, Atom value)
{
    store(index, value);
}

void ArrayObject::storeSparse(uint32_t index, Atom value)
{
    // 4294967295 is not an array index: it is stored as a plain property and leaves the length
    // alone, since adding one would wrap to 0.
    if (index != 0xFFFFFFFFu && m_length <= index)
        m_length = index + 1;
    // The window is moved out before the new value is stored, so afterwards all elements lie in
    // the table.
    if (m_firstIndex >= 0)
        goSparse();
    tableSet(index, value);
}

void ArrayObject::store(uint32_t index, Atom value)
{
    // A hole is 0; no script value is 0, so this never stores one by mistake.
    uint32_t n = m_elements.length();
    if (m_firstIndex >= 0) {
        uint32_t k = index - uint32_t(m_firstIndex);
        if (k < n) {
            // Filling a hole adds a present entry, and overwriting a value does not.
            if (!m_elements.get(k))
                m_presentCount++;
            m_elements.set(k, value);
            return;
        }
    }
    // A type without dynamic properties has nowhere to put an element. The error names the index,
    // as a number below 2^28 and as a string from there on.
    if (m_firstIndex == kNoStorage)
        throwCannotCreateProperty(
            index < (1u << 28) ? AvmCore::uintToAtom(index) : core()->internUint(index)->toAtom());
    // m_firstIndex is an int32, so the window cannot describe indexes from 2^31 on. They send the
    // whole array to the table.
    if (m_firstIndex == kSparse || index >= (1u << 31)) {
        storeSparse(index, value);
        return;
    }
    uint32_t d = uint32_t(m_firstIndex);
    // An empty window may start anywhere: storing at index 100 of an empty array makes a window of
    // one entry at 100, with no holes before it. Otherwise this is the plain append just past the
    // window's end.
    if (n == 0 || index == d + n) {
        if (n == 0)
            m_firstIndex = int32_t(index);
        if (m_length <= index)
            m_length = index + 1;
        m_elements.add(value);
        m_presentCount++;
        return;
    }
    if (index < d) {
        // This is the size the window would have if it reached down to the index. A window of 5
        // entries from 10 that has to take index 4 would need 6 + 5 = 11.
        uint64_t entries = uint64_t(d - index) + n;
        if (!isDenseEnough(entries, uint64_t(m_presentCount) + 1)) {
            storeSparse(index, value);
            return;
        }
        if (m_length <= index)
            m_length = index + 1;
        // Move the window down as far as the spare room allows, at least to the index.
        m_elements.setCapacity(std::max<uint32_t>(m_elements.capacity(), uint32_t(entries)));
        uint32_t spare = m_elements.capacity() - n;
        // At least d - index places are needed, and spare room is used for more. With the window
        // at 10, index 8 and 6 spare places, the shift is 6 and the window then starts at 4, so
        // the next stores below 8 need no move.
        uint32_t shift = std::max(d - index, std::min(d, spare));
        // The new places are holes, so the count rises by one only, for the value stored next.
        m_elements.insert(0, 0, shift);
        m_firstIndex = int32_t(d - shift);
        m_elements.set(index - uint32_t(m_firstIndex), value);
        m_presentCount++;
        return;
    }
    // Here the index lies above the window with a gap. For entries 0 to 4 and index 8 the window
    // would need 9 places.
    uint64_t entries = uint64_t(index - d) + 1;
    if (!isDenseEnough(entries, uint64_t(m_presentCount) + 1)) {
        storeSparse(index, value);
        return;
    }
    if (m_length <= index)
        m_length = index + 1;
    // The gap is filled with holes, 9 - 5 - 1 = 3 of them for indexes 5 to 7, so that add puts the
    // value at exactly the index.
    m_elements.insert(n, 0, uint32_t(entries) - n - 1);
    m_elements.add(value);
    m_presentCount++;
}

void ArrayObject::append(Atom value)
{
    // The position is the length, not the window's end, so holes between the two are kept.
    store(m_length, value);
}

void ArrayObject::goSparse()
{
    // Negative values stand for an array that is already sparse or has no storage, and both have
    // no window to move.
    if (m_firstIndex < 0)
        return;
    uint32_t d = uint32_t(m_firstIndex);
    uint32_t n = m_elements.length();
    // Mark the array sparse first: the base stores below must not come back to the window.
    m_firstIndex = kSparse;
    for (uint32_t k = 0; k < n; k++) {
        // Holes are not carried over: in the table a missing element is simply absent.
        if (Atom value = m_elements.get(k))
            tableSet(d + k, value);
    }
    m_elements.clear();
    m_presentCount = 0;
}

// Takes a position in the window, not an array index. The length stays as it is, since deleting an
// element does not shorten an array.
void ArrayObject::deleteDenseAt(uint32_t k)
{
    if (m_elements.get(k)) {
        m_elements.set(k, 0);
        m_presentCount--;
    }
    // When the last value is gone the window is emptied, so the next store can start it anywhere.
    if (m_presentCount == 0) {
        m_elements.resize(0);
        m_firstIndex = 0;
        return;
    }
    uint32_t n = m_elements.length();
    // Large windows that have become thin move to the table. Of 33 entries, 8 present ones keep
    // the window (36 is not below 33), and 7 no longer do (32 is).
    if (n >= 33 && 4 * uint64_t(m_presentCount) + 4 < n)
        goSparse();
}

// For bulk changes of the window, where following each value that comes or goes would be harder
// than counting anew.
void ArrayObject::countPresent()
{
    uint32_t count = 0;
    uint32_t n = m_elements.length();
    const uintptr_t* entries = m_elements.entries();
    for (uint32_t k = 0; k < n; k++)
        count += entries[k] != 0;
    m_presentCount = count;
}

bool ArrayObject::delUintProperty(uint32_t index)
{
    if (m_firstIndex >= 0) {
        uint32_t k = index - uint32_t(m_firstIndex);
        if (k < m_elements.length()) {
            // An index inside the window is settled here with true, even if it was already a hole.
            // The table is asked only for other indexes.
            deleteDenseAt(k);
            return true;
        }
    }
    return tableDelete(index);
}

bool ArrayObject::hasUintProperty(uint32_t index)
{
    return windowEntry(index) || tableHas(index);
}

// Properties by name: index names reach the elements.

Atom ArrayObject::getAtomProperty(Atom name)
{
    uint32_t index;
    if (arrayIndexOfName(name, index)) {
        if (Atom value = windowEntry(index))
            return value;
        // The lookup uses the number, not the name as given, so the string "5" and the number 5
        // reach the same element.
        return tableGet(index);
    }
    return ScriptObject::getAtomProperty(name);
}

// Reports the object's own properties without following its prototypes. RestrictedArrayObject uses
// it to look for an index on each object of its prototype chain.
bool ArrayObject::getOwnDynamicProperty(Atom key, Atom& value)
{
    uint32_t index;
    if (arrayIndexOfName(key, index)) {
        if (Atom entry = windowEntry(index)) {
            value = entry;
            return true;
        }
    }
    return ScriptObject::getOwnDynamicProperty(key, value);
}

void ArrayObject::setAtomProperty(Atom name, Atom value)
{
    uint32_t index;
    // An array without storage leaves index names to the base class too, which treats them like
    // any other name.
    if (m_firstIndex != kNoStorage && arrayIndexOfName(name, index)) {
        store(index, value);
        return;
    }
    ScriptObject::setAtomProperty(name, value);
}

bool ArrayObject::deleteAtomProperty(Atom name)
{
    uint32_t index;
    if (arrayIndexOfName(name, index))
        return delUintProperty(index);
    return ScriptObject::deleteAtomProperty(name);
}

bool ArrayObject::hasAtomProperty(Atom name)
{
    uint32_t index;
    if (arrayIndexOfName(name, index))
        return hasUintProperty(index);
    return ScriptObject::hasAtomProperty(name);
}

bool ArrayObject::getAtomPropertyIsEnumerable(Atom name)
{
    uint32_t index;
    // A value in the window has no attributes of its own and counts as enumerable. Elements in the
    // table are asked about by name in the base class.
    if (arrayIndexOfName(name, index) && windowEntry(index))
        return true;
    return ScriptObject::getAtomPropertyIsEnumerable(name);
}

// Enumeration: the window's present entries in index order, then the base table.

int32_t ArrayObject::nextNameIndex(int32_t index)
{
    // Positions 1 to n stand for the window's entries and larger ones for the base table's
    // positions, shifted by n. With 3 entries and a hole in the middle, the calls return 1, then
    // 3, then the base's positions plus 3, and 0 at the end.
    uint32_t n = m_firstIndex >= 0 ? m_elements.length() : 0;
    for (uint32_t k = uint32_t(index); k < n; k++) {
        if (m_elements.get(k))
            return int32_t(k + 1);
    }
    // If only holes were left in the window, index is still below n, and the base table must be
    // started at 0 instead of a negative position.
    int32_t base = ScriptObject::nextNameIndex(std::max<int32_t>(index - int32_t(n), 0));
    return base > 0 ? base + int32_t(n) : 0;
}

Atom ArrayObject::nextName(int32_t index)
{
    uint32_t n = m_firstIndex >= 0 ? m_elements.length() : 0;
    // Position 1 is the first entry, hence the minus one: with a window starting at 10, position 1
    // names index 10.
    if (index >= 1 && uint32_t(index) <= n)
        return AvmCore::uintToAtom(uint32_t(m_firstIndex) + uint32_t(index) - 1);
    return ScriptObject::nextName(index - int32_t(n));
}

Atom ArrayObject::nextValue(int32_t index)
{
    uint32_t n = m_firstIndex >= 0 ? m_elements.length() : 0;
    if (index >= 1 && uint32_t(index) <= n) {
        Atom value = m_elements.get(uint32_t(index) - 1);
        // The entry may have been deleted since its position was handed out, and the 0 of a hole
        // must not reach a script.
        return value ? value : undefinedAtom;
    }
    return ScriptObject::nextValue(index - int32_t(n));
}

// The length.

void ArrayObject::set_length(uint32_t newLength)
{
    // The request is dropped without an error. A restricted array's length changes only through
    // the window operations themselves.
    if (m_firstIndex == kNoStorage || m_restricted)
        return;
    uint32_t old = m_length;
    m_length = newLength;
    if (m_firstIndex == kSparse) {
        // Collect the index keys first: removing while walking would skip entries.
        std::vector<uint32_t> doomed;
        // The calls name the base class so that the walk covers the table alone. Keys that are not
        // indexes, such as named properties, are kept.
        for (int32_t i = ScriptObject::nextNameIndex(0); i > 0; i = ScriptObject::nextNameIndex(i)) {
            uint32_t index;
            if (arrayIndexOfName(ScriptObject::nextName(i), index) && index >= newLength)
                doomed.push_back(index);
        }
        for (uint32_t index : doomed)
            tableDelete(index);
        return;
    }
    uint32_t d = uint32_t(m_firstIndex);
    uint32_t n = m_elements.length();
    // Growing an array that has neither entries nor length needs no window, just the length set
    // above.
    if (n == 0 && old == 0)
        return;
    if (old > newLength) {
        // If the whole window lies at or beyond the new length, nothing of it is left and it can
        // start anew at 0.
        if (d >= newLength) {
            m_elements.resize(0);
            m_firstIndex = 0;
            m_presentCount = 0;
        } else if (newLength - d < n) {
            // A window over indexes 2 to 7 that is cut to length 5 keeps its first 3 entries. The
            // cut part may have held both values and holes, so the count is taken again.
            m_elements.resize(newLength - d);
            countPresent();
            if (m_presentCount == 0) {
                m_elements.resize(0);
                m_firstIndex = 0;
            }
        }
        return;
    }
    if (old < newLength) {
        if (n == 0) {
            // An empty window may start anywhere: nothing to extend.
            m_firstIndex = 0;
            d = 0;
        }
        // This is the size of a window that reaches the new length. Below 33 places it is extended
        // without a density test; above that, a thin window goes to the table.
        uint64_t entries = uint64_t(newLength) - d;
        if (entries >= 33 && !isDenseEnough(entries, m_presentCount)) {
            goSparse();
            return;
        }
        // With no entries at all the window stays empty, and the new length alone describes the
        // array.
        if (n == 0 && m_presentCount == 0)
            return;
        m_elements.resize(uint32_t(entries));
    }
}

// Instance natives.

Atom ArrayObject::pop()
{
    if (m_length == 0)
        return undefinedAtom;
    if (m_firstIndex < 0) {
        // The value is read first, because shortening the length removes it from the table.
        Atom value = getUintProperty(m_length - 1);
        set_length(m_length - 1);
        return value;
    }
    Atom value = undefinedAtom;
    uint32_t n = m_elements.length();
    // The last element is in the window only if the window reaches the length. If not, the array
    // ends in holes: the result is undefined and just the length drops.
    if (n != 0 && uint32_t(m_firstIndex) + n == m_length) {
        Atom entry = m_elements.removeLast();
        // A removed hole was not counted as present, so the count must not go down for it.
        if (entry) {
            value = entry;
            m_presentCount--;
        }
        if (m_elements.length() == 0)
            m_firstIndex = 0;
    } else if (n == 0) {
        m_firstIndex = 0;
    }
    m_length--;
    return value;
}

uint32_t ArrayObject::push(Atom* rest, uint32_t restCount)
{
    if (restCount == 0)
        return m_length;
    if (m_firstIndex >= 0) {
        uint32_t n = m_elements.length();
        // An empty window is placed at the length. Pushing onto an array of length 5 without
        // elements then stores at index 5 with no holes. The cap keeps the start within int32.
        if (n == 0)
            m_firstIndex = int32_t(std::min<uint32_t>(m_length, uint32_t(INT32_MAX)));
        uint32_t end = uint32_t(m_firstIndex) + n;
        // The gap is the holes between the window's end and the length. Entries 0 to 2 with length
        // 5 and two new values give a gap of 2 and 7 places in all.
        uint64_t gap = uint64_t(m_length) - end;
        uint64_t entries = uint64_t(m_length) - uint32_t(m_firstIndex) + restCount;
        // The window never holds an index of 2^31 or more.
        bool fits = uint64_t(m_length) + restCount <= kMaxDenseEnd
            && (gap == 0 || entries < 33 || isDenseEnough(entries, uint64_t(m_presentCount) + restCount));
        if (fits) {
            // The holes go in before the values, as insertArray appends directly after the last
            // entry.
            if (gap)
                m_elements.insert(n, 0, uint32_t(gap));
            m_elements.insertArray(m_elements.length(), rest, restCount);
            m_presentCount += restCount;
            m_length += restCount;
            return m_length;
        }
        goSparse();
    }
    // store raises m_length each time, so each value lands behind the one before.
    for (uint32_t i = 0; i < restCount; i++)
        store(m_length, rest[i]);
    return m_length;
}

uint32_t ArrayObject::unshift(Atom* rest, uint32_t restCount)
{
    if (restCount == 0)
        return m_length;
    // The moved elements could get indexes that the window cannot hold, so the array goes to the
    // table before anything moves.
    if (uint64_t(m_length) + restCount > kMaxDenseEnd)
        goSparse();
    if (m_firstIndex >= 0) {
        uint32_t n = m_elements.length();
        // Afterwards the window has to start at 0, so the holes in front of it need places too: a
        // start of 3 with 2 entries and 1 new value makes 6.
        uint64_t entries = uint64_t(n) + restCount + uint32_t(m_firstIndex);
        if (m_firstIndex == 0 || entries < 33 || isDenseEnough(entries, uint64_t(m_presentCount) + restCount)) {
            if (m_firstIndex != 0 && n != 0)
                m_elements.insert(0, 0, uint32_t(m_firstIndex));
            m_firstIndex = 0;
            m_elements.insertArray(0, rest, restCount);
            m_presentCount += restCount;
            m_length += restCount;
            return m_length;
        }
        goSparse();
    }
    uint32_t length = m_length;
    // The walk goes down from the top, so an element is moved before its place is written. A hole
    // deletes its target and so moves along.
    for (uint32_t i = length; i-- > 0;) {
        if (hasUintProperty(i))
            store(i + restCount, getUintProperty(i));
        else
            delUintProperty(i + restCount);
    }
    for (uint32_t k = 0; k < restCount; k++)
        store(k, rest[k]);
    // The stores raise the length only to the highest value present. Setting it here also counts
    // holes at the end.
    set_length(length + restCount);
    return m_length;
}

void ArrayObject::insertAt(int32_t index, Atom element)
{
    Toplevel* toplevel = AvmCore::threadToplevel();
    uint32_t length = arrayLikeLength(toplevel, this);
    // The index is clamped to the range from 0 to the length, and a negative one counts from the
    // end: -1 on five elements inserts before the last.
    uint32_t i = clampIndex(index, length);
    // A subclass may report a length that differs from m_length. The window can be changed
    // directly only when both agree.
    if (m_firstIndex >= 0 && m_length == length && length < 0xFFFFFFFFu) {
        uint32_t d = uint32_t(m_firstIndex);
        uint32_t n = m_elements.length();
        if (n == 0 && i == length) {
            store(i, element);
            return;
        }
        // The window must contain the position and end at the length. Then one insert moves the
        // whole tail, and no holes outside the window need care.
        if (d <= i && i <= d + n && d + n == length) {
            m_elements.insert(i - d, element);
            m_presentCount++;
            m_length++;
            return;
        }
    }
    // Moves the tail up by one from the end, so that each element is read before its place is
    // overwritten.
    for (uint32_t j = length; j > i; j--)
        setUintProperty(j, getUintProperty(j - 1));
    setUintProperty(i, element);
    setArrayLikeLength(toplevel, this, length + 1);
}

Atom ArrayObject::removeAt(int32_t index)
{
    Toplevel* toplevel = AvmCore::threadToplevel();
    uint32_t length = arrayLikeLength(toplevel, this);
    if (length == 0)
        return undefinedAtom;
    uint32_t i = clampIndex(index, length);
    // Clamping turns a position past the end into the length itself, which holds no element.
    if (i >= length)
        return undefinedAtom;
    if (m_firstIndex >= 0 && m_length == length) {
        uint32_t d = uint32_t(m_firstIndex);
        uint32_t n = m_elements.length();
        // The same condition as in insertAt, except that the position must be an entry and not the
        // place behind the last.
        if (d <= i && i < d + n && d + n == length) {
            Atom value = m_elements.removeAt(i - d);
            if (value)
                m_presentCount--;
            if (m_elements.length() == 0)
                m_firstIndex = 0;
            m_length--;
            return value ? value : undefinedAtom;
        }
    }
    Atom value = getUintProperty(i);
    for (uint32_t j = i + 1; j < length; j++)
        setUintProperty(j - 1, getUintProperty(j));
    // After the move the last place still holds a copy of the last element, which has to go before
    // the length is written.
    delUintProperty(length - 1);
    setArrayLikeLength(toplevel, this, length - 1);
    return value;
}

// Fast paths on the dense window.

bool ArrayObject::fastConcat(ArrayObject* other)
{
    if (m_firstIndex < 0 || other->m_firstIndex < 0 || !isExactArray(this) || !isExactArray(other))
        return false;
    uint64_t total = uint64_t(m_length) + other->m_length;
    uint32_t n = m_elements.length();
    if (n == 0)
        m_firstIndex = 0;
    uint32_t end = uint32_t(m_firstIndex) + m_elements.length();
    // Holes are needed for this array's missing tail and for the other's missing front. A window
    // ending at 3 with length 5, and another starting at 1, give 2 + 1 = 3.
    uint64_t gap = uint64_t(m_length) - end + uint32_t(other->m_firstIndex);
    uint64_t entries = total - uint32_t(m_firstIndex);
    uint64_t present = uint64_t(m_presentCount) + other->m_presentCount;
    // The array is already moved to the table before false is returned, so the caller's
    // element-wise appends go straight there.
    if (total > kMaxDenseEnd || !isDenseEnough(entries, present)) {
        goSparse();
        return false;
    }
    uint32_t otherCount = other->m_elements.length();
    // An array with length but no entries adds nothing except its length.
    if (otherCount == 0) {
        m_length = uint32_t(total);
        return true;
    }
    if (gap)
        m_elements.insert(m_elements.length(), 0, uint32_t(gap));
    for (uint32_t k = 0; k < otherCount; k++)
        m_elements.add(other->m_elements.get(k));
    m_presentCount += other->m_presentCount;
    m_length = uint32_t(total);
    return true;
}

bool ArrayObject::fastReverse()
{
    if (m_firstIndex < 0)
        return false;
    uint32_t n = m_elements.length();
    if (n == 0)
        return true;
    // With the window ending at the length, index i maps to length - 1 - i.
    uint32_t end = uint32_t(m_firstIndex) + n;
    // Holes at the end become leading entries. With entries at 2 to 4 and length 6, one hole is
    // added, and after the turn index 2 is found at 3. The two front holes need no entries, since
    // they land behind the window.
    if (end < m_length)
        m_elements.insert(n, 0, m_length - end);
    m_elements.reverse();
    m_firstIndex = 0;
    return true;
}

bool ArrayObject::fastShift(Atom& result)
{
    if (m_firstIndex < 0 || m_length == 0 || !isExactArray(this))
        return false;
    result = undefinedAtom;
    // A window that starts later has a hole at index 0. Moving its start down renumbers all
    // elements without touching an entry, and the result is undefined.
    if (m_firstIndex > 0) {
        m_firstIndex--;
    } else if (m_elements.length() != 0) {
        Atom entry = m_elements.removeAt(0);
        if (entry) {
            result = entry;
            m_presentCount--;
        }
        if (m_elements.length() == 0)
            m_firstIndex = 0;
    }
    m_length--;
    return true;
}

// Returns the removed elements, or null when the window cannot do the job; the caller then works
// element by element. The values to insert start at offset in source, whose window must begin at
// 0.
ArrayObject* ArrayObject::fastSplice(ClassClosure* arrayClass, uint32_t start, uint32_t insertCount,
    uint32_t deleteCount, ArrayObject* source, uint32_t offset)
{
    if (m_firstIndex < 0 || !isExactArray(this) || !source || source->m_firstIndex != 0)
        return nullptr;
    uint32_t sourceCount = source->m_elements.length();
    uint32_t valueCount = sourceCount > offset ? sourceCount - offset : 0;
    const Atom* values = valueCount ? source->m_elements.entries() + offset : nullptr;
    uint32_t d = uint32_t(m_firstIndex);
    uint32_t n = m_elements.length();
    // An insertion at the end of an array with an empty window can place the window there, so the
    // coverage test below succeeds.
    if (n == 0 && start == m_length && deleteCount == 0 && start < kMaxDenseEnd)
        d = m_firstIndex = int32_t(start);
    // The window must cover the whole range and reach the length, so that the tail moves in
    // one block.
    if (start < d || uint64_t(start) + deleteCount > uint64_t(d) + n || uint64_t(d) + n != m_length)
        return nullptr;
    // Limits the insertion to entries the source window really has.
    insertCount = std::min(insertCount, valueCount);
    if (uint64_t(m_length) - deleteCount + insertCount > kMaxDenseEnd)
        return nullptr;
    // The elements of a restricted array are hidden: a splice may add to them, not take any.
    if (m_restricted && deleteCount > 0)
        AvmCore::threadToplevel()->throwReferenceErrorNamed(kReadSealedError, core()->internUint(start), traits());
    ArrayObject* removed = ArrayObject::create(arrayClass, deleteCount);
    uint32_t k0 = start - d;
    if (insertCount == 0)
        values = nullptr;
    // Entries are copied before the window changes, holes included. That is why the removed
    // array's count is taken afterwards and its length is set separately.
    for (uint32_t k = 0; k < deleteCount; k++)
        removed->m_elements.add(m_elements.get(k0 + k));
    removed->m_length = deleteCount;
    removed->countPresent();
    if (removed->m_presentCount == 0)
        removed->m_elements.resize(0);
    if (source == this) {
        // Splicing an array into itself: read its entries out first.
        ArrayObject* copy = ArrayObject::create(arrayClass, insertCount);
        for (uint32_t k = 0; k < insertCount; k++)
            copy->m_elements.add(values[k]);
        m_elements.splice(k0, insertCount, deleteCount, copy->m_elements.entries());
    } else {
        m_elements.splice(k0, insertCount, deleteCount, values);
    }
    // The removed and inserted runs may both contain holes, so the present entries are counted
    // again.
    countPresent();
    m_length = m_length - deleteCount + insertCount;
    if (m_elements.length() == 0 || m_presentCount == 0) {
        m_elements.resize(0);
        m_firstIndex = 0;
    }
    return removed;
}

// Instances of sealed subclasses.

RestrictedArrayObject::RestrictedArrayObject(Traits* traits, ScriptObject* prototype)
    : ArrayObject(traits, prototype, 0)
{
    // The natives work on a window of their own that no property operation shows.
    makeRestricted();
}

RestrictedArrayObject* RestrictedArrayObject::create(ClassClosure* cls)
{
    Traits* traits = cls->instanceTraits();
    void* memory
        = ScriptObject::allocInstance(AvmCore::getActiveCore()->gc(), traits, sizeof(RestrictedArrayObject));
    return new (memory) RestrictedArrayObject(traits, cls->prototypePtr());
}

Atom RestrictedArrayObject::getAtomProperty(Atom name)
{
    // The search begins at the prototype, so the elements that natives keep in the window stay
    // invisible to property reads.
    return findOnPrototypeChain(name, getDelegate(), traits());
}

void RestrictedArrayObject::setAtomProperty(Atom name, Atom)
{
    throwCannotCreateProperty(name);
}

void RestrictedArrayObject::setAtomPropertyIsEnumerable(Atom name, bool)
{
    throwCannotCreateProperty(name);
}

Atom RestrictedArrayObject::getUintProperty(uint32_t index)
{
    // An element read gives what the prototype chain holds under the index, else undefined.
    Atom key = index < kIntegerKeyLimit ? AvmCore::uintToAtom(index) : core()->internUint(index)->toAtom();
    for (ScriptObject* object = getDelegate(); object; object = object->getDelegate()) {
        Atom value;
        // The nearest object on the chain that owns the key wins, and objects without a dynamic
        // table are passed over.
        if (object->hasDynamicTableOffset() && object->getOwnDynamicProperty(key, value))
            return value;
    }
    return undefinedAtom;
}

void RestrictedArrayObject::setUintProperty(uint32_t index, Atom)
{
    // Natives that fall back to element writes arrive here as well and raise this error, whereas
    // push stores into the window without coming through this method.
    throwCannotCreateProperty(core()->internUint(index)->toAtom());
}

// The class object.

ArrayClass::ArrayClass(VTable* cvtable)
    : ClassClosure(cvtable, &createArrayInstance)
{
    // Stays null if there is no toplevel or no Object class yet, and the Array prototype is then
    // created without a parent.
    ScriptObject* objectPrototype = nullptr;
    if (Toplevel* toplevel = this->toplevel()) {
        if (ClassClosure* object = toplevel->objectClass())
            objectPrototype = object->prototypePtr();
    }
    // The prototype of Array is itself an (empty) array.
    if (instanceTraits()) {
        Traits* traits = instanceTraits();
        void* memory = ScriptObject::allocInstance(grumel::collectorOf(this), traits, sizeof(ArrayObject));
        setPrototypePtr(new (memory) ArrayObject(traits, objectPrototype, 0));
    }
}

ClassClosure* ArrayClass::createClassClosure(VTable* cvtable)
{
    // The instance creators are registered before the class closure is built.
    ClassClosure::registerArrayProcs({ &createArrayInstance, &createArrayInstance, &createRestrictedArrayInstance });
    return newNativeClassClosure<ArrayClass>(cvtable);
}

namespace {
// Arrays are made at most this large up front; longer ones grow as they are filled.
constexpr uint32_t kLargestFilledArray = uint32_t(1) << 20;
}

ArrayObject* ArrayClass::newArray(uint32_t capacity)
{
    // The capacity is a hint and may be far larger than what is reserved; the array returned has
    // no elements.
    return ArrayObject::create(this, std::min<uint32_t>(capacity, kLargestFilledArray));
}

ArrayObject* ArrayClass::newArrayOf(const Atom* values, uint32_t count)
{
    Traits* traits = instanceTraits();
    // Both short ways need a dynamic type, since their constructors open a window at 0 without
    // asking whether the type may have elements.
    if (count <= ArrayObject::kElementRoom && (traits->flags() & traitsflag::kDynamic)) {
        // A few values go into room after the instance's fields: the array is one block.
        size_t fields = (std::max<size_t>(sizeof(ArrayObject), traits->totalSize()) + sizeof(void*) - 1) & ~(sizeof(void*) - 1);
        // The size of the fields was rounded up to whole pointers, with 8-byte pointers from 60 to
        // 64 for instance, so the entries behind them are aligned.
        size_t bytes = fields + tracedListRoomBytes(ArrayObject::kElementRoom);
        char* memory = static_cast<char*>(ScriptObject::allocInstance(grumel::collectorOf(this), traits, bytes));
        return new (memory) ArrayObject(traits, prototypePtr(), values, count, memory + fields);
    }
    if (count <= kLargestFilledArray && (traits->flags() & traitsflag::kDynamic)) {
        void* memory = ScriptObject::allocInstance(grumel::collectorOf(this), traits, sizeof(ArrayObject));
        return new (memory) ArrayObject(traits, prototypePtr(), values, count);
    }
    ArrayObject* array = newArray(count);
    // Larger arrays take the common way through push, which lets the storage grow as needed.
    array->push(const_cast<Atom*>(values), count);
    return array;
}

// Static natives: the receiver is any value.

Atom ArrayClass::_pop(Atom o)
{
    ScriptObject* object = objectOrNull(o);
    if (!object)
        return undefinedAtom;
    if (ArrayObject* array = arrayOf(object))
        return array->pop();
    Toplevel* toplevel = this->toplevel();
    uint32_t length = arrayLikeLength(toplevel, object);
    if (length == 0) {
        // The length is written even when it was already 0, so an object without a length property
        // is given one.
        setArrayLikeLength(toplevel, object, 0);
        return undefinedAtom;
    }
    Atom value = object->getUintProperty(length - 1);
    object->delUintProperty(length - 1);
    setArrayLikeLength(toplevel, object, length - 1);
    return value;
}

Atom ArrayClass::_reverse(Atom o)
{
    ScriptObject* object = objectOrNull(o);
    if (!object)
        return o;
    ArrayObject* array = arrayOf(object);
    // A subclass may override what an element access means, so only exact arrays are turned in the
    // window.
    if (array && isExactArray(array) && array->fastReverse())
        return o;
    uint32_t length = arrayLikeLength(toplevel(), object);
    // The early return also protects the subtraction below, which would wrap for a length of 0.
    if (length <= 1)
        return o;
    for (uint32_t i = 0, j = length - 1; i < j; i++, j--) {
        core()->pollInterrupt(toplevel(), i);
        // Both ends are read before either is written, since the first write destroys the value at
        // i.
        Atom front = object->getUintProperty(i);
        Atom back = object->getUintProperty(j);
        object->setUintProperty(i, back);
        object->setUintProperty(j, front);
    }
    return o;
}

namespace {

void appendArrayLike(Toplevel* toplevel, ArrayObject* result, ScriptObject* source)
{
    ArrayObject* array = arrayOf(source);
    // When fastConcat refuses, nothing has been appended yet, so the loop starts from the source's
    // first element.
    if (array && result->fastConcat(array))
        return;
    uint32_t length = arrayLikeLength(toplevel, source);
    for (uint32_t i = 0; i < length; i++) {
        toplevel->core()->pollInterrupt(toplevel, i);
        result->append(source->getUintProperty(i));
    }
}

} // namespace

ArrayObject* ArrayClass::_concat(Atom o, ArrayObject* args)
{
    Toplevel* toplevel = this->toplevel();
    ScriptObject* object = objectOrNull(o);
    // This first pass only estimates the capacity. The sum is kept in 64 bits and capped, so many
    // long arguments cannot wrap it to a small number.
    uint64_t capacity = object ? arrayLikeLength(toplevel, object) : 0;
    uint32_t argc = args ? args->get_length() : 0;
    for (uint32_t i = 0; i < argc; i++) {
        Atom value = args->getUintProperty(i);
        ScriptObject* arg = arrayOf(objectOrNull(value));
        capacity += arg ? arrayLikeLength(toplevel, arg) : 1;
    }
    ArrayObject* result = newArray(uint32_t(std::min<uint64_t>(capacity, 0xFFFFFFFFu)));
    // A receiver that is not an array adds nothing to the result, though its length went into the
    // estimate.
    if (object && arrayOf(object))
        appendArrayLike(toplevel, result, object);
    for (uint32_t i = 0; i < argc; i++) {
        Atom value = args->getUintProperty(i);
        // Array arguments are spread by one level, while any other value becomes a single element:
        // [1, 2] and 3 add 1, 2 and 3.
        if (ArrayObject* arg = arrayOf(objectOrNull(value)))
            appendArrayLike(toplevel, result, arg);
        else
            result->append(value);
    }
    return result;
}

Atom ArrayClass::_shift(Atom o)
{
    ScriptObject* object = objectOrNull(o);
    if (!object)
        return undefinedAtom;
    Atom result;
    ArrayObject* array = arrayOf(object);
    if (array && array->fastShift(result))
        return result;
    Toplevel* toplevel = this->toplevel();
    uint32_t length = arrayLikeLength(toplevel, object);
    if (length == 0) {
        setArrayLikeLength(toplevel, object, 0);
        return undefinedAtom;
    }
    result = object->getUintProperty(0);
    // Going upward moves each element down one place before its old place is overwritten. The last
    // place is then a leftover copy and is deleted.
    for (uint32_t i = 1; i < length; i++) {
        core()->pollInterrupt(toplevel, i);
        object->setUintProperty(i - 1, object->getUintProperty(i));
    }
    object->delUintProperty(length - 1);
    setArrayLikeLength(toplevel, object, length - 1);
    return result;
}

ArrayObject* ArrayClass::_slice(Atom o, double A, double B)
{
    ScriptObject* object = objectOrNull(o);
    if (!object)
        return nullptr;
    uint32_t length = arrayLikeLength(toplevel(), object);
    uint32_t s = clampNumber(A, length);
    // The end is raised to the start if it lies before it, so a reversed range gives an empty
    // array instead of a wrapped size. With length 5, the bounds -2 and 5 give 3 to 5, two
    // elements.
    uint32_t e = std::max(s, clampNumber(B, length));
    ArrayObject* result = newArray(e - s);
    ArrayObject* array = arrayOf(object);
    if (array && array->isDense() && isExactArray(array)) {
        // Holes stay holes in the copy when the source is dense.
        for (uint32_t i = s; i < e; i++) {
            core()->pollInterrupt(toplevel(), i);
            Atom value = array->getUintProperty(i);
            // undefined can be a stored value or the reading of a hole. The second test tells them
            // apart, and holes are not stored.
            if (value != undefinedAtom || array->hasUintProperty(i))
                result->setUintProperty(i - s, value);
        }
        // Holes at the end of the range raised no length, so it is set explicitly.
        result->set_length(e - s);
        return result;
    }
    for (uint32_t i = s; i < e; i++) {
        core()->pollInterrupt(toplevel(), i);
        result->setUintProperty(i - s, object->getUintProperty(i));
    }
    return result;
}

uint32_t ArrayClass::_unshift(Atom o, ArrayObject* args)
{
    ScriptObject* object = objectOrNull(o);
    if (!object)
        return 0;
    uint32_t argc = args ? args->get_length() : 0;
    ArrayObject* array = arrayOf(object);
    if (array && isExactArray(array)) {
        if (argc == 0)
            return array->get_length();
        // The argument array is dense from 0 without holes when the call made it; any other
        // goes in one value at a time, the last first.
        if (args->firstIndex() == 0 && args->presentCount() == argc && args->denseLength() == argc)
            return array->unshift(const_cast<Atom*>(args->denseEntries()), argc);
        // Going backward keeps the order: for a and b, first b is put in front, then a in front of
        // b.
        for (uint32_t i = argc; i-- > 0;) {
            Atom value = args->getUintProperty(i);
            array->unshift(&value, 1);
        }
        return array->get_length();
    }
    // Generic element-by-element unshift through the virtual operations.
    Toplevel* toplevel = this->toplevel();
    uint32_t length = arrayLikeLength(toplevel, object);
    // Moves from the top down, so no element is overwritten before it is read, and carries holes
    // along by deleting their targets.
    for (uint32_t j = length; j > 0; j--) {
        core()->pollInterrupt(toplevel, j);
        if (object->hasUintProperty(j - 1))
            object->setUintProperty(j - 1 + argc, object->getUintProperty(j - 1));
        else
            object->delUintProperty(j - 1 + argc);
    }
    for (uint32_t i = 0; i < argc; i++)
        object->setUintProperty(i, args->getUintProperty(i));
    setArrayLikeLength(toplevel, object, length + argc);
    return length + argc;
}

ArrayObject* ArrayClass::_splice(Atom o, ArrayObject* args)
{
    ScriptObject* object = objectOrNull(o);
    uint32_t argc = args ? args->get_length() : 0;
    if (!object || argc == 0)
        return nullptr;
    Toplevel* toplevel = this->toplevel();
    AvmCore* core = toplevel->core();
    uint32_t length = arrayLikeLength(toplevel, object);
    uint32_t start = clampNumber(toInteger(core, args->getUintProperty(0)), length);
    // With a start position alone, everything from there to the end is removed.
    uint32_t deleteCount = length - start;
    if (argc >= 2) {
        double dc = toInteger(core, args->getUintProperty(1));
        deleteCount = dc < 0 ? 0 : uint32_t(AvmCore::doubleToInt32(dc));
        // The count cannot reach past the end: length 5, start 3 and a count of 10 remove 2
        // elements.
        deleteCount = std::min(deleteCount, length - start);
    }
    uint32_t insertCount = argc > 2 ? argc - 2 : 0;
    if (ArrayObject* array = arrayOf(object)) {
        // The values to insert follow the start and the count in the arguments, hence the offset
        // 2. Null means nothing was changed, and the general way below takes over.
        if (ArrayObject* removed = array->fastSplice(this, start, insertCount, deleteCount, args, 2))
            return removed;
    }
    ArrayObject* removed = newArray(deleteCount);
    for (uint32_t i = 0; i < deleteCount; i++) {
        core->pollInterrupt(toplevel, i);
        removed->setUintProperty(i, object->getUintProperty(start + i));
    }
    int64_t delta = int64_t(insertCount) - int64_t(deleteCount);
    uint32_t end = start + deleteCount;
    if (delta >= 0) {
        // When the array grows, the tail moves up from its end. Removing 1 and inserting 3 at
        // index 1 of 5 moves 4 to 6, 3 to 5 and 2 to 4.
        for (uint32_t i = length; i-- > end;) {
            core->pollInterrupt(toplevel, i);
            object->setUintProperty(uint32_t(i + delta), object->getUintProperty(i));
        }
    } else {
        // When it shrinks, the tail moves down from its front. Removing 3 and inserting 1 at index
        // 1 of 6 moves 4 to 2 and 5 to 3, after which places 4 and 5 are deleted.
        for (uint32_t i = end; i < length; i++) {
            core->pollInterrupt(toplevel, i);
            object->setUintProperty(start + insertCount + (i - end), object->getUintProperty(i));
        }
        for (uint32_t i = uint32_t(length + delta); i < length; i++) {
            core->pollInterrupt(toplevel, i);
            object->delUintProperty(i);
        }
    }
    // The tail has been moved by now, so the new values overwrite nothing that is still needed.
    for (uint32_t k = 0; k < insertCount; k++)
        object->setUintProperty(start + k, args->getUintProperty(k + 2));
    setArrayLikeLength(toplevel, object, uint32_t(length + delta));
    return removed;
}

int32_t ArrayClass::_indexOf(Atom o, Atom searchElement, int32_t fromIndex)
{
    ScriptObject* object = objectOrNull(o);
    if (!object)
        return -1;
    AvmCore* core = toplevel()->core();
    uint32_t length = arrayLikeLength(toplevel(), object);
    for (uint32_t i = clampIndex(fromIndex, length); i < length; i++) {
        core->pollInterrupt(toplevel(), i);
        // Strict equality converts neither side, so searching for the string "1" does not find the
        // number 1.
        if (core->strictEquals(object->getUintProperty(i), searchElement) == trueAtom)
            return int32_t(i);
    }
    return -1;
}

int32_t ArrayClass::_lastIndexOf(Atom o, Atom searchElement, int32_t fromIndex)
{
    ScriptObject* object = objectOrNull(o);
    if (!object)
        return -1;
    AvmCore* core = toplevel()->core();
    uint32_t length = arrayLikeLength(toplevel(), object);
    int64_t i = clampIndex(fromIndex, length);
    // A clamped start equal to the length lies one past the last element. For an empty array this
    // makes i -1 and the loop is skipped, which is why i is signed and 64 bits wide.
    if (i == int64_t(length))
        i--;
    for (; i >= 0; i--) {
        core->pollInterrupt(toplevel(), uint64_t(i));
        if (core->strictEquals(object->getUintProperty(uint32_t(i)), searchElement) == trueAtom)
            return int32_t(i);
    }
    return -1;
}

// Iteration natives.

namespace {

// The callback's result for element i of the receiver.
Atom callBack(Toplevel* toplevel, ScriptObject* callback, Atom thisObject, ScriptObject* object, uint32_t i, Atom element)
{
    Atom argv[4] = { thisObject, element, AvmCore::uintToAtom(i), object->toAtom() };
    // The 3 counts the arguments after the receiver in argv[0]: the element, its index and the
    // object.
    return callback->call(3, argv);
}

void checkCallbackThis(Toplevel* toplevel, ScriptObject* callback, Atom thisObject)
{
    // A bound method already carries its receiver, so a caller may not supply another one.
    if (callback->asBoundMethod() && thisObject != nullObjectAtom)
        toplevel->throwTypeError(kCallbackThisObjectError);
}

} // namespace

bool ArrayClass::iterate(Toplevel* toplevel, Iteration kind, Atom o, ScriptObject* callback, Atom thisObject)
{
    ScriptObject* object = objectOrNull(o);
    // Without an object or a callback the answer is that of an empty array: false for Some, true
    // for the other kinds.
    if (!object || !callback)
        return kind != Iteration::Some;
    checkCallbackThis(toplevel, callback, thisObject);
    // The length is read once, so elements that the callback appends are not visited.
    uint32_t length = arrayLikeLength(toplevel, object);
    for (uint32_t i = 0; i < length; i++) {
        Atom result = callBack(toplevel, callback, thisObject, object, i, object->getUintProperty(i));
        // Only the value true itself counts. A callback that returns 1 ends Every with false and
        // does not satisfy Some.
        if (kind == Iteration::Every && result != trueAtom)
            return false;
        if (kind == Iteration::Some && result == trueAtom)
            return true;
    }
    return kind != Iteration::Some;
}

bool ArrayClass::_every(Atom o, FunctionObject* callback, Atom thisObject)
{
    return iterate(toplevel(), Iteration::Every, o, reinterpret_cast<ScriptObject*>(callback), thisObject);
}

bool ArrayClass::_some(Atom o, FunctionObject* callback, Atom thisObject)
{
    return iterate(toplevel(), Iteration::Some, o, reinterpret_cast<ScriptObject*>(callback), thisObject);
}

void ArrayClass::_forEach(Atom o, FunctionObject* callback, Atom thisObject)
{
    iterate(toplevel(), Iteration::ForEach, o, reinterpret_cast<ScriptObject*>(callback), thisObject);
}

ArrayObject* ArrayClass::_filter(Atom o, FunctionObject* function, Atom thisObject)
{
    // The result array exists before the checks, so an unusable receiver or callback gives an
    // empty array and not null.
    ArrayObject* result = newArray();
    ScriptObject* object = objectOrNull(o);
    auto* callback = reinterpret_cast<ScriptObject*>(function);
    if (!object || !callback)
        return result;
    Toplevel* toplevel = this->toplevel();
    checkCallbackThis(toplevel, callback, thisObject);
    uint32_t length = arrayLikeLength(toplevel, object);
    for (uint32_t i = 0; i < length; i++) {
        Atom element = object->getUintProperty(i);
        // The element was read before the call, so the value that was tested is appended even if
        // the callback replaced it in the object.
        if (callBack(toplevel, callback, thisObject, object, i, element) == trueAtom)
            result->append(element);
    }
    return result;
}

ArrayObject* ArrayClass::_map(Atom o, FunctionObject* function, Atom thisObject)
{
    ArrayObject* result = newArray();
    ScriptObject* object = objectOrNull(o);
    auto* callback = reinterpret_cast<ScriptObject*>(function);
    if (!object || !callback)
        return result;
    Toplevel* toplevel = this->toplevel();
    uint32_t length = arrayLikeLength(toplevel, object);
    // Each element contributes one result in index order, so the new array ends up as long as the
    // length read above.
    for (uint32_t i = 0; i < length; i++)
        result->append(callBack(toplevel, callback, thisObject, object, i, object->getUintProperty(i)));
    return result;
}

} // namespace pondrak
