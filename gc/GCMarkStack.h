#pragma once

#include <cstddef>
#include <cstdint>

namespace grumel {

class GCHeap;

// A stack of mark items in segments of one heap page each. The collector has two: the
// mark stack and the barrier stack. An untyped item is an object pointer; a typed item
// spans several words whose low bits are set, its tag word on top.
class GCMarkStack {
public:
    static constexpr size_t kSlotsPerSegment = 510;

    enum ItemKind : int {
        ExactContinuation = 1,
        StackRange = 2,
        LargeObjectRange = 3,
        RootRange = 4,
        RootProtector = 5,
        LargeObjectProtector = 6,
    };
    static constexpr uintptr_t tagFor(ItemKind kind) { return uintptr_t(kind) * 4 + 2; }
    static ItemKind kindOfTag(uintptr_t tag) { return ItemKind(tag >> 2); }
    static bool isTyped(uintptr_t word) { return word & 3; }
    static int wordsOf(ItemKind kind);

    struct Segment {
        uintptr_t* savedTop;
        Segment* prev;
        uintptr_t items[kSlotsPerSegment];
    };
    static_assert(sizeof(Segment) == 4096, "a segment is one heap page");

    GCMarkStack() = default;
    GCMarkStack(const GCMarkStack&) = delete;
    GCMarkStack& operator=(const GCMarkStack&) = delete;

    // The first segment is made without may-fail; later ones may fail.
    void init(GCHeap* heap);
    void destroy();

    bool isEmpty() const { return m_top == m_base && m_olderSegments == 0; }
    size_t count() const { return size_t(m_olderItems) + size_t(m_top - m_base); }
    int olderSegments() const { return m_olderSegments; }

    bool push(uintptr_t word)
    {
        if (m_top == m_limit && !pushSegment())
            return false;
        *m_top++ = word;
        return true;
    }
    // Pushes a typed item (words bottom to top) whole into one segment.
    bool pushItem(const uintptr_t* words, int count);

    // The top word; the stack must not be empty.
    uintptr_t peek()
    {
        if (m_top == m_base)
            popSegment();
        return m_top[-1];
    }
    uintptr_t pop()
    {
        if (m_top == m_base)
            popSegment();
        return *--m_top;
    }
    // Pops a typed item whose tag is on top into words (bottom to top).
    int popItem(uintptr_t* words);
    // Position of the top slot, valid while the item stays on the stack.
    uintptr_t* topSlot() { return m_top - 1; }

    void clear();

    // Moves the oldest full segment of this stack beneath the oldest segment of another.
    bool moveOneSegmentTo(GCMarkStack& target);
    // Moves every item of this stack beneath the oldest segment of another; false when
    // no fresh segment could be had for this stack (then nothing moved).
    bool moveAllTo(GCMarkStack& target);

    void setDeadItem(uintptr_t deadItem) { m_deadItem = deadItem; }
    uintptr_t deadItem() const { return m_deadItem; }
    // Overwrites the words of an item at a slot with dead items.
    void killItemAt(uintptr_t* slot, int words);
    // Finds, from the top down to a slot, the lowest item above it whose tag and owner
    // word match; returns its tag slot or null.
    uintptr_t* findItemAbove(uintptr_t* lowest, uintptr_t tag, uintptr_t ownerWord);

    // Limits the segments a stack may hold, so that overflow handling can be exercised.
    void setSegmentLimit(int limit) { m_segmentLimit = limit; }

private:
    bool pushSegment();
    void popSegment();
    Segment* newSegment(bool mayFail);
    void releaseSegment(Segment* segment);
    Segment* oldestSegment() const;
    bool owns(Segment* segment, uintptr_t* slot) const
    {
        return slot >= segment->items && slot < segment->items + kSlotsPerSegment;
    }

    uintptr_t* m_base { nullptr };
    uintptr_t* m_top { nullptr };
    uintptr_t* m_limit { nullptr };
    Segment* m_current { nullptr };
    int m_olderItems { 0 };
    int m_olderSegments { 0 };
    Segment* m_spare { nullptr };
    uintptr_t m_deadItem { 0 };
    GCHeap* m_heap { nullptr };
    int m_segmentLimit { 1 << 30 };
};

} // namespace grumel
