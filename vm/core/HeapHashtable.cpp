/*
 * Implements maps of atoms around an embedded InlineHashtable, in a plain variant and in two that
 * reach their keys or values through weak references. The weak variants convert an atom with
 * makeWeakAtom on the way in and know the result by its double tag on the way out. Pairs whose
 * object died are dropped lazily, when an operation meets them or when a full table is pruned
 * before growing.
 */
#include "vm/core/HeapHashtable.h"

#include "gc/GC.h"
#include "vm/core/ScriptValueObject.h"
#include "vm/core/internal/CollectedBlocks.h"

namespace pondrak {

using grumel::GC;
using grumel::GCWeakRef;

namespace {

// Finalization matters here: the destructor gives back the counts that the table's slots hold.
constexpr int kTableFlags
    = grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized | grumel::AllocExactTrace;

// The cast is unchecked, so the atom must have passed isWeakRefAtom.
GCWeakRef* weakRefOf(Atom atom)
{
    return static_cast<GCWeakRef*>(atomPointer(atom));
}

// Atoms that stand for themselves rather than for an object.
bool isValueAtom(Atom atom)
{
    uintptr_t tag = atom & kAtomTagMask;
    return atom <= undefinedAtom || tag == kBooleanType || tag == kIntptrType;
}

} // namespace

// A real double is wrapped as well, so the double tag is unambiguous among converted atoms. Key
// lookup compares these atoms, and so relies on an object yielding the same weak reference each
// time.
Atom makeWeakAtom(GC* gc, Atom atom)
{
    if (isValueAtom(atom))
        return atom;
    return reinterpret_cast<Atom>(gc->getWeakRef(atomPointer(atom))) | kDoubleType;
}

bool isWeakRefAtom(Atom atom)
{
    // The second test excludes a bare double tag with no pointer behind it.
    return (atom & kAtomTagMask) == kDoubleType && atom > kDoubleType;
}

// InlineHashtableHolder

InlineHashtableHolder::InlineHashtableHolder(GC* gc, int32_t capacity)
{
    m_table.initialize(gc, capacity);
}

InlineHashtableHolder::~InlineHashtableHolder()
{
    m_table.destroy();
}

void* InlineHashtableHolder::operator new(size_t size, GC* gc)
{
    return gc->alloc(size, kTableFlags);
}

// One step is enough, as the container traces its own slots in steps.
bool InlineHashtableHolder::gcTrace(GC* gc, size_t cursor)
{
    gc->markPointer(m_table.container());
    return false;
}

// HeapHashtable

int32_t HeapHashtable::next(int32_t index)
{
    return m_table.next(index);
}

void HeapHashtable::add(Atom key, Atom value, Toplevel* toplevel)
{
    m_table.add(key, value, toplevel);
}

Atom HeapHashtable::get(Atom key)
{
    return m_table.get(key);
}

Atom HeapHashtable::remove(Atom key)
{
    return m_table.remove(key);
}

bool HeapHashtable::contains(Atom key)
{
    return m_table.contains(key);
}

size_t HeapHashtable::bytesUsed() const
{
    return allocatedSizeOf(this) + m_table.containerBytes();
}

// capacity counts slots, not pairs, hence the step of two with the value after its key. removeSlot
// only leaves markers, so nothing moves during the walk.
void HeapHashtable::pruneDeadReferences(bool values)
{
    Atom* slots = m_table.atoms();
    for (uint32_t i = 0; i < m_table.capacity(); i += 2) {
        Atom key = slots[i];
        if (key == 0 || key == undefinedAtom)
            continue;
        Atom atom = values ? slots[i + 1] : key;
        if (isWeakRefAtom(atom) && !weakRefOf(atom)->referent())
            m_table.removeSlot(i);
    }
}

// WeakKeyHeapHashtable

Atom WeakKeyHeapHashtable::existingWeakKey(Atom key) const
{
    // Value atoms are stored unchanged and so are looked up unchanged.
    if (isValueAtom(key))
        return key;
    void* object = atomPointer(key);
    // Only an object that has a weak reference can be a key; asking for one would make it.
    if (!(grumel::objectBitsOf(object) & grumel::BitHasWeakRef))
        return 0;
    return makeWeakAtom(grumel::collectorOf(object), key);
}

int32_t WeakKeyHeapHashtable::next(int32_t index)
{
    for (;;) {
        int32_t found = m_table.next(index);
        if (!found)
            return 0;
        Atom key = m_table.keyAt(found);
        if (!isWeakRefAtom(key) || weakRefOf(key)->get())
            return found;
        // The key's object died: drop the pair and continue from its slot.
        m_table.removeByIndex(found);
        // Removal leaves the table's iteration cache alone, so the search resumes after the
        // removed slot. If the first two pairs are dead, the walk returns index 3.
        index = found;
    }
}

void WeakKeyHeapHashtable::add(Atom key, Atom value, Toplevel* toplevel)
{
    GC* gc = grumel::collectorOf(m_table.container());
    // put answers true only for a new key, so replacing a value never prunes or grows.
    if (!m_table.put(makeWeakAtom(gc, key), value) || !m_table.isFull())
        return;
    // Pruning comes first because grow keeps the capacity when pairs have been removed: a table of
    // 8 slots with a dead key is rehashed into 8 slots, not 16.
    pruneDeadReferences(false);
    m_table.grow(toplevel);
}

Atom WeakKeyHeapHashtable::get(Atom key)
{
    Atom weakKey = existingWeakKey(key);
    return weakKey ? m_table.get(weakKey) : undefinedAtom;
}

Atom WeakKeyHeapHashtable::remove(Atom key)
{
    Atom weakKey = existingWeakKey(key);
    return weakKey ? m_table.remove(weakKey) : undefinedAtom;
}

bool WeakKeyHeapHashtable::contains(Atom key)
{
    Atom weakKey = existingWeakKey(key);
    return weakKey && m_table.contains(weakKey);
}

// WeakValueHeapHashtable

void WeakValueHeapHashtable::add(Atom key, Atom value, Toplevel* toplevel)
{
    GC* gc = grumel::collectorOf(m_table.container());
    if (!m_table.put(key, makeWeakAtom(gc, value)) || !m_table.isFull())
        return;
    // Here the values are the weak side, so they decide which pairs are dead.
    pruneDeadReferences(true);
    m_table.grow(toplevel);
}

Atom WeakValueHeapHashtable::get(Atom key)
{
    return readBack(key, m_table.get(key));
}

Atom WeakValueHeapHashtable::remove(Atom key)
{
    return readBack(key, m_table.remove(key));
}

Atom WeakValueHeapHashtable::readBack(Atom key, Atom value)
{
    if (!isWeakRefAtom(value))
        return value;
    void* target = weakRefOf(value)->get();
    if (!target) {
        // The nested calls end: remove takes the pair out and may come back here with the same
        // dead reference, but the next table removal finds no key and yields undefined, which is
        // returned as it is.
        remove(key);
        return undefinedAtom;
    }
    // The weak form lost the original tag, so it is rebuilt from the kind of target: a counted
    // object supplies its own atom.
    if (grumel::blockHeaderOf(target)->rcObject)
        return static_cast<ScriptValueObject*>(static_cast<grumel::RCObject*>(target))->toAtom();
    // Only doubles are stored by weak reference without a count of their own.
    return reinterpret_cast<Atom>(target) | kDoubleType;
}

} // namespace pondrak
