#include "CollectorFixture.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace grumel::testing {
namespace {

using SweepTest = CollectorTest;

std::string s_order;

// Records its finalization in s_order; Base is GCFinalizedObject or RCObject.
template <typename Base, size_t Padding> class Recorded : public Base {
public:
    explicit Recorded(char name)
        : m_name(name)
    {
    }
    ~Recorded() override { s_order += m_name; }

private:
    char m_name;
    char m_padding[Padding] {};
};

__attribute__((noinline)) void makeRecorded(GC* gc)
{
    static_assert(sizeof(Recorded<GCFinalizedObject, 104>) == sizeof(Recorded<RCObject, 100>), "one size class");
    new (gc) Recorded<GCFinalizedObject, 3000>('L'); // Large.
    new (gc) Recorded<GCFinalizedObject, 104>('b'); // A larger class, plain finalized.
    auto* counted = new (gc) Recorded<RCObject, 100>('B'); // Same class, counted.
    GC::incrementRef(reinterpret_cast<uintptr_t>(counted)); // Only the sweep may reclaim it.
    new (gc) Recorded<GCFinalizedObject, 8>('a'); // The smallest class.
}

TEST_F(SweepTest, FinalizersRunBySizeClassCountedFirstLargeLast)
{
    s_order.clear();
    makeRecorded(gc.get());
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_EQ(s_order, "aBbL");
}

TEST_F(SweepTest, ABlockWhoseObjectsAllDieGoesBackToTheHeap)
{
    auto* first = newNode(gc.get(), 1, 1968);
    auto* second = newNode(gc.get(), 2, 1968);
    ASSERT_EQ(blockHeaderOf(first), blockHeaderOf(second));
    uintptr_t page = reinterpret_cast<uintptr_t>(blockHeaderOf(first));
    first = second = nullptr;
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_EQ(gc->pageMap().kindOf(page), PageUnmanaged);
}

__attribute__((noinline)) void makeGarbagePages(GC* gc, int pages)
{
    for (int i = 0; i < 2 * pages; i++)
        newNode(gc, uint64_t(i), 1968); // Two to a page.
}

// A sweep gives back only the free pages the program will not want again before the next
// collection: those its last cycle allocated stay committed (the next cycle would otherwise
// fault each of them in again), and the collection after an idle cycle gives them back.
TEST_F(SweepTest, ASweepKeepsThePagesItsCycleAllocatedCommitted)
{
    // No collection may start while the garbage is made.
    CollectorSettings settings;
    settings.lowerLimit = 8192;
    ownScheduleOnly = true;
    makeCollector(settings);
    GCHeap* heap = GCHeap::instance();
    makeGarbagePages(gc.get(), 3000);
    clearStackBelow();
    size_t committedBefore = heap->committedPages();
    size_t inUseBefore = heap->allocatedPages();
    gc->collect(false, true);
    gc->finishLazySweep();
    size_t freed = inUseBefore - heap->allocatedPages();
    EXPECT_GE(freed, 2900u);
    EXPECT_GE(heap->committedPages() + 32, committedBefore);

    gc->policy().setLowerLimit(256);
    gc->collect(false, true);
    EXPECT_LT(heap->committedPages() + 1500, committedBefore);
}

// Blocks the program frees itself during a cycle (a list's outgrown storage) are back in the
// heap before the sweep, so the sweep's own release does not count them; the cycle took them
// all the same, and the next one will take them again.
TEST_F(SweepTest, ASweepKeepsThePagesItsCycleFreedExplicitlyCommitted)
{
    // No collection may start while the large objects are made and freed.
    CollectorSettings settings;
    settings.lowerLimit = 8192;
    ownScheduleOnly = true;
    makeCollector(settings);
    GCHeap* heap = GCHeap::instance();
    std::vector<void*> large;
    for (int i = 0; i < 60; i++)
        large.push_back(gc->alloc(50 * 4096 - 48, 0));
    for (void* object : large)
        GC::freeObject(object);
    size_t committedBefore = heap->committedPages();
    gc->policy().setLowerLimit(256);
    gc->collect(false, true);
    EXPECT_GE(heap->committedPages() + 32, committedBefore);

    gc->collect(false, true);
    EXPECT_LT(heap->committedPages() + 1500, committedBefore);
}

TEST_F(SweepTest, EagerSweepingLeavesNothingForLater)
{
    GCHeap::instance()->config().eagerSweeping = true;
    uint64_t* slots[1] = { newNode(gc.get(), 1) };
    GCRoot root(gc.get(), slots, sizeof(slots));
    for (int i = 0; i < 50; i++)
        newNode(gc.get(), 100 + i);
    gc->startIncrementalMark();
    gc->finishIncrementalMark(false, true);
    GCHeap::instance()->config().eagerSweeping = false;
    // Every dead item of the live block is on its free list already.
    auto* block = static_cast<GCBlock*>(blockHeaderOf(slots[0]));
    EXPECT_EQ(block->flags & GCBlock::NeedsSweeping, 0);
    EXPECT_EQ(uint32_t(block->numFree) + 1, static_cast<GCAlloc*>(block->alloc)->itemsPerBlock());
}

TEST_F(SweepTest, DestroyingTheCollectorFinalizesEverything)
{
    for (int i = 0; i < 10; i++)
        new (gc.get()) FinalizedNode(i);
    new (gc.get()) CountedNode(100);
    scope.reset();
    gc.reset();
    EXPECT_EQ(finalizedIds().size(), 11u);
}

struct StackRootedData {
    GC* gc;
    std::atomic<bool> collected { false };
};

__attribute__((noinline)) uint64_t* makeHeld(GC* gc)
{
    return newNode(gc, 77);
}

TEST_F(SweepTest, AStackRootedCallLetsAnotherThreadCollect)
{
    uint64_t* volatile held = makeHeld(gc.get());
    StackRootedData data { gc.get() };
    gc->callWithStackRooted(
        [](void* argument) {
            auto* data = static_cast<StackRootedData*>(argument);
            std::thread other([data] {
                GCEnterScope scope(data->gc);
                data->gc->collect(true, true);
                data->collected = true;
            });
            other.join();
        },
        &data);
    EXPECT_TRUE(data.collected);
    EXPECT_TRUE(gc->isOwnedByCurrentThread());
    EXPECT_TRUE(holdsLiveObject(gc.get(), held, 0, 77));
}

} // namespace
} // namespace grumel::testing

namespace grumel::testing {
namespace {

// A finalizer allocating many objects of its own class while that class is swept: the
// blocks it adds must not be taken for garbage.
class Breeding : public GCFinalizedObject {
public:
    ~Breeding() override
    {
        for (auto& child : s_children)
            child = new (collectorOf(this)) Breeding(false);
    }
    explicit Breeding(bool parent = true) { (void)parent; }
    static Breeding* s_children[600];
    uint64_t payload[6] {};
};
Breeding* Breeding::s_children[600];

TEST_F(SweepTest, ObjectsAllocatedByFinalizersDuringTheSweepSurvive)
{
    GCRoot root(gc.get(), Breeding::s_children, sizeof(Breeding::s_children));
    new (gc.get()) Breeding();
    clearStackBelow();
    gc->collect(false, true);
    // The 600 children of the first generation: none was finalized by the same sweep,
    // which would have bred a second generation into the same array.
    Breeding* children[600];
    std::copy(std::begin(Breeding::s_children), std::end(Breeding::s_children), children);
    for (Breeding* child : children) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(gc->findObjectStart(child), child);
        EXPECT_NE(objectBitsOf(child) & 3, 3);
    }
    for (auto& child : Breeding::s_children)
        child = nullptr;
}

} // namespace
} // namespace grumel::testing
