/*
 * Checks what entering and leaving a collector sets off: nested and try-only entries, collections
 * and reaping put off until the thread leaves, recovery from an abort in mid-collection, and the
 * calls an attached core receives. The fixture has already entered its own collector, so most
 * tests make a second one, whose entry they can open and close in an inner block and then examine.
 * The MemProtect tests cover frees that are held back while a MemProtectScope is active and
 * carried out by sweeps or at the end of the scope.
 */
#include "CollectorFixture.h"

#include "gc/FixedMalloc.h"
#include "gc/MemProtectScope.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace grumel::testing {
namespace {

using EnterScopeTest = CollectorTest;

// The fixture's scope already holds this collector with a count of 1. A scope for the same
// collector stays empty, reports a null gc() and must not lower the count when it ends.
TEST_F(EnterScopeTest, EnteringTheCurrentCollectorChangesNothing)
{
    EXPECT_EQ(gc->enterCount(), 1);
    {
        GCEnterScope inner(gc.get());
        EXPECT_EQ(inner.gc(), nullptr);
        EXPECT_EQ(gc->enterCount(), 1);
    }
    EXPECT_EQ(gc->enterCount(), 1);
    EXPECT_TRUE(gc->isOwnedByCurrentThread());
}

TEST_F(EnterScopeTest, TryOnlyEntryReturnsAtOnceWhileAnotherThreadHoldsTheCollector)
{
    GC other(GCHeap::instance());
    std::atomic<int> stage { 0 };
    std::thread holder([&] {
        GCEnterScope scope(&other);
        stage = 1;
        // Spinning inside the scope keeps the collector held by this thread until the main thread
        // has made its attempt.
        while (stage != 2) { }
    });
    while (stage != 1) { }
    {
        GCEnterScope attempt(&other, GCEnterScope::TryOnly);
        EXPECT_EQ(attempt.gc(), nullptr);
        // The count of 1 is the holder's; the failed attempt adds nothing and takes nothing away
        // when it ends.
        EXPECT_EQ(other.enterCount(), 1);
        EXPECT_FALSE(other.isOwnedByCurrentThread());
    }
    // Must come before the join, which would otherwise wait forever for a spinning thread.
    stage = 2;
    holder.join();
    EXPECT_EQ(other.enterCount(), 0);
    GCEnterScope entered(&other, GCEnterScope::TryOnly);
    EXPECT_EQ(entered.gc(), &other);
}

// The request only sets a flag. The collection runs when the scope closes, so the count rises by
// exactly one there and the flag is cleared.
TEST_F(EnterScopeTest, AFullCollectionRequestIsCarriedOutWhenTheThreadLeaves)
{
    GC other(GCHeap::instance());
    uint32_t before = other.collectionCount();
    {
        GCEnterScope scope(&other);
        other.requestFullCollection();
        EXPECT_EQ(other.collectionCount(), before);
    }
    EXPECT_EQ(other.collectionCount(), before + 1);
    EXPECT_FALSE(other.policy().fullCollectionRequested);
}

TEST_F(EnterScopeTest, LeavingTheCollectorReapsTheZeroCountTable)
{
    GC other(GCHeap::instance());
    {
        GCEnterScope scope(&other);
        // No pointer to the object is kept, and the stack below is overwritten, so that the
        // conservative scan made on leaving finds nothing that would hold it back.
        new (&other) CountedNode(77);
        clearStackBelow();
    }
    EXPECT_EQ(finalizedIds().count(77), 1u);
}

// A finalizer that asks for far more memory than the heap may hold, so that the heap
// aborts in the middle of a sweep.
class Exhausting : public GCFinalizedObject {
public:
    // Asks for 536,870,912 bytes, or 131,072 pages of 4096 bytes, against the test's limit of 4096
    // pages.
    ~Exhausting() override { collectorOf(this)->alloc(size_t(512) << 20, AllocPointers); }
};

struct AbortData {
    GC* gc;
    uint64_t* survivor;
};

// The abort breaks off inside collect, so the last line never returns normally. The test still
// expects an enter count of 0 afterwards, so the entry made here has to be undone by the abort.
void collectWithExhaustingFinalizer(void* data)
{
    auto* abortData = static_cast<AbortData*>(data);
    GCEnterScope scope(abortData->gc);
    new (abortData->gc) Exhausting();
    abortData->gc->collect(false, true);
}

TEST(EnterScopeDeathTest, AnOutOfMemoryAbortInACollectionLeavesTheCollectorIdle)
{
    // Runs in a child process and reports by exit code: 1 if the entry was not aborted, 2 if the
    // collector was left in a wrong state, 0 if all is well.
    auto body = [] {
        if (GCHeap::instance())
            GCHeap::destroy();
        GCHeapConfig config;
        config.heapLimit = 4096;
        GCHeap::enterLockInit();
        GCHeap::init(config);
        // Keeps the aborted heap after its last frame leaves; without this the collector could not
        // be examined below.
        GCHeap::instance()->preventDestruction();
        GC* gc = new GC(GCHeap::instance());
        static uint64_t* s_rooted[1];
        GCRoot root(gc, s_rooted, sizeof(s_rooted));
        {
            // Closed before the bracket opens, so the collector is not entered when the callback
            // enters it.
            GCEnterScope scope(gc);
            s_rooted[0] = newNode(gc, 5);
        }
        AbortData data { gc, s_rooted[0] };
        if (callInEnterFrame(collectWithExhaustingFinalizer, &data) != EntryResult::Aborted)
            std::exit(1);
        // Evaluated before the entry below, which would raise the count.
        bool idle = !gc->isMarking() && !gc->isCollecting() && gc->enterCount() == 0;
        bool clean = (objectBitsOf(s_rooted[0]) & 3) == 0;
        GCEnterScope again(gc, GCEnterScope::TryOnly);
        std::exit(idle && clean && again.gc() == gc ? 0 : 2);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

// Memory protection.

class MemProtectTest : public CollectorTest {
protected:
    FixedMalloc& fixed() { return *FixedMalloc::instance(); }
};

TEST_F(MemProtectTest, ABlockStillReferencedFromTheStackOutlivesEverySweep)
{
    // Keeps a second item of the same size in use, so the page stays with the allocator and can
    // still be read after the block is freed.
    void* keeper = fixed().alloc(64);
    // The pointer itself is volatile, which keeps it in stack memory where the conservative scan
    // can find it.
    auto* volatile block = static_cast<char*>(fixed().alloc(64));
    std::memset(block, 0x5a, 64);
    {
        MemProtectScope scope;
        fixed().free(block);
        // Enough other frees to run several sweeps of the deferred list.
        for (int i = 0; i < 3000; i++)
            fixed().free(fixed().alloc(64));
        EXPECT_EQ(block[10], 0x5a);
    }
    EXPECT_EQ(block[10], 0); // Freed items are zeroed.
    fixed().free(keeper);
}

// If the second free were carried out too, the item would be on offer twice and the two
// allocations below could get the same address.
TEST_F(MemProtectTest, ABlockFreedTwiceIsFreedOnce)
{
    void* keeper = fixed().alloc(128);
    void* block = fixed().alloc(128);
    {
        MemProtectScope scope;
        fixed().free(block);
        fixed().free(block);
    }
    void* first = fixed().alloc(128);
    void* second = fixed().alloc(128);
    EXPECT_NE(first, second);
    fixed().free(first);
    fixed().free(second);
    fixed().free(keeper);
}

TEST_F(MemProtectTest, SweepsRunEvery1024EntriesOrHundredThousandBytes)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 1025; i++)
        blocks.push_back(fixed().alloc(16));
    void* big = fixed().alloc(100000);
    void* last = fixed().alloc(16);
    {
        MemProtectScope scope;
        // The downcast holds only while a MemProtectScope has installed its own list as the heap's
        // record.
        auto* list = static_cast<MemProtectFreeList*>(GCHeap::instance()->memProtectRecord());
        for (int i = 0; i < 1024; i++)
            fixed().free(blocks[i]);
        EXPECT_EQ(list->count(), 1024u);
        // The limit is tested when the next free arrives: 1024 entries stay on the list, and the
        // 1025th free sets off the sweep. Bytes work the same way below, where the big block
        // remains until one more free.
        fixed().free(blocks[1024]);
        EXPECT_LT(list->count(), 1024u);

        fixed().free(big);
        EXPECT_GE(list->deferredBytes(), 100000u);
        fixed().free(last);
        EXPECT_LT(list->deferredBytes(), 100000u);
        blocks.clear();
    }
}

TEST_F(MemProtectTest, SuspendedProtectionFreesAtOnce)
{
    MemProtectScope scope;
    // Leaves the heap without a record, so frees are no longer deferred. The saved list has to be
    // put back before the scope ends.
    DeferredFreeList* saved = MemProtectScope::suspend();
    EXPECT_EQ(GCHeap::instance()->memProtectRecord(), nullptr);
    fixed().free(fixed().alloc(32));
    MemProtectScope::resume(saved);
    EXPECT_EQ(GCHeap::instance()->memProtectRecord(), saved);
}

} // namespace
} // namespace grumel::testing

namespace grumel::testing {
namespace {

// Stands in for the attached core and records each call. Names are appended to one string and
// searched for later, so their order is not checked; depth returns to 0 only if pushes and pops
// balance.
class FakeCore : public CollectorCore {
public:
    void requestSample() { setSamplePending(true); }
    void takePendingSample() override
    {
        setSamplePending(false);
        samples++;
    }
    bool pushPseudoFrame(const char* name) override
    {
        frames += name;
        depth++;
        return true;
    }
    void popPseudoFrame() override { depth--; }
    uintptr_t stackLimit() const override { return limit; }
    void setStackLimitForCurrentThread() override { limit = 0x1000; }
    void restoreStackLimit(uintptr_t saved) override { limit = saved; }

    int samples { 0 };
    std::string frames;
    int depth { 0 };
    uintptr_t limit { 0x5000 };
};

TEST_F(EnterScopeTest, TheAttachedCoreSeesPseudoFramesSamplesAndStackLimits)
{
    // Declared before the collector, so it is destroyed after it.
    FakeCore core;
    GC other(GCHeap::instance());
    other.setCore(&core);
    {
        GCEnterScope scope(&other);
        EXPECT_EQ(core.limit, 0x1000u);
        // The request waits until the next allocation, which takes the sample.
        core.requestSample();
        other.alloc(16, 0);
        EXPECT_EQ(core.samples, 1);
        new (&other) CountedNode(1);
        clearStackBelow();
        other.collect(false, true);
    }
    EXPECT_EQ(core.limit, 0x5000u);
    EXPECT_EQ(core.depth, 0);
    for (const char* name : { "[reap]", "[mark]", "[sweep]" })
        EXPECT_NE(core.frames.find(name), std::string::npos) << name;
    other.setCore(nullptr);
}

} // namespace
} // namespace grumel::testing
