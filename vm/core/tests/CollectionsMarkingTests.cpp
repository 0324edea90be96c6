#include "CollectionsFixture.h"
#include "StringFixture.h"

#include "tests/support/RootedValues.h"
#include "vm/core/AtomValueList.h"
#include "vm/core/HeapHashtable.h"

#include <string>

namespace pondrak::testing {
namespace {

// A collected object that embeds a list of objects, a list of atoms and a table, the
// way script objects embed them.
class CollectionsOwner : public grumel::GCTraceableObject {
public:
    CollectionsOwner(grumel::GC* gc, uint32_t capacity)
        : cells(gc, capacity)
        , atoms(gc, capacity)
    {
        table.initialize(gc, int32_t(capacity));
    }
    ~CollectionsOwner() override { table.destroy(); }

    static void* operator new(size_t size, grumel::GC* gc)
    {
        return gc->alloc(
            size, grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized | grumel::AllocExactTrace);
    }
    using grumel::GCFinalizedObject::operator delete;
    static void operator delete(void*, grumel::GC*) { }

    bool gcTrace(grumel::GC* gc, size_t) override
    {
        cells.gcTrace(gc);
        atoms.gcTrace(gc);
        gc->markPointer(table.container());
        return false;
    }

    GCList<Cell> cells;
    AtomValueList atoms;
    InlineHashtable table;
};

using CollectionsMarkingTest = StringTest;

// Entries stored while incremental marking runs, into blocks the marker has already
// scanned and into blocks that replace them as the collections grow, all survive.
class EntriesAddedDuringIncrementalMarking : public CollectionsMarkingTest,
                                             public ::testing::WithParamInterface<uint32_t> { };

TEST_P(EntriesAddedDuringIncrementalMarking, Survive)
{
    CollectionsOwner* owner = new (gc.get()) CollectionsOwner(gc.get(), GetParam());
    RootRange root(gc.get(), owner);
    const int rounds = 40;
    const int perRound = 25;
    for (int pass = 0; pass < 2; pass++) {
        gc->startIncrementalMark();
        for (int round = 0; round < rounds; round++) {
            // The first slices mark the owner and its blocks black.
            for (int slice = 0; round == 0 && slice < 8; slice++)
                gc->incrementalMarkSlice();
            for (int i = 0; i < perRound; i++) {
                int64_t id = (pass * rounds + round) * perRound + i;
                owner->cells.add(new (gc.get()) Cell(uint64_t(id)));
                Atom text = String::createLatin1(core.get(), std::to_string(id).c_str())->toAtom();
                owner->atoms.add(text);
                owner->table.add(intAtom(id), text);
            }
            gc->incrementalMarkSlice();
        }
        gc->collect(false, true);
        gc->collect(false, true);
    }
    uint32_t count = 2 * rounds * perRound;
    ASSERT_EQ(owner->cells.length(), count);
    ASSERT_EQ(owner->atoms.length(), count);
    for (uint32_t id = 0; id < count; id++) {
        ASSERT_EQ(owner->cells.get(id)->id, id);
        Atom text = owner->atoms.get(id);
        ASSERT_EQ(textOf(static_cast<String*>(atomPointer(text))), std::to_string(id));
        ASSERT_EQ(owner->table.get(intAtom(id)), text);
    }
}

// Collections that start small grow during marking; presized ones keep their blocks, so
// every store lands in a block the marker has already scanned.
INSTANTIATE_TEST_SUITE_P(Capacities, EntriesAddedDuringIncrementalMarking, ::testing::Values(0u, 4096u));

// Pairs added from another table's listing while incremental marking runs, into a table the
// marker has already scanned (presized, so that the pairs go in without growing) and into one
// that grows on the way, all survive: the values were made fresh and only the table holds them.
TEST_P(EntriesAddedDuringIncrementalMarking, ListedPairsSurvive)
{
    CollectionsOwner* owner = new (gc.get()) CollectionsOwner(gc.get(), GetParam());
    RootRange root(gc.get(), owner);
    const int rounds = 40;
    const int perRound = 3;
    gc->startIncrementalMark();
    for (int slice = 0; slice < 8; slice++)
        gc->incrementalMarkSlice();
    for (int round = 0; round < rounds; round++) {
        InlineHashtable source;
        RootRange sourceRoot(gc.get(), source);
        source.initialize(gc.get(), 4);
        for (int i = 0; i < perRound; i++)
            source.add(intAtom(round * perRound + i), nullObjectAtom);
        RootedValues<Atom> values(gc.get(), source.capacity() / 2);
        for (uint32_t pair = 0; pair < source.capacity() / 2; pair++)
            values.push_back(0);
        for (int32_t i = source.next(0); i; i = source.next(i))
            values[source.slotOf(source.keyAt(i)) / 2] = String::createLatin1(core.get(), std::to_string(atomGetIntptr(source.keyAt(i))).c_str())->toAtom();
        owner->table.addListedPairs(source, values.data());
        // The rooted list lets the values go: the marking finds them through the table alone.
        for (uint32_t pair = 0; pair < source.capacity() / 2; pair++)
            values[pair] = 0;
        source.destroy();
        gc->incrementalMarkSlice();
    }
    gc->collect(false, true);
    gc->collect(false, true);
    for (int id = 0; id < rounds * perRound; id++) {
        Atom text = owner->table.get(intAtom(id));
        ASSERT_EQ(atomKind(text), kStringType) << id;
        ASSERT_EQ(textOf(static_cast<String*>(atomPointer(text))), std::to_string(id));
    }
}

// Pairs of keys the table does not hold, each added alone while incremental marking runs, into
// a table the marker has already scanned (presized: the pairs go in without growing) and into
// one that grows on the way, all survive: the keys and values were made fresh and only the table
// holds them.
TEST_P(EntriesAddedDuringIncrementalMarking, DistinctPairsSurvive)
{
    CollectionsOwner* owner = new (gc.get()) CollectionsOwner(gc.get(), GetParam());
    RootRange root(gc.get(), owner);
    const int count = 120;
    gc->startIncrementalMark();
    for (int slice = 0; slice < 8; slice++)
        gc->incrementalMarkSlice();
    for (int id = 0; id < count; id++) {
        Atom key = core->internString(String::createLatin1(core.get(), ("key" + std::to_string(id)).c_str()))->toAtom();
        owner->table.addDistinct(key, String::createLatin1(core.get(), std::to_string(id).c_str())->toAtom());
        if (id % 3 == 2)
            gc->incrementalMarkSlice();
    }
    gc->collect(false, true);
    gc->collect(false, true);
    for (int id = 0; id < count; id++) {
        Atom text = owner->table.get(core->internStringLatin1(("key" + std::to_string(id)).c_str())->toAtom());
        ASSERT_EQ(atomKind(text), kStringType) << id;
        ASSERT_EQ(textOf(static_cast<String*>(atomPointer(text))), std::to_string(id));
    }
}

} // namespace
} // namespace pondrak::testing
