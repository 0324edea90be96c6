/*
 * Keeps sets of unsigned 64-bit numbers as lists of inclusive ranges, and a second kind of list
 * that records how often each number was added. In a RangeSet, add() and remove() keep the list
 * ascending, with a gap between neighbours, and the other set operations are built from these two.
 * CountedRangeSet instead splits its ranges at the edges of what is added, and reads a RangeSet's
 * list directly. Walks start from IndexList::kHead and end at a handle that is not positive.
 * Bounds may reach UINT64_MAX, so stepping past an end must not wrap.
 */
#include "net/peer/support/RangeSet.h"

#include <algorithm>

namespace peer {

namespace {

void releaseRange(void* item, int32_t)
{
    RefCounted::release(static_cast<RefCounted*>(item));
}

// rangeAt() casts the list's void pointers back through RefCounted, so a range has to enter the
// list as a RefCounted pointer too.
RefCounted* asItem(Range* range)
{
    return range;
}

} // namespace

void Range::extend(uint64_t otherFirst, uint64_t otherLast)
{
    if (otherLast < otherFirst)
        return;
    first = std::min(first, otherFirst);
    last = std::max(last, otherLast);
}

bool Range::touches(uint64_t otherFirst, uint64_t otherLast) const
{
    // Widening the other range by one on each side turns adjacency into overlap: [5, 9] touches
    // [10, 12] because 10 - 1 = 9. At 0 and UINT64_MAX the bound stays put, as a wrapped one would
    // fail the test below.
    uint64_t after = otherLast == UINT64_MAX ? otherLast : otherLast + 1;
    uint64_t before = otherFirst ? otherFirst - 1 : 0;
    return first <= after && before <= last;
}

RangeSet::RangeSet()
    : m_ranges(nullptr, releaseRange)
{
}

void RangeSet::add(uint64_t first, uint64_t last)
{
    if (last < first)
        return;
    // Going down from the highest range, the first one touched is also the highest touched, so
    // only earlier ranges can need merging. Adding [4, 6] to {[1, 3], [7, 9]} turns [7, 9] into
    // [4, 9], then absorbs [1, 3] and leaves [1, 9].
    for (int32_t handle = m_ranges.previous(IndexList::kHead); handle > 0; handle = m_ranges.previous(handle)) {
        Range* range = rangeAt(handle);
        if (range->touches(first, last)) {
            range->extend(first, last);
            for (int32_t before = m_ranges.previous(handle); before > 0; before = m_ranges.previous(handle)) {
                Range* earlier = rangeAt(before);
                if (!earlier->touches(range->first, range->last))
                    break;
                range->extend(earlier->first, earlier->last);
                m_ranges.removeAt(before);
            }
            return;
        }
        if (range->last < first) {
            m_ranges.insertAfter(asItem(new Range(first, last)), handle);
            return;
        }
    }
    m_ranges.prepend(asItem(new Range(first, last)));
}

void RangeSet::remove(uint64_t first, uint64_t last)
{
    if (last < first)
        return;
    int32_t handle = m_ranges.next(IndexList::kHead);
    while (handle > 0) {
        Range* range = rangeAt(handle);
        // Read before the entry can be removed, since its handle is no use for stepping on
        // afterwards.
        int32_t following = m_ranges.next(handle);
        if (range->first > last)
            return;
        if (range->last < first) {
            handle = following;
            continue;
        }
        if (range->first >= first) {
            if (range->last > last) {
                range->first = last + 1;
                return;
            }
            m_ranges.removeAt(handle);
        } else {
            // A cut from the middle leaves two pieces: taking [13, 15] out of [10, 20] adds [16,
            // 20] behind and shortens this range to [10, 12]. The upper piece is built first
            // because it needs the old last.
            if (range->last > last) {
                m_ranges.insertAfter(asItem(new Range(last + 1, range->last)), handle);
                range->last = first - 1;
                return;
            }
            range->last = first - 1;
        }
        handle = following;
    }
}

bool RangeSet::contains(uint64_t value) const
{
    for (int32_t handle = m_ranges.next(IndexList::kHead); handle > 0; handle = m_ranges.next(handle)) {
        Range* range = rangeAt(handle);
        if (value < range->first)
            return false;
        if (value <= range->last)
            return true;
    }
    return false;
}

void RangeSet::addAll(const RangeSet* other)
{
    if (!other || other == this)
        return;
    for (int32_t handle = other->m_ranges.next(IndexList::kHead); handle > 0; handle = other->m_ranges.next(handle))
        add(other->rangeAt(handle)->first, other->rangeAt(handle)->last);
}

void RangeSet::subtract(const RangeSet* other)
{
    if (!other)
        return;
    // Without this case remove() would take entries out of the very list that the loop below is
    // walking.
    if (other == this) {
        clear();
        return;
    }
    for (int32_t handle = other->m_ranges.next(IndexList::kHead); handle > 0; handle = other->m_ranges.next(handle))
        remove(other->rangeAt(handle)->first, other->rangeAt(handle)->last);
}

// Null counts as an empty set, whose complement is every number. The complement is built in a set
// of its own, so other may be this set, which then ends up holding the whole line.
void RangeSet::addComplementOf(const RangeSet* other)
{
    RefPtr<RangeSet> complement = makeRef<RangeSet>();
    complement->add(0, UINT64_MAX);
    complement->subtract(other);
    addAll(complement.get());
}

void RangeSet::intersectWith(const RangeSet* other)
{
    RefPtr<RangeSet> outside = makeRef<RangeSet>();
    outside->addComplementOf(other);
    subtract(outside.get());
}

uint64_t RangeSet::valueCount() const
{
    uint64_t count = 0;
    for (int32_t handle = m_ranges.next(IndexList::kHead); handle > 0; handle = m_ranges.next(handle)) {
        Range* range = rangeAt(handle);
        // 2^64 numbers do not fit the result, and the sum would wrap to 0.
        if (range->first == 0 && range->last == UINT64_MAX)
            return UINT64_MAX;
        count += range->last - range->first + 1;
    }
    return count;
}

void RangeSet::copyRangesTo(std::vector<std::pair<uint64_t, uint64_t>>* out) const
{
    out->clear();
    out->reserve(size_t(m_ranges.count()));
    for (int32_t handle = m_ranges.next(IndexList::kHead); handle > 0; handle = m_ranges.next(handle))
        out->emplace_back(rangeAt(handle)->first, rangeAt(handle)->last);
}

bool RangeSet::forEachRange(RangeFunction visit, void* userData) const
{
    for (int32_t handle = m_ranges.next(IndexList::kHead); handle > 0; handle = m_ranges.next(handle)) {
        if (!visit(rangeAt(handle)->first, rangeAt(handle)->last, userData))
            return false;
    }
    return true;
}

bool RangeSet::forEachValue(ValueFunction visit, void* userData) const
{
    for (int32_t handle = m_ranges.next(IndexList::kHead); handle > 0; handle = m_ranges.next(handle)) {
        Range* range = rangeAt(handle);
        // The end test stands after the visit because a condition of value <= last would never
        // fail for a range ending at UINT64_MAX.
        for (uint64_t value = range->first;; ++value) {
            if (!visit(value, userData))
                return false;
            if (value == range->last)
                break;
        }
    }
    return true;
}

CountedRangeSet::CountedRangeSet()
    : m_ranges(nullptr, releaseRange)
{
}

// Each pass handles the part of [first, last] up to the end of one range, then moves first past
// it. Adding [15, 25] to [10, 20] with count 1 gives [10, 14] with 1, [15, 20] with 2 and [21, 25]
// with 1.
void CountedRangeSet::addCounted(uint64_t first, uint64_t last)
{
    if (last < first)
        return;
    int32_t handle = m_ranges.next(IndexList::kHead);
    while (handle > 0) {
        CountedRange* range = rangeAt(handle);
        if (range->last < first) {
            handle = m_ranges.next(handle);
            continue;
        }
        if (range->first > last)
            break;
        if (first < range->first) {
            m_ranges.insertBefore(asItem(new CountedRange(first, range->first - 1, 1)), handle);
        } else if (first > range->first) {
            m_ranges.insertBefore(asItem(new CountedRange(range->first, first - 1, range->count)), handle);
            range->first = first;
        }
        ++range->count;
        if (range->last > last) {
            // The count was raised just above, so the tail beyond the addition takes it less one.
            m_ranges.insertAfter(asItem(new CountedRange(last + 1, range->last, range->count - 1)), handle);
            range->last = last;
            return;
        }
        if (range->last == last)
            return;
        first = range->last + 1;
        handle = m_ranges.next(handle);
    }
    // Before the range that ended the walk, or at the end.
    m_ranges.insertBefore(asItem(new CountedRange(first, last, 1)), handle > 0 ? handle : IndexList::kHead);
}

void CountedRangeSet::addCountedSet(const RangeSet* set)
{
    if (!set)
        return;
    for (int32_t handle = set->m_ranges.next(IndexList::kHead); handle > 0; handle = set->m_ranges.next(handle))
        addCounted(set->rangeAt(handle)->first, set->rangeAt(handle)->last);
}

void CountedRangeSet::countsOver(const RangeSet* set, IndexList* output) const
{
    if (!set || !output)
        return;
    // True once a part ends at UINT64_MAX: nothing can follow it, so the callers stop there.
    auto emit = [output](uint64_t first, uint64_t last, int32_t count) {
        output->append(asItem(new CountedRange(first, last, count)));
        return last == UINT64_MAX;
    };
    // position is the first number not yet reported. For [5, 30] against [10, 20] with count 2,
    // the parts are [5, 9] with 0, [10, 20] with 2 and [21, 30] with 0.
    for (int32_t wanted = set->m_ranges.next(IndexList::kHead); wanted > 0; wanted = set->m_ranges.next(wanted)) {
        uint64_t position = set->rangeAt(wanted)->first;
        uint64_t end = set->rangeAt(wanted)->last;
        bool covered = false;
        for (int32_t handle = m_ranges.next(IndexList::kHead); handle > 0; handle = m_ranges.next(handle)) {
            CountedRange* range = rangeAt(handle);
            if (range->last < position)
                continue;
            if (range->first > end)
                break;
            if (range->first > position && emit(position, range->first - 1, 0))
                return;
            uint64_t overlapEnd = std::min(end, range->last);
            if (emit(std::max(position, range->first), overlapEnd, range->count))
                return;
            if (overlapEnd == end) {
                covered = true;
                break;
            }
            position = overlapEnd + 1;
        }
        if (!covered && emit(position, end, 0))
            return;
    }
}

} // namespace peer
