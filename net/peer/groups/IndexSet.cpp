/*
 * Converts between a RangeSet and a compact run of VLUs, in which a range is stored as its
 * distance from the one before and its last index minus its first. A lone VLU is the short form
 * for a single index; appendIndexChange writes it and readIndexSet accepts it, while
 * appendIndexSet writes two numbers per range.
 */
#include "net/peer/groups/IndexSet.h"

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/Vlu.h"

namespace peer {

namespace {

// Carries the previous range's end between callbacks, as the lambda captures nothing.
struct AppendState {
    ByteBuffer* out;
    bool first;
    uint64_t previousLast;
};

} // namespace

bool appendIndexSet(const RangeSet& set, ByteBuffer* out)
{
    if (!out)
        return false;
    AppendState state { out, true, 0 };
    return set.forEachRange(
        [](uint64_t first, uint64_t last, void* data) {
            auto* state = static_cast<AppendState*>(data);
            // Separate ranges leave at least one index between them, so the smallest distance, 2,
            // is left out. Ranges 3-5 and 9-9 become 3, 2, then 9 - (5 + 2) = 2, 0.
            uint64_t lead = state->first ? first : first - (state->previousLast + 2);
            state->first = false;
            state->previousLast = last;
            return appendVlu(state->out, lead) && appendVlu(state->out, last - first);
        },
        &state);
}

bool appendIndexChange(uint64_t first, uint64_t last, ByteBuffer* out)
{
    if (!out || last < first || !appendVlu(out, first))
        return false;
    return first == last || appendVlu(out, last - first);
}

bool readIndexSet(const uint8_t* bytes, const uint8_t* end, RangeSet* out)
{
    // No bytes at all read as a valid empty set.
    if (!bytes || !out || bytes >= end)
        return bytes == end && out;
    uint64_t start = 0;
    size_t size = vluDecode(bytes, &start, end);
    if (!size)
        return false;
    bytes += size;
    if (bytes == end) {
        out->addValue(start);
        return true;
    }
    bool firstRange = true;
    uint64_t previousLast = 0;
    while (bytes < end) {
        uint64_t lead = 0;
        uint64_t length = 0;
        if (firstRange) {
            // The first lead was already decoded for the lone-index test.
            lead = start;
        } else {
            size = vluDecode(bytes, &lead, end);
            if (!size)
                return false;
            bytes += size;
        }
        size = vluDecode(bytes, &length, end);
        if (!size)
            return false;
        bytes += size;
        uint64_t first = lead;
        if (!firstRange) {
            // The first comparison keeps the subtraction in the second from wrapping.
            if (previousLast > UINT64_MAX - 2 || lead > UINT64_MAX - 2 - previousLast)
                return false;
            first = previousLast + 2 + lead;
        }
        uint64_t last = first + length;
        // An unsigned sum that wrapped is smaller than its start.
        if (last < first)
            return false;
        // Ranges are added as they are read, so those before a malformed one remain in the set
        // when the result is false.
        out->add(first, last);
        previousLast = last;
        firstRange = false;
    }
    return true;
}

} // namespace peer
