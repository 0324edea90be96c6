/*
 * Stores text as an array of glyph records beside an array of cluster entries, and edits both in
 * step as glyphs are replaced, joined, moved or grouped. There is one cluster entry more than
 * there are records, and it describes the end of the text. Records own their attributes (unless
 * these are the shared default), graphic or group payloads and, through the attributes, component
 * tables and saved buffers, so edits must hand these over or release them. Failures are noted in
 * m_status, and appendText, replaceRange and makeGroup do nothing once it is set.
 */
#include "text/fonts/layout/GlyphBuffer.h"

#include <algorithm>

#include <cstring>

namespace fontengine {

namespace {

constexpr GlyphAttrs kDefaultAttrs {};

// The shared default is never written through; records point at it until they need their own.
GlyphAttrs* sharedDefault()
{
    return const_cast<GlyphAttrs*>(&kDefaultAttrs);
}

GlyphRecord newTextRecord(int32_t codePoint)
{
    GlyphRecord record {};
    record.glyph = codePoint;
    record.fontSize = 2048;
    record.flags2 = 0x000FF003;
    record.attrs = sharedDefault();
    return record;
}

template<typename T>
T* reallocArray(EngineAllocator* allocator, T* pointer, size_t count)
{
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T*>(allocator->realloc(allocator, pointer, count * sizeof(T)));
}

} // namespace

const GlyphAttrs& GlyphBuffer::defaultAttrs()
{
    return kDefaultAttrs;
}

// Starts with room for one record and two cluster entries, so that the end entry exists even in an
// empty buffer. A half-built buffer goes through destroy(), which skips the records when their
// array is missing.
GlyphBuffer* GlyphBuffer::create(EngineAllocator* allocator, EngineStatus* status, uint32_t bidiLevel)
{
    void* memory = allocator->alloc(allocator, sizeof(GlyphBuffer));
    if (!memory) {
        setFirstError(status, 0x01FD1D01);
        return nullptr;
    }
    auto* buffer = new (memory) GlyphBuffer;
    buffer->m_allocator = allocator;
    buffer->m_bidiLevel = bidiLevel;
    buffer->m_records = engineAllocArray<GlyphRecord>(allocator, 1);
    buffer->m_clusters = engineAllocArray<ClusterEntry>(allocator, 2);
    if (!buffer->m_records || !buffer->m_clusters) {
        setFirstError(status, 0x01FD1D01);
        destroy(buffer);
        return nullptr;
    }
    buffer->m_capacity = 1;
    buffer->m_clusters[0] = { 0, kNewClusterWord1 };
    return buffer;
}

// The kind bits tell what the record owns: a graphic owns its payload, a group owns both its child
// buffer and the block in fontOrMetrics. For other kinds fontOrMetrics is left alone.
void GlyphBuffer::freeOwned(GlyphRecord& record)
{
    uint32_t kind = record.flags & FlagKindMask;
    if (kind == KindGraphic) {
        engineFree(m_allocator, record.payload);
        record.payload = nullptr;
    } else if (kind == KindGroup) {
        destroy(static_cast<GlyphBuffer*>(record.payload));
        engineFree(m_allocator, record.fontOrMetrics);
        record.payload = nullptr;
        record.fontOrMetrics = nullptr;
    }
}

void GlyphBuffer::destroy(GlyphBuffer* buffer)
{
    if (!buffer)
        return;
    EngineAllocator* allocator = buffer->m_allocator;
    if (buffer->m_records) {
        for (int32_t i = 0; i < buffer->m_count; ++i) {
            buffer->freeOwned(buffer->m_records[i]);
            buffer->releaseAttrs(i, true);
        }
    }
    engineFree(allocator, buffer->m_records);
    engineFree(allocator, buffer->m_clusters);
    engineFree(allocator, buffer->m_boundaries);
    buffer->~GlyphBuffer();
    allocator->free(allocator, buffer);
}

// n counts records. Growth is by half: with capacity 100, a request for 101 gives 150. The limit
// on m_capacity keeps that sum within int32_t, since 1431655764 plus its half is 2147483646.
bool GlyphBuffer::reserve(int32_t n)
{
    if (n <= m_capacity)
        return true;
    // Half as much again as before at the least: a paragraph appended run by run is copied a
    // bounded number of times, not once per run.
    if (m_capacity <= (INT32_MAX - 1) / 3 * 2)
        n = std::max(n, m_capacity + m_capacity / 2);
    GlyphRecord* records = reallocArray(m_allocator, m_records, size_t(n));
    if (!records) {
        setStatus(0x01E31D01);
        return false;
    }
    // Stored at once, because the old array may be gone even if growing the clusters then fails.
    // m_capacity changes only after both arrays have grown, so it does not promise more than
    // either holds.
    m_records = records;
    ClusterEntry* clusters = reallocArray(m_allocator, m_clusters, size_t(n) + 1);
    if (!clusters) {
        setStatus(0x01EC1D01);
        return false;
    }
    m_clusters = clusters;
    m_capacity = n;
    return true;
}

// Appends one record per code point, with the code point itself in the glyph field. charIndex
// moves by the units consumed: a surrogate pair read as one code point adds one record and raises
// it by 2.
void GlyphBuffer::appendText(const uint16_t* text, int32_t start, int32_t end,
    int32_t (*nextCodePoint)(const uint16_t*, int32_t*, int32_t), int32_t charIndex)
{
    if (start >= end || m_status)
        return;
    // Text without surrogates has one code point per unit: the count needs no decoding.
    bool surrogates = false;
    for (int32_t position = start; position < end && !surrogates; ++position)
        surrogates = text[position] >= 0xD800 && text[position] <= 0xDFFF;
    int32_t codePoints = end - start;
    // Counting with the same decoder gives the exact number of records to reserve, and a decoding
    // error is reported before anything has been written.
    if (surrogates) {
        codePoints = 0;
        for (int32_t position = start; position < end; ++codePoints) {
            if (nextCodePoint(text, &position, end) < 0) {
                setStatus(0x02291D03);
                return;
            }
        }
    }
    if (codePoints > INT32_MAX - m_count || !reserve(m_count + codePoints))
        return;
    const GlyphRecord blank = newTextRecord(0);
    int32_t position = start;
    while (position < end) {
        int32_t before = position;
        int32_t codePoint = surrogates ? nextCodePoint(text, &position, end) : text[position++];
        GlyphRecord& record = m_records[m_count];
        record = blank;
        record.glyph = codePoint;
        m_clusters[m_count] = { (uint32_t(charIndex) & ClusterIndexMask) | ClusterCharacterBoundary, kNewClusterWord1 };
        charIndex += position - before;
        ++m_count;
    }
    m_clusters[m_count] = { (uint32_t(charIndex) & ClusterIndexMask) | ClusterCharacterBoundary, kNewClusterWord1 };
}

// Must succeed before an attribute of record i is written; otherwise the write would land in the
// default that other records share.
bool GlyphBuffer::privateAttrs(int32_t i)
{
    if (m_records[i].attrs != sharedDefault() && m_records[i].attrs)
        return true;
    GlyphAttrs* attrs = engineNew<GlyphAttrs>(m_allocator);
    if (!attrs) {
        setStatus(0x02D91D01);
        return false;
    }
    m_records[i].attrs = attrs;
    return true;
}

// attrs is left null rather than at the shared default, and methods such as componentCountOf()
// read it untested, so a released record must be dropped or overwritten before further use.
// recursive decides whether the saved buffer goes too.
void GlyphBuffer::releaseAttrs(int32_t i, bool recursive)
{
    GlyphAttrs* attrs = m_records[i].attrs;
    if (!attrs || attrs == sharedDefault())
        return;
    if (recursive)
        destroy(attrs->saved);
    engineFree(m_allocator, attrs->components);
    engineDelete(m_allocator, attrs);
    m_records[i].attrs = nullptr;
}

// Copies the plain values but not the component table or the saved buffer: both are owned, and two
// records sharing them would free them twice.
GlyphAttrs* GlyphBuffer::copyAttrs(const GlyphAttrs* source)
{
    GlyphAttrs* attrs = engineNew<GlyphAttrs>(m_allocator, *source);
    if (!attrs) {
        setStatus(0x02D91D01);
        return nullptr;
    }
    attrs->components = nullptr;
    attrs->saved = nullptr;
    attrs->savedSpan = 0;
    return attrs;
}

// With FlagReadParagraphDirection set, the level is 0 or 1 from the paragraph bit, and the field
// written by setBidiLevel() is not consulted.
uint32_t GlyphBuffer::bidiLevelOf(int32_t i) const
{
    uint32_t flags = m_records[i].flags;
    if (flags & FlagReadParagraphDirection)
        return (flags & FlagParagraphRightToLeft) ? 1 : 0;
    return (flags & FlagLevelMask) >> FlagLevelShift;
}

void GlyphBuffer::setBidiLevel(int32_t i, uint32_t level)
{
    m_records[i].flags = (m_records[i].flags & ~FlagLevelMask) | ((level << FlagLevelShift) & FlagLevelMask);
}

void GlyphBuffer::setPlacement(int32_t i, int32_t x, int32_t y, int32_t advance, int32_t yAdvance)
{
    setXPlacement(i, x);
    setYPlacement(i, y);
    m_records[i].advance = advance;
    setYAdvance(i, yAdvance);
}

void GlyphBuffer::addPlacement(int32_t i, int32_t dx, int32_t dy, int32_t dAdvance, int32_t dyAdvance)
{
    const GlyphAttrs& attrs = *m_records[i].attrs;
    if (dx)
        setXPlacement(i, attrs.xPlacement + dx);
    if (dy) {
        // Read again through the record, so the sum is right even if setXPlacement() has changed
        // the attribute pointer.
        setYPlacement(i, m_records[i].attrs->yPlacement + dy);
        m_records[i].flags2 &= ~Flag2AdvanceFromMetrics;
    }
    m_records[i].advance += dAdvance;
    if (dyAdvance)
        setYAdvance(i, m_records[i].attrs->yAdvance + dyAdvance);
}

void GlyphBuffer::setOffsets(int32_t i, int32_t leading, int32_t trailing)
{
    setLeadingOffset(i, leading);
    m_records[i].trailingOffset = trailing;
}

// m_hasTracking is only raised here. Setting the value back to zero does not clear it, so it tells
// that tracking may be present, not that it is.
void GlyphBuffer::setTrackingLeft(int32_t i, Fixed21_11 value)
{
    setAttr(i, &GlyphAttrs::trackingLeft, value);
    if (value)
        m_hasTracking = true;
}

void GlyphBuffer::setTrackingRight(int32_t i, Fixed21_11 value)
{
    setAttr(i, &GlyphAttrs::trackingRight, value);
    if (value)
        m_hasTracking = true;
}

// The table holds the number of swallowed components, a bits word for the leading part, then a
// pair per component: its cluster word and its bits. Two components take 6 ints.
int32_t GlyphBuffer::componentCountOf(int32_t i) const
{
    const int32_t* table = m_records[i].attrs->components;
    return table ? table[0] : 0;
}

// Puts n glyphs where one stood. With 5 records, i = 1 and n = 3, records 2 to 4 move to slots 4
// to 6, and cluster entries 2 to 5 move along, end entry included. A count of zero or less changes
// nothing.
void GlyphBuffer::replaceGlyph(int32_t i, const int32_t* glyphs, int32_t n)
{
    if (n <= 0)
        return;
    if (n == 1) {
        m_records[i].glyph = glyphs[0];
        return;
    }
    if (m_status || n - 1 > INT32_MAX - m_count || !reserve(m_count + n - 1))
        return;
    int32_t moved = m_count - (i + 1);
    memmove(&m_records[i + n], &m_records[i + 1], sizeof(GlyphRecord) * size_t(moved));
    memmove(&m_clusters[i + n], &m_clusters[i + 1], sizeof(ClusterEntry) * size_t(moved + 1));
    bool privateSource = m_records[i].attrs != sharedDefault();
    // The inserted glyphs carry no characters of their own: ligature level 15, no break before
    // them, kerning on.
    constexpr uint32_t insertedWord1 = 0xF | (1u << ClusterBreakShift) | (1u << ClusterKerningShift);
    for (int32_t k = 1; k < n; ++k) {
        GlyphRecord copy = m_records[i];
        copy.glyph = glyphs[k];
        copy.payload = nullptr;
        if (privateSource) {
            copy.attrs = copyAttrs(m_records[i].attrs);
            if (!copy.attrs)
                copy.attrs = sharedDefault();
        }
        m_records[i + k] = copy;
        m_clusters[i + k] = { 0, insertedWord1 };
    }
    m_count += n - 1;
    m_records[i].glyph = glyphs[0];
}

// Gathers the cluster starts swallowed by a ligature into one table on the first record; the first
// pass counts, the second fills. Three records without tables that all start clusters give a total
// of 2 and the table {2, bits, word, bits, word, bits}. A total of zero leaves the attributes
// alone.
void GlyphBuffer::mergeComponents(int32_t first, int32_t end)
{
    int32_t total = 0;
    for (int32_t r = first; r < end; ++r) {
        if (r > first && (m_clusters[r].word0 & (ClusterStart | ClusterWordStart)))
            ++total;
        total += componentCountOf(r);
    }
    if (!total)
        return;
    // Bits words are built up with |= below, so this memory must come zeroed.
    int32_t* table = engineAllocArray<int32_t>(m_allocator, size_t(2 * total + 2));
    if (!table) {
        setStatus(0x05121D01);
        return;
    }
    // Walk the components; each entry that started a cluster or word closes the bits word of
    // the components before it.
    int32_t pairs = 0;
    int32_t* bits = &table[1];
    for (int32_t r = first; r < end; ++r) {
        uint32_t word0 = m_clusters[r].word0;
        if (r > first && (word0 & (ClusterStart | ClusterWordStart))) {
            table[2 + 2 * pairs] = int32_t(word0);
            bits = &table[3 + 2 * pairs];
            ++pairs;
        }
        // A record that is already a ligature brings its own pairs. Its leading bits join the
        // component now open, and the last pair copied becomes the open one.
        const int32_t* own = m_records[r].attrs->components;
        if (!own) {
            if (!(m_records[r].flags & FlagNotBaseComponent))
                *bits |= 1;
            continue;
        }
        *bits |= own[1];
        for (int32_t k = 0; k < own[0]; ++k) {
            table[2 + 2 * pairs] = own[2 + 2 * k];
            table[3 + 2 * pairs] = own[3 + 2 * k];
            bits = &table[3 + 2 * pairs];
            ++pairs;
        }
    }
    table[0] = pairs;
    if (!privateAttrs(first)) {
        engineFree(m_allocator, table);
        return;
    }
    // Freed only now, since the walk above has read this record's old table.
    engineFree(m_allocator, m_records[first].attrs->components);
    m_records[first].attrs->components = table;
}

// Drops records first + 1 to end - 1 without releasing what they own, so callers must release it
// or hand it over beforehand. With 6 records, first = 1 and end = 4, records 4 and 5 go to slots 2
// and 3, and 4 records remain.
void GlyphBuffer::closeGap(int32_t first, int32_t end)
{
    int32_t moved = m_count - end;
    memmove(&m_records[first + 1], &m_records[end], sizeof(GlyphRecord) * size_t(moved));
    memmove(&m_clusters[first + 1], &m_clusters[end], sizeof(ClusterEntry) * size_t(moved + 1));
    m_count -= end - first - 1;
}

void GlyphBuffer::ligate(int32_t first, int32_t end, int32_t glyph)
{
    m_records[first].glyph = glyph;
    if (end - first <= 1)
        return;
    // Starts with the bit set and is ANDed down, so the ligature has zero advance only if all its
    // parts had.
    uint32_t zeroAdvance = FlagZeroAdvance;
    for (int32_t r = first; r < end; ++r)
        zeroAdvance &= m_records[r].flags;
    m_records[first].flags = (m_records[first].flags & ~FlagZeroAdvance) | zeroAdvance;
    // Has to precede the release below, because it reads the component tables of the parts.
    mergeComponents(first, end);
    for (int32_t r = first + 1; r < end; ++r)
        releaseAttrs(r, true);
    closeGap(first, end);
}

// indices must hold at least one item and be ascending, because the closing loop compares only
// with the next listed index. With 6 records and indices {2, 4}, record 3 stays, 4 goes and 5
// moves to slot 4.
void GlyphBuffer::ligateList(const int32_t* indices, int32_t n, int32_t glyph)
{
    int32_t first = indices[0];
    m_records[first].glyph = glyph;
    if (n <= 1)
        return;
    uint32_t zeroAdvance = FlagZeroAdvance;
    for (int32_t k = 0; k < n; ++k)
        zeroAdvance &= m_records[indices[k]].flags;
    m_records[first].flags = (m_records[first].flags & ~FlagZeroAdvance) | zeroAdvance;
    mergeComponents(first, indices[n - 1] + 1);
    // Close up: the listed records after the first go, the records between them stay in order.
    int32_t write = first + 1;
    int32_t next = 1;
    for (int32_t read = first + 1; read < m_count; ++read) {
        if (next < n && read == indices[next]) {
            releaseAttrs(read, true);
            ++next;
            continue;
        }
        m_records[write] = m_records[read];
        m_clusters[write] = m_clusters[read];
        ++write;
    }
    m_clusters[write] = m_clusters[m_count];
    m_count -= n - 1;
}

void GlyphBuffer::deleteGlyph(int32_t i)
{
    releaseAttrs(i, true);
    int32_t moved = m_count - i - 1;
    memmove(&m_records[i], &m_records[i + 1], sizeof(GlyphRecord) * size_t(moved));
    // The first entry keeps the buffer's first character index: deleting record 0 drops entry 1.
    int32_t dropped = i == 0 ? 1 : i;
    memmove(&m_clusters[dropped], &m_clusters[dropped + 1], sizeof(ClusterEntry) * size_t(m_count - dropped));
    --m_count;
}

// Moves one or two adjacent records to the place before to; other group sizes, and a target inside
// or next to the group, change nothing. The cluster entry in the first slot of the affected
// stretch stays where it is.
void GlyphBuffer::moveGlyphs(int32_t from, int32_t end, int32_t to)
{
    int32_t g = end - from;
    if ((g != 1 && g != 2) || (from <= to && to <= end))
        return;
    GlyphRecord moved[2] = { m_records[from], g == 2 ? m_records[from + 1] : GlyphRecord {} };
    ClusterEntry secondEntry = g == 2 ? m_clusters[from + 1] : ClusterEntry {};
    if (to < from) {
        memmove(&m_records[to + g], &m_records[to], sizeof(GlyphRecord) * size_t(end - g - to));
        // Runs downwards because the entries move up: the other way round would overwrite entries
        // not yet read.
        for (int32_t e = end - 1; e >= to + g + 1; --e)
            m_clusters[e] = m_clusters[e - g];
        m_records[to] = moved[0];
        if (g == 2) {
            m_records[to + 1] = moved[1];
            m_clusters[to + 1] = secondEntry;
        }
        return;
    }
    // Where the group lands once its old place is closed up: moving record 1 to before record 4
    // gives slot 3.
    int32_t t = to - g;
    memmove(&m_records[from], &m_records[from + g], sizeof(GlyphRecord) * size_t(t - from));
    for (int32_t e = from + 1; e <= t - 1; ++e)
        m_clusters[e] = m_clusters[e + g];
    m_records[t] = moved[0];
    if (g == 2) {
        m_records[t + 1] = moved[1];
        m_clusters[t + 1] = secondEntry;
    }
}

// Gives 0 when no entry down to the beginning is marked as a cluster start.
int32_t GlyphBuffer::clusterStartAtOrBefore(int32_t i) const
{
    for (int32_t j = i; j >= 0; --j) {
        if (m_clusters[j].word0 & ClusterStart)
            return j;
    }
    return 0;
}

int32_t GlyphBuffer::nextClusterStart(int32_t i, int32_t limit) const
{
    for (int32_t j = i + 1; j < limit; ++j) {
        if (m_clusters[j].word0 & ClusterStart)
            return j;
    }
    return limit;
}

int32_t GlyphBuffer::runEndSameFont(int32_t i, int32_t limit) const
{
    int32_t j = i + 1;
    while (j < limit && m_records[j].fontOrMetrics == m_records[i].fontOrMetrics)
        ++j;
    return j;
}

int32_t GlyphBuffer::runEndSameSize(int32_t i, int32_t limit) const
{
    int32_t j = i + 1;
    while (j < limit && m_records[j].fontSize == m_records[i].fontSize)
        ++j;
    return j;
}

} // namespace fontengine

namespace fontengine {

// Replaces records start to end - 1 by records of source, which gives up what they own but keeps
// its count. With keep, the old records come back in a new buffer; without it they are freed, and
// the result is null on success as well.
GlyphBuffer* GlyphBuffer::replaceRange(int32_t start, int32_t end, GlyphBuffer* source, int32_t sourceStart, int32_t sourceEnd, bool keep)
{
    if (m_status || start > end || end > m_count || sourceStart > sourceEnd || sourceEnd > source->m_count)
        return nullptr;
    GlyphBuffer* saved = nullptr;
    if (keep) {
        EngineStatus status = 0;
        saved = create(m_allocator, &status, m_bidiLevel);
        if (!saved || !saved->reserve(end - start)) {
            setStatus(status ? status : (saved ? saved->m_status : 0x01FD1D01));
            destroy(saved);
            return nullptr;
        }
        // The replaced records move, with what they own, into the saved buffer.
        for (int32_t i = start; i < end; ++i) {
            saved->m_records[saved->m_count] = m_records[i];
            saved->m_clusters[saved->m_count] = m_clusters[i];
            ++saved->m_count;
        }
        saved->m_clusters[saved->m_count] = m_clusters[end];
        saved->m_lastSaved = saved->savedBefore(saved->m_count);
    } else {
        for (int32_t i = start; i < end; ++i) {
            freeOwned(m_records[i]);
            releaseAttrs(i, false);
        }
    }
    int32_t inserted = sourceEnd - sourceStart;
    int32_t delta = inserted - (end - start);
    if (delta > 0 && !reserve(m_count + delta)) {
        destroy(saved);
        return nullptr;
    }
    int32_t moved = m_count - end;
    // Of 10 records, replacing 3 and 4 by four others shifts records 5 to 9 up by 2, and cluster
    // entries 5 to 10 with them.
    memmove(&m_records[start + inserted], &m_records[end], sizeof(GlyphRecord) * size_t(moved));
    memmove(&m_clusters[start + inserted], &m_clusters[end], sizeof(ClusterEntry) * size_t(moved + 1));
    for (int32_t k = 0; k < inserted; ++k) {
        GlyphRecord& from = source->m_records[sourceStart + k];
        m_records[start + k] = from;
        // The first slot keeps this buffer's own entry, and with it the character index where the
        // range began.
        if (k > 0)
            m_clusters[start + k] = source->m_clusters[sourceStart + k];
        // Ownership moves with the record.
        from.attrs = sharedDefault();
        from.payload = nullptr;
        // Only a group owns fontOrMetrics, so the kind must be tested before its bits are cleared
        // below.
        if ((from.flags & FlagKindMask) == KindGroup)
            from.fontOrMetrics = nullptr;
        from.flags &= ~FlagKindMask;
    }
    m_count += delta;
    return saved;
}

int32_t GlyphBuffer::savedBefore(int32_t index) const
{
    for (int32_t i = std::min(index, m_count) - 1; i >= 0; --i) {
        const GlyphAttrs* attrs = m_records[i].attrs;
        if (attrs && attrs != &kDefaultAttrs && attrs->saved)
            return i;
    }
    return -1;
}

// Replaces a range in a way that restoreRange() can undo: the old records hang on the first new
// record, together with the number of new ones. The result is the change in record count, or 0
// when the replacement fails.
int32_t GlyphBuffer::substituteRange(int32_t index, int32_t end, GlyphBuffer* source, int32_t sourceStart, int32_t sourceEnd)
{
    GlyphBuffer* saved = replaceRange(index, end, source, sourceStart, sourceEnd, true);
    if (!saved)
        return 0;
    int32_t delta = (sourceEnd - sourceStart) - (end - index);
    if (!privateAttrs(index)) {
        destroy(saved);
        return delta;
    }
    m_records[index].attrs->saved = saved;
    m_records[index].attrs->savedSpan = sourceEnd - sourceStart;
    // m_lastSaved tracks the last record holding a saved buffer. A holder inside the range has
    // gone into saved, so index takes over; one behind the range shifts, as from 8 to 10 when
    // delta is 2.
    m_lastSaved = m_lastSaved < end ? index : m_lastSaved + delta;
    return delta;
}

int32_t GlyphBuffer::restoreRange(int32_t index, bool all)
{
    int32_t total = 0;
    // The record put back may itself hold a saved buffer from an earlier substitution; with all
    // set, the loop goes on through these layers.
    while (index < m_count && !m_status) {
        GlyphAttrs* attrs = m_records[index].attrs;
        if (!attrs || attrs == sharedDefault() || !attrs->saved)
            break;
        GlyphBuffer* saved = attrs->saved;
        int32_t span = std::min(attrs->savedSpan, m_count - index);
        // Detached first, because replaceRange() releases these attributes while saved is still
        // needed as its source.
        attrs->saved = nullptr;
        replaceRange(index, index + span, saved, 0, saved->m_count, false);
        // The saved buffer counts from its own record 0: a holder at 2 there, put back at index 5,
        // is at 7 here.
        m_lastSaved = saved->m_lastSaved >= 0 ? saved->m_lastSaved + index : savedBefore(index);
        total += saved->m_count - span;
        destroy(saved);
        if (!all)
            break;
    }
    return total;
}

int32_t GlyphBuffer::restoreAll(int32_t from)
{
    int32_t total = 0;
    // Goes from the last holder downwards, because restoring a range shifts the records behind it
    // but not those before it.
    for (int32_t i = std::min(m_lastSaved, m_count - 1); i >= from && i >= 0; --i)
        total += restoreRange(i, true);
    return total;
}

// Moves records first to end - 1 into a child buffer and leaves one group record in their place.
// The parent's copies are reset to own nothing before closeGap() drops them.
void GlyphBuffer::makeGroup(int32_t first, int32_t end)
{
    if (m_status || first >= end || end > m_count)
        return;
    EngineStatus status = 0;
    GlyphBuffer* group = create(m_allocator, &status, m_bidiLevel);
    if (!group || !group->reserve(end - first)) {
        setStatus(status ? status : (group ? group->m_status : 0x01FD1D01));
        destroy(group);
        return;
    }
    for (int32_t i = first; i < end; ++i) {
        group->m_records[group->m_count] = m_records[i];
        group->m_clusters[group->m_count] = m_clusters[i];
        ++group->m_count;
        m_records[i].attrs = sharedDefault();
        m_records[i].payload = nullptr;
        m_records[i].flags &= ~FlagKindMask;
    }
    group->m_clusters[group->m_count] = m_clusters[end];
    group->m_hasTracking = m_hasTracking;
    group->m_lastSaved = group->savedBefore(group->m_count);
    closeGap(first, end);
    GlyphRecord& record = m_records[first];
    const GlyphAttrs* firstAttrs = group->m_records[0].attrs;
    record.flags = (record.flags & ~FlagKindMask) | KindGroup;
    record.payload = group;
    // freeOwned() frees this field for a group, so the pointer left from the former record must
    // not stay in it.
    record.fontOrMetrics = nullptr;
    record.attrs = sharedDefault();
    if (firstAttrs != &kDefaultAttrs) {
        record.attrs = copyAttrs(firstAttrs);
        if (!record.attrs)
            record.attrs = sharedDefault();
    }
}

// With a null destination this only counts, which lets ensureBoundaries() size its array before
// filling it.
int32_t GlyphBuffer::collectBoundaries(uint32_t* destination, int32_t index) const
{
    index = collectRecordBoundaries(destination, index);
    if (m_clusters[m_count].word0 & ClusterStart) {
        if (destination)
            destination[index] = m_clusters[m_count].word0;
        ++index;
    }
    return index;
}

// The boundaries of the records alone: a group's end is its parent's next entry.
int32_t GlyphBuffer::collectRecordBoundaries(uint32_t* destination, int32_t index) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        // The group's own entry is not added: makeGroup() gave the child the same entry as its
        // first, so it would appear twice.
        if (const GlyphBuffer* sub = kind(i) == KindGroup ? static_cast<const GlyphBuffer*>(m_records[i].payload) : nullptr) {
            index = sub->collectRecordBoundaries(destination, index);
            continue;
        }
        uint32_t word0 = m_clusters[i].word0;
        if (word0 & ClusterStart) {
            if (destination)
                destination[index] = word0;
            ++index;
        }
        // A ligature's swallowed cluster starts come from its component table.
        const int32_t* components = m_records[i].attrs->components;
        for (int32_t k = 0; components && k < components[0]; ++k) {
            uint32_t swallowed = uint32_t(components[2 + 2 * k]);
            if (!(swallowed & ClusterStart))
                continue;
            if (destination)
                destination[index] = swallowed;
            ++index;
        }
    }
    return index;
}

bool GlyphBuffer::ensureBoundaries()
{
    // Once built, the list is reused, so queries answer for the records as they stood when it was
    // made.
    if (m_boundaries)
        return true;
    int32_t count = collectBoundaries(nullptr, 0);
    m_boundaries = engineAllocArray<uint32_t>(m_allocator, size_t(count));
    if (!m_boundaries) {
        setStatus(0x04591D01);
        return false;
    }
    m_boundaryCount = collectBoundaries(m_boundaries, 0);
    return true;
}

// Finds the nearest boundary strictly after charIndex. The binary search needs entries that rise
// in character index. With boundaries 0, 3, 5, 9 and charIndex 3 it stops at low = 1, and the
// answer is 5; for 9, the end, the answer is -1.
int32_t GlyphBuffer::nextBoundary(int32_t charIndex, bool word)
{
    if (!ensureBoundaries() || m_boundaryCount < 2)
        return -1;
    uint32_t flag = word ? ClusterWordStart : ClusterStart;
    auto indexOf = [&](int32_t k) { return int32_t(m_boundaries[k] & ClusterIndexMask); };
    // k with index(k) <= charIndex < index(k + 1).
    if (charIndex < indexOf(0) || charIndex >= indexOf(m_boundaryCount - 1))
        return -1;
    int32_t low = 0;
    int32_t high = m_boundaryCount - 1;
    while (high - low > 1) {
        int32_t middle = (low + high) / 2;
        if (indexOf(middle) <= charIndex)
            low = middle;
        else
            high = middle;
    }
    for (int32_t k = low + 1; k < m_boundaryCount; ++k) {
        if (m_boundaries[k] & flag)
            return indexOf(k);
    }
    return -1;
}

// Looks strictly before charIndex, hence < in the search: with boundaries 0, 3, 5, 9 and charIndex
// 5 it stops at low = 1 and gives 3. The end of the text is accepted here, so 9 gives 5, while 0
// gives -1.
int32_t GlyphBuffer::previousBoundary(int32_t charIndex, bool word)
{
    if (!ensureBoundaries() || m_boundaryCount < 2)
        return -1;
    uint32_t flag = word ? ClusterWordStart : ClusterStart;
    auto indexOf = [&](int32_t k) { return int32_t(m_boundaries[k] & ClusterIndexMask); };
    // k with index(k) < charIndex <= index(k + 1).
    if (charIndex <= indexOf(0) || charIndex > indexOf(m_boundaryCount - 1))
        return -1;
    int32_t low = 0;
    int32_t high = m_boundaryCount - 1;
    while (high - low > 1) {
        int32_t middle = (low + high) / 2;
        if (indexOf(middle) < charIndex)
            low = middle;
        else
            high = middle;
    }
    for (int32_t k = low; k >= 0; --k) {
        if (m_boundaries[k] & flag)
            return indexOf(k);
    }
    return -1;
}

} // namespace fontengine
