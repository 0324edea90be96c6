#include "CollectionsFixture.h"
#include "StringFixture.h"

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

} // namespace
} // namespace pondrak::testing
