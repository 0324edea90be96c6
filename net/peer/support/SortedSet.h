#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

class IndexList;

using LessFunction = bool (*)(const void* a, const void* b);
using EqualFunction = bool (*)(const void* a, const void* b);

// Orders the keys of a sorted table: a less and an equal function.
class SortedComparator : public RefCounted {
public:
    SortedComparator(LessFunction less, EqualFunction equal)
        : m_less(less)
        , m_equal(equal)
    {
    }
    virtual bool less(const void* a, const void* b) const { return m_less(a, b); }
    virtual bool equal(const void* a, const void* b) const { return m_equal(a, b); }

private:
    LessFunction m_less;
    EqualFunction m_equal;
};

// Tables keyed by object identity.
bool pointerLess(const void* a, const void* b);
bool pointerEqual(const void* a, const void* b);

// The Park-Miller minimal standard generator (16807, modulus 2^31 - 1) with Carta's method. It
// draws the levels of skip-list nodes and the group manager's random choices; it is not a
// source of secrets.
class LevelRandom : public RefCounted {
public:
    static constexpr uint32_t kModulus = 0x7FFFFFFF;

    // Seeded from the address of its own storage.
    LevelRandom();
    uint32_t draw();
    static constexpr uint32_t max() { return kModulus; }
    // Any value: it is brought into the generator's range, and 0 (which would stay 0) becomes 1.
    void setSeed(uint64_t value);

private:
    uint64_t m_state;
};

// A skip list of items (counted objects unless other callbacks are given), ordered by the key
// that keyOf extracts. Items of equal order that are not equal keep their insertion order.
class SortedSet : public RefCounted {
public:
    using RetainFunction = void (*)(void* item);
    using ReleaseFunction = void (*)(void* item);
    using VisitFunction = bool (*)(void* item, void* userData);

    static constexpr int kLevels = 20;

    // Stops the process when a function is missing or the head cannot be had.
    SortedSet(LessFunction less, EqualFunction equal, RetainFunction retain = retainObject, ReleaseFunction release = releaseObject);
    SortedSet(SortedComparator* comparator, bool retainComparator, RetainFunction retain = retainObject,
        ReleaseFunction release = releaseObject);
    ~SortedSet() override;

    virtual const void* keyOf(void* item) const { return item; }

    // False only when the node cannot be allocated. An equal item is replaced by a set that
    // replaces on equal; otherwise the new one goes before it.
    bool insert(void* item);
    // The first item whose key is equal.
    void* find(const void* key) const;
    bool contains(const void* key) const { return find(key); }
    bool remove(const void* key);
    // Removes the node holding exactly this item, not one equal to it.
    bool removeItem(void* item);
    void* first() const;
    bool removeFirst();
    int32_t size() const { return m_size; }
    void clear();

    // Visits a snapshot of the items, each kept alive while visited, until the function returns
    // false; the function may change the set.
    bool forEach(VisitFunction visit, void* userData);
    // Walks the items themselves; the function must not change the set.
    bool forEachDirect(VisitFunction visit, void* userData) const;
    bool copyTo(IndexList* list) const;
    bool addAll(SortedSet* other);
    bool insertAll(const IndexList* list);

    static void retainObject(void* item) { RefCounted::retain(static_cast<RefCounted*>(item)); }
    static void releaseObject(void* item) { RefCounted::release(static_cast<RefCounted*>(item)); }

protected:
    bool m_replaceOnEqual { false };

private:
    struct Node;

    Node* search(const void* key, Node** predecessors, bool* advanced) const;
    void unlink(Node* node, Node** predecessors);
    int drawLevel();

    SortedComparator* m_comparator;
    bool m_holdsComparator;
    RetainFunction m_retain;
    ReleaseFunction m_release;
    int32_t m_size { 0 };
    int32_t m_topLevel { 0 };
    Node* m_head;
    LevelRandom m_levels;
};

// A set in which an item equal to one present replaces it.
class UniqueSortedSet : public SortedSet {
public:
    template<typename... Args>
    explicit UniqueSortedSet(Args&&... args)
        : SortedSet(static_cast<Args&&>(args)...)
    {
        m_replaceOnEqual = true;
    }
};

// A key and a value of a SortedMap, both counted objects it holds.
class MapEntry : public RefCounted {
public:
    MapEntry(RefCounted* key, RefCounted* value);
    ~MapEntry() override;
    virtual const void* key() const { return m_key; }
    virtual RefCounted* value() const { return m_value; }

protected:
    explicit MapEntry(RefCounted* value);

private:
    RefCounted* m_key { nullptr };
    RefCounted* m_value;
};

// A unique set of key/value entries.
class SortedMap : public UniqueSortedSet {
public:
    using VisitEntryFunction = bool (*)(const void* key, RefCounted* value, void* userData);

    SortedMap(LessFunction less, EqualFunction equal);

    const void* keyOf(void* item) const override { return static_cast<MapEntry*>(static_cast<RefCounted*>(item))->key(); }
    // A new entry, its first reference the caller's.
    virtual MapEntry* makeEntry(const void* key, RefCounted* value);

    RefCounted* get(const void* key) const;
    // Replaces an entry with an equal key.
    bool put(RefCounted* value, const void* key);
    MapEntry* firstEntry() const { return static_cast<MapEntry*>(static_cast<RefCounted*>(first())); }
    bool forEachEntry(VisitEntryFunction visit, void* userData);
    bool forEachEntryDirect(VisitEntryFunction visit, void* userData) const;
};

// A map keyed by unsigned 64-bit numbers.
class U64Map : public SortedMap {
public:
    using VisitNumberFunction = bool (*)(uint64_t number, RefCounted* value, void* userData);

    U64Map();
    MapEntry* makeEntry(const void* key, RefCounted* value) override;

    RefCounted* get(uint64_t number) const { return SortedMap::get(&number); }
    bool put(RefCounted* value, uint64_t number) { return SortedMap::put(value, &number); }
    bool remove(uint64_t number) { return SortedSet::remove(&number); }
    bool forEachNumber(VisitNumberFunction visit, void* userData);
    bool forEachNumberDirect(VisitNumberFunction visit, void* userData) const;
};

} // namespace peer
