#pragma once

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/ListBlocks.h"
#include "vm/core/RandomBlock.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The growable lists of the VM and the player. One engine, ListImpl, serves every
// element kind; an element policy says how an entry is stored, read, released and
// traced. Every list keeps its length twice, plainly and XOR the process cookie inside
// its block, and checks that the two agree before it uses the length.

namespace pondrak {

using grumel::GC;

// The header of a list whose block is a collected, exactly traced object.
struct TracedListHeader {
    TracedListData* data;
    uint32_t length;
    // The block's capacity as its allocator records it, kept in the header's padding so
    // that appends need not ask the allocator.
    uint32_t capacity;
};

// The header of a list whose block lives outside the collector, counted as dependent
// memory of a collector.
struct ListHeader {
    ListData* data;
    GC* collector;
    uint32_t length;
    uint32_t capacity;
};

static_assert(sizeof(TracedListHeader) == 16 && sizeof(ListHeader) == 24, "list headers are two and three words");

constexpr uint32_t kListNotFound = 0xFFFFFFFF;

template <typename T, typename Helper> class ListImpl {
public:
    static constexpr bool kTraced = Helper::kTraced;
    using Stored = std::conditional_t<kTraced, uintptr_t, T>;
    using Header = std::conditional_t<kTraced, TracedListHeader, ListHeader>;

    ListImpl(GC* gc, uint32_t capacity, const T* initial = nullptr);
    // A traced list of the count entries of initial whose first block lies in room:
    // tracedListRoomBytes(roomCapacity) zeroed bytes of the memory of owner, the collected
    // object that holds the list, for at least count entries. A small list then costs no block
    // of its own to make and to free. The owner's marking covers the room's entries (a block
    // scanned whole covers them; an exactly traced owner's trace calls gcTrace) and stores
    // into them go through the owner's barrier; a list that outgrows the room, or is given a
    // new block, moves into a block of its own.
    ListImpl(const void* owner, void* room, uint32_t roomCapacity, const T* initial, uint32_t count);
    ~ListImpl();
    ListImpl(const ListImpl&) = delete;
    ListImpl& operator=(const ListImpl&) = delete;

    // The checked length.
    uint32_t length() const
    {
        check();
        return m_header.length;
    }
    uint32_t capacity() const { return blockCapacity(); }
    bool isDestroyed() const { return !m_header.data; }
    GC* collector() const;

    // Entries below the length; an index at or beyond it reads as the cleared entry.
    [[gnu::always_inline]] inline T get(uint32_t index) const;
    void set(uint32_t index, T entry);

    [[gnu::always_inline]] inline void add(T entry);
    void insert(uint32_t index, T entry, uint32_t count = 1);
    void insertArray(uint32_t index, const T* entries, uint32_t count);
    void splice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const T* entries);
    void spliceFromList(
        uint32_t start, uint32_t insertCount, uint32_t deleteCount, const ListImpl& other, uint32_t offset);
    void addAll(const ListImpl& other);
    void resize(uint32_t length);
    void setCapacity(uint32_t capacity);
    void clear();
    uint32_t indexOf(T entry) const;
    uint32_t lastIndexOf(T entry) const;
    T removeAt(uint32_t index);
    T removeLast();
    void reverse();
    uint32_t removeCollected();
    [[gnu::always_inline]] inline void destroy();

    // Sets the length without clearing; grows the block when it is too small, so that
    // the length never runs past the block.
    void setLength(uint32_t length);
    void setLengthField(uint32_t length) { setLength(length); }

    __attribute__((noinline)) void ensureCapacity(uint32_t needed);
    void gcTrace(GC* gc) const
    {
        if constexpr (kTraced) {
            if (m_header.data && m_header.data->inOwner)
                markTracedListRoom(gc, m_header.data, std::min(m_header.length, m_header.capacity), Helper::kAtoms);
            else
                gc->markPointer(m_header.data);
        }
    }

    [[noreturn]] static void lengthCheckFailed() { listIntegrityFailure(); }

    // The entries, valid below the length until the next change of the list.
    const Stored* entries() const { return m_header.data ? entriesOf(m_header.data) : nullptr; }

private:
    using Block = std::conditional_t<kTraced, TracedListData, ListData>;

    static Stored* entriesOf(Block* block)
    {
        if constexpr (kTraced)
            return reinterpret_cast<Stored*>(reinterpret_cast<char*>(block) + TracedListData::kEntriesOffset);
        else
            return reinterpret_cast<Stored*>(reinterpret_cast<char*>(block) + listDataEntriesOffset(sizeof(T)));
    }
    Stored* words() const { return entriesOf(m_header.data); }
    // The collected object that holds a traced list's entries, which barriers go through, and
    // where the entries start in it.
    void* holder() const { return const_cast<void*>(tracedListHolder(m_header.data)); }
    size_t entriesOffsetInHolder() const
    {
        return size_t(reinterpret_cast<const char*>(words()) - static_cast<const char*>(holder()));
    }
    void check() const
    {
        if (!m_header.data)
            return;
        checkListLength(m_header.length, m_header.data->lengthWord);
    }
    uint32_t blockCapacity() const { return m_header.capacity; }
    static uint32_t capacityOf(Block* block)
    {
        if constexpr (kTraced)
            return tracedListCapacity(block);
        else
            return unmanagedListCapacity(block, sizeof(T));
    }
    // A block for capacity entries and the entries it has room for. Traced blocks come
    // cleared; the entries of an unmanaged block hold anything, as those past a list's length
    // may: what makes them part of the list stores them or clears them.
    // With `copied`, the caller writes the entries below it at once: they need no clearing.
    Block* allocBlock(uint32_t capacity, uint32_t& granted, uint32_t copied = 0) const;
    void replaceBlock(Block* block, uint32_t capacity);
    void dropBlock();
    void writeLength(uint32_t length);
    __attribute__((noinline)) void ensureNeeded(uint32_t length, uint32_t count);
    // The append of a list that has no room left (or no block).
    __attribute__((noinline)) void addGrowing(T entry);
    // destroy of a list whose entries lie in a block of their own.
    __attribute__((noinline)) void destroyBlock();
    // Makes room for count entries at index (at the end when index is past it), leaving
    // the opened entries cleared and the length unchanged; answers where they start.
    uint32_t openGap(uint32_t index, uint32_t count);

    // Stores into slots that hold nothing counted, or replaces what a slot holds.
    void storeFresh(uint32_t index, T entry)
    {
        if constexpr (kTraced)
            Helper::storeFresh(holder(), &words()[index], entry);
        else
            words()[index] = entry;
    }
    // The first count entries of a list that holds none yet.
    void storeFreshEntries(const T* initial, uint32_t count)
    {
        if constexpr (kTraced)
            storeFreshEntries(holder(), initial, count);
        else
            storeFreshEntries(nullptr, initial, count);
    }
    // The same where the caller knows the collected object that holds the entries.
    void storeFreshEntries(const void* holder, const T* initial, uint32_t count)
    {
        if constexpr (requires(uintptr_t* slots, const T* values) { Helper::storeFreshRun(nullptr, slots, values, 0u); }) {
            Helper::storeFreshRun(holder, words(), initial, count);
        } else {
            for (uint32_t i = 0; i < count; i++)
                storeFresh(i, initial[i]);
        }
    }
    void storeReplacing(uint32_t index, T entry)
    {
        if constexpr (kTraced)
            Helper::store(holder(), &words()[index], entry);
        else
            words()[index] = entry;
    }
    static T load(Stored word)
    {
        if constexpr (kTraced)
            return Helper::load(word);
        else
            return word;
    }
    // Releases entries [from, from + count) and stores the kind's cleared entry.
    void releaseRange(uint32_t from, uint32_t count)
    {
        if (!count)
            return;
        if constexpr (kTraced)
            Helper::release(&words()[from], count);
        else
            std::memset(&words()[from], 0, count * sizeof(Stored));
    }
    // Moves count entries within the block, clearing what the move left behind.
    void moveEntries(uint32_t to, uint32_t from, uint32_t count);

    Header m_header {};
};

// Element policies of the traced kinds.

template <typename T> struct GCListHelper {
    static constexpr bool kTraced = true;
    static constexpr bool kAtoms = false;
    static void store(const void* holder, uintptr_t* slot, T* entry)
    {
        GC::writeBarrier(grumel::collectorOf(holder), holder, slot, entry);
    }
    static void storeFresh(const void* holder, uintptr_t* slot, T* entry) { store(holder, slot, entry); }
    static T* load(uintptr_t word) { return reinterpret_cast<T*>(word); }
    static void release(uintptr_t* slots, uint32_t count) { std::memset(slots, 0, count * sizeof(uintptr_t)); }
    static bool matches(uintptr_t word, T* entry) { return word == reinterpret_cast<uintptr_t>(entry); }
};

template <typename T> struct RCListHelper {
    static constexpr bool kTraced = true;
    static constexpr bool kAtoms = false;
    static void store(const void* holder, uintptr_t* slot, T* entry)
    {
        GC::writeBarrierRC(grumel::collectorOf(holder), holder, slot, reinterpret_cast<uintptr_t>(entry));
    }
    static void storeFresh(const void* holder, uintptr_t* slot, T* entry) { store(holder, slot, entry); }
    static T* load(uintptr_t word) { return reinterpret_cast<T*>(word); }
    static void release(uintptr_t* slots, uint32_t count)
    {
        for (uint32_t i = 0; i < count; i++)
            GC::clearRCSlot(&slots[i]);
    }
    static bool matches(uintptr_t word, T* entry) { return word == reinterpret_cast<uintptr_t>(entry); }
};

// Entries are the objects' weak references; reading one gives the object, or null once
// the collector reclaimed it.
template <typename T> struct WeakRefListHelper {
    static constexpr bool kTraced = true;
    static constexpr bool kAtoms = false;
    static void store(const void* holder, uintptr_t* slot, T* entry)
    {
        GC* gc = grumel::collectorOf(holder);
        GC::writeBarrier(gc, holder, slot, entry ? gc->getWeakRef(entry) : nullptr);
    }
    static void storeFresh(const void* holder, uintptr_t* slot, T* entry) { store(holder, slot, entry); }
    static T* load(uintptr_t word)
    {
        return word ? static_cast<T*>(reinterpret_cast<grumel::GCWeakRef*>(word)->get()) : nullptr;
    }
    static void release(uintptr_t* slots, uint32_t count) { std::memset(slots, 0, count * sizeof(uintptr_t)); }
    // A null argument matches an empty entry and one whose object was collected.
    static bool matches(uintptr_t word, T* entry) { return load(word) == entry; }
};

// Element policy of the unmanaged kinds: plain values in FixedMalloc memory.
template <typename T> struct DataListHelper {
    static constexpr bool kTraced = false;
    static bool matches(T word, T entry) { return word == entry; }
};

template <typename T> using GCList = ListImpl<T*, GCListHelper<T>>;
template <typename T> using RCList = ListImpl<T*, RCListHelper<T>>;
template <typename T> using WeakRefList = ListImpl<T*, WeakRefListHelper<T>>;
template <typename T> using UnmanagedPointerList = ListImpl<T*, DataListHelper<T*>>;
template <typename T> using DataList = ListImpl<T, DataListHelper<T>>;

// Implementation.

template <typename T, typename H> ListImpl<T, H>::ListImpl(GC* gc, uint32_t capacity, const T* initial)
{
    initializeProcessRandomBlock();
    uint32_t c = std::max<uint32_t>(4, capacity);
    if constexpr (kTraced) {
        if (c > kMaxTracedListCapacity)
            grumel::GCHeap::abortObjectTooLarge();
        TracedListData* block = allocTracedListBlock(gc, c, H::kAtoms);
        replaceBlock(block, capacityOf(block));
    } else {
        if (c > unmanagedListCapacityLimit(sizeof(T)))
            grumel::GCHeap::abortObjectTooLarge();
        m_header.collector = gc;
        uint32_t granted;
        ListData* block = allocUnmanagedListBlock(gc, c, sizeof(T), granted);
        replaceBlock(block, granted);
    }
    if (!initial)
        return;
    if (capacity >= kMaxListLength)
        grumel::GCHeap::abortObjectTooLarge();
    storeFreshEntries(initial, capacity);
    writeLength(capacity);
}

template <typename T, typename H>
ListImpl<T, H>::ListImpl(const void* owner, void* room, uint32_t roomCapacity, const T* initial, uint32_t count)
{
    static_assert(kTraced, "only a traced list lies in its owner's memory");
    initializeProcessRandomBlock();
    if (count > roomCapacity)
        grumel::GCHeap::abortObjectTooLarge();
    m_header.data = placeTracedListBlockInOwner(room, owner, 0);
    m_header.capacity = roomCapacity;
    storeFreshEntries(owner, initial, count);
    writeLength(count);
}

template <typename T, typename H> ListImpl<T, H>::~ListImpl()
{
    if (m_header.data)
        destroy();
    m_header.length = 0;
    if constexpr (!kTraced)
        m_header.collector = nullptr;
}

template <typename T, typename H> GC* ListImpl<T, H>::collector() const
{
    if constexpr (kTraced)
        return m_header.data ? grumel::collectorOf(holder()) : nullptr;
    else
        return m_header.collector;
}

template <typename T, typename H> T ListImpl<T, H>::get(uint32_t index) const
{
    check();
    if (index >= m_header.length) [[unlikely]]
        return load(Stored {});
    return load(words()[index]);
}

template <typename T, typename H> void ListImpl<T, H>::set(uint32_t index, T entry)
{
    check();
    if (index >= m_header.length) [[unlikely]]
        return;
    storeReplacing(index, entry);
}

template <typename T, typename H> void ListImpl<T, H>::add(T entry)
{
    // Every field is read once into a local before the first store: the entry's store may
    // alias any of them for the compiler, which would otherwise read each again after it.
    // A list without room (one without a block has capacity 0) takes the slow path, which
    // checks first. The capacity stays below the longest length (replaceBlock), so a list
    // with room is short of it too.
    uint32_t length = m_header.length;
    Block* data = m_header.data;
    uint32_t cookie = listIntegrityCookie();
    if (length >= blockCapacity()) [[unlikely]] {
        addGrowing(entry);
        return;
    }
    if ((length ^ cookie) != data->lengthWord) [[unlikely]]
        lengthCheckFailed();
    if constexpr (kTraced)
        H::storeFresh(tracedListHolder(data), &entriesOf(data)[length], entry);
    else
        entriesOf(data)[length] = entry;
    data->lengthWord = (length + 1) ^ cookie;
    m_header.length = length + 1;
}

template <typename T, typename H> void ListImpl<T, H>::addGrowing(T entry)
{
    uint32_t length = m_header.length;
    check();
    if (length + 1 >= kMaxListLength)
        grumel::GCHeap::abortObjectTooLarge();
    if (length >= blockCapacity())
        ensureNeeded(length, 1);
    storeFresh(length, entry);
    writeLength(length + 1);
}

template <typename T, typename H> void ListImpl<T, H>::insert(uint32_t index, T entry, uint32_t count)
{
    uint32_t at = openGap(index, count);
    for (uint32_t i = 0; i < count; i++)
        storeFresh(at + i, entry);
    writeLength(m_header.length + count);
}

template <typename T, typename H> void ListImpl<T, H>::insertArray(uint32_t index, const T* entries, uint32_t count)
{
    uint32_t at = openGap(index, count);
    if (entries) {
        for (uint32_t i = 0; i < count; i++)
            storeFresh(at + i, entries[i]);
    }
    writeLength(m_header.length + count);
}

template <typename T, typename H> uint32_t ListImpl<T, H>::openGap(uint32_t index, uint32_t count)
{
    check();
    uint32_t length = m_header.length;
    ensureNeeded(length, count);
    if (index >= length) {
        // Past the length an unmanaged block holds anything.
        if constexpr (!kTraced)
            std::memset(&words()[length], 0, size_t(count) * sizeof(Stored));
        return length;
    }
    moveEntries(index + count, index, length - index);
    return index;
}

template <typename T, typename H>
void ListImpl<T, H>::splice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const T* entries)
{
    check();
    uint32_t length = m_header.length;
    // A range past the end is cut to the end: nothing beyond the length is touched.
    start = std::min(start, length);
    deleteCount = std::min(deleteCount, length - start);
    if (insertCount > deleteCount)
        ensureNeeded(length, insertCount - deleteCount);
    uint32_t tail = length - start - deleteCount;
    if (insertCount < deleteCount) {
        releaseRange(start + insertCount, deleteCount - insertCount);
        moveEntries(start + insertCount, start + deleteCount, tail);
    } else if (insertCount > deleteCount) {
        moveEntries(start + insertCount, start + deleteCount, tail);
    }
    for (uint32_t i = 0; i < insertCount; i++) {
        if (i < deleteCount)
            storeReplacing(start + i, entries ? entries[i] : load(Stored {}));
        else
            storeFresh(start + i, entries ? entries[i] : load(Stored {}));
    }
    writeLength(length - deleteCount + insertCount);
}

template <typename T, typename H>
void ListImpl<T, H>::spliceFromList(
    uint32_t start, uint32_t insertCount, uint32_t deleteCount, const ListImpl& other, uint32_t offset)
{
    uint32_t otherLength = other.length();
    offset = std::min(offset, otherLength);
    insertCount = std::min(insertCount, otherLength - offset);
    // Read the new entries first: the other list may be this one.
    T* copied = new T[insertCount ? insertCount : 1];
    for (uint32_t i = 0; i < insertCount; i++)
        copied[i] = load(other.words()[offset + i]);
    splice(start, insertCount, deleteCount, copied);
    delete[] copied;
}

template <typename T, typename H> void ListImpl<T, H>::addAll(const ListImpl& other)
{
    check();
    uint32_t otherLength = other.length();
    uint32_t length = m_header.length;
    ensureNeeded(length, otherLength);
    for (uint32_t i = 0; i < otherLength; i++)
        storeFresh(length + i, load(other.words()[i]));
    writeLength(length + otherLength);
}

template <typename T, typename H> void ListImpl<T, H>::resize(uint32_t newLength)
{
    check();
    uint32_t length = m_header.length;
    if (newLength == length)
        return;
    if (newLength > length)
        ensureNeeded(length, newLength - length);
    uint32_t low = std::min(newLength, length);
    releaseRange(low, std::max(newLength, length) - low);
    writeLength(newLength);
}

template <typename T, typename H> void ListImpl<T, H>::setCapacity(uint32_t capacity)
{
    check();
    uint32_t c = std::max<uint32_t>(4, capacity);
    if (c == blockCapacity())
        return;
    uint32_t kept = std::min(c, m_header.length);
    // Entries that do not fit leave the list: release them like any removal.
    releaseRange(kept, m_header.length - kept);
    writeLength(kept);
    uint32_t granted;
    Block* block = allocBlock(c, granted);
    std::memcpy(entriesOf(block), words(), kept * sizeof(Stored));
    block->lengthWord = kept ^ listIntegrityCookie();
    replaceBlock(block, granted);
}

template <typename T, typename H> void ListImpl<T, H>::clear()
{
    check();
    releaseRange(0, m_header.length);
    writeLength(0);
    if (blockCapacity() > 4) {
        uint32_t granted;
        Block* block = allocBlock(4, granted);
        replaceBlock(block, granted);
    }
}

template <typename T, typename H> uint32_t ListImpl<T, H>::indexOf(T entry) const
{
    check();
    const Stored* slots = words();
    for (uint32_t i = 0; i < m_header.length; i++) {
        if (H::matches(slots[i], entry))
            return i;
    }
    return kListNotFound;
}

template <typename T, typename H> uint32_t ListImpl<T, H>::lastIndexOf(T entry) const
{
    check();
    const Stored* slots = words();
    for (uint32_t i = m_header.length; i-- > 0;) {
        if (H::matches(slots[i], entry))
            return i;
    }
    return kListNotFound;
}

template <typename T, typename H> T ListImpl<T, H>::removeAt(uint32_t index)
{
    check();
    uint32_t length = m_header.length;
    if (index >= length) [[unlikely]]
        return load(Stored {});
    T entry = load(words()[index]);
    releaseRange(index, 1);
    moveEntries(index, index + 1, length - index - 1);
    writeLength(length - 1);
    return entry;
}

template <typename T, typename H> T ListImpl<T, H>::removeLast()
{
    check();
    if (!m_header.length) [[unlikely]]
        return load(Stored {});
    return removeAt(m_header.length - 1);
}

template <typename T, typename H> void ListImpl<T, H>::reverse()
{
    check();
    uint32_t length = m_header.length;
    if (length < 2)
        return;
    if constexpr (kTraced)
        GC::reversePointersWithBarrier(collector(), holder(), entriesOffsetInHolder(), length);
    else
        std::reverse(words(), words() + length);
}

template <typename T, typename H> uint32_t ListImpl<T, H>::removeCollected()
{
    check();
    uint32_t length = m_header.length;
    Stored* slots = words();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < length; i++) {
        T object = load(slots[i]);
        if (!object)
            continue;
        if (kept != i)
            GC::writeBarrier(collector(), holder(), &slots[kept], reinterpret_cast<void*>(slots[i]));
        kept++;
    }
    std::memset(&slots[kept], 0, (length - kept) * sizeof(Stored));
    writeLength(kept);
    return length - kept;
}

template <typename T, typename H> void ListImpl<T, H>::destroy()
{
    if (!m_header.data)
        return;
    if constexpr (kTraced) {
        // A room in the owner's memory goes with the owner: the entries' counts are all there is
        // to give back, and a small list (an Array made from a few values) holds few.
        if (m_header.data->inOwner) {
            grumel::collectorOf(holder())->reportDeallocation(this, 0);
            check();
            if constexpr (requires(const Stored* slots) { H::releaseCounts(slots, 0u); })
                H::releaseCounts(words(), m_header.length);
            else
                releaseRange(0, m_header.length);
            m_header.length = 0;
            m_header.data = nullptr;
            m_header.capacity = 0;
            return;
        }
    }
    destroyBlock();
}

template <typename T, typename H> void ListImpl<T, H>::destroyBlock()
{
    if (GC* gc = collector())
        gc->reportDeallocation(this, 0);
    check();
    // The block is left to the collector reading as empty: its entries need their counts
    // released, not clearing. An unmanaged block goes back to its allocator, which clears
    // whatever it takes back (a size class's item or whole pages): its entries are cleared
    // there, once.
    if constexpr (requires(const Stored* slots) { H::releaseCounts(slots, 0u); }) {
        H::releaseCounts(words(), m_header.length);
    } else if constexpr (kTraced) {
        releaseRange(0, m_header.length);
    }
    m_header.length = 0;
    if constexpr (kTraced) {
        // The header is the block's only holder (nothing hands a list's block to anyone else):
        // the block goes back to its allocator now instead of at the next sweep. A stale copy of
        // its address on the stack is harmless, as the marking passes over free items. A
        // sweep's finalizers leave it to the sweep: the block of an owner found dead is
        // unmarked too, and may be swept already.
        GC* gc = collector();
        if (!gc->isCollecting()) {
            GC::freeObject(m_header.data);
            m_header.data = nullptr;
            m_header.capacity = 0;
            return;
        }
    }
    dropBlock();
}

template <typename T, typename H> void ListImpl<T, H>::setLength(uint32_t length)
{
    if (length >= kMaxListLength)
        grumel::GCHeap::abortObjectTooLarge();
    if (length > blockCapacity())
        ensureCapacity(length);
    // Entries past the length of an unmanaged list hold anything: those the longer length
    // takes in read as cleared.
    if constexpr (!kTraced) {
        if (m_header.data && length > m_header.length)
            std::memset(words() + m_header.length, 0, (length - m_header.length) * sizeof(Stored));
    }
    writeLength(length);
}

template <typename T, typename H> void ListImpl<T, H>::ensureNeeded(uint32_t length, uint32_t count)
{
    uint64_t needed = uint64_t(length) + count;
    ensureCapacity(needed > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(needed));
}

template <typename T, typename H> void ListImpl<T, H>::ensureCapacity(uint32_t needed)
{
    if (needed <= blockCapacity())
        return;
    // At least a quarter more than needed, and at least half as much again as the block
    // outgrown: a list appended to one entry at a time is copied about half as often as by
    // quarters. Growing by less than the golden ratio lets the blocks given back along the
    // way add up to a later block's size, so the heap can serve it from them rather than
    // from fresh pages, which doubling never allows. That holds for blocks of whole pages
    // only: a small block goes back to its size class, which serves the next block of that
    // size alone, so small blocks double and a growing list passes them in fewer copies.
    uint64_t held = blockCapacity();
    bool small = held * sizeof(Stored) < grumel::kLargestSmallObject;
    uint64_t grown = std::max(uint64_t(needed) + needed / 4, small ? held * 2 : held * 3 / 2);
    if (grown > 0xFFFFFFFF)
        grumel::GCHeap::abortObjectTooLarge();
    uint32_t granted;
    Block* block = allocBlock(uint32_t(grown), granted, m_header.length);
    check();
    Block* outgrown = m_header.data;
    std::memcpy(entriesOf(block), words(), m_header.length * sizeof(Stored));
    block->lengthWord = m_header.length ^ listIntegrityCookie();
    replaceBlock(block, granted);
    // The entries moved with their counts and nothing else holds the old block: it goes back
    // to the collector now rather than at the next sweep (a room stays with its owner).
    if constexpr (kTraced) {
        if (!outgrown->inOwner)
            GC::freeObject(outgrown);
    }
}

template <typename T, typename H>
auto ListImpl<T, H>::allocBlock(uint32_t capacity, uint32_t& granted, uint32_t copied) const -> Block*
{
    if constexpr (kTraced) {
        TracedListData* block = allocTracedListBlock(collector(), capacity, H::kAtoms, copied);
        granted = capacityOf(block);
        return block;
    } else {
        return allocUnmanagedListBlock(m_header.collector, capacity, sizeof(T), granted);
    }
}

template <typename T, typename H> void ListImpl<T, H>::replaceBlock(Block* block, uint32_t capacity)
{
    if (m_header.data)
        dropBlock();
    if constexpr (kTraced)
        storeTracedListBlock(&m_header.data, block);
    else
        m_header.data = block;
    // Entries past the longest length are never used: add's one test of the capacity then
    // also keeps the length below that limit.
    m_header.capacity = std::min(capacity, kMaxListLength - 1);
    // FIXME: tell the allocation sampler of the resize once its interface takes the notice.
}

template <typename T, typename H> void ListImpl<T, H>::dropBlock()
{
    if constexpr (kTraced) {
        // Left to the collector; it reads as an empty list should anything still trace it.
        m_header.data->lengthWord = listIntegrityCookie();
    } else {
        // A capacity held at the longest length may stand for a larger block: its own size
        // is looked up then.
        uint32_t capacity = m_header.capacity;
        if (capacity == kMaxListLength - 1)
            capacity = capacityOf(m_header.data);
        freeUnmanagedListBlock(m_header.collector, m_header.data, capacity, sizeof(T));
    }
    m_header.data = nullptr;
    m_header.capacity = 0;
}

template <typename T, typename H> void ListImpl<T, H>::writeLength(uint32_t length)
{
    if (length >= kMaxListLength) [[unlikely]]
        grumel::GCHeap::abortObjectTooLarge();
    m_header.length = length;
    m_header.data->lengthWord = length ^ listIntegrityCookie();
}

template <typename T, typename H> void ListImpl<T, H>::moveEntries(uint32_t to, uint32_t from, uint32_t count)
{
    if (!count || to == from)
        return;
    if constexpr (kTraced) {
        size_t base = entriesOffsetInHolder();
        GC::movePointersWithBarrier(
            collector(), holder(), base + to * sizeof(uintptr_t), base + from * sizeof(uintptr_t), count, true);
    } else {
        std::memmove(&words()[to], &words()[from], count * sizeof(Stored));
        if (from > to)
            std::memset(&words()[to + count], 0, (from - to) * sizeof(Stored));
        else
            std::memset(&words()[from], 0, (to - from) * sizeof(Stored));
    }
}

} // namespace pondrak
