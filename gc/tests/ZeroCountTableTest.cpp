#include "CollectorFixture.h"

#include "platform/VMPI.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace grumel::testing {
namespace {

using ZeroCountTableTest = CollectorTest;

__attribute__((noinline)) void makeUnreferenced(GC* gc, uint64_t first, int count)
{
    for (int i = 0; i < count; i++)
        new (gc) CountedNode(first + i);
}

TEST_F(ZeroCountTableTest, ConstructionEntersObjectsInOrder)
{
    auto* first = new (gc.get()) CountedNode(1);
    auto* second = new (gc.get()) CountedNode(2);
    EXPECT_EQ(first->composite(), 0x80000001u);
    EXPECT_EQ(second->composite(), 0x80000101u);
    EXPECT_EQ(gc->zeroCountTable().entryAt(0), first);
    EXPECT_EQ(gc->zeroCountTable().entryAt(1), second);
}

TEST_F(ZeroCountTableTest, AnObjectNeverReferencedIsReclaimedByTheNextReap)
{
    makeUnreferenced(gc.get(), 10, 5);
    clearStackBelow();
    gc->zeroCountTable().reap(false);
    for (uint64_t id = 10; id < 15; id++)
        EXPECT_EQ(finalizedIds().count(id), 1u) << id;
    EXPECT_EQ(gc->zeroCountTable().entryCount(), 0u);
}

TEST_F(ZeroCountTableTest, ALostReferenceEntersTheObjectAgainWithANewIndex)
{
    auto* holder = new (gc.get()) CountedNode(1);
    auto* value = new (gc.get()) CountedNode(2);
    GC::writeBarrierRC(gc.get(), holder, &holder->slots[0], reinterpret_cast<uintptr_t>(value));
    EXPECT_EQ(gc->zeroCountTable().entryAt(1), nullptr);
    GC::clearRCSlot(&holder->slots[0]);
    EXPECT_TRUE(value->isInZeroCountTable());
    EXPECT_EQ((value->composite() >> 8) & 0xFFFFF, 2u);
    // Entered twice, destroyed once: the reap passes over the emptied slot.
    makeUnreferenced(gc.get(), 0, 0);
    holder = nullptr;
    value = nullptr;
    clearStackBelow();
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(finalizedIds().count(2), 1u);
}

__attribute__((noinline)) CountedNode* makeOne(GC* gc, uint64_t id)
{
    return new (gc) CountedNode(id);
}

TEST_F(ZeroCountTableTest, AStackReferenceSurvivesTheReapAndStaysInTheTable)
{
    CountedNode* volatile held = makeOne(gc.get(), 5);
    clearStackBelow();
    gc->zeroCountTable().reap(true);
    EXPECT_EQ(finalizedIds().count(5), 0u);
    EXPECT_TRUE(held->isInZeroCountTable());
    EXPECT_FALSE(held->isPinned());
    held = nullptr;
    clearStackBelow();
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(finalizedIds().count(5), 1u);
}

TEST_F(ZeroCountTableTest, RootedMemoryPinsWithoutTheStackScan)
{
    auto** rooted = static_cast<CountedNode**>(gc->allocRootedMemory(sizeof(void*)));
    *rooted = makeOne(gc.get(), 6);
    clearStackBelow();
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(finalizedIds().count(6), 0u);
    *rooted = nullptr;
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(finalizedIds().count(6), 1u);
    gc->freeRootedMemory(rooted);
}

TEST_F(ZeroCountTableTest, AFullTableReapsFirstAndGrowsTheNextTime)
{
    // Only the table's own reaps: stress mode would reap before it fills.
    ownScheduleOnly = true;
    makeCollector();
    makeUnreferenced(gc.get(), 1000, 512);
    EXPECT_TRUE(finalizedIds().empty());
    makeUnreferenced(gc.get(), 2000, 1); // The 513th addition reaps before it is entered.
    EXPECT_GE(finalizedIds().size(), 500u);
    size_t reaped = finalizedIds().size();
    uint32_t entries = gc->zeroCountTable().entryCount();
    makeUnreferenced(gc.get(), 3000, 512 - entries + 1); // Full again: grows this time.
    EXPECT_EQ(finalizedIds().size(), reaped);
    EXPECT_GT(gc->zeroCountTable().entryCount(), 512u);
}

// Makes a chain of counted nodes, each holding a count of the next, with its first node in
// rooted memory; the first one's count is zero, so once it leaves the rooted memory the reaps
// free the whole chain. Returns the allocator of the nodes.
__attribute__((noinline)) GCAlloc* makeChain(GC* gc, CountedNode** rooted, uint64_t first, int length)
{
    auto* previous = new (gc) CountedNode(first);
    *rooted = previous;
    for (int i = 1; i < length; i++) {
        auto* node = new (gc) CountedNode(first + uint64_t(i));
        GC::writeBarrierRC(gc, previous, &previous->slots[0], reinterpret_cast<uintptr_t>(node));
        previous = node;
    }
    return static_cast<GCAlloc*>(blockHeaderOf(previous)->alloc);
}

TEST_F(ZeroCountTableTest, TheItemsReapsFreeServeTheNextAllocations)
{
    // Far more bytes than the quick lists hold, freed by reaps: the nodes made next must all
    // come from the items they freed, not from new blocks.
    ownScheduleOnly = true;
    makeCollector();
    const int length = 40000;
    auto** rooted = static_cast<CountedNode**>(gc->allocRootedMemory(sizeof(void*)));
    GCAlloc* allocator = makeChain(gc.get(), rooted, 1, length);
    EXPECT_TRUE(finalizedIds().empty());
    *rooted = nullptr;
    clearStackBelow();
    // A node the stack pointed at during a reap while the chain grew stays pinned and stops
    // the reap that meets it once; the next reap goes on from there.
    for (int reaps = 0; reaps < length && finalizedIds().size() < size_t(length); reaps++)
        gc->zeroCountTable().reap(false);
    EXPECT_EQ(finalizedIds().size(), size_t(length));
    size_t blocks = allocator->blockCount();
    makeUnreferenced(gc.get(), 100000, length);
    EXPECT_EQ(allocator->blockCount(), blocks);
    gc->freeRootedMemory(rooted);
    gc->collect(false, true);
}

// A reaped item goes back cleared behind its free-list link; one the incremental marking still
// holds queued waits, cleared, for the marker, and comes back only from a later collection.
TEST_F(ZeroCountTableTest, AReapedItemComesBackClearedOrWaitsForTheMarker)
{
    struct Case {
        const char* what;
        bool marking;
        bool queued;
    };
    static const Case cases[] = {
        { "no marking", false, false },
        { "marking, not queued", true, false },
        { "marking, queued", true, true },
    };
    uint64_t id = 500;
    for (const Case& c : cases) {
        CountedNode* node = makeOne(gc.get(), ++id);
        auto* words = reinterpret_cast<uint64_t*>(node);
        size_t wordCount = blockHeaderOf(node)->size / sizeof(uint64_t);
        if (c.marking)
            gc->startIncrementalMark();
        if (c.queued) {
            objectBitsOf(node) = BitQueued;
            gc->markStackPush(node);
        }
        node = nullptr;
        clearStackBelow();
        gc->zeroCountTable().reap(false);
        EXPECT_EQ(finalizedIds().count(id), 1u) << c.what;
        uint8_t bits = objectBitsOf(words);
        EXPECT_TRUE(bits & BitFreePending) << c.what;
        // On a free list, where the next allocation may take it, only when no marker holds it.
        EXPECT_EQ((bits & BitFreeListMarker) == BitFreeListMarker, !c.queued) << c.what;
        for (size_t i = 1; i < wordCount; i++)
            EXPECT_EQ(words[i], 0u) << c.what << " word " << i;
        gc->collect(false, true);
    }
}

TEST_F(ZeroCountTableTest, DestroyingAnEnteredObjectEmptiesItsSlot)
{
    auto* node = new (gc.get()) CountedNode(1);
    delete node;
    EXPECT_EQ(gc->zeroCountTable().entryAt(0), nullptr);
    EXPECT_EQ(finalizedIds().count(1), 1u);
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(finalizedIds().count(1), 1u);
}

TEST_F(ZeroCountTableTest, AFailingConstructorLeavesNoSlotBehind)
{
    class Failing : public RCObject {
    public:
        Failing() { throw std::runtime_error("constructor failed"); }
    };
    EXPECT_THROW(new (gc.get()) Failing(), std::runtime_error);
    EXPECT_EQ(gc->zeroCountTable().entryAt(0), nullptr);
    gc->zeroCountTable().reap(false);
    gc->collect(false, true);
}

TEST_F(ZeroCountTableTest, WithoutReferenceCountingNothingIsEntered)
{
    CollectorSettings settings;
    settings.referenceCounting = false;
    makeCollector(settings);
    auto* node = new (gc.get()) CountedNode(1);
    EXPECT_EQ(node->composite(), 1u);
    auto* holder = new (gc.get()) CountedNode(2);
    GC::writeBarrierRC(gc.get(), holder, &holder->slots[0], reinterpret_cast<uintptr_t>(node));
    GC::clearRCSlot(&holder->slots[0]);
    EXPECT_FALSE(node->isInZeroCountTable());
    EXPECT_EQ(gc->zeroCountTable().entryCount(), 0u);
}

TEST_F(ZeroCountTableTest, DuringTheSweepAnUnmarkedObjectIsNotEntered)
{
    // A dead holder's destructor drops the last reference to a dead value.
    makeUnreferenced(gc.get(), 0, 0);
    auto* holder = new (gc.get()) CountedNode(1);
    auto* value = new (gc.get()) CountedNode(2);
    GC::writeBarrierRC(gc.get(), holder, &holder->slots[0], reinterpret_cast<uintptr_t>(value));
    GC::incrementRef(reinterpret_cast<uintptr_t>(holder)); // Not reaped: only the sweep may find it.
    holder = nullptr;
    value = nullptr;
    clearStackBelow();
    gc->collect(false, true);
    EXPECT_EQ(finalizedIds().count(1), 1u);
    EXPECT_EQ(finalizedIds().count(2), 1u);
    for (uint32_t i = 0; i < gc->zeroCountTable().entryCount(); i++)
        EXPECT_EQ(gc->zeroCountTable().entryAt(i), nullptr);
}

// Its destructor stores the value a slot names into a holder, taking a count of the value,
// and with `detach` clears the holder again, dropping the count back to zero.
class Attaching : public RCObject {
public:
    Attaching(uint64_t id, CountedNode* holder, CountedNode* const* value, bool detach)
        : m_id(id)
        , m_holder(holder)
        , m_value(value)
        , m_detach(detach)
    {
    }
    ~Attaching() override
    {
        GC::writeBarrierRC(collectorOf(this), m_holder, &m_holder->slots[0], reinterpret_cast<uintptr_t>(*m_value));
        if (m_detach)
            GC::clearRCSlot(&m_holder->slots[0]);
        finalizedIds().insert(m_id);
    }

private:
    uint64_t m_id;
    CountedNode* m_holder;
    CountedNode* const* m_value;
    bool m_detach;
};

// A destructor the reap runs counts an object the reap keeps for rooted memory, entered
// before or after the destructor's object: the count empties that object's own slot and no
// other, so every dead object goes in this reap; the counted object outlives the next reap,
// and one whose count dropped back to zero is kept in the table while rooted memory holds it.
TEST_F(ZeroCountTableTest, ACountTakenDuringTheReapConcernsTheKeptObjectOnly)
{
    struct Case {
        bool keptFirst;
        bool detach;
    };
    const Case cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
    const size_t idOffset = sizeof(CountedNode) - sizeof(uint64_t); // Its id, the last field.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kept first " << c.keptFirst << ", detach " << c.detach);
        ownScheduleOnly = true;
        makeCollector();
        finalizedIds().clear();
        auto* holder = new (gc.get()) CountedNode(1);
        GC::incrementRef(reinterpret_cast<uintptr_t>(holder));
        auto** rooted = static_cast<CountedNode**>(gc->allocRootedMemory(sizeof(void*)));
        makeUnreferenced(gc.get(), 10, 3);
        if (c.keptFirst)
            *rooted = makeOne(gc.get(), 20);
        new (gc.get()) Attaching(30, holder, rooted, c.detach);
        if (!c.keptFirst)
            *rooted = makeOne(gc.get(), 20);
        clearStackBelow();
        gc->zeroCountTable().reap(false);
        for (uint64_t id : { 10, 11, 12, 30 })
            EXPECT_EQ(finalizedIds().count(id), 1u) << id;
        EXPECT_EQ(finalizedIds().count(20), 0u);
        CountedNode* kept = *rooted;
        EXPECT_EQ(kept->isInZeroCountTable(), c.detach);
        if (c.detach)
            EXPECT_FALSE(kept->isPinned());
        *rooted = nullptr;
        gc->zeroCountTable().reap(false);
        EXPECT_EQ(finalizedIds().count(20), c.detach ? 1u : 0u);
        if (!c.detach) {
            EXPECT_TRUE(holdsLiveObject(gc.get(), kept, idOffset, 20));
            GC::clearRCSlot(&holder->slots[0]);
            gc->zeroCountTable().reap(false);
            EXPECT_EQ(finalizedIds().count(20), 1u);
        }
        gc->freeRootedMemory(rooted);
    }
}

std::string s_log;

TEST_F(ZeroCountTableTest, AReapWritesItsStatisticsLineWhenAskedTo)
{
    vmpiSetLogHook([](const char* text) { s_log += text; });
    GCHeap::instance()->config().gcstats = true;
    s_log.clear();
    makeUnreferenced(gc.get(), 1, 3);
    clearStackBelow();
    gc->zeroCountTable().reap(false);
    EXPECT_NE(s_log.find("[mem] DRC reaped 3 objects (0 kb) freeing 0 pages (0 kb) in "), std::string::npos) << s_log;
    s_log.clear();
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(s_log.find("DRC reaped"), std::string::npos);
    GCHeap::instance()->config().gcstats = false;
    makeUnreferenced(gc.get(), 10, 3);
    clearStackBelow();
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(s_log.find("DRC reaped"), std::string::npos);
    vmpiSetLogHook(nullptr);
}

TEST_F(ZeroCountTableTest, ObserversHearOfReapsAndEachReapedObject)
{
    class Observer : public GCObserver {
    public:
        using GCObserver::GCObserver;
        void beforeReap() override { events += "b"; }
        void afterReap() override { events += "a"; }
        void beforeReapObject(void*) override { events += "o"; }
        std::string events;
    };
    Observer observer(gc.get());
    makeUnreferenced(gc.get(), 1, 2);
    clearStackBelow();
    gc->zeroCountTable().reap(false);
    EXPECT_EQ(observer.events, "booa");
}

// Observers that do not listen to each object are found out and no longer asked; one that
// listens hears every object whatever came and went around it (a listener count gone wrong
// leaves a later listener unasked).
TEST_F(ZeroCountTableTest, ListenersHearEachReapedObjectBesideObserversThatDoNot)
{
    class Quiet : public GCObserver {
    public:
        using GCObserver::GCObserver;
        void beforeReap() override { events += "b"; }
        std::string events;
    };
    class Listener : public Quiet {
    public:
        using Quiet::Quiet;
        void beforeReapObject(void*) override { events += "o"; }
    };
    auto reapTwo = [&] {
        makeUnreferenced(gc.get(), 1, 2);
        clearStackBelow();
        gc->zeroCountTable().reap(false);
    };
    auto quiet = std::make_unique<Quiet>(gc.get());
    {
        Listener after(gc.get());
        reapTwo();
        reapTwo();
        EXPECT_EQ(after.events, "booboo");
    }
    auto second = std::make_unique<Quiet>(gc.get());
    reapTwo();
    EXPECT_EQ(quiet->events, "bbb");
    quiet.reset();
    second.reset();
    Listener alone(gc.get());
    reapTwo();
    EXPECT_EQ(alone.events, "boo");
    {
        // Found out, then gone: the listener is still asked.
        Quiet later(gc.get());
        reapTwo();
        EXPECT_EQ(later.events, "b");
    }
    reapTwo();
    EXPECT_EQ(alone.events, "boobooboo");
}

} // namespace
} // namespace grumel::testing
