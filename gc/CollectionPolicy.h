#pragma once

#include <cstdint>

namespace grumel {

class GC;
class GCHeap;
struct CollectorSettings;

// Decides when incremental marking starts, how long mark slices run, how much the
// program may allocate between slices and when a collection must finish; keeps the
// collector's timing and volume figures.
class CollectionPolicy {
public:
    enum Event : int {
        StartCollection = 1,
        EndStartCollection = 2,
        StartMarkSlice = 3,
        EndMarkSlice = 4,
        StartFinalScan = 5,
        EndFinalScan = 6,
        StartSweep = 7,
        EndSweepFull = 8,
        EndSweepPartial = 9,
        StartReap = 10,
        EndReap = 11,
    };
    enum Phase : int {
        PhaseStart = 0,
        PhaseMark = 1,
        PhaseFinalScan = 2,
        PhaseSweep = 3,
        PhaseReap = 4,
        kPhaseCount = 5
    };

    CollectionPolicy(GC* gc, GCHeap* heap, const CollectorSettings& settings);

    void signal(Event event);
    void abandonEvent() { currentEvent = 0; }
    bool allowanceExhausted() const { return remaining <= 0; }
    uint32_t sliceMilliseconds() const;
    double usedFraction() const;
    void setLowerLimit(uint32_t blocks) { lowerLimit = blocks; }
    static int zeroCountGrowthBudget() { return 7; }

    void blocksAdded(uint64_t blocks);
    void blocksRemoved(uint64_t blocks);
    void dependentAllocation(uint64_t bytes) { dependentBytes += bytes; }
    void dependentDeallocation(uint64_t bytes) { dependentBytes -= bytes; }
    uint64_t bytesMarked() const;
    uint64_t objectsMarked() const;

    // Phase time totals, maxima and counts, in clock ticks.
    uint64_t phaseTime[kPhaseCount] {};
    uint64_t timeInCycle { 0 };
    uint64_t lastCycleDuration { 0 };
    uint64_t reapTimeInCycle { 0 };
    uint64_t phaseMaximum[kPhaseCount] {};
    uint64_t phaseMaximumInCycle[kPhaseCount] {};
    uint64_t phaseCount[kPhaseCount] {};

    GC* gc;
    GCHeap* heap;
    uint64_t lastSliceEnd { 0 };
    uint64_t cycleStart { 0 };
    uint64_t lastCycleEnd { 0 };
    uint64_t blocksOwned { 0 };
    uint64_t maxBlocksOwned { 0 };
    uint64_t dependentBytes { 0 };

    // Per-collection figures: objects traced exactly, scanned conservatively and marked
    // pointer-free, then the same in bytes; folded into the lifetime figures.
    uint32_t cycleObjectsExact { 0 }, cycleObjectsConservative { 0 }, cycleObjectsPointerFree { 0 };
    uint32_t cycleBytesExact { 0 }, cycleBytesConservative { 0 }, cycleBytesPointerFree { 0 };
    uint64_t lifetimeObjectsExact { 0 }, lifetimeObjectsConservative { 0 }, lifetimeObjectsPointerFree { 0 };
    uint64_t lifetimeBytesExact { 0 }, lifetimeBytesConservative { 0 }, lifetimeBytesPointerFree { 0 };

    uint64_t eventStart { 0 };
    uint32_t currentEvent { 0 };
    uint32_t lowerLimit;
    bool fullCollectionRequested { false };
    bool reapFiguresStale { false };

    double R { 0.005 };
    double markRate { 104857600 };
    double loadTable[7];
    double sizeTable[7];
    double L;
    double X;
    double gcWork;
    double loadCeiling;
    double liveSize { 0 };
    double totalBudget { 0 };
    double remaining { 0 };
    int32_t chunk { 0 };
    int32_t budget { 0 };
    uint64_t markPhaseStart { 0 };
    uint64_t markTime { 0 };

    // The steps of the policy, public so that their figures can be checked alone.
    void setBudget(double allowance);
    void budgetAfterCollection(bool full);
    // What the program may allocate before the next collection once `live` bytes remain in
    // use, at the present load factor.
    double allowanceFor(double live) const;
    void adjustLoadFactor(double liveBytes);
    void nextChunk();
    // A budget set anew for a program whose spending was not counted (the collector's stress
    // mode): the next chunk while marking, else the allowance of the last live size.
    void resumeBudget(bool marking);

private:
    void updateMarkRate(uint64_t now);
    void endPhase(Phase phase, uint64_t now, bool countInCycle);
    bool isIncremental() const;
    bool isGreedy() const;
};

} // namespace grumel
