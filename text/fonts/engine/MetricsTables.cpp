/*
 * Reads per-glyph numbers straight from font tables: advances and side bearings, vertical origins,
 * outline locations and boxes, device widths and kerning. The reader structs borrow their
 * TableStreams and remember the allocator that made them, so releasing one needs nothing but the
 * reader and leaves the streams alone. Vertical origins and device widths keep no state and search
 * their table on every call. Failures go into the caller's EngineStatus, except for device widths,
 * which answer -1 instead. Kerning parses its subtable headers once at creation and leaves the
 * pair search to each query.
 */
#include "text/fonts/engine/MetricsTables.h"

namespace fontengine {

// Caches the advance of the last long record, which metricsAdvance returns for every glyph past
// those records. A status already set on entry also makes creation fail.
MetricsReader* metricsReaderCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* stream, uint32_t longMetricCount)
{
    auto* reader = engineAllocArray<MetricsReader>(allocator, 1);
    if (!reader) {
        setFirstError(status, 0x002C1201);
        return nullptr;
    }
    reader->allocator = allocator;
    reader->stream = stream;
    reader->longMetricCount = longMetricCount;
    // A long record is 4 bytes with the advance first, so with 3 records the last advance sits at
    // 4 * 3 - 4 = 8. Testing for zero keeps the subtraction from wrapping.
    if (longMetricCount && stream)
        reader->lastAdvance = stream->readU16(status, 4 * uint64_t(longMetricCount) - 4);
    if (*status) {
        metricsReaderRelease(reader);
        return nullptr;
    }
    return reader;
}

void metricsReaderRelease(MetricsReader* reader)
{
    if (reader)
        engineFree(reader->allocator, reader);
}

uint32_t metricsAdvance(EngineStatus* status, MetricsReader* reader, uint32_t glyph)
{
    if (glyph < reader->longMetricCount)
        return reader->stream->readU16(status, 4 * uint64_t(glyph));
    return reader->lastAdvance;
}

// Long records hold the bearing after the advance, and a bare array of 2-byte bearings follows
// them. With 3 long records, glyph 1 reads at 4 * 1 + 2 = 6 and glyph 5 at 4 * 3 + 2 * (5 - 3) =
// 16.
int32_t metricsSideBearing(EngineStatus* status, MetricsReader* reader, uint32_t glyph)
{
    uint64_t count = reader->longMetricCount;
    if (glyph < count)
        return reader->stream->readS16(status, 4 * uint64_t(glyph) + 2);
    return reader->stream->readS16(status, 4 * count + 2 * (uint64_t(glyph) - count));
}

// Binary search over 4-byte entries sorted by glyph; a glyph that is not listed gets the table's
// default origin.
int32_t vorgOrigin(TableStream* vorg, EngineStatus* status, uint32_t glyph)
{
    if (!vorg) {
        setFirstError(status, 0x00251A03);
        return 0;
    }
    if (vorg->readU16(status, 0) != 1)
        setFirstError(status, 0x002E1A07);
    int32_t defaultOrigin = vorg->readS16(status, 4);
    uint32_t count = vorg->readU16(status, 6);
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high && !*status) {
        uint32_t middle = (low + high - 1) / 2;
        uint64_t entry = 8 + 4 * uint64_t(middle);
        uint32_t listed = vorg->readU16(status, entry);
        if (listed > glyph)
            high = middle;
        else if (listed < glyph)
            low = middle + 1;
        else
            return vorg->readS16(status, entry + 2);
    }
    return defaultOrigin;
}

GlyphLocationReader* glyphLocationReaderCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* loca, TableStream* glyf)
{
    if (!loca || !glyf) {
        setFirstError(status, 0x00260F03);
        return nullptr;
    }
    auto* reader = engineAllocArray<GlyphLocationReader>(allocator, 1);
    if (!reader) {
        setFirstError(status, 0x002D0F01);
        return nullptr;
    }
    *reader = GlyphLocationReader { allocator, glyf, loca };
    return reader;
}

void glyphLocationReaderRelease(GlyphLocationReader* reader)
{
    if (reader)
        engineFree(reader->allocator, reader);
}

// The length is the distance to the next glyph's entry, so the last glyph needs one more entry
// after its own.
void glyphLocation(EngineStatus* status, GlyphLocationReader* reader, bool longFormat, uint32_t glyph, uint32_t* offset, uint32_t* length)
{
    uint32_t start;
    uint32_t next;
    if (longFormat) {
        start = reader->loca->readU32(status, 4 * uint64_t(glyph));
        next = reader->loca->readU32(status, 4 * uint64_t(glyph) + 4);
    } else {
        // The short format stores half offsets: entries 10 and 25 give start 20, next 50 and
        // length 30.
        start = 2 * reader->loca->readU16(status, 2 * uint64_t(glyph));
        next = 2 * reader->loca->readU16(status, 2 * uint64_t(glyph) + 2);
    }
    *offset = start;
    *length = next - start;
}

// The box is zeroed first, so every early return leaves an empty box rather than stale values.
void glyphBoundingBox(EngineStatus* status, GlyphLocationReader* reader, bool longFormat, uint32_t glyph, int32_t* xMin,
    int32_t* yMin, int32_t* xMax, int32_t* yMax)
{
    *xMin = *yMin = *xMax = *yMax = 0;
    if (!reader) {
        setFirstError(status, 0x006A0F03);
        return;
    }
    uint32_t offset = 0;
    uint32_t length = 0;
    glyphLocation(status, reader, longFormat, glyph, &offset, &length);
    // Equal neighbouring offsets mean the glyph has no outline; reading on would pick up the
    // header of whatever follows.
    if (length == 0 || *status)
        return;
    *xMin = reader->glyf->readS16(status, uint64_t(offset) + 2);
    *yMin = reader->glyf->readS16(status, uint64_t(offset) + 4);
    *xMax = reader->glyf->readS16(status, uint64_t(offset) + 6);
    *yMax = reader->glyf->readS16(status, uint64_t(offset) + 8);
}

int32_t hdmxWidth(TableStream* hdmx, uint32_t glyph, uint32_t pixelsPerEm)
{
    if (!hdmx)
        return -1;
    EngineStatus own = 0;
    if (hdmx->readU16(&own, 0) != 0)
        return -1;
    int32_t count = hdmx->readS16(&own, 2);
    uint32_t recordSize = hdmx->readU32(&own, 4);
    // A record is two header bytes and one width per glyph, so a size of 100 serves glyphs 0 to
    // 97. Testing for less than 2 first keeps the subtraction from wrapping.
    if (own || count < 1 || recordSize < 2 || glyph >= recordSize - 2)
        return -1;
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        // For record 2 of size 100 this is 8 + 200 = 208, and the width of glyph 5 is at 208 + 2 +
        // 5 = 215.
        uint64_t record = 8 + uint64_t(middle) * recordSize;
        uint32_t size = hdmx->readU8(&own, record);
        if (own)
            return -1;
        if (size == pixelsPerEm) {
            uint32_t width = hdmx->readU8(&own, record + 2 + glyph);
            return own ? -1 : int32_t(width);
        }
        if (size < pixelsPerEm)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// Returns null without an error when the table has no usable subtable, so a caller tells "no
// kerning" from failure by the status.
KernReader* kernReaderCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* kern)
{
    uint32_t first = kern->readU32(status, 0);
    uint32_t count;
    uint64_t offset;
    bool newHeader;
    if (first == 0x00010000) {
        newHeader = true;
        count = kern->readU32(status, 4);
        offset = 8;
    } else if (first < 0x00010000) {
        // The older header is a 16-bit version 0 and a 16-bit count, so read as one 32-bit number
        // it is the count itself.
        newHeader = false;
        count = first;
        offset = 4;
    } else {
        setFirstError(status, 0x004B1307);
        return nullptr;
    }
    if (count == 0 || *status)
        return nullptr;
    // Every subtable takes at least 6 bytes, so a count beyond what the table can hold is
    // refused before it sizes an allocation.
    if (count > kern->length() / 6) {
        setFirstError(status, 0x004B1307);
        return nullptr;
    }
    auto* reader = engineAllocArray<KernReader>(allocator, 1);
    if (!reader) {
        setFirstError(status, 0x005B1301);
        return nullptr;
    }
    reader->allocator = allocator;
    reader->stream = kern;
    reader->subtables = engineAllocArray<KernSubtable>(allocator, count);
    if (!reader->subtables) {
        setFirstError(status, 0x00631301);
        engineFree(allocator, reader);
        return nullptr;
    }
    reader->subtableCount = int32_t(count);
    bool anyUsed = false;
    for (uint32_t i = 0; i < count && !*status; ++i) {
        KernSubtable& subtable = reader->subtables[i];
        // Coverage sits 4 bytes in under both layouts: after a 32-bit length in the new one, after
        // a version and a 16-bit length in the old.
        uint32_t coverage = kern->readU16(status, offset + 4);
        uint32_t length;
        bool used;
        uint64_t data;
        if (newHeader) {
            length = kern->readU32(status, offset);
            subtable.format = int32_t(coverage & 0xFF);
            used = !(coverage & 0xC000) && kern->readU16(status, offset + 6) == 0;
            data = offset + 8;
        } else {
            length = kern->readU16(status, offset + 2);
            subtable.format = int32_t(coverage >> 8);
            // Of the low three bits only the horizontal one may be set: coverage 0x0001 is used,
            // 0x0005 (cross-stream) is not.
            used = (coverage & 7) == 1;
            data = offset + 6;
        }
        subtable.offset = uint32_t(offset);
        if (used && subtable.format == 0) {
            // An empty subtable gets -1, which keeps the search in kernPairValue from starting.
            subtable.lastPairIndex = int32_t(kern->readU16(status, data)) - 1;
            subtable.dataOffset = uint32_t(data + 8);
        } else if (used && subtable.format == 2) {
            subtable.lastPairIndex = -1;
            subtable.dataOffset = uint32_t(data);
        }
        // Skipped subtables, and those never reached after a break, must read as 0 here and in
        // kernPairValue, so this relies on engineAllocArray returning zeroed memory.
        anyUsed |= subtable.dataOffset != 0;
        offset += length;
        // A zero length would make every later subtable this one again.
        if (length == 0)
            break;
    }
    if (!anyUsed || *status) {
        kernReaderRelease(reader);
        return nullptr;
    }
    return reader;
}

void kernReaderRelease(KernReader* reader)
{
    if (!reader)
        return;
    engineFree(reader->allocator, reader->subtables);
    engineFree(reader->allocator, reader);
}

// Adds up the values from all used subtables; y stays 0. The reader must not be null, although
// kernReaderCreate can return null.
void kernPairValue(KernReader* reader, EngineStatus* status, uint32_t left, uint32_t right, int32_t* x, int32_t* y)
{
    *x = 0;
    *y = 0;
    TableStream* kern = reader->stream;
    for (int32_t i = 0; i < reader->subtableCount; ++i) {
        const KernSubtable& subtable = reader->subtables[i];
        if (!subtable.dataOffset)
            continue;
        if (subtable.format == 0) {
            // Pairs are sorted by this combined number, so both glyph ids must fit 16 bits: left
            // 36 and right 57 make 0x00240039.
            uint32_t key = (left << 16) | right;
            int32_t low = 0;
            int32_t high = subtable.lastPairIndex;
            while (low <= high && !*status) {
                int32_t middle = (low + high) / 2;
                uint64_t pair = subtable.dataOffset + 6 * uint64_t(middle);
                uint32_t listed = kern->readU32(status, pair);
                if (listed < key)
                    low = middle + 1;
                else if (listed > key)
                    high = middle - 1;
                else {
                    *x += kern->readS16(status, pair + 4);
                    // Leaves only this search; later subtables can still add to x.
                    break;
                }
            }
            continue;
        }
        // The class values in format 2 are byte offsets, not indices, and count from the
        // subtable's start. With base 14, left value 40 and right value 6, the kerning value is at
        // 60.
        uint64_t base = subtable.offset;
        uint64_t leftTable = base + kern->readU16(status, subtable.dataOffset + 2);
        uint64_t rightTable = base + kern->readU16(status, subtable.dataOffset + 4);
        uint32_t leftFirst = kern->readU16(status, leftTable);
        uint32_t leftCount = kern->readU16(status, leftTable + 2);
        uint32_t rightFirst = kern->readU16(status, rightTable);
        uint32_t rightCount = kern->readU16(status, rightTable + 2);
        if (left < leftFirst || left >= leftFirst + leftCount || right < rightFirst || right >= rightFirst + rightCount)
            continue;
        uint32_t leftValue = kern->readU16(status, leftTable + 4 + 2 * uint64_t(left - leftFirst));
        uint32_t rightValue = kern->readU16(status, rightTable + 4 + 2 * uint64_t(right - rightFirst));
        *x += kern->readS16(status, base + leftValue + rightValue);
    }
}

} // namespace fontengine
