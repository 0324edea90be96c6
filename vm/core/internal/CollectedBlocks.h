#pragma once

#include "gc/GCBlock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pondrak {

// The size the collector records for an item: its size class, or the usable pages of a
// large object. Blocks that grow into it hold more than was asked.
inline size_t allocatedSizeOf(const void* item)
{
    return grumel::isLargeObject(item) ? grumel::largeHeaderOf(item)->size : grumel::blockHeaderOf(item)->size;
}

// The entries [begin, end) of incremental trace step cursor over count entries; answers
// whether entries remain after them.
inline bool traceStep(size_t cursor, uint64_t count, uint32_t perStep, uint32_t& begin, uint32_t& end)
{
    uint64_t first = uint64_t(cursor) * perStep;
    if (first >= count) {
        begin = end = 0;
        return false;
    }
    begin = uint32_t(first);
    end = uint32_t(std::min<uint64_t>(first + perStep, count));
    return end < count;
}

} // namespace pondrak
