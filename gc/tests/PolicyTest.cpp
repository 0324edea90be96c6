/*
 * Checks when the collector decides to work: how much allocation starts marking, how the load
 * factor and slice length are derived, and how modes, dependent memory and heap requests affect
 * it. Several tests write the policy's fields directly and call one calculation, so the numbers
 * are exact. Others let allocation or a signal trigger the collector and compare collectionCount
 * before and after. The last ones read what a collection reports through telemetry and the log.
 */
#include "CollectorFixture.h"

#include "platform/VMPI.h"

#include <cmath>
#include <string>
#include <thread>

namespace grumel::testing {
namespace {

class PolicyTest : public CollectorTest {
protected:
    // Set in the constructor because googletest calls SetUp after construction, so the flag is
    // already in place by then.
    PolicyTest() { ownScheduleOnly = true; }
};

// Bytes of 8-byte allocations until incremental marking starts.
size_t bytesUntilMarking(GC* gc)
{
    // Relies on allocation itself to start marking and would not end in a mode where it never
    // does. Steps of 8 bytes keep the result close to the threshold; if marking is already on, the
    // result is 0.
    size_t bytes = 0;
    while (!gc->isMarking()) {
        gc->alloc(8, 0);
        bytes += 8;
    }
    return bytes;
}

TEST_F(PolicyTest, MarkingStartsAfterTheFirstPartOfTheAllowance)
{
    // 0.6 of 256 blocks; the collector's own weak reference took the first 8 bytes.
    size_t expected = size_t(0.6 * 256 * 4096);
    size_t bytes = bytesUntilMarking(gc.get()) + 8;
    EXPECT_GE(bytes, expected);
    EXPECT_LE(bytes, expected + 16);
}

TEST_F(PolicyTest, ALowerLimitTakesEffectAfterTheNextCollection)
{
    gc->policy().setLowerLimit(768);
    gc->collect(false, true);
    size_t live = size_t(gc->policy().liveSize);
    // Live bytes count against the limit: 768 blocks are 3145728 bytes, and marking should start
    // after 0.6 of what the live size leaves.
    size_t allowance = 768 * 4096 - live;
    size_t bytes = bytesUntilMarking(gc.get());
    EXPECT_NEAR(double(bytes), 0.6 * double(allowance), 16.0);
}

TEST_F(PolicyTest, TheLoadFactorFollowsTheLiveSize)
{
    struct Case {
        double megabytes;
        double loadFactor;
    };
    static const Case cases[]
        = { { 9, 2.5 }, { 10, 2.0 }, { 30, 1.75 }, { 60, 1.5 }, { 100, 1.25 }, { 200, 1.2 }, { 400, 1.125 } };
    CollectionPolicy& policy = gc->policy();
    for (const Case& c : cases) {
        // With no time spent collecting, the cost rule stays out of the way and the live size
        // alone picks the factor. Starting from that same factor must leave it unchanged.
        policy.timeInCycle = 0;
        policy.lastCycleDuration = 1000;
        policy.L = c.loadFactor;
        policy.adjustLoadFactor(c.megabytes * 1048576);
        EXPECT_DOUBLE_EQ(policy.L, c.loadFactor) << c.megabytes;
        // Otherwise the average with the current factor.
        policy.L = 3;
        // For 10 MB the target is 2.0, so 3 moves halfway to 2.5. The row for 9 MB shows that 10
        // itself already belongs to the next band.
        policy.adjustLoadFactor(c.megabytes * 1048576);
        EXPECT_DOUBLE_EQ(policy.L, (3 + c.loadFactor) / 2) << c.megabytes;
    }
}

TEST_F(PolicyTest, ExpensiveCollectionsRaiseTheLoadFactorWithinTheCeiling)
{
    CollectionPolicy& policy = gc->policy();
    policy.L = 2.5;
    policy.lastCycleDuration = 1000;
    // 400 of 1000 is a share of 0.4.
    policy.timeInCycle = 400; // More than a quarter of the wall time.
    policy.adjustLoadFactor(1048576);
    EXPECT_DOUBLE_EQ(policy.L, 2.5 * 1.15);
    policy.L = 1.2;
    policy.adjustLoadFactor(1048576);
    // The increase is at least 0.2: 1.2 * 1.15 would give just 1.38, so 1.4 is used, whereas 2.5 *
    // 1.15 = 2.875 above exceeds 2.7.
    EXPECT_DOUBLE_EQ(policy.L, 1.2 + 0.2);
}

TEST_F(PolicyTest, SlicesLastLongerWhenTheProgramOverdrawsItsChunk)
{
    CollectionPolicy& policy = gc->policy();
    // The three points fit 5 ms * (chunk - budget) / chunk: an untouched budget gives 0, a used-up
    // one 5, and one overdrawn by a whole chunk 10.
    policy.chunk = 1000;
    policy.budget = 0;
    EXPECT_EQ(policy.sliceMilliseconds(), 5u);
    policy.budget = -1000;
    EXPECT_EQ(policy.sliceMilliseconds(), 10u);
    policy.budget = 1000;
    EXPECT_EQ(policy.sliceMilliseconds(), 0u);
}

TEST_F(PolicyTest, AGreedyCollectorCollectsOnEveryAllocation)
{
    CollectorSettings settings;
    settings.mode = CollectorGreedy;
    makeCollector(settings);
    // Read after makeCollector, so that only the five allocations below count, each with exactly
    // one collection.
    uint32_t before = gc->collectionCount();
    for (int i = 0; i < 5; i++)
        gc->alloc(16, AllocPointers);
    EXPECT_EQ(gc->collectionCount(), before + 5);
}

TEST_F(PolicyTest, ADisabledCollectorNeverCollects)
{
    CollectorSettings settings;
    settings.mode = CollectorDisabled;
    makeCollector(settings);
    // 3200000 bytes, about three times the 256 blocks that bound the allowance in the first test.
    // Neither they nor the explicit collect may raise the count.
    for (int i = 0; i < 200000; i++)
        gc->alloc(16, 0);
    gc->collect(true, true);
    EXPECT_EQ(gc->collectionCount(), 0u);
    EXPECT_FALSE(gc->usesReferenceCounting());
}

TEST_F(PolicyTest, ImminenceIsClampedToAQuarter)
{
    CollectionPolicy& policy = gc->policy();
    policy.totalBudget = 1000;
    policy.remaining = 700;
    policy.budget = 0; // Used fraction 0.3.
    uint32_t before = gc->collectionCount();
    gc->pauseForCollectionIfImminent(0.1); // Behaves as 0.25: collects.
    EXPECT_EQ(gc->collectionCount(), before + 1);
    // All three fields are set afresh because a collection has run since. This half proves the
    // clamp: a used fraction of 0.2 is above the 0.1 asked for but below 0.25, so nothing is
    // collected.
    policy.totalBudget = 1000;
    policy.remaining = 800;
    policy.budget = 0; // Used fraction 0.2.
    gc->pauseForCollectionIfImminent(0.1);
    EXPECT_EQ(gc->collectionCount(), before + 1);
}

TEST_F(PolicyTest, SettingsFromThePlayerGlobals)
{
    struct Case {
        GCInitialSettings initial;
        uint32_t mode;
    };
    // Each flag has opposite values in the two rows, so a setting that is ignored or fixed fails
    // in one of them.
    static const Case cases[] = {
        { { 768, true, false, false, true }, CollectorIncremental },
        { { 512, false, true, true, false }, CollectorNonIncremental },
    };
    for (const Case& c : cases) {
        CollectorSettings settings = collectorSettingsFrom(c.initial);
        EXPECT_EQ(settings.lowerLimit, c.initial.lowerLimit);
        EXPECT_EQ(settings.referenceCounting, c.initial.referenceCounting);
        EXPECT_EQ(settings.minimalSlices, c.initial.minimalSlices);
        EXPECT_EQ(settings.mode, c.mode);
    }
}

TEST_F(PolicyTest, DependentMemoryChargesTheBudget)
{
    int32_t before = gc->policy().budget;
    gc->signalDependentAllocation(10000, 0);
    EXPECT_EQ(gc->policy().budget, before - 10000);
    EXPECT_EQ(gc->dependentBytes(0), 10000u);
    gc->signalDependentAllocation(500, 5);
    // The policy keeps one total over the categories, 10000 + 500, while dependentBytes(0) counts
    // category 0 alone. Releasing the same amounts must restore the budget exactly.
    EXPECT_EQ(gc->policy().dependentBytes, 10500u);
    gc->signalDependentDeallocation(10000, 0);
    gc->signalDependentDeallocation(500, 5);
    EXPECT_EQ(gc->policy().budget, before);
    EXPECT_EQ(gc->dependentBytes(0), 0u);
}

TEST_F(PolicyTest, TelemetrySpansCoverTheCollection)
{
    class Sink : public TelemetrySink {
    public:
        bool isActive() const override { return true; }
        // A constant clock gives spans of zero length, which must be reported all the same.
        uint64_t currentTime() const override { return 1; }
        void writeSpan(const char* name, uint64_t, uint64_t) override { names += std::string(name) + " "; }
        std::string names;
    };
    Sink sink;
    gc->setTelemetry(&sink);
    gc->collect(false, true);
    // The sink is a local, so it is detached before it goes out of scope. A nesting depth of 0
    // then shows that each span opened was also closed.
    gc->setTelemetry(nullptr);
    for (const char* name : { ".gc.Collect", ".gc.Mark", ".gc.Sweep" })
        EXPECT_NE(sink.names.find(name), std::string::npos) << name;
    EXPECT_EQ(sink.nestingDepth, 0);
}

} // namespace
} // namespace grumel::testing

namespace grumel::testing {
namespace {

TEST_F(PolicyTest, AReleaseRequestOfTheHeapRunsAFullCollection)
{
    uint32_t before = gc->collectionCount();
    GCHeap::instance()->signalExternalFreeMemory(0xffffffff);
    EXPECT_EQ(gc->collectionCount(), before + 1);
    // Another thread's request finds the collector busy and leaves it alone.
    std::thread other([] { GCHeap::instance()->signalExternalFreeMemory(0xffffffff); });
    // Joined before the count is read, so the other thread's request has run its course by then.
    other.join();
    EXPECT_EQ(gc->collectionCount(), before + 1);
}

// At namespace scope because the log hook is a lambda without captures and cannot reach a local
// string.
std::string s_memLog;

TEST_F(PolicyTest, MemoryStatisticsDescribeSlicesAndSweeps)
{
    vmpiSetLogHook([](const char* text) { s_memLog += text; });
    GCHeap::instance()->config().gcstats = true;
    s_memLog.clear();
    uint64_t* slots[1] = { newNode(gc.get(), 1) };
    GCRoot root(gc.get(), slots, sizeof(slots));
    gc->startIncrementalMark();
    gc->finishIncrementalMark(false, true);
    // Statistics and hook are switched off before the checks, so that later heap output, such as
    // that of TearDown, does not end up in the string.
    GCHeap::instance()->config().gcstats = false;
    vmpiSetLogHook(nullptr);
    EXPECT_NE(s_memLog.find("[mem] mark(1) "), std::string::npos) << s_memLog;
    EXPECT_NE(s_memLog.find("[mem] sweep-start\n"), std::string::npos) << s_memLog;
    EXPECT_NE(s_memLog.find("[mem] sweep(1) reclaimed "), std::string::npos) << s_memLog;
}

} // namespace
} // namespace grumel::testing
