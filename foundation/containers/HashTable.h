#pragma once

#include <cstdint>

namespace foundation {

// The player's chained hash table. Keys and values are pointer-sized; allocation,
// hashing, key equality and the release of an entry go through virtual operations that
// subclasses override. A subclass that releases entries calls removeAll() in its own
// destructor, because the base destructor releases what is left with the base
// operations only. The table does not lock; its owner serialises access.
class HashTable {
public:
    struct Bucket {
        Bucket* next;
        const void* key;
        void* value;
    };

    // bucketCount 0 builds a table without buckets, which stores nothing. A failed
    // allocation leaves the table without buckets as well.
    explicit HashTable(uint32_t bucketCount);
    virtual ~HashTable();

    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // Stores the pair, replacing (and releasing) an entry with an equal key. False when
    // the table has no buckets or a node cannot be allocated.
    bool insert(const void* key, void* value);
    bool lookup(const void* key, void** value) const;
    // Releases the entry with an equal key; false when there is none.
    bool remove(const void* key);
    void removeAll();
    // Every value, bucket by bucket and each chain from its head.
    void forEachValue(void (*function)(void* value, void* data), void* data) const;
    // Every entry in the same order, until the function returns false.
    void enumerate(bool (*function)(const void* key, void* value, void* data), void* data) const;
    // Doubles the bucket count; without buckets or memory, nothing happens.
    void grow();

    int32_t count() const { return m_count; }
    int32_t size() const { return m_size; }

protected:
    // The entry whose stored key equals key, or null.
    Bucket* findBucket(const void* key) const;

    virtual Bucket* allocBucket();
    virtual void freeBucket(Bucket* bucket);
    virtual Bucket** allocBuckets(uint32_t count);
    virtual void freeBuckets(Bucket** buckets);
    virtual uintptr_t hashKey(const void* key) const;
    virtual bool keysEqual(const void* storedKey, const void* key) const;
    virtual void destroyEntry(const void* key, void* value);

private:
    Bucket** m_buckets { nullptr };
    int32_t m_count { 0 };
    int32_t m_size { 0 };
};

// h = upper(c) XOR (h rotated left by 4) over the bytes, folding ASCII letters only.
uint32_t hashStringNoCase(const char* text);

// A table keyed by NUL-terminated 8-bit text.
class StringHashTable : public HashTable {
public:
    enum Flags : uint8_t {
        CaseSensitive = 1,
        // The table frees its keys with systemFree when their entries go; each insert hands
        // a key over to the table.
        OwnsKeys = 2,
    };

    StringHashTable(uint32_t bucketCount, uint8_t flags);
    ~StringHashTable() override;

    // Inserting the very key the table already holds only replaces its value.
    bool insert(const char* key, void* value);
    bool lookup(const char* key, void** value) const { return HashTable::lookup(key, value); }
    bool remove(const char* key) { return HashTable::remove(key); }
    uint8_t flags() const { return m_flags; }

protected:
    uintptr_t hashKey(const void* key) const override;
    bool keysEqual(const void* storedKey, const void* key) const override;
    void destroyEntry(const void* key, void* value) override;

private:
    uint8_t m_flags;
};

} // namespace foundation
