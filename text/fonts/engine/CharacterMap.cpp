/*
 * Looks up glyph indexes for character codes in an OpenType cmap table. A reader caches the offset
 * and format of the encoding records; from it a mapping subtable or the variation sequence
 * subtable is opened over its own window of the table. Lookups then read big-endian fields through
 * a memory stream on that window, mostly by binary search. Errors collect in the shared status,
 * and once it is set the opening calls return null and map returns 0. Opened subtables copy the
 * reader's allocator and stream pointers, so those two must outlive them, though the reader itself
 * need not.
 */
#include "text/fonts/engine/CharacterMap.h"

namespace fontengine {

CmapReader* cmapOpen(EngineAllocator* allocator, EngineStatus* status, TableStream* cmapStream)
{
    if (!allocator || !cmapStream) {
        setFirstError(status, 0x00320503);
        return nullptr;
    }
    auto* reader = engineAllocArray<CmapReader>(allocator, 1);
    if (!reader) {
        setFirstError(status, 0x003A0501);
        return nullptr;
    }
    reader->allocator = allocator;
    reader->stream = cmapStream;
    // Past the argument check the status is dereferenced directly, so it must not be null. An
    // error present on entry also ends in release and a null result.
    uint32_t version = cmapStream->readU16(status, 0);
    uint32_t count = cmapStream->readU16(status, 2);
    if (version != 0 || count == 0)
        setFirstError(status, 0x00480507);
    if (!*status) {
        reader->records = engineAllocArray<CmapRecord>(allocator, count);
        if (!reader->records)
            setFirstError(status, 0x004E0501);
    }
    if (!*status) {
        reader->recordCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            // Records are 8 bytes from offset 4: platform, encoding, then a 32-bit offset. Record
            // 2 therefore has its offset at byte 24. The subtable's first 16 bits are its format,
            // cached here so that opening can choose by format without another read.
            uint32_t offset = cmapStream->readU32(status, 8 + 8 * uint64_t(i));
            reader->records[i] = CmapRecord { offset, cmapStream->readU16(status, offset) };
        }
    }
    if (*status) {
        cmapRelease(reader);
        return nullptr;
    }
    return reader;
}

void cmapRelease(CmapReader* reader)
{
    if (!reader)
        return;
    // The table stream is not freed here; it stays with whoever passed it in.
    engineFree(reader->allocator, reader->records);
    engineFree(reader->allocator, reader);
}

int32_t cmapFindSubtable(CmapReader* reader, EngineStatus* status, uint32_t platform, uint32_t encoding)
{
    if (!reader || (status && *status))
        return -1;
    int32_t found = -1;
    for (uint32_t i = 0; i < reader->recordCount; ++i) {
        // Platform and encoding are not cached, so they are read from the table on each search.
        // The loop runs on after a match, which lets a later duplicate win.
        uint32_t recordPlatform = reader->stream->readU16(status, 4 + 8 * uint64_t(i));
        uint32_t recordEncoding = reader->stream->readU16(status, 6 + 8 * uint64_t(i));
        if (recordPlatform == platform && recordEncoding == encoding)
            found = int32_t(i);
    }
    // A read error anywhere in the scan discards a match already found.
    return *status ? -1 : found;
}

namespace {

// Opens a window of the cmap table and a memory stream over it. False on a short grant.
bool openSubtableWindow(TableStream* cmap, EngineAllocator* allocator, EngineStatus* status, uint64_t offset, uint64_t length,
    int32_t shortCode, TableWindow& window, TableStream*& stream)
{
    window = TableWindow {};
    window.offset = offset;
    window.length = length;
    // The stream may grant fewer bytes than asked for, so the length is compared afterwards. On
    // failure the window stays recorded in the subtable, and the caller's release gives it back.
    cmap->getBytes(status, window);
    if (*status)
        return false;
    if (window.length < length) {
        setFirstError(status, shortCode);
        return false;
    }
    // The new stream reads directly from the window's bytes, so it depends on the window staying
    // held.
    stream = memoryStreamCreate(allocator, status, window.pointer, int64_t(window.length));
    return stream != nullptr;
}

} // namespace

CmapSubtable* cmapOpenSubtable(CmapReader* reader, EngineStatus* status, int32_t recordIndex)
{
    // A bad index gives null without setting an error.
    if (!reader || recordIndex < 0 || uint32_t(recordIndex) >= reader->recordCount || *status)
        return nullptr;
    auto* subtable = engineNew<CmapSubtable>(reader->allocator);
    if (!subtable) {
        setFirstError(status, 0x02230501);
        return nullptr;
    }
    const CmapRecord& record = reader->records[recordIndex];
    subtable->m_allocator = reader->allocator;
    subtable->m_cmap = reader->stream;
    subtable->m_format = record.format;
    uint64_t length = 0;
    switch (record.format) {
    case 0:
    case 2:
    case 4:
    case 6:
        // The older formats keep a 16-bit length right after the format. Formats 8, 10 and 12 have
        // a reserved word there and a 32-bit length at byte 4.
        length = reader->stream->readU16(status, uint64_t(record.offset) + 2);
        break;
    case 8:
    case 10:
    case 12:
        length = reader->stream->readU32(status, uint64_t(record.offset) + 4);
        break;
    default:
        setFirstError(status, 0x023B0504);
    }
    // A zero length gives null with the status still clear, so callers must test the pointer and
    // not just the status.
    if (*status || length == 0) {
        subtable->release();
        return nullptr;
    }
    if (!openSubtableWindow(reader->stream, reader->allocator, status, record.offset, length, 0x02450506, subtable->m_window, subtable->m_stream)) {
        subtable->release();
        return nullptr;
    }
    subtable->m_length = subtable->m_window.length;
    TableStream* s = subtable->m_stream;
    // Notes where the Latin segments end, to shorten later searches. m_value2 becomes the last
    // index starting at or below 127, m_value3 the last starting in 128..255. Starts of 0x20,
    // 0x7E, 0xA0 and 0x100 give 1 and 2. Starts must ascend, since the scan ends at the first one
    // above 255.
    auto splitLatin = [&](uint32_t count, uint64_t firstStart, uint64_t stride, bool wide) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t start = wide ? s->readU32(status, firstStart + stride * i) : s->readU16(status, firstStart + stride * i);
            if (*status || start > 255)
                break;
            if (start <= 127)
                subtable->m_value2 = i;
            else
                subtable->m_value3 = i;
        }
        // With no start in 128..255 the upper mark falls back to the lower one, so searches for
        // higher codes begin there and not at 0.
        if (subtable->m_value3 < subtable->m_value2)
            subtable->m_value3 = subtable->m_value2;
    };
    // The three values change meaning with the format. For 4 and 12, m_value1 is the number of
    // segments or groups and the others hold the Latin split; for 6 and 10 they are first code and
    // entry count; for 8, m_value2 is the group count.
    switch (record.format) {
    case 4: {
        uint32_t segCountX2 = s->readU16(status, 6);
        subtable->m_value1 = segCountX2 / 2;
        // Start codes follow the 14-byte header, the end codes and a two-byte pad, hence 16 plus
        // the size of the end code array.
        if (subtable->m_value1 >= 1)
            splitLatin(subtable->m_value1, 16 + uint64_t(segCountX2), 2, false);
        break;
    }
    case 6:
        subtable->m_value1 = s->readU16(status, 6);
        subtable->m_value2 = s->readU16(status, 8);
        break;
    case 8:
        // A 12-byte header and an 8192-byte bit array come before the group count.
        subtable->m_value2 = s->readU32(status, 8204);
        break;
    case 10:
        subtable->m_value1 = s->readU32(status, 12);
        subtable->m_value2 = s->readU32(status, 16);
        break;
    case 12:
        subtable->m_value1 = s->readU32(status, 12);
        splitLatin(subtable->m_value1, 16, 12, true);
        break;
    default:
        break;
    }
    if (*status) {
        subtable->release();
        return nullptr;
    }
    return subtable;
}

void CmapSubtable::release()
{
    // The stream goes first because it reads from the window's bytes, and the object last because
    // it holds the pointers used here.
    tableStreamDestroy(m_stream);
    m_cmap->releaseBytes(m_window);
    engineDelete(m_allocator, this);
}

uint32_t CmapSubtable::map(EngineStatus* status, uint32_t code)
{
    uint32_t glyph = 0;
    switch (m_format) {
    case 0:
        glyph = mapFormat0(status, code);
        break;
    case 2:
        glyph = mapFormat2(status, code);
        break;
    case 4:
        glyph = mapFormat4(status, code);
        break;
    case 6:
        glyph = mapFormat6(status, code);
        break;
    case 8:
        glyph = mapFormat8(status, code);
        break;
    case 10:
        glyph = mapFormat10(status, code);
        break;
    case 12:
        glyph = mapFormat12(status, code);
        break;
    default:
        break;
    }
    // Zero means either an unmapped code or a failed read; the status tells them apart.
    return (status && *status) ? 0 : glyph;
}

uint32_t CmapSubtable::mapFormat0(EngineStatus* status, uint32_t code)
{
    if (code > 255)
        return 0;
    // One glyph byte per code follows a 6-byte header.
    return m_stream->readU8(status, 6 + code);
}

uint32_t CmapSubtable::mapFormat2(EngineStatus* status, uint32_t code)
{
    uint32_t high = (code >> 8) & 0xFF;
    uint32_t low = code & 0xFF;
    uint32_t key = m_stream->readU16(status, 6 + 2 * low);
    // Keys are byte offsets into the sub-headers, indexed by lead byte. A one-byte code whose own
    // key is 0 uses sub-header 0. For 0x82A0 the key is at 6 + 2 * 0x82 = 266, and a key of 8
    // selects the sub-header at 526, since the sub-headers start at 518 after 256 keys.
    uint32_t subHeader = (key == 0 && high == 0) ? key : m_stream->readU16(status, 6 + 2 * high);
    uint64_t at = 518 + uint64_t(subHeader);
    uint32_t firstCode = m_stream->readU16(status, at);
    uint32_t entryCount = m_stream->readU16(status, at + 2);
    int32_t idDelta = m_stream->readS16(status, at + 4);
    uint32_t idRangeOffset = m_stream->readU16(status, at + 6);
    if (low < firstCode || low >= firstCode + entryCount)
        return 0;
    // The range offset counts from its own position in the sub-header, hence at + 6, and not from
    // the subtable start.
    uint32_t glyph = m_stream->readU16(status, at + 6 + idRangeOffset + 2 * uint64_t(low - firstCode));
    // Glyph 0 means missing and must be returned before the delta is added, or it would turn into
    // a real glyph.
    if (glyph == 0)
        return 0;
    return uint32_t(int32_t(glyph) + idDelta) & 0xFFFF;
}

void CmapSubtable::searchRange(uint32_t code, int32_t count, int32_t* low, int32_t* high) const
{
    // Both bounds are inclusive. Neighbouring ranges share their border segment because one that
    // starts below 128 or 256 may run past that limit: a segment 0x70..0xFF is still found for
    // 0xE9.
    if (code < 128) {
        *low = 0;
        *high = int32_t(m_value2);
    } else if (code < 256) {
        *low = int32_t(m_value2);
        *high = int32_t(m_value3);
    } else {
        *low = int32_t(m_value3);
        *high = count - 1;
    }
}

uint32_t CmapSubtable::mapFormat4(EngineStatus* status, uint32_t code)
{
    int32_t segCount = int32_t(m_value1);
    uint64_t segCountX2 = 2 * uint64_t(segCount);
    int32_t low = 0;
    int32_t high = 0;
    searchRange(code, segCount, &low, &high);
    while (low <= high) {
        int32_t mid = (low + high) / 2;
        uint32_t start = m_stream->readU16(status, 16 + segCountX2 + 2 * uint64_t(mid));
        // Stops before an unreadable start code can steer the search.
        if (*status)
            return 0;
        if (code < start) {
            high = mid - 1;
            continue;
        }
        // End codes lie directly behind the header, ahead of the start codes. The segment matches
        // once start <= code <= end.
        uint32_t end = m_stream->readU16(status, 14 + 2 * uint64_t(mid));
        if (end < code) {
            low = mid + 1;
            continue;
        }
        uint64_t rangeAt = 16 + 3 * segCountX2 + 2 * uint64_t(mid);
        uint32_t idRangeOffset = m_stream->readU16(status, rangeAt);
        int32_t idDelta = m_stream->readS16(status, 16 + 2 * segCountX2 + 2 * uint64_t(mid));
        // With no range offset the delta alone gives the glyph, modulo 65536: code 65 with delta
        // -29 maps to 36.
        if (idRangeOffset == 0)
            return uint32_t(int32_t(code) + idDelta) & 0xFFFF;
        // The offset is relative to the place it was read from. Stored at byte 100 with value 8,
        // and a code two past the start, it leads to 100 + 8 + 4 = 112.
        uint32_t glyph = m_stream->readU16(status, rangeAt + idRangeOffset + 2 * uint64_t(code - start));
        if (glyph == 0)
            return 0;
        return uint32_t(int32_t(glyph) + idDelta) & 0xFFFF;
    }
    return 0;
}

uint32_t CmapSubtable::mapFormat6(EngineStatus* status, uint32_t code)
{
    // Both values were read as 16 bits, so this sum cannot overflow; format 10 has 32-bit values
    // and widens the sum to 64 bits.
    if (code < m_value1 || code >= m_value1 + m_value2)
        return 0;
    return m_stream->readU16(status, 10 + 2 * uint64_t(code - m_value1));
}

namespace {

// Binary search over 12-byte groups (start, end, start glyph) from offset first, indexes low..high.
uint32_t mapGroups(TableStream* stream, EngineStatus* status, uint64_t first, int64_t low, int64_t high, uint32_t code)
{
    while (low <= high) {
        // Signed 64-bit bounds let high reach -1, which ends the search when there are no groups
        // or the code precedes the first.
        int64_t mid = (low + high) / 2;
        uint64_t group = first + 12 * uint64_t(mid);
        uint32_t start = stream->readU32(status, group);
        if (*status)
            return 0;
        if (code < start) {
            high = mid - 1;
            continue;
        }
        uint32_t end = stream->readU32(status, group + 4);
        if (end < code) {
            low = mid + 1;
            continue;
        }
        // Glyphs run in step with the codes: a group from 0x4E00 with start glyph 500 maps 0x4E05
        // to 505. The result is cut to 16 bits.
        return (code - start + stream->readU32(status, group + 8)) & 0xFFFF;
    }
    return 0;
}

} // namespace

uint32_t CmapSubtable::mapFormat8(EngineStatus* status, uint32_t code)
{
    // Format 8 has no Latin split, so all its groups are searched, starting behind the count at
    // 8204.
    return mapGroups(m_stream, status, 8208, 0, int64_t(m_value2) - 1, code);
}

uint32_t CmapSubtable::mapFormat10(EngineStatus* status, uint32_t code)
{
    if (code < m_value1 || uint64_t(code) >= uint64_t(m_value1) + m_value2)
        return 0;
    // The glyph array begins after a 20-byte header.
    return m_stream->readU16(status, 20 + 2 * uint64_t(code - m_value1));
}

uint32_t CmapSubtable::mapFormat12(EngineStatus* status, uint32_t code)
{
    int32_t low = 0;
    int32_t high = 0;
    // The split recorded on opening narrows the groups to search, just as for format 4.
    searchRange(code, int32_t(m_value1), &low, &high);
    return mapGroups(m_stream, status, 16, low, high, code);
}

CmapVariations* cmapOpenVariations(CmapReader* reader, EngineStatus* status, int32_t recordIndex)
{
    if (!reader) {
        setFirstError(status, 0x03300503);
        return nullptr;
    }
    // A record of another format or out of range gives null without an error, so callers can probe
    // for variation support.
    if (recordIndex < 0 || uint32_t(recordIndex) >= reader->recordCount || reader->records[recordIndex].format != 14 || *status)
        return nullptr;
    auto* variations = engineNew<CmapVariations>(reader->allocator);
    if (!variations) {
        setFirstError(status, 0x03380501);
        return nullptr;
    }
    variations->m_allocator = reader->allocator;
    variations->m_cmap = reader->stream;
    uint32_t offset = reader->records[recordIndex].offset;
    // Format 14 has no reserved word, so its 32-bit length directly follows the format.
    uint32_t length = reader->stream->readU32(status, uint64_t(offset) + 2);
    if (*status || !openSubtableWindow(reader->stream, reader->allocator, status, offset, length, 0x03500506, variations->m_window, variations->m_stream)) {
        variations->release();
        return nullptr;
    }
    variations->m_length = variations->m_window.length;
    return variations;
}

void CmapVariations::release()
{
    tableStreamDestroy(m_stream);
    m_cmap->releaseBytes(m_window);
    engineDelete(m_allocator, this);
}

// Searches the ranges of one selector that keep the base mapping. Entries are 4 bytes: a 24-bit
// start and a count of further codes, so 0x4E00 with 3 covers 0x4E00 to 0x4E03. The offset counts
// from the start of the subtable, as the stream does.
bool CmapVariations::findDefault(EngineStatus* status, uint32_t offset, uint32_t code)
{
    int64_t low = 0;
    int64_t high = int64_t(m_stream->readU32(status, offset)) - 1;
    // A read error ends the loop and gives false, the same answer as for an absent code; the
    // status shows the difference.
    while (low <= high && !*status) {
        int64_t mid = (low + high) / 2;
        uint64_t range = uint64_t(offset) + 4 + 4 * uint64_t(mid);
        uint32_t start = m_stream->readU24(status, range);
        uint32_t additional = m_stream->readU8(status, range + 3);
        if (code < start)
            high = mid - 1;
        else if (code > start + additional)
            low = mid + 1;
        else
            return true;
    }
    return false;
}

// Searches the selector's explicit mappings, 5 bytes each: a 24-bit code and a 16-bit glyph. The
// output glyph is written on a match and otherwise left as the caller set it.
bool CmapVariations::findNonDefault(EngineStatus* status, uint32_t offset, uint32_t code, uint32_t* glyph)
{
    int64_t low = 0;
    int64_t high = int64_t(m_stream->readU32(status, offset)) - 1;
    while (low <= high && !*status) {
        int64_t mid = (low + high) / 2;
        uint64_t mapping = uint64_t(offset) + 4 + 5 * uint64_t(mid);
        uint32_t listed = m_stream->readU24(status, mapping);
        if (code < listed)
            high = mid - 1;
        else if (code > listed)
            low = mid + 1;
        else {
            *glyph = m_stream->readU16(status, mapping + 3);
            return true;
        }
    }
    return false;
}

} // namespace fontengine
