#pragma once

#include <cstddef>
#include <cstdint>

namespace grumel {

class GC;
class RCObject;

// Reference-counted objects whose count dropped to zero wait here; a reap destroys and
// frees every one that the stack (or rooted memory) does not still refer to.
class ZeroCountTable {
public:
    static constexpr uint32_t kSlotsPerSegment = 512;
    static constexpr uint32_t kSegmentTableSize = 2048;
    static constexpr uint32_t kMaxEntries = kSlotsPerSegment * kSegmentTableSize;

    // Bits of the reference-count word.
    static constexpr uint32_t kCountMask = 0xFF;
    static constexpr uint32_t kIndexShift = 8;
    // Set while a reap keeps the object for the stack or rooted memory: the index is one of
    // the reap's list of kept entries, not of the table.
    static constexpr uint32_t kFlagKept = 1u << 28;
    static constexpr uint32_t kPinned = 1u << 29;
    static constexpr uint32_t kSticky = 1u << 30;
    static constexpr uint32_t kEntered = 1u << 31;
    // What an object leaving the table keeps of its word: the count and its sticky and
    // pinned bits; entering it outside a reap drops the pinned bit too.
    static constexpr uint32_t kLeavingMask = kSticky | kPinned | kCountMask;
    static constexpr uint32_t kEnteringMask = kSticky | kCountMask;

    ZeroCountTable() = default;
    ZeroCountTable(const ZeroCountTable&) = delete;
    ZeroCountTable& operator=(const ZeroCountTable&) = delete;

    void setGC(GC* gc);
    void destroy();

    // Fast path of entering an object: a store into the current segment.
    bool tryAddFast(RCObject* object, uint32_t& word)
    {
        if (m_top >= m_limit)
            return false;
        *m_top++ = object;
        // A reap in progress keeps the pinned bit of an object entered again.
        uint32_t keep = m_reaping ? kLeavingMask : kEnteringMask;
        word = (word & keep) | (m_entryCount++ << kIndexShift) | kEntered;
        return true;
    }
    void add(RCObject* object);
    void reap(bool scanStack);
    void startPinning();
    void endPinning();
    void reset();
    void releaseSpareSegments();
    void pinRange(const void* start, size_t length);

    // Clears the slot of an entered object (its count rose again or it was destroyed).
    void clearSlot(uint32_t word)
    {
        uint32_t index = (word >> kIndexShift) & 0xFFFFF;
        if (word & kFlagKept) [[unlikely]]
            keptSlotAt(index) = nullptr;
        else
            slotAt(index) = nullptr;
    }

    bool isReaping() const { return m_reaping; }
    uint32_t entryCount() const { return m_entryCount; }
    RCObject* entryAt(uint32_t index) const { return m_segments[index / kSlotsPerSegment][index % kSlotsPerSegment]; }

private:
    RCObject*& slotAt(uint32_t index) { return m_segments[index / kSlotsPerSegment][index % kSlotsPerSegment]; }
    // The segments of a reap's kept entries fill the segment table from its end.
    RCObject*& keptSlotAt(uint32_t index)
    {
        return m_segments[kSegmentTableSize - 1 - index / kSlotsPerSegment][index % kSlotsPerSegment];
    }
    bool mayGrow() const
    {
        return m_entryCount + kSlotsPerSegment <= kMaxEntries && m_segmentTop + m_keptSegments < kSegmentTableSize;
    }
    RCObject** takeSegment(bool mayFail);
    void freeSegmentToSpare(RCObject** segment);
    bool grow();
    void store(RCObject** slot, RCObject* object, uint32_t index);
    void pinStack();
    static void pinStackRange(void* stackPointer, void* argument);
    bool keep(RCObject* object);
    void installKeptEntries();
    void releaseKeptEntries();

    GC* m_gc { nullptr };
    RCObject*** m_segments { nullptr };
    uint32_t m_segmentTop { 0 };
    bool m_reaping { false };
    int32_t m_growthBudget { 0 };
    RCObject** m_bottom { nullptr };
    RCObject** m_top { nullptr };
    RCObject** m_limit { nullptr };
    uint32_t m_entryCount { 0 };

    bool m_pinning { false };
    RCObject** m_pinBottom { nullptr };
    RCObject** m_pinTop { nullptr };
    RCObject** m_pinLimit { nullptr };
    uint32_t m_pinEntryCount { 0 };

    RCObject** m_keptTop { nullptr };
    RCObject** m_keptLimit { nullptr };
    uint32_t m_keptCount { 0 };
    uint32_t m_keptSegments { 0 };

    RCObject** m_spare { nullptr };
};

} // namespace grumel
