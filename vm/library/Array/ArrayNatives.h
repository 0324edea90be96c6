#pragma once

// The script Array: its instances with their dense window and sparse table, its class object
// and the natives the compiled half of the class calls.

#include "vm/core/Atom.h"
#include "gc/GCHeap.h"
#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ListImpl.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class FunctionObject;
class Toplevel;
class VTable;

// Element policy of the dense window: an entry of 0 is a hole, and every removed entry
// becomes one.
struct ArrayElementHelper {
    static constexpr bool kTraced = true;
    static constexpr bool kAtoms = true;
    // Runs up to this long are released without a call when their tags show no count.
    static constexpr uint32_t kFewEntries = 4;
    static void store(const void* holder, uintptr_t* slot, Atom atom)
    {
        atomWriteBarrier(grumel::collectorOf(holder), holder, slot, atom);
    }
    static void storeFresh(const void* holder, uintptr_t* slot, Atom atom)
    {
        atomWriteBarrierNoDecrement(grumel::collectorOf(holder), holder, slot, atom);
    }
    static void storeFreshRun(const void* holder, uintptr_t* slots, const Atom* atoms, uint32_t count)
    {
        atomStoreFreshRun(holder, slots, atoms, count);
    }
    static Atom load(uintptr_t word) { return word; }
    static void release(uintptr_t* slots, uint32_t count) { atomRangeClear(slots, count); }
    // A short window of numbers, booleans and undefined values (all carry the tag bit 4, which no
    // counted atom does) holds no count: one AND per entry tells it, and the common small array
    // of numbers is dropped without a test per entry.
    static void releaseCounts(const uintptr_t* slots, uint32_t count)
    {
        if (count <= kFewEntries) {
            uintptr_t all = ~uintptr_t(0);
            for (uint32_t i = 0; i < count; i++)
                all &= slots[i];
            if (all & 4)
                return;
        }
        releaseCountedEntries(slots, count);
    }
    [[gnu::noinline]] static void releaseCountedEntries(const uintptr_t* slots, uint32_t count);
    static bool matches(uintptr_t word, Atom atom) { return word == atom; }
};
using ArrayElementList = ListImpl<Atom, ArrayElementHelper>;

// An instance of Array. Its elements live in a dense window (entry k holds index
// firstIndex + k, 0 is a hole) until the array becomes too thin for one; then every element
// moves to the dynamic-property table for good. firstIndex is kSparse then, and kNoStorage
// for instances of non-dynamic subclasses, which hold no elements of their own.
class ArrayObject : public ScriptObject {
public:
    static constexpr int32_t kSparse = -1;
    static constexpr int32_t kNoStorage = -2;
    // Where a window may end at most: indexes from 2^31 on live in the table.
    static constexpr uint64_t kMaxDenseEnd = uint64_t(1) << 31;

    ArrayObject(Traits* traits, ScriptObject* prototype, uint32_t capacity);
    // A dynamic instance whose window holds the values from index 0, made in one step: the
    // block sized for them once and filled in one pass.
    ArrayObject(Traits* traits, ScriptObject* prototype, const Atom* values, uint32_t count);
    // The same with the window's first block in room, tracedListRoomBytes(kElementRoom) zeroed
    // bytes of the instance's own memory after its fields, for at most kElementRoom values.
    static constexpr uint32_t kElementRoom = 4;
    ArrayObject(Traits* traits, ScriptObject* prototype, const Atom* values, uint32_t count, void* room);
    ~ArrayObject() override;
    // A new instance of the class's instance type, allocated with room for its slots.
    static ArrayObject* create(ClassClosure* cls, uint32_t capacity);

    Atom defaultValue() override;
    String* toString() override;
    size_t bytesUsed() const override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;
    ScriptObject* asArray() override { return this; }
    void printDebugName(PrintWriter& writer) const override;

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    bool getAtomPropertyIsEnumerable(Atom name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    bool getOwnDynamicProperty(Atom key, Atom& value) override;

    // The natives of Array.
    void insertAt(int32_t index, Atom element);
    Atom removeAt(int32_t index);
    uint32_t get_length() { return m_length; }
    void set_length(uint32_t newLength);
    Atom pop();
    uint32_t push(Atom* rest, uint32_t restCount);
    uint32_t unshift(Atom* rest, uint32_t restCount);

    // What the other natives ask of the storage.
    bool isDense() const { return m_firstIndex >= 0; }
    int32_t firstIndex() const { return m_firstIndex; }
    uint32_t denseLength() const { return m_elements.length(); }
    uint32_t presentCount() const { return m_presentCount; }
    // The window's entry k (0 for a hole).
    Atom denseEntry(uint32_t k) const { return m_elements.get(k); }
    const Atom* denseEntries() const { return m_elements.entries(); }
    void goSparse();
    // Appends the value at index length by the store rule.
    void append(Atom value);

    // The fast paths of the static natives; each answers whether it applied.
    bool fastConcat(ArrayObject* other);
    bool fastReverse();
    bool fastShift(Atom& result);
    // A new array of the deleted entries, or null when the path does not apply.
    // The inserted values are source's window entries from offset (source dense from 0).
    ArrayObject* fastSplice(ClassClosure* arrayClass, uint32_t start, uint32_t insertCount, uint32_t deleteCount,
        ArrayObject* source, uint32_t offset);

protected:
    // The instance keeps a hidden window: its length cannot be set, and splices may not
    // delete.
    void makeRestricted();

private:
    // The window entry of index i, or 0 when i is outside the window or a hole.
    Atom windowEntry(uint32_t index) const;
    void store(uint32_t index, Atom value);
    void storeSparse(uint32_t index, Atom value);
    Atom tableGet(uint32_t index);
    void tableSet(uint32_t index, Atom value);
    bool tableDelete(uint32_t index);
    bool tableHas(uint32_t index);
    void deleteDenseAt(uint32_t k);
    void countPresent();
    // Whether a window of entries entries holding present present ones may stay dense.
    static bool isDenseEnough(uint64_t entries, uint64_t present)
    {
        return entries < (uint64_t(1) << 31) && (entries <= 32 || entries <= 4 * present + 4);
    }

    ArrayElementList m_elements;
    int32_t m_firstIndex;
    uint32_t m_presentCount { 0 };
    uint32_t m_length { 0 };
    bool m_restricted { false };
};

// An instance of a sealed subclass of Array (unless the content's compatibility set asks for
// plain arrays): the natives work on its window, but no property operation reaches an
// element; reads search the prototype chain only and writes raise ReferenceError 1056.
class RestrictedArrayObject final : public ArrayObject {
public:
    RestrictedArrayObject(Traits* traits, ScriptObject* prototype);
    static RestrictedArrayObject* create(ClassClosure* cls);

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    void setAtomPropertyIsEnumerable(Atom name, bool enumerable) override;
    bool deleteAtomProperty(Atom) override { return false; }
    bool hasAtomProperty(Atom) override { return false; }
    bool getAtomPropertyIsEnumerable(Atom) override { return false; }
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t) override { return false; }
    bool hasUintProperty(uint32_t) override { return false; }
};

// An array-like object seen through its virtual property operations: the length of an exact
// Array is its own field, every other object's the public "length" as uint32.
uint32_t arrayLikeLength(Toplevel* toplevel, ScriptObject* object);
void setArrayLikeLength(Toplevel* toplevel, ScriptObject* object, uint32_t length);
// The value's own toLocaleString, called late-bound, as a string.
String* localeStringOf(Toplevel* toplevel, Atom value);
// The elements of an array-like converted to strings and joined by the separator; null and
// undefined elements give empty fields.
String* joinArrayLike(Toplevel* toplevel, ScriptObject* object, String* separator);
String* joinArrayLike(Toplevel* toplevel, ScriptObject* object, String* separator, uint32_t length);

class ArrayClass : public ClassClosure {
public:
    explicit ArrayClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);

    ArrayObject* newArray(uint32_t capacity = 0);
    ArrayObject* newArrayOf(const Atom* values, uint32_t count);

    Atom _pop(Atom o);
    Atom _reverse(Atom o);
    ArrayObject* _concat(Atom o, ArrayObject* args);
    Atom _shift(Atom o);
    ArrayObject* _slice(Atom o, double A, double B);
    uint32_t _unshift(Atom o, ArrayObject* args);
    ArrayObject* _splice(Atom o, ArrayObject* args);
    Atom _sort(Atom o, ArrayObject* args);
    Atom _sortOn(Atom o, Atom names, Atom options);
    int32_t _indexOf(Atom o, Atom searchElement, int32_t fromIndex);
    int32_t _lastIndexOf(Atom o, Atom searchElement, int32_t fromIndex);
    bool _every(Atom o, FunctionObject* callback, Atom thisObject);
    ArrayObject* _filter(Atom o, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom o, FunctionObject* callback, Atom thisObject);
    ArrayObject* _map(Atom o, FunctionObject* callback, Atom thisObject);
    bool _some(Atom o, FunctionObject* callback, Atom thisObject);

    // The iteration natives shared with the vector classes: the receiver any value.
    enum class Iteration { Every, Some, ForEach };
    static bool iterate(Toplevel* toplevel, Iteration kind, Atom o, ScriptObject* callback, Atom thisObject);
    // The sort native shared with the vector classes.
    static Atom sort(Toplevel* toplevel, ClassClosure* arrayClass, Atom o, ScriptObject* args);
};

} // namespace pondrak
