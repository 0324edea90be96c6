#pragma once

#include "net/peer/support/IndexList.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace peer {

// An inclusive range of unsigned 64-bit numbers, first <= last.
class Range : public RefCounted {
public:
    Range(uint64_t first, uint64_t last)
        : first(first)
        , last(last)
    {
    }
    // Widens the range to cover [first, last] too; ignored when last < first.
    void extend(uint64_t otherFirst, uint64_t otherLast);
    // Overlaps or is adjacent to [first, last], without wrapping at either end.
    bool touches(uint64_t otherFirst, uint64_t otherLast) const;

    uint64_t first;
    uint64_t last;
};

// A range with the number of times each of its numbers was added.
class CountedRange : public Range {
public:
    CountedRange(uint64_t first, uint64_t last, int32_t count)
        : Range(first, last)
        , count(count)
    {
    }

    int32_t count;
};

// A set of sequence, fragment or message numbers: disjoint ranges in ascending order, no two
// touching. Adding at or near the top, the usual case, touches only the last range.
class RangeSet : public RefCounted {
public:
    using RangeFunction = bool (*)(uint64_t first, uint64_t last, void* userData);
    using ValueFunction = bool (*)(uint64_t value, void* userData);

    RangeSet();

    void add(uint64_t first, uint64_t last);
    void addValue(uint64_t value) { add(value, value); }
    void remove(uint64_t first, uint64_t last);
    void removeValue(uint64_t value) { remove(value, value); }
    bool contains(uint64_t value) const;
    void addAll(const RangeSet* other);
    void subtract(const RangeSet* other);
    void addComplementOf(const RangeSet* other);
    void intersectWith(const RangeSet* other);
    void clear() { m_ranges.clear(); }

    bool isEmpty() const { return !m_ranges.count(); }
    int32_t rangeCount() const { return m_ranges.count(); }
    const Range* firstRange() const { return static_cast<const Range*>(static_cast<RefCounted*>(m_ranges.first())); }
    const Range* lastRange() const { return static_cast<const Range*>(static_cast<RefCounted*>(m_ranges.last())); }
    uint64_t lowest() const { return isEmpty() ? 0 : firstRange()->first; }
    uint64_t highest() const { return isEmpty() ? 0 : lastRange()->last; }
    // The numbers held; the whole number line reports 2^64 - 1.
    uint64_t valueCount() const;

    // The ranges in ascending order, as (first, last) pairs, replacing what the array held.
    void copyRangesTo(std::vector<std::pair<uint64_t, uint64_t>>* out) const;
    // In ascending order while the function returns true.
    bool forEachRange(RangeFunction visit, void* userData) const;
    bool forEachValue(ValueFunction visit, void* userData) const;

private:
    friend class CountedRangeSet;
    Range* rangeAt(int32_t handle) const { return static_cast<Range*>(static_cast<RefCounted*>(m_ranges.itemAt(handle))); }

    IndexList m_ranges;
};

// For every number covered, how many times it was added: ascending ranges with counts, which may
// be adjacent. The group code learns from it how many neighbours hold each fragment.
class CountedRangeSet : public RefCounted {
public:
    CountedRangeSet();

    void addCounted(uint64_t first, uint64_t last);
    void addCountedSet(const RangeSet* set);
    // Splits every range of the set along the counted ranges, appending new CountedRange objects
    // (parts no counted range covers carry 0). The output list receives each one's reference:
    // give it a release function, as a KeepAliveList has.
    void countsOver(const RangeSet* set, IndexList* output) const;
    void clear() { m_ranges.clear(); }

    int32_t rangeCount() const { return m_ranges.count(); }
    const IndexList& ranges() const { return m_ranges; }

private:
    CountedRange* rangeAt(int32_t handle) const
    {
        return static_cast<CountedRange*>(static_cast<RefCounted*>(m_ranges.itemAt(handle)));
    }

    IndexList m_ranges;
};

} // namespace peer
