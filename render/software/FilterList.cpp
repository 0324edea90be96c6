/*
 * Keeps a doubly linked chain of filters in step with its head, tail and count, and converts it to
 * and from filter records. Records, parsed bytes and clones all enter through append, which takes
 * ownership of the filter. Comparison and bounds walk from head to tail, so the order of appending
 * is the order in which filters take effect.
 */
#include "render/software/FilterList.h"

namespace glimt::render {

FilterList FilterList::fromRecords(const std::vector<FilterRecord>& records)
{
    FilterList list;
    for (const FilterRecord& record : records) {
        if (auto filter = BitmapFilterImpl::fromRecord(record))
            list.append(std::move(filter));
    }
    return list;
}

bool FilterList::parse(const uint8_t* bytes, size_t length, size_t* consumed)
{
    std::vector<FilterRecord> records;
    bool whole = readFilterList(bytes, length, records, consumed);
    for (const FilterRecord& record : records)
        append(BitmapFilterImpl::fromRecord(record));
    return whole;
}

std::vector<FilterRecord> FilterList::records() const
{
    std::vector<FilterRecord> out;
    for (BitmapFilterImpl* filter = m_head; filter; filter = filter->next())
        out.push_back(filter->record());
    return out;
}

void FilterList::clear()
{
    BitmapFilterImpl* filter = m_head;
    while (filter) {
        // The link lives inside the filter, so it is read before the delete.
        BitmapFilterImpl* next = filter->m_next;
        delete filter;
        filter = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

void FilterList::append(std::unique_ptr<BitmapFilterImpl> filter)
{
    BitmapFilterImpl* added = filter.release();
    if (!m_head) {
        m_head = m_tail = added;
    } else {
        m_tail->m_next = added;
        added->m_previous = m_tail;
        m_tail = added;
    }
    ++m_count;
}

void FilterList::assign(const FilterList& other)
{
    // Without this test, clear would delete the very filters about to be cloned.
    if (&other == this)
        return;
    clear();
    for (BitmapFilterImpl* filter = other.m_head; filter; filter = filter->next())
        append(filter->clone());
}

bool FilterList::equals(const FilterList& other) const
{
    if (&other == this)
        return true;
    if (other.m_count != m_count)
        return false;
    // The counts match here, so both chains run out together.
    for (BitmapFilterImpl *a = m_head, *b = other.m_head; a && b; a = a->next(), b = b->next()) {
        if (a->movieType() != b->movieType() || !a->equals(*b))
            return false;
    }
    return true;
}

bool FilterList::computeBounds(const foundation::SRECT& clip, const foundation::SRECT& source, foundation::SRECT& out,
    int32_t multiplier, FilterScale scale) const
{
    // Each filter's result becomes the source of the next. An empty list yields the source itself,
    // and out is left untouched when a filter fails.
    foundation::SRECT covered = source;
    for (BitmapFilterImpl* filter = m_head; filter; filter = filter->next()) {
        foundation::SRECT grown;
        if (!filter->computeBounds(clip, covered, grown, multiplier, scale))
            return false;
        covered = grown;
    }
    out = covered;
    return true;
}

} // namespace glimt::render
