/*
 * Checks a chained hash table of pointer pairs and the string-keyed table related to it.
 * RecordingTable replaces the virtual hooks for hashing, allocation and release, which lets the
 * tests choose the bucket of a key, force allocations to fail and see which pairs were let go. The
 * string tests then cover case folding and who frees a key, partly relying on ASan to report
 * mistakes that no assertion would see.
 */
#include "foundation/containers/HashTable.h"

#include "gc/SystemAlloc.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation {

namespace {

// Makes distinct pointer values out of small numbers. They point to nothing and must never be
// dereferenced.
void* keyPointer(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Records every release, and counts what it allocates, to show which slots ran.
class RecordingTable : public HashTable {
public:
    explicit RecordingTable(uint32_t size)
        : HashTable(size)
    {
    }
    // The entries have to go here: once this destructor is done, virtual calls reach the base
    // class and destroyEntry would no longer record anything.
    ~RecordingTable() override { removeAll(); }

    std::vector<std::pair<uintptr_t, uintptr_t>> released;
    // Makes the next node allocation fail; failArrays does the same for bucket arrays. The base
    // constructor cannot reach these overrides, so only growth after construction is affected.
    bool failNodes { false };
    bool failArrays { false };

protected:
    Bucket* allocBucket() override { return failNodes ? nullptr : HashTable::allocBucket(); }
    Bucket** allocBuckets(uint32_t count) override { return failArrays ? nullptr : HashTable::allocBuckets(count); }
    // Small keys hash to themselves, so chains are easy to arrange.
    uintptr_t hashKey(const void* key) const override { return reinterpret_cast<uintptr_t>(key); }
    // Appends key and value in release order, which lets tests check both the pair and when it was
    // let go.
    void destroyEntry(const void* key, void* value) override
    {
        released.emplace_back(reinterpret_cast<uintptr_t>(key), reinterpret_cast<uintptr_t>(value));
    }
};

// The copy comes from systemAlloc so that a table created with OwnsKeys can free it.
char* ownedText(const char* text)
{
    char* copy = static_cast<char*>(grumel::systemAlloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

} // namespace

TEST(HashTable, InsertLookupReplaceRemove)
{
    RecordingTable table(8);
    EXPECT_TRUE(table.insert(keyPointer(1), keyPointer(100)));
    EXPECT_TRUE(table.insert(keyPointer(9), keyPointer(900))); // same bucket as 1
    void* value = nullptr;
    ASSERT_TRUE(table.lookup(keyPointer(9), &value));
    EXPECT_EQ(value, keyPointer(900));
    // 17 falls into the same bucket as 1 and 9, so this miss is only found by comparing keys along
    // the chain.
    EXPECT_FALSE(table.lookup(keyPointer(17), &value));

    // Replacing a value keeps the count at 2 but releases the old pair, 1 with 100.
    EXPECT_TRUE(table.insert(keyPointer(1), keyPointer(101)));
    EXPECT_EQ(table.count(), 2);
    ASSERT_EQ(table.released.size(), 1u);
    EXPECT_EQ(table.released[0], std::make_pair(uintptr_t(1), uintptr_t(100)));

    EXPECT_TRUE(table.remove(keyPointer(9)));
    EXPECT_FALSE(table.remove(keyPointer(9)));
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table.released.back(), std::make_pair(uintptr_t(9), uintptr_t(900)));
}

TEST(HashTable, GrowsWhenHalfFull)
{
    // Growth comes when the count reaches half the size, rounded down: 15 / 2 = 7, so the seventh
    // key doubles the table to 30, and 30 / 2 = 15 puts the next step at the fifteenth key. The
    // final loop shows that every key is still found after moving between arrays.
    RecordingTable table(15);
    for (uintptr_t key = 1; key <= 6; ++key)
        table.insert(keyPointer(key), keyPointer(key));
    EXPECT_EQ(table.size(), 15);
    table.insert(keyPointer(7), keyPointer(7));
    EXPECT_EQ(table.size(), 30);
    for (uintptr_t key = 8; key <= 14; ++key)
        table.insert(keyPointer(key), keyPointer(key));
    EXPECT_EQ(table.size(), 30);
    table.insert(keyPointer(15), keyPointer(15));
    EXPECT_EQ(table.size(), 60);
    for (uintptr_t key = 1; key <= 15; ++key) {
        void* value = nullptr;
        ASSERT_TRUE(table.lookup(keyPointer(key), &value)) << key;
        EXPECT_EQ(value, keyPointer(key));
    }
}

TEST(HashTable, FailedAllocationsLoseNothing)
{
    RecordingTable table(4);
    table.insert(keyPointer(1), keyPointer(1));
    // With four buckets the second key triggers growth. A failed array only means longer chains,
    // whereas a failed node, tried next, means the pair cannot be stored and insert returns false.
    table.failArrays = true;
    // The growth fails, the pair is stored anyway.
    EXPECT_TRUE(table.insert(keyPointer(2), keyPointer(2)));
    EXPECT_EQ(table.size(), 4);
    table.failNodes = true;
    EXPECT_FALSE(table.insert(keyPointer(3), keyPointer(3)));
    EXPECT_EQ(table.count(), 2);
    void* value = nullptr;
    EXPECT_TRUE(table.lookup(keyPointer(2), &value));

    // With no buckets there is nothing to take a remainder by, so each operation has to give up
    // before picking one. Doubling zero also leaves zero.
    HashTable empty(0);
    EXPECT_FALSE(empty.insert(keyPointer(1), keyPointer(1)));
    EXPECT_FALSE(empty.lookup(keyPointer(1), &value));
    EXPECT_FALSE(empty.remove(keyPointer(1)));
    empty.grow();
    EXPECT_EQ(empty.size(), 0);
}

TEST(HashTable, VisitsInBucketOrderAndStopsEarly)
{
    RecordingTable table(16);
    // The keys hash to themselves and 16 buckets keep them apart, so the visit order is 1, 2, 3
    // whatever the insertion order.
    for (uintptr_t key : { 3, 1, 2 })
        table.insert(keyPointer(key), keyPointer(key * 10));
    std::vector<uintptr_t> values;
    table.forEachValue(
        [](void* value, void* data) {
            static_cast<std::vector<uintptr_t>*>(data)->push_back(reinterpret_cast<uintptr_t>(value));
        },
        &values);
    EXPECT_EQ(values, (std::vector<uintptr_t> { 10, 20, 30 }));

    int visited = 0;
    // Returning false ends the walk, so just one of the three entries is counted.
    table.enumerate(
        [](const void*, void*, void* data) {
            ++*static_cast<int*>(data);
            return false;
        },
        &visited);
    EXPECT_EQ(visited, 1);

    HashTable empty(8);
    int calls = 0;
    empty.forEachValue([](void*, void* data) { ++*static_cast<int*>(data); }, &calls);
    EXPECT_EQ(calls, 0);

    // Every pair is released, but the bucket array keeps its size of 16.
    table.removeAll();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.released.size(), 3u);
    EXPECT_EQ(table.size(), 16);
}

TEST(StringHashTable, HashFoldsAsciiCaseOnly)
{
    // Each step shifts the hash left by 4 and mixes in the upper case byte: "ab" gives 0x410 ^
    // 0x42 = 0x452. E9 and C9 differ only in the case bit, but they are not ASCII and so are not
    // folded.
    EXPECT_EQ(hashStringNoCase(""), 0u);
    EXPECT_EQ(hashStringNoCase("a"), static_cast<uint32_t>('A'));
    EXPECT_EQ(hashStringNoCase("ab"), (static_cast<uint32_t>('A') << 4) ^ 'B');
    EXPECT_EQ(hashStringNoCase("Hello"), hashStringNoCase("hELLO"));
    EXPECT_NE(hashStringNoCase("\xE9"), hashStringNoCase("\xC9"));
}

TEST(StringHashTable, CaseInsensitiveReplaceFreesTheOldOwnedKey)
{
    StringHashTable table(8, StringHashTable::OwnsKeys);
    char* first = ownedText("Name");
    table.insert(first, keyPointer(1));
    char* second = ownedText("NAME");
    // The table now holds `second` and has freed `first`, so `first` must not be used after this
    // call. The later remove, spelled in yet another case, frees `second`.
    EXPECT_TRUE(table.insert(second, keyPointer(2)));
    EXPECT_EQ(table.count(), 1);
    void* value = nullptr;
    ASSERT_TRUE(table.lookup("name", &value));
    EXPECT_EQ(value, keyPointer(2));
    EXPECT_TRUE(table.remove("nAmE"));
    EXPECT_EQ(table.count(), 0);
    // Inserting the key the table holds keeps it alive; ASan reports a use after free otherwise.
    char* kept = ownedText("kept");
    table.insert(kept, keyPointer(1));
    EXPECT_TRUE(table.insert(kept, keyPointer(2)));
    ASSERT_TRUE(table.lookup("KEPT", &value));
    EXPECT_EQ(value, keyPointer(2));
    EXPECT_EQ(table.count(), 1);
    // The remaining owned keys are freed by the destructor; ASan reports a leak otherwise.
    table.insert(ownedText("left"), nullptr);
    table.insert(ownedText("over"), nullptr);
}

TEST(StringHashTable, CaseSensitiveKeepsBothCases)
{
    // The keys are string literals, so the table is created without OwnsKeys and must not free
    // them.
    StringHashTable table(8, StringHashTable::CaseSensitive);
    table.insert("Key", keyPointer(1));
    table.insert("key", keyPointer(2));
    EXPECT_EQ(table.count(), 2);
    void* value = nullptr;
    ASSERT_TRUE(table.lookup("Key", &value));
    EXPECT_EQ(value, keyPointer(1));
    EXPECT_FALSE(table.lookup("KEY", &value));
    // A null key is reported as not found.
    EXPECT_FALSE(table.lookup(nullptr, &value));
}

TEST(HashTableDeathTest, TooManyBucketsStopsAsTooLarge)
{
    // The heap's log carries the reason; the process stops either way.
    EXPECT_DEATH({ HashTable table(0xFFFFFFFF); }, "");
    // With 8-byte pointers, 0x20000000 buckets take 2^29 * 8 = 2^32 bytes, one more than 32 bits
    // can hold. The empty pattern accepts any output, so only the end of the process is checked.
    EXPECT_DEATH({ HashTable table(0x20000000); }, "");
}

} // namespace foundation
