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
    static constexpr uint32_t kFlagKept = 1u << 28;
    static constexpr uint32_t kPinned = 1u << 29;
    static constexpr uint32_t kSticky = 1u << 30;
    static constexpr uint32_t kEntered = 1u << 31;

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
        uint32_t keep = m_reaping ? 0x700000FF : 0x500000FF;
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
        m_segments[index / kSlotsPerSegment][index % kSlotsPerSegment] = nullptr;
    }

    bool isReaping() const { return m_reaping; }
    uint32_t entryCount() const { return m_entryCount; }
    RCObject* entryAt(uint32_t index) const { return m_segments[index / kSlotsPerSegment][index % kSlotsPerSegment]; }

private:
    bool mayGrow() const { return m_entryCount + kSlotsPerSegment <= kMaxEntries && m_segmentTop < kSegmentTableSize; }
    RCObject** takeSegment(bool mayFail);
    void freeSegmentToSpare(RCObject** segment);
    bool grow();
    void store(RCObject** slot, RCObject* object, uint32_t index);
    void pinStack();
    static void pinStackRange(void* stackPointer, void* argument);
    bool addToPinList(RCObject* object);
    void installPinList();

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

    RCObject** m_reapPinTop { nullptr };
    RCObject** m_reapPinLimit { nullptr };
    uint32_t m_reapPinCount { 0 };
    RCObject** m_reapPinHead { nullptr };
    RCObject** m_reapPinTail { nullptr };

    RCObject** m_spare { nullptr };
};

} // namespace grumel
