#pragma once

#include "gc/GCBlock.h"

#include <cstddef>
#include <cstdint>

namespace grumel {

// The allocators a block header can name; objects are freed explicitly through them.
class GCAllocBase {
public:
    virtual ~GCAllocBase() = default;
    virtual void free(void* item) = 0;
};

// The allocator of one size class and one kind of a collector: it carves 4 KB blocks
// into items of one size and serves the fast path from a quick list.
class GCAlloc final : public GCAllocBase {
public:
    enum Kind : int {
        KindPointers = 0,
        KindPointersFinalized = 1,
        KindRefCounted = 2,
        KindPlain = 3,
        KindFinalized = 4,
    };
    static constexpr int kKindCount = 5;
    static constexpr int kSizeClassCount = 40;
    static const uint16_t kSizeClasses[kSizeClassCount];

    GCAlloc(GC* gc, uint32_t itemSize, int sizeClass, int kind, uint8_t blockKind);
    ~GCAlloc() override;

    inline void* alloc(int flags);
    void free(void* item) override;
    // The free of an item the zero-count reap destroyed (no collection runs during a reap).
    void freeReaped(void* item);

    uint32_t itemSize() const { return m_itemSize; }
    uint32_t itemsPerBlock() const { return m_itemsPerBlock; }
    uint32_t bitsShiftValue() const { return m_bitsShift; }
    bool containsPointers() const { return m_containsPointers; }
    bool isFinalized() const { return m_finalized; }
    uint64_t totalAllocatedBytes() const { return m_totalAllocatedBytes; }
    uint64_t liveBytes() const;
    GCBlock* firstBlock() const { return m_firstBlock; }
    size_t blockCount() const;

    // The index of the item holding a block offset, counted from the first item.
    uint32_t itemIndex(uintptr_t offsetFromFirstItem) const
    {
        return uint32_t((offsetFromFirstItem * m_multiplier) >> m_shift);
    }

    // Quick-list and sweep support used by the collector.
    void coalesceQuickList();
    void sweep();
    // What a lazy sweep does with a block it finds wholly free: give it back to the heap, or
    // keep it on the free list for the allocation that asked for the sweep.
    enum class EmptyBlock { Release, Keep };
    bool lazySweepBlock(GCBlock* block, EmptyBlock empty = EmptyBlock::Release);
    void finishLazySweep();
    void clearMarks();
    void releaseBlockAfterSweep(GCBlock* block);
    void setSweepStarted(bool started) { m_sweepStarted = started; }

    // Calls the visitor on every black item (marked, not queued).
    template <typename Visitor> void forEachBlackItem(Visitor&& visitor)
    {
        for (GCBlockHeader* header = m_firstBlock; header; header = header->next) {
            auto* block = static_cast<GCBlock*>(header);
            char* item = block->items;
            for (uint32_t i = 0; i < m_itemsPerBlock; i++, item += m_itemSize) {
                uint8_t bits = block->bits[(reinterpret_cast<uintptr_t>(item) & (kGCBlockSize - 1)) >> m_bitsShift];
                if ((bits & 3) == BitMarked)
                    visitor(item);
            }
        }
    }

private:
    void* allocSlow(int flags);
    GCBlock* createBlock(bool mayFail);
    void fillQuickList(GCBlock* block);
    void releaseBlock(GCBlock* block);
    void unlinkFree(GCBlock* block);
    void linkFreeAtHead(GCBlock* block);
    // Threads a free item onto its block's own free list.
    void returnToBlock(GCBlock* block, void* item);
    void unlinkBlock(GCBlock* block);
    void addToNeedsSweeping(GCBlock* block);
    void removeFromNeedsSweeping(GCBlock* block);
    uint32_t sweepItems(GCBlock* block);
    uint32_t countUnmarkedItems(const GCBlock* block) const;
    void sweepFinalizedBlock(GCBlock* block);
    void sweepLazyBlock(GCBlock* block);
    void clearBlockMarks(GCBlock* block);
    void reportRelease(void* item);

    GC* m_gc;
    GCBlock* m_firstBlock { nullptr };
    GCBlock* m_lastBlock { nullptr };
    GCBlock* m_firstFreeBlock { nullptr };
    GCBlock* m_needsSweeping { nullptr };
    void* m_quickList { nullptr };
    int32_t m_quickListBudget { 0 };
    int32_t m_quickListBudgetObtained { 0 };
    uint32_t m_itemSize;
    uint32_t m_itemsPerBlock;
    uint64_t m_totalAllocatedBytes { 0 };
    uint32_t m_bitsShift;
    int32_t m_bitsBytes;
    int m_sizeClass;
    uint8_t m_blockKind;
    bool m_inlineBits;
    uint16_t m_multiplier;
    uint16_t m_shift;
    bool m_containsPointers;
    bool m_rcObject;
    bool m_finalized;
    bool m_sweepStarted { false };
};

} // namespace grumel
