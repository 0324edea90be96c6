/*
 * Implements the abort paths and zero-filled allocation behind the text classes; unitsFromBytes
 * builds on allocZeroed.
 */
#include "foundation/text/internal/TextSupport.h"

#include "gc/GCHeap.h"
#include "gc/GCLog.h"
#include "gc/SystemAlloc.h"

#include <cstdlib>
#include <cstring>

namespace foundation {

namespace textsupport {

void abortTooLargeRequest()
{
    grumel::GCHeap::abortObjectTooLarge();
}

void abortOutOfMemory()
{
    // With a heap the abort goes through it; the log and std::abort serve only a process without
    // one.
    if (grumel::GCHeap* heap = grumel::GCHeap::instance())
        heap->abortOutOfMemory();
    grumel::gcLog("error: out of memory\n");
    std::abort();
}

void* allocZeroed(uint64_t count, uint64_t size)
{
    // Dividing avoids overflow in the product; a zero size skips the division.
    if (size && count > 0xFFFFFFFFull / size)
        abortTooLargeRequest();
    return grumel::systemAlloc(static_cast<size_t>(count * size), grumel::kSystemAllocZero);
}

uint16_t* unitsFromBytes(const char* bytes, bool swap)
{
    size_t count = 0;
    while (bytes[2 * count] || bytes[2 * count + 1])
        ++count;
    // The extra zero-filled unit, never overwritten by the copy, becomes the terminator.
    uint16_t* units = static_cast<uint16_t*>(allocZeroed(uint64_t(count) + 1, sizeof(uint16_t)));
    std::memcpy(units, bytes, count * sizeof(uint16_t));
    for (size_t i = 0; swap && i < count; ++i)
        units[i] = static_cast<uint16_t>((units[i] >> 8) | (units[i] << 8));
    return units;
}

} // namespace textsupport

} // namespace foundation
