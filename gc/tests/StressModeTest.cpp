#include "CollectorFixture.h"

#include "gc/GCRootedMember.h"

#include <memory>

namespace grumel::testing {
namespace {

using StressModeTest = CollectorTest;

__attribute__((noinline)) void allocate(GC* gc, int count)
{
    for (int i = 0; i < count; i++)
        newNode(gc, 0);
}

__attribute__((noinline)) void storeNew(CountedNode** slots, GC* gc, uint64_t first, int count)
{
    for (int i = 0; i < count; i++)
        slots[i] = new (gc) CountedNode(first + i);
}

__attribute__((noinline)) void storeNew(GCRootedMember<CountedNode>& member, GC* gc, uint64_t id)
{
    member = new (gc) CountedNode(id);
}

TEST_F(StressModeTest, EveryIntervalOfAllocationsRunsOneFullCollection)
{
    gc->setStressInterval(8);
    uint32_t before = gc->collectionCount();
    allocate(gc.get(), 7);
    EXPECT_EQ(gc->collectionCount(), before);
    allocate(gc.get(), 1);
    EXPECT_EQ(gc->collectionCount(), before + 1);
    allocate(gc.get(), 16);
    EXPECT_EQ(gc->collectionCount(), before + 3);
    gc->setStressInterval(0);
    allocate(gc.get(), 64);
    EXPECT_EQ(gc->collectionCount(), before + 3);
}

TEST_F(StressModeTest, TurnedOffItLeavesTheNextCollectionToThePolicy)
{
    gc->setStressInterval(4);
    allocate(gc.get(), 4);
    const CollectionPolicy& policy = gc->policy();
    uint64_t started = policy.phaseCount[CollectionPolicy::PhaseStart];
    uint32_t collections = gc->collectionCount();
    gc->setStressInterval(0);
    // The allowance after a collection is at least the lower limit (a megabyte): a few small
    // objects start no marking and finish no collection.
    EXPECT_GT(policy.budget, 0);
    allocate(gc.get(), 64);
    EXPECT_FALSE(gc->isMarking());
    EXPECT_EQ(policy.phaseCount[CollectionPolicy::PhaseStart], started);
    EXPECT_EQ(gc->collectionCount(), collections);
    EXPECT_GT(policy.remaining + policy.budget, 0);
}

TEST_F(StressModeTest, ObjectsHeldOnlyThroughARootAreReapedAtTheNextStep)
{
    // A root keeps its referents marked but adds no count: the stress mode's reap frees them
    // while the root still points at them, so such a holder shows at once. (The stack scan
    // may keep a stale copy or two alive.)
    constexpr int kCount = 64;
    auto slots = std::make_unique<CountedNode*[]>(kCount);
    GCRoot root(gc.get(), slots.get(), kCount * sizeof(CountedNode*));
    storeNew(slots.get(), gc.get(), 100, kCount);
    clearStackBelow();
    gc->setStressInterval(1);
    allocate(gc.get(), 1);
    size_t reaped = 0;
    for (uint64_t id = 100; id < 100 + kCount; id++)
        reaped += finalizedIds().count(id);
    EXPECT_GE(reaped, size_t(kCount - 4));
}

TEST_F(StressModeTest, ARootedMemberKeepsItsReferentThroughEveryStep)
{
    auto member = std::make_unique<GCRootedMember<CountedNode>>(gc.get());
    storeNew(*member, gc.get(), 7);
    clearStackBelow();
    gc->setStressInterval(1);
    allocate(gc.get(), 32);
    EXPECT_EQ(finalizedIds().count(7), 0u);
    EXPECT_EQ((*member)->id(), 7u);
    EXPECT_EQ((*member)->refCount(), 1u);
    gc->setStressInterval(0);
    // Cleared, it leaves its referent to the next reap.
    *member = nullptr;
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(finalizedIds().count(7), 1u);
}

} // namespace
} // namespace grumel::testing
