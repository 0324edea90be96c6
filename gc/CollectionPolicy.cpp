/*
 * Turns the collector's timing and live-size figures into allocation budgets. Events arrive
 * through signal, which times the phases; the end of a mark slice hands out the next chunk, and
 * the end of a sweep adjusts the load factor L and derives a new allowance from it. An allowance
 * is split in two: budget is the part to spend now, remaining the part held back. Start and end
 * events must come in pairs without nesting, since they share one eventStart.
 */
#include "gc/CollectionPolicy.h"

#include "gc/GC.h"
#include "gc/internal/HeapAccess.h"

#include <algorithm>
#include <cmath>

namespace grumel {

static constexpr int32_t kGreedyBudget = -1073741823;

static int32_t saturateToInt32(double value)
{
    // Casting a double outside the int32_t range is undefined, so both ends saturate: 3e9 gives
    // INT32_MAX. The negated test also catches NaN, which becomes 0.
    if (!(value > -2147483648.0))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return int32_t(value);
}

CollectionPolicy::CollectionPolicy(GC* collector, GCHeap* pageHeap, const CollectorSettings& settings)
    : gc(collector)
    , heap(pageHeap)
    , lowerLimit(settings.lowerLimit)
{
    CollectorHeapConfig config = heapCollectorConfig(heap);
    for (int i = 0; i < 7; i++) {
        loadTable[i] = config.loadFactors[i];
        sizeTable[i] = config.loadThresholds[i];
    }
    L = loadTable[0];
    X = 1 - 1 / L;
    gcWork = config.collectionWorkFraction;
    loadCeiling = config.loadCeiling;
    totalBudget = double(lowerLimit) * 4096;
    remaining = totalBudget;
    // This asks the collector whether it is incremental and greedy, so both must be settled before
    // the policy is built.
    setBudget(totalBudget);
}

bool CollectionPolicy::isIncremental() const
{
    return gc->isIncremental();
}

bool CollectionPolicy::isGreedy() const
{
    return gc->isGreedy();
}

void CollectionPolicy::setBudget(double allowance)
{
    if (isIncremental()) {
        chunk = saturateToInt32(std::trunc(allowance * X));
        if (chunk == 0)
            chunk = 1;
        budget = chunk;
    } else {
        budget = saturateToInt32(std::trunc(allowance));
    }
    // Computed before the greedy value replaces budget, so it reflects the real split: an
    // incremental allowance of 1048576 with X at 0.5 leaves 524288 in each part.
    remaining = allowance - budget;
    if (isGreedy())
        budget = kGreedyBudget;
}

void CollectionPolicy::adjustLoadFactor(double liveBytes)
{
    double megabytes = liveBytes / 1048576.0;
    int index = 0;
    // Past the sixth threshold the last load factor serves, so sizeTable[6] is never compared.
    while (index < 6 && !(megabytes < sizeTable[index]))
        index++;
    double target = loadTable[index];
    // A cycle that spent more than the gcWork share of its duration collecting raises L by at most
    // 1; otherwise L moves halfway to the target. With gcWork 0.25, 400 ticks of work in a
    // 1000-tick cycle exceed 250, so L goes from 2 to 3, unless loadCeiling caps it. A cheap cycle
    // with target 2 then gives 2.5.
    if (gcWork * double(lastCycleDuration) < double(timeInCycle)) {
        uint64_t quotient = lastCycleDuration ? timeInCycle / lastCycleDuration : 0;
        L += std::min((L - 1) * double(quotient + 1), 1.0);
        if (loadCeiling != 0 && L > target * loadCeiling)
            L = target * loadCeiling;
    } else {
        L = (target + L) / 2;
    }
}

void CollectionPolicy::budgetAfterCollection(bool full)
{
    double live = double(gc->allocatedBytes()) + double(dependentBytes);
    // After a partial sweep the live size can only stay or rise; a full one may also lower it.
    if (!full)
        live = std::max(live, liveSize);
    liveSize = live;
    adjustLoadFactor(live);
    totalBudget = live * (L - 1);
    setBudget(allowanceFor(live));
}

double CollectionPolicy::allowanceFor(double live) const
{
    // The second term gives a small heap room up to the lower limit: with 1 MB live, L at 2 and a
    // limit of 1024 blocks, the allowance is 3 MB, not 1 MB.
    return std::max(live * (L - 1), double(lowerLimit) * 4096 - live);
}

void CollectionPolicy::nextChunk()
{
    // Overspending is charged to the held-back part: a budget of -200 lowers remaining by 200.
    if (budget < 0) {
        remaining += budget;
        budget = 0;
    }
    double c = R * markRate * (L - 1) * (1 - X) / L;
    // The clamp keeps the cast in range and chunk above zero. With the initial R and markRate, L
    // at 2 and X at 0.5, c is 131072.
    c = std::clamp(c, 1.0, 2147483647.0);
    chunk = budget = int32_t(c);
    remaining -= c;
    if (isGreedy())
        budget = kGreedyBudget;
}

void CollectionPolicy::resumeBudget(bool marking)
{
    if (marking) {
        // Dropping the uncounted budget first stops nextChunk from charging it to remaining.
        budget = 0;
        nextChunk();
        return;
    }
    setBudget(allowanceFor(liveSize));
}

uint32_t CollectionPolicy::sliceMilliseconds() const
{
    if (chunk == 0)
        return 0;
    // With R at 0.005, a chunk just used up gives 5 ms, and one overspent by its own size gives
    // 10.
    double value = R * 1000 * (double(chunk) - double(budget)) / double(chunk);
    if (!(value > 0))
        return 0;
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return uint32_t(value);
}

double CollectionPolicy::usedFraction() const
{
    if (totalBudget <= 0)
        return 1;
    return 1 - std::clamp((remaining + budget) / totalBudget, 0.0, 1.0);
}

uint64_t CollectionPolicy::bytesMarked() const
{
    return lifetimeBytesExact + lifetimeBytesConservative + lifetimeBytesPointerFree + cycleBytesExact
        + cycleBytesConservative + cycleBytesPointerFree;
}

uint64_t CollectionPolicy::objectsMarked() const
{
    return lifetimeObjectsExact + lifetimeObjectsConservative + lifetimeObjectsPointerFree + cycleObjectsExact
        + cycleObjectsConservative + cycleObjectsPointerFree;
}

void CollectionPolicy::updateMarkRate(uint64_t now)
{
    markTime += now - markPhaseStart;
    double seconds = double(markTime) / double(clockTicksPerSecond());
    double marked = double(lifetimeBytesExact + lifetimeBytesConservative + lifetimeBytesPointerFree);
    double rate = seconds > 0 ? marked / seconds : 0;
    markRate = std::max(rate, 10485760.0);
}

void CollectionPolicy::endPhase(Phase phase, uint64_t now, bool countInCycle)
{
    uint64_t diff = now - eventStart;
    currentEvent = 0;
    phaseTime[phase] += diff;
    phaseMaximum[phase] = std::max(phaseMaximum[phase], diff);
    phaseMaximumInCycle[phase] = std::max(phaseMaximumInCycle[phase], diff);
    phaseCount[phase]++;
    if (countInCycle)
        timeInCycle += diff;
}

void CollectionPolicy::signal(Event event)
{
    uint64_t now = clockTicks();
    switch (event) {
    case StartCollection:
        for (uint64_t& maximum : phaseMaximumInCycle)
            maximum = 0;
        // Folding and zeroing go together, so bytesMarked and objectsMarked can add both sets
        // without counting anything twice.
        lifetimeObjectsExact += cycleObjectsExact;
        lifetimeObjectsConservative += cycleObjectsConservative;
        lifetimeObjectsPointerFree += cycleObjectsPointerFree;
        lifetimeBytesExact += cycleBytesExact;
        lifetimeBytesConservative += cycleBytesConservative;
        lifetimeBytesPointerFree += cycleBytesPointerFree;
        cycleObjectsExact = cycleObjectsConservative = cycleObjectsPointerFree = 0;
        cycleBytesExact = cycleBytesConservative = cycleBytesPointerFree = 0;
        cycleStart = now;
        timeInCycle = 0;
        markPhaseStart = now;
        if (reapFiguresStale) {
            reapFiguresStale = false;
            reapTimeInCycle = 0;
            phaseMaximumInCycle[PhaseReap] = 0;
        }
        break;
    case StartMarkSlice:
    case StartFinalScan:
        markPhaseStart = now;
        break;
    case StartSweep:
        break;
    case StartReap:
        if (reapFiguresStale) {
            reapFiguresStale = false;
            reapTimeInCycle = 0;
            phaseMaximumInCycle[PhaseReap] = 0;
        }
        break;
    case EndStartCollection:
        endPhase(PhaseStart, now, true);
        updateMarkRate(now);
        return;
    case EndMarkSlice:
        endPhase(PhaseMark, now, true);
        lastSliceEnd = now;
        updateMarkRate(now);
        nextChunk();
        return;
    case EndFinalScan:
        endPhase(PhaseFinalScan, now, true);
        updateMarkRate(now);
        return;
    case EndSweepFull:
    case EndSweepPartial:
        endPhase(PhaseSweep, now, true);
        lastCycleEnd = now;
        // Must be set before budgetAfterCollection, whose load factor step compares it with
        // timeInCycle.
        lastCycleDuration = now - cycleStart;
        reapFiguresStale = true;
        budgetAfterCollection(event == EndSweepFull);
        return;
    case EndReap: {
        uint64_t diff = now - eventStart;
        endPhase(PhaseReap, now, false);
        reapTimeInCycle += diff;
        return;
    }
    }
    // Only start events get here; the end cases return and leave eventStart alone.
    eventStart = now;
    currentEvent = uint32_t(event);
}

void CollectionPolicy::blocksAdded(uint64_t blocks)
{
    blocksOwned += blocks;
    maxBlocksOwned = std::max(maxBlocksOwned, blocksOwned);
}

void CollectionPolicy::blocksRemoved(uint64_t blocks)
{
    blocksOwned -= blocks;
}

} // namespace grumel
