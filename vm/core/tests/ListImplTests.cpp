#include "CollectionsFixture.h"

#include "vm/core/AtomValueList.h"
#include "vm/core/ListImpl.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace pondrak::testing {
namespace {

using ListTest = CollectionsTest;

// The length word of a list's block, reached behind the list's back as a heap overwrite
// would.
template <typename List> uint32_t& lengthWordOf(List& list, size_t headerBytes)
{
    auto* entries = reinterpret_cast<const char*>(list.entries());
    return *reinterpret_cast<uint32_t*>(const_cast<char*>(entries) - headerBytes);
}

TEST_F(ListTest, SmallListsStartWithRoomForFourAndGrowByAtLeastAHalf)
{
    for (uint32_t asked : { 0u, 3u }) {
        DataList<int32_t> list(gc.get(), asked);
        uint32_t first = list.capacity();
        EXPECT_GE(first, 4u) << asked;
        for (uint32_t i = 0; i <= first; i++)
            list.add(int32_t(i * 10));
        EXPECT_GE(list.capacity(), first + 1 + (first + 1) / 4);
        EXPECT_GE(list.capacity(), first + first / 2);
        ASSERT_EQ(list.length(), first + 1);
        for (uint32_t i = 0; i <= first; i++)
            EXPECT_EQ(list.get(i), int32_t(i * 10));
    }
    GCList<Cell> cells(gc.get(), 0);
    EXPECT_EQ(cells.capacity(), 4u);
    for (uint64_t i = 0; i < 5; i++)
        cells.add(new (gc.get()) Cell(i));
    EXPECT_GE(cells.capacity(), 6u);
}

TEST_F(ListTest, InitialEntriesFillTheList)
{
    const double values[] = { 1.5, -2.25, 3e300 };
    DataList<double> list(gc.get(), 3, values);
    ASSERT_EQ(list.length(), 3u);
    EXPECT_EQ(list.get(2), 3e300);
}

// Every editing operation of an integer list checked against std::vector over random
// sequences of edits.
TEST_F(ListTest, DataListEditsMatchAVectorModel)
{
    std::mt19937 random(12345);
    DataList<int32_t> list(gc.get(), 0);
    std::vector<int32_t> model;
    for (int step = 0; step < 4000; step++) {
        uint32_t length = uint32_t(model.size());
        int32_t value = int32_t(random());
        uint32_t at = length ? random() % (length + 2) : 0;
        switch (random() % 9) {
        case 0:
        case 1:
            list.add(value);
            model.push_back(value);
            break;
        case 2: {
            uint32_t count = random() % 4;
            list.insert(at, value, count);
            model.insert(model.begin() + std::min(at, length), count, value);
            break;
        }
        case 3:
            if (length && at < length) {
                EXPECT_EQ(list.removeAt(at), model[at]);
                model.erase(model.begin() + at);
            }
            break;
        case 4: {
            uint32_t start = length ? random() % length : 0;
            uint32_t deleteCount = std::min<uint32_t>(random() % 5, length - start);
            uint32_t insertCount = random() % 5;
            std::vector<int32_t> inserted(insertCount);
            for (int32_t& v : inserted)
                v = int32_t(random());
            list.splice(start, insertCount, deleteCount, inserted.data());
            model.erase(model.begin() + start, model.begin() + start + deleteCount);
            model.insert(model.begin() + start, inserted.begin(), inserted.end());
            break;
        }
        case 5: {
            uint32_t size = random() % 40;
            list.resize(size);
            model.resize(size, 0);
            break;
        }
        case 6:
            list.reverse();
            std::reverse(model.begin(), model.end());
            break;
        case 7:
            list.setCapacity(uint32_t(model.size()) + random() % 8);
            break;
        case 8:
            if (length) {
                EXPECT_EQ(list.removeLast(), model.back());
                model.pop_back();
            }
            break;
        }
        ASSERT_EQ(list.length(), model.size()) << "step " << step;
        ASSERT_TRUE(std::equal(model.begin(), model.end(), list.entries())) << "step " << step;
    }
}

TEST_F(ListTest, SpliceWithoutEntriesOpensZeroes)
{
    const uint32_t values[] = { 1, 2, 3 };
    DataList<uint32_t> list(gc.get(), 3, values);
    list.splice(1, 2, 0, nullptr);
    std::vector<uint32_t> expected { 1, 0, 0, 2, 3 };
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.entries()));
    ASSERT_EQ(list.length(), 5u);

    DataList<uint32_t> other(gc.get(), 3, values);
    list.spliceFromList(0, 2, 4, other, 1);
    expected = { 2, 3, 3 };
    ASSERT_EQ(list.length(), 3u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.entries()));
    // Splicing a list into itself reads the entries before moving them.
    list.spliceFromList(1, 3, 0, list, 0);
    expected = { 2, 2, 3, 3, 3, 3 };
    ASSERT_EQ(list.length(), 6u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.entries()));
}

// An unmanaged block is neither cleared when it is made nor when it grows: whatever lies past
// the length (here written behind the list's back, as a reused block may hold) must read as
// zero once a longer length, an append of opened entries or a resize takes it in.
TEST_F(ListTest, EntriesTakenInPastTheLengthReadAsZero)
{
    auto soil = [](DataList<int32_t>& list) {
        auto* entries = const_cast<int32_t*>(list.entries());
        for (uint32_t i = list.length(); i < list.capacity(); i++)
            entries[i] = 0x5A5A5A5A;
    };
    const int32_t values[] = { 7, 8 };
    for (uint32_t capacity : { 8u, 3000u }) {
        DataList<int32_t> list(gc.get(), 2, values);
        list.setCapacity(capacity);
        soil(list);
        list.setLength(6);
        soil(list);
        list.insertArray(9, nullptr, 3);
        soil(list);
        list.resize(12);
        soil(list);
        list.setLength(capacity + 40);
        std::vector<int32_t> expected(capacity + 40, 0);
        expected[0] = 7;
        expected[1] = 8;
        ASSERT_EQ(list.length(), capacity + 40) << capacity;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.entries())) << capacity;
    }
}

TEST_F(ListTest, ClearShrinksOnlyLargerBlocks)
{
    UnmanagedPointerList<int> list(gc.get(), 0);
    int targets[40];
    for (int& target : targets)
        list.add(&target);
    EXPECT_EQ(list.indexOf(&targets[7]), 7u);
    EXPECT_EQ(list.indexOf(nullptr), kListNotFound);
    list.clear();
    EXPECT_EQ(list.length(), 0u);
    EXPECT_LT(list.capacity(), 40u);

    GCList<Cell> small(gc.get(), 4);
    uint32_t capacity = small.capacity();
    const Cell* entriesBefore = reinterpret_cast<const Cell*>(small.entries());
    small.add(new (gc.get()) Cell(1));
    small.clear();
    EXPECT_EQ(small.capacity(), capacity);
    EXPECT_EQ(reinterpret_cast<const Cell*>(small.entries()), entriesBefore);
}

TEST_F(ListTest, OutOfRangeAccessChangesNothing)
{
    DataList<int32_t> list(gc.get(), 0);
    list.add(5);
    EXPECT_EQ(list.get(1), 0);
    list.set(9, 7);
    EXPECT_EQ(list.removeAt(3), 0);
    ASSERT_EQ(list.length(), 1u);
    EXPECT_EQ(list.removeLast(), 5);
    EXPECT_EQ(list.removeLast(), 0);
    EXPECT_EQ(list.length(), 0u);
}

TEST_F(ListTest, SetLengthGrowsTheBlockAndKeepsBothCopies)
{
    DataList<int32_t> list(gc.get(), 0);
    list.add(1);
    list.setLength(300);
    EXPECT_GE(list.capacity(), 300u);
    EXPECT_EQ(list.length(), 300u);
    EXPECT_EQ(list.get(299), 0);
    list.add(2);
    EXPECT_EQ(list.get(300), 2);
    list.setLengthField(2);
    EXPECT_EQ(list.length(), 2u);
    list.add(3);
    EXPECT_EQ(list.get(2), 3);
}

// Growing makes several blocks on the way to a long list; each outgrown block goes
// back to the collector at once, so that only the last counts as allocated.
TEST_F(ListTest, AGrownListGivesItsOutgrownBlocksBack)
{
    // No marking may start (and hold back frees of queued blocks) while the list grows.
    gc->collect();
    gc->policy().budget = INT32_MAX / 2;
    AtomValueList list(gc.get(), 0);
    RootRange root(gc.get(), list);
    uint64_t before = gc->allocatedBytes();
    for (int32_t i = 0; i < 100000; i++)
        list.add(intAtom(i));
    uint64_t grown = gc->allocatedBytes() - before;
    EXPECT_GE(grown + 4096, uint64_t(list.capacity()) * sizeof(Atom));
    EXPECT_LT(grown, uint64_t(list.capacity()) * sizeof(Atom) + 65536);
    for (int32_t i = 0; i < 100000; i += 997)
        ASSERT_EQ(list.get(uint32_t(i)), intAtom(i));
}

TEST_F(ListTest, AnAtomListGrownIntoARecycledBlockReadsClearedPastItsLength)
{
    gc->collect();
    gc->policy().budget = INT32_MAX / 2;
    AtomValueList list(gc.get(), 0);
    RootRange root(gc.get(), list);
    for (int32_t i = 0; i < 300; i++)
        list.add(intAtom(i));
    // Freed blocks of one to four pages, full of non-zero bytes, wait for objects of their
    // size: the list's next blocks are among them.
    for (size_t pages = 1; pages <= 4; pages++) {
        size_t usable = pages * 4096 - 48;
        void* soiled = gc->alloc(usable, 0);
        std::memset(soiled, 0x5A, usable);
        grumel::GC::freeObject(soiled);
    }
    for (int round = 0; round < 3; round++) {
        uint32_t length = list.capacity() + 1;
        while (list.length() < length)
            list.add(intAtom(int32_t(list.length())));
        uint32_t capacity = list.capacity();
        list.setLength(capacity);
        for (uint32_t i = 0; i < length; i += 37)
            ASSERT_EQ(list.get(i), intAtom(int32_t(i))) << round;
        for (uint32_t i = length; i < capacity; i++)
            ASSERT_EQ(list.get(i), Atom(0)) << round << " at " << i;
        list.setLength(length);
    }
}

TEST_F(ListTest, GCListKeepsItsObjectsAlive)
{
    GCList<Cell> list(gc.get(), 0);
    RootRange root(gc.get(), list);
    for (uint64_t i = 0; i < 600; i++)
        list.add(new (gc.get()) Cell(i));
    collect();
    collect();
    ASSERT_EQ(list.length(), 600u);
    for (uint32_t i = 0; i < 600; i++)
        ASSERT_EQ(list.get(i)->id, i);
    Cell* third = list.get(3);
    list.add(third);
    EXPECT_EQ(list.indexOf(third), 3u);
    EXPECT_EQ(list.lastIndexOf(third), 600u);
}

TEST_F(ListTest, RCListHoldsOneCountPerEntry)
{
    CountedCell::s_destroyed = 0;
    RCList<CountedCell> list(gc.get(), 0);
    RootRange root(gc.get(), list);
    auto* a = new (gc.get()) CountedCell(1);
    auto* b = new (gc.get()) CountedCell(2);
    list.add(a);
    list.add(b);
    list.insert(0, a, 2);
    EXPECT_EQ(a->refCount(), 3u);
    EXPECT_EQ(b->refCount(), 1u);
    EXPECT_EQ(list.removeAt(0), a);
    EXPECT_EQ(a->refCount(), 2u);
    list.reverse();
    EXPECT_EQ(list.get(0), b);
    EXPECT_EQ(a->refCount(), 2u);
    list.clear();
    EXPECT_EQ(a->refCount(), 0u);
    EXPECT_EQ(b->refCount(), 0u);
    // Without counts the objects are reclaimed by the next reap.
    collect();
    EXPECT_EQ(CountedCell::s_destroyed, 2);
}

__attribute__((noinline)) void fillWeakList(grumel::GC* gc, WeakRefList<Cell>& list, GCList<Cell>& keep)
{
    for (uint64_t i = 0; i < 10; i++) {
        auto* cell = new (gc) Cell(i);
        list.add(cell);
        if (i % 3 == 0)
            keep.add(cell);
    }
    list.add(nullptr);
}

TEST_F(ListTest, WeakEntriesClearWhenTheirObjectsDie)
{
    WeakRefList<Cell> list(gc.get(), 0);
    GCList<Cell> keep(gc.get(), 0);
    RootRange rootList(gc.get(), list);
    RootRange rootKeep(gc.get(), keep);
    fillWeakList(gc.get(), list, keep);
    ASSERT_EQ(list.length(), 11u);
    collect();
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(list.get(i) != nullptr, i % 3 == 0) << i;
    EXPECT_EQ(list.indexOf(nullptr), 1u);
    EXPECT_EQ(list.indexOf(keep.get(1)), 3u);

    WeakRefList<Cell> copy(gc.get(), 0);
    copy.addAll(list);
    EXPECT_EQ(copy.get(3), keep.get(1));

    EXPECT_EQ(list.removeCollected(), 7u);
    ASSERT_EQ(list.length(), 4u);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(list.get(i), keep.get(i));
}

// A counted object that owns a list of counted entries, as an Array owns its elements.
class ListOwner : public grumel::RCObject {
public:
    explicit ListOwner(grumel::GC* gc)
        : entries(gc, 4)
    {
    }
    RCList<CountedCell> entries;
};

__attribute__((noinline)) void makeListOwner(grumel::GC* gc, int count)
{
    auto* owner = new (gc) ListOwner(gc);
    for (int i = 0; i < count; i++)
        owner->entries.add(new (gc) CountedCell(uint64_t(i)));
}

// An owner the zero-count reap finds dead takes its list's block with it: the entries are
// reaped in the same pass and every byte the owner brought goes back at once, not at the next
// full collection.
TEST_F(ListTest, AListWhoseOwnerIsReapedGivesItsBlockBackAtOnce)
{
    // No marking may start (and hold back frees of queued blocks) meanwhile.
    gc->collect();
    gc->policy().budget = INT32_MAX / 2;
    CountedCell::s_destroyed = 0;
    uint64_t before = gc->allocatedBytes();
    makeListOwner(gc.get(), 20);
    EXPECT_GT(gc->allocatedBytes(), before);
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(CountedCell::s_destroyed, 20);
    EXPECT_EQ(gc->allocatedBytes(), before);
}

__attribute__((noinline)) void fillAndDestroy(grumel::GC* gc, int32_t count)
{
    AtomValueList list(gc, 0);
    for (int32_t i = 0; i < count; i++)
        list.add(intAtom(i));
}

// A list is its block's only holder: the block goes back to the collector when the list goes,
// a small one to its size class and a large one to the heap, not at the next sweep.
TEST_F(ListTest, ADestroyedListGivesItsBlockBackAtOnce)
{
    // No marking may start (and hold back frees of queued blocks) meanwhile.
    gc->collect();
    gc->policy().budget = INT32_MAX / 2;
    for (int32_t count : { 3, 100, 5000 }) {
        uint64_t before = gc->allocatedBytes();
        fillAndDestroy(gc.get(), count);
        EXPECT_EQ(gc->allocatedBytes(), before) << count;
    }
}

// A block the marking has queued (again, after a store) but not traced yet is only cleared when
// its list goes; the marking then traces it as an empty list and the collection finishes sound.
TEST_F(ListTest, AListDestroyedWhileItsBlockWaitsForMarkingLeavesTheCollectionSound)
{
    gc->collect();
    auto* cell = new (gc.get()) CountedCell(7);
    RCList<CountedCell> keep(gc.get(), 0);
    RootRange keepRoot(gc.get(), keep);
    keep.add(cell);
    auto list = std::make_unique<RCList<CountedCell>>(gc.get(), 0);
    RootRange root(gc.get(), *list);
    for (int i = 0; i < 600; i++)
        list->add(new (gc.get()) CountedCell(uint64_t(100 + i)));
    gc->startIncrementalMark();
    ASSERT_TRUE(gc->isMarking());
    list->add(cell);
    list->destroy();
    EXPECT_EQ(cell->refCount(), 1u);
    gc->collect();
    EXPECT_FALSE(gc->isMarking());
    ASSERT_EQ(keep.length(), 1u);
    EXPECT_EQ(keep.get(0)->id(), 7u);
    EXPECT_EQ(keep.get(0)->refCount(), 1u);
}

TEST_F(ListTest, DestroyedListsAnswerSo)
{
    RCList<CountedCell> list(gc.get(), 0);
    auto* a = new (gc.get()) CountedCell(1);
    list.add(a);
    list.destroy();
    EXPECT_TRUE(list.isDestroyed());
    EXPECT_EQ(a->refCount(), 0u);
    EXPECT_EQ(list.length(), 0u);
}

using ListDeathTest = ListTest;

TEST_F(ListDeathTest, ADamagedLengthWordStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An append into room the block has, and one that must grow the block first.
    for (bool full : { false, true }) {
        EXPECT_DEATH(
            {
                DataList<int32_t> list(gc.get(), 0);
                do
                    list.add(1);
                while (full && list.length() < list.capacity());
                lengthWordOf(list, 4) ^= 1;
                list.add(2);
            },
            "integrity");
        EXPECT_DEATH(
            {
                AtomValueList list(gc.get(), 0);
                do
                    list.add(kIntptrType);
                while (full && list.length() < list.capacity());
                lengthWordOf(list, 8) ^= 4;
                list.add(kIntptrType);
            },
            "integrity");
    }
    EXPECT_DEATH(
        {
            GCList<Cell> list(gc.get(), 0);
            lengthWordOf(list, 8) = 1234;
            list.length();
        },
        "integrity");
    EXPECT_DEATH(
        {
            DataList<double> list(gc.get(), 0);
            lengthWordOf(list, 8) += 1;
            list.get(0);
        },
        "integrity");
}

TEST_F(ListDeathTest, LengthsOfTwoToTheTwentySeventhAreTooLarge)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            logToStderr();
            DataList<int32_t> list(gc.get(), 0);
            list.setLength(1u << 27);
        },
        "Implementation limit exceeded");
}

} // namespace
} // namespace pondrak::testing
