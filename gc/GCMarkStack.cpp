/*
 * Keeps a last-in, first-out stack of machine words in a chain of page-sized segments, where
 * pushes and pops touch only the newest. When that one fills, its top is saved and another segment
 * is linked above it; when it runs empty, the next pop returns to the older one. Totals for the
 * older segments are kept in words, so whole segments can be relinked beneath another stack
 * without copying. init must run before the first push, and a push that gets no segment answers
 * false and changes nothing.
 */
#include "gc/GCMarkStack.h"

#include "gc/internal/HeapAccess.h"

namespace grumel {

int GCMarkStack::wordsOf(ItemKind kind)
{
    switch (kind) {
    case ExactContinuation:
        return 3;
    case StackRange:
    case LargeObjectRange:
    case RootRange:
        return 4;
    case RootProtector:
    case LargeObjectProtector:
        return 2;
    }
    return 1;
}

void GCMarkStack::init(GCHeap* heap)
{
    m_heap = heap;
    Segment* segment = newSegment(false);
    m_current = segment;
    m_base = m_top = segment->items;
    m_limit = segment->items + kSlotsPerSegment;
}

void GCMarkStack::destroy()
{
    clear();
    if (m_current)
        heapFreePages(m_heap, m_current);
    if (m_spare)
        heapFreePages(m_heap, m_spare);
    m_current = m_spare = nullptr;
    m_base = m_top = m_limit = nullptr;
}

GCMarkStack::Segment* GCMarkStack::newSegment(bool mayFail)
{
    // One released segment is held back as a spare, so a stack that wavers around a segment
    // boundary does not go to the page heap each time.
    if (m_spare) {
        Segment* segment = m_spare;
        m_spare = nullptr;
        return segment;
    }
    int flags = HeapExpand | HeapZero | HeapProfile;
    if (mayFail)
        flags |= HeapCanFail | HeapNoOutOfMemoryHandling;
    auto* segment = static_cast<Segment*>(heapAllocPages(m_heap, 1, flags));
    if (segment) {
        segment->savedTop = nullptr;
        segment->prev = nullptr;
    }
    return segment;
}

void GCMarkStack::releaseSegment(Segment* segment)
{
    if (!m_spare) {
        segment->prev = nullptr;
        m_spare = segment;
        return;
    }
    heapFreePages(m_heap, segment);
}

bool GCMarkStack::pushSegment()
{
    // The current segment counts too: with a limit of 2 and one older segment, 1 + 1 >= 2 refuses
    // a third.
    if (m_olderSegments + 1 >= m_segmentLimit)
        return false;
    Segment* segment = newSegment(true);
    if (!segment)
        return false;
    m_current->savedTop = m_top;
    segment->prev = m_current;
    m_olderItems += int(m_top - m_base);
    m_olderSegments++;
    m_current = segment;
    m_base = m_top = segment->items;
    m_limit = segment->items + kSlotsPerSegment;
    return true;
}

void GCMarkStack::popSegment()
{
    Segment* older = m_current->prev;
    releaseSegment(m_current);
    m_current = older;
    m_base = older->items;
    m_top = older->savedTop;
    m_limit = older->items + kSlotsPerSegment;
    m_olderItems -= int(m_top - m_base);
    m_olderSegments--;
}

bool GCMarkStack::pushItem(const uintptr_t* words, int count)
{
    // An item is never split. With 2 slots free, a 4-word item goes into a new segment and the 2
    // slots stay unused, which is why savedTop, not the segment's end, tells where the older one
    // stops.
    if (m_limit - m_top < count && !pushSegment())
        return false;
    for (int i = 0; i < count; i++)
        *m_top++ = words[i];
    return true;
}

int GCMarkStack::popItem(uintptr_t* words)
{
    if (m_top == m_base)
        popSegment();
    int count = wordsOf(kindOfTag(m_top[-1]));
    m_top -= count;
    for (int i = 0; i < count; i++)
        words[i] = m_top[i];
    return count;
}

void GCMarkStack::clear()
{
    while (m_olderSegments > 0)
        popSegment();
    m_top = m_base;
}

GCMarkStack::Segment* GCMarkStack::oldestSegment() const
{
    Segment* segment = m_current;
    while (segment->prev)
        segment = segment->prev;
    return segment;
}

bool GCMarkStack::moveOneSegmentTo(GCMarkStack& target)
{
    if (m_olderSegments == 0)
        return false;
    // Unlink the oldest segment of this stack.
    Segment* newer = m_current;
    // Stops at the segment just above the oldest; the check on m_olderSegments guarantees that
    // there is one.
    while (newer->prev->prev)
        newer = newer->prev;
    Segment* moved = newer->prev;
    newer->prev = nullptr;
    int items = int(moved->savedTop - moved->items);
    m_olderItems -= items;
    m_olderSegments--;

    // Link it beneath the target's oldest segment.
    target.oldestSegment()->prev = moved;
    moved->prev = nullptr;
    target.m_olderItems += items;
    target.m_olderSegments++;
    // An empty current segment of the target is dropped at once, so its next pop starts in the
    // segment just linked.
    if (target.m_top == target.m_base)
        target.popSegment();
    return true;
}

bool GCMarkStack::moveAllTo(GCMarkStack& target)
{
    if (isEmpty())
        return true;
    // The replacement is taken first, so that a failure leaves both stacks untouched.
    Segment* fresh = newSegment(true);
    if (!fresh)
        return false;
    m_current->savedTop = m_top;
    int items = int(count());
    int segments = m_olderSegments + 1;
    target.oldestSegment()->prev = m_current;
    target.m_olderItems += items;
    target.m_olderSegments += segments;

    fresh->prev = nullptr;
    m_current = fresh;
    m_base = m_top = fresh->items;
    m_limit = fresh->items + kSlotsPerSegment;
    m_olderItems = 0;
    m_olderSegments = 0;
    if (target.m_top == target.m_base)
        target.popSegment();
    return true;
}

// The slot is that of the tag, the item's topmost word, so the words are overwritten downwards and
// in place; items above keep their positions.
void GCMarkStack::killItemAt(uintptr_t* slot, int words)
{
    for (int i = 0; i < words; i++)
        slot[-i] = m_deadItem;
}

uintptr_t* GCMarkStack::findItemAbove(uintptr_t* lowest, uintptr_t tag, uintptr_t ownerWord)
{
    uintptr_t* found = nullptr;
    Segment* segment = m_current;
    uintptr_t* top = m_top;
    while (segment) {
        bool holdsLowest = owns(segment, lowest);
        uintptr_t* bottom = holdsLowest ? lowest + 1 : segment->items;
        for (uintptr_t* slot = top - 1; slot >= bottom; slot--) {
            if (*slot != tag)
                continue;
            int words = wordsOf(kindOfTag(tag));
            // The owner is the item's bottom word: for a 4-word root range it sits at slot[-3].
            // The walk goes on after a match, so the one kept last is the lowest.
            if (slot - (words - 1) >= segment->items && slot[-(words - 1)] == ownerWord)
                found = slot;
        }
        if (holdsLowest)
            break;
        segment = segment->prev;
        if (segment)
            top = segment->savedTop;
    }
    return found;
}

} // namespace grumel
