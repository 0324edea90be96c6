#pragma once

#include "render/software/BitmapFilterImpl.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace glimt::render {

// The filters of a display object, a button state or a place record, in the order they run.
// The list owns its filters and links them through their next and previous fields. Copies
// clone every filter; two lists are equal when they hold equal filters in the same order.
class FilterList {
public:
    FilterList() = default;
    FilterList(const FilterList& other) { assign(other); }
    FilterList& operator=(const FilterList& other)
    {
        assign(other);
        return *this;
    }
    FilterList(FilterList&& other) noexcept { take(other); }
    FilterList& operator=(FilterList&& other) noexcept
    {
        if (&other != this) {
            clear();
            take(other);
        }
        return *this;
    }
    ~FilterList() { clear(); }

    // A list of the filters the settings describe, in their order.
    static FilterList fromRecords(const std::vector<FilterRecord>& records);
    // Appends the filters of a movie's list bytes (readFilterList: unknown kinds skipped). False
    // when the bytes end inside a record; the filters read before, and the cut one completed
    // with zeros, stay appended. consumed is how many bytes were read.
    bool parse(const uint8_t* bytes, size_t length, size_t* consumed = nullptr);
    std::vector<FilterRecord> records() const;

    BitmapFilterImpl* head() const { return m_head; }
    BitmapFilterImpl* tail() const { return m_tail; }
    int32_t count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // Deletes every filter.
    void clear();
    // Links a filter that belongs to no list at the tail.
    void append(std::unique_ptr<BitmapFilterImpl> filter);
    // Deletes the filters held and appends a clone of each of other's; nothing when other is
    // this list.
    void assign(const FilterList& other);
    // The same list, or the same count of filters pairwise of one type and equal.
    bool equals(const FilterList& other) const;
    // The rectangle the output of all the filters can cover, each filter growing what the one
    // before it covers; false when an edge does not fit in 32 bits.
    bool computeBounds(const foundation::SRECT& clip, const foundation::SRECT& source, foundation::SRECT& out,
        int32_t multiplier, FilterScale scale) const;

private:
    // Takes other's filters, leaving it empty; this list must be empty.
    void take(FilterList& other) noexcept
    {
        m_head = std::exchange(other.m_head, nullptr);
        m_tail = std::exchange(other.m_tail, nullptr);
        m_count = std::exchange(other.m_count, 0);
    }

    BitmapFilterImpl* m_head { nullptr };
    BitmapFilterImpl* m_tail { nullptr };
    int32_t m_count { 0 };
};

} // namespace glimt::render
