#pragma once

#include <cstdint>

namespace peer {

class ByteBuffer;
class RangeSet;

// Sets of object indices as replication messages carry them: one VLU for a single index, or the
// first range as start and length (last - first), then for each further range the gap (its
// start - (previous last + 2)) and its length.

// The whole set in ascending order; nothing for an empty set.
bool appendIndexSet(const RangeSet& set, ByteBuffer* out);
// One change: the first index and, when more than one, last - first.
bool appendIndexChange(uint64_t first, uint64_t last, ByteBuffer* out);
// Adds the indices the bytes up to end name; false (with what was read so far added) when a
// number does not read, a range is left without its length, or an index passes 64 bits.
bool readIndexSet(const uint8_t* bytes, const uint8_t* end, RangeSet* out);

} // namespace peer
