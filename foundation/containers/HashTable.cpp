/*
 * Maps pointer-sized keys to values through an array of linked chains. insert(), lookup() and
 * remove() pick a chain by hashKey() modulo the bucket count and walk it with keysEqual(), so keys
 * that compare equal must hash alike. insert() doubles the array once the entries reach half the
 * bucket count, relinking the existing nodes. StringHashTable swaps in hashing, equality and
 * release for text keys, which it can own.
 */
#include "foundation/containers/HashTable.h"

#include "foundation/text/TextUtils.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace foundation {

using grumel::GCHeap;

namespace {

// Chains are pushed at their heads, so reinsertion reverses their order; lookups do not
// depend on it.
void pushFront(HashTable::Bucket*& head, HashTable::Bucket* node)
{
    node->next = head;
    head = node;
}

} // namespace

HashTable::HashTable(uint32_t bucketCount)
{
    if (!bucketCount)
        return;
    // A subclass override is not active during construction, so the first array comes from the
    // base allocator; grow() does call the override.
    m_buckets = HashTable::allocBuckets(bucketCount);
    if (!m_buckets)
        return;
    // The array is not requested zeroed, and an empty chain must be null.
    std::memset(m_buckets, 0, bucketCount * sizeof(Bucket*));
    m_size = static_cast<int32_t>(bucketCount);
}

HashTable::~HashTable()
{
    // Subclass overrides are out of reach by now and the base destroyEntry() does nothing, so this
    // frees leftover nodes but not what their keys or values point to.
    removeAll();
    freeBuckets(m_buckets);
}

HashTable::Bucket* HashTable::allocBucket()
{
    return static_cast<Bucket*>(
        grumel::systemAlloc(sizeof(Bucket), grumel::kSystemAllocZero | grumel::kSystemAllocCanFail));
}

void HashTable::freeBucket(Bucket* bucket)
{
    grumel::systemFreeIfAny(bucket);
}

HashTable::Bucket** HashTable::allocBuckets(uint32_t count)
{
    // The table's sizes are signed 32-bit, and so is the byte size of its array.
    if (count > 0xFFFFFFFEu || static_cast<uint64_t>(count) * sizeof(Bucket*) > 0xFFFFFFFFu
        || count > static_cast<uint32_t>(INT32_MAX))
        GCHeap::abortObjectTooLarge();
    return static_cast<Bucket**>(grumel::systemAlloc(count * sizeof(Bucket*), grumel::kSystemAllocCanFail));
}

void HashTable::freeBuckets(Bucket** buckets)
{
    grumel::systemFreeIfAny(buckets);
}

uintptr_t HashTable::hashKey(const void* key) const
{
    // Keys are compared by address here; a subclass that compares contents must override hashKey()
    // along with keysEqual().
    return reinterpret_cast<uintptr_t>(key);
}

bool HashTable::keysEqual(const void* storedKey, const void* key) const
{
    return storedKey == key;
}

void HashTable::destroyEntry(const void*, void*)
{
}

bool HashTable::insert(const void* key, void* value)
{
    if (!m_buckets)
        return false;
    // A reference to the slot, so that pushFront() updates the array itself.
    Bucket*& head = m_buckets[hashKey(key) % static_cast<uint32_t>(m_size)];
    Bucket* node = head;
    while (node && !keysEqual(node->key, key))
        node = node->next;
    if (node) {
        // The old pair is released before both its pointers are overwritten, so key must not be
        // memory that this call frees.
        destroyEntry(node->key, node->value);
    } else {
        node = allocBucket();
        if (!node)
            return false;
        pushFront(head, node);
        ++m_count;
    }
    node->key = key;
    node->value = value;
    // Growth keeps chains short; the pair is stored whether or not it succeeds.
    if (m_count >= m_size / 2)
        grow();
    return true;
}

HashTable::Bucket* HashTable::findBucket(const void* key) const
{
    if (!m_buckets)
        return nullptr;
    Bucket* node = m_buckets[hashKey(key) % static_cast<uint32_t>(m_size)];
    while (node && !keysEqual(node->key, key))
        node = node->next;
    return node;
}

bool HashTable::lookup(const void* key, void** value) const
{
    Bucket* node = findBucket(key);
    if (!node)
        return false;
    *value = node->value;
    return true;
}

bool HashTable::remove(const void* key)
{
    if (!m_buckets)
        return false;
    // link is the address of the pointer leading to the node, so a chain's head and its later
    // nodes unlink the same way.
    for (Bucket** link = &m_buckets[hashKey(key) % static_cast<uint32_t>(m_size)]; *link; link = &(*link)->next) {
        Bucket* node = *link;
        if (!keysEqual(node->key, key))
            continue;
        *link = node->next;
        // The stored key is the one the entry owns; the caller's key may be another copy.
        destroyEntry(node->key, node->value);
        freeBucket(node);
        --m_count;
        return true;
    }
    return false;
}

void HashTable::removeAll()
{
    if (!m_count)
        return;
    for (int32_t i = 0; i < m_size; ++i) {
        // Each node leaves its chain before it is released; the bucket array stays for reuse.
        while (Bucket* node = m_buckets[i]) {
            m_buckets[i] = node->next;
            destroyEntry(node->key, node->value);
            freeBucket(node);
        }
    }
    m_count = 0;
}

void HashTable::forEachValue(void (*function)(void* value, void* data), void* data) const
{
    if (!m_count)
        return;
    // The next link is read after the call, so function must neither remove the entry it is given
    // nor insert, which may relink the chains.
    for (int32_t i = 0; i < m_size; ++i) {
        for (Bucket* node = m_buckets[i]; node; node = node->next)
            function(node->value, data);
    }
}

void HashTable::enumerate(bool (*function)(const void* key, void* value, void* data), void* data) const
{
    if (!m_count)
        return;
    for (int32_t i = 0; i < m_size; ++i) {
        for (Bucket* node = m_buckets[i]; node; node = node->next) {
            if (!function(node->key, node->value, data))
                return;
        }
    }
}

void HashTable::grow()
{
    if (!m_buckets)
        return;
    // An 8-bucket table comes here from insert() with its fourth entry and moves to 16 buckets.
    uint32_t newSize = 2 * static_cast<uint32_t>(m_size);
    // The old array stays in place until the new one exists, so a null result leaves the table
    // usable at its old size.
    Bucket** grown = allocBuckets(newSize);
    if (!grown)
        return;
    std::memset(grown, 0, newSize * sizeof(Bucket*));
    for (int32_t i = 0; i < m_size; ++i) {
        Bucket* node = m_buckets[i];
        while (node) {
            // pushFront() overwrites next, so the rest of the old chain is saved first.
            Bucket* next = node->next;
            // Entries of one chain may part: hashes 3 and 11 share bucket 3 of 8 but go to buckets
            // 3 and 11 of 16.
            pushFront(grown[hashKey(node->key) % newSize], node);
            node = next;
        }
    }
    freeBuckets(m_buckets);
    m_buckets = grown;
    m_size = static_cast<int32_t>(newSize);
}

uint32_t hashStringNoCase(const char* text)
{
    // A null text hashes to 0. "AB" gives 0x41, then 0x410 ^ 0x42 = 0x452, and "ab" gives the
    // same.
    uint32_t hash = 0;
    for (; text && *text; ++text) {
        uint32_t rotated = (hash << 4) | (hash >> 28);
        hash = static_cast<uint32_t>(asciiToUpper(static_cast<uint8_t>(*text))) ^ rotated;
    }
    return hash;
}

StringHashTable::StringHashTable(uint32_t bucketCount, uint8_t flags)
    : HashTable(bucketCount)
    , m_flags(flags)
{
}

bool StringHashTable::insert(const char* key, void* value)
{
    // Releasing the stored key would free the key being inserted along with it.
    if (Bucket* node = findBucket(key); node && node->key == key) {
        node->value = value;
        return true;
    }
    // An equal key at another address takes the stored one's place, and an owned old key is freed.
    // On false the new key was not stored and stays with the caller.
    return HashTable::insert(key, value);
}

StringHashTable::~StringHashTable()
{
    // Frees owned keys while this table's release still runs.
    removeAll();
}

uintptr_t StringHashTable::hashKey(const void* key) const
{
    // Case is folded whatever the flags, so keys differing only in ASCII case share a chain and
    // keysEqual() has to tell them apart.
    return hashStringNoCase(static_cast<const char*>(key));
}

bool StringHashTable::keysEqual(const void* storedKey, const void* key) const
{
    return stringEqualsCase(static_cast<const char*>(storedKey), static_cast<const char*>(key), m_flags);
}

void StringHashTable::destroyEntry(const void* key, void*)
{
    // Owned keys must come from the system allocator. The value is left to its owner.
    if (m_flags & OwnsKeys)
        grumel::systemFree(const_cast<void*>(key));
}

} // namespace foundation
