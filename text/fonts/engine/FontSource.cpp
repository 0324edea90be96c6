/*
 * Gives table parsers checked big-endian reads over the bytes of an sfnt font or collection. A
 * source finds a table by scanning the face's directory, and a stream asks the source for that
 * table's bytes on first use, then keeps the pointer and length. Neither copies or frees font
 * bytes, so the underlying memory must outlive both. Failures go into the caller's status cell,
 * where the first code stays, and the failed read gives 0 or null.
 */
#include "text/fonts/engine/FontSource.h"

namespace fontengine {

namespace {

// The two failures of one read width: load when the table's bytes cannot be had, range when the
// read passes the end. In 0x00720206 the site is 0x72, the module 2 and the kind 6.
struct ReadCodes {
    int32_t load;
    int32_t range;
};
constexpr ReadCodes read8Codes { 0x00720206, 0x00780206 };
constexpr ReadCodes read16Codes { 0x008E0206, 0x00940206 };
constexpr ReadCodes read24Codes { 0x00CA0206, 0x00D00206 };
constexpr ReadCodes read32Codes { 0x00E50206, 0x00EB0206 };

constexpr uint32_t collectionTag = makeTag('t', 't', 'c', 'f');

} // namespace

void TableStream::destroy()
{
    // Taken out of the object first, because the memory is given back after the destructor has
    // run.
    EngineAllocator* allocator = m_allocator;
    engineDelete(allocator, this);
}

const uint8_t* TableStream::bytes(EngineStatus* status, int32_t loadCode)
{
    if (m_bytes)
        return m_bytes;
    if (!m_source) {
        setFirstError(status, loadCode);
        return nullptr;
    }
    uint64_t length = 0;
    const uint8_t* fetched = m_source->getTableBytes(status, m_faceIndex, m_tag, &length);
    // An error already in the cell also counts as failure. Nothing is cached then, so a later call
    // tries the source again. If the source recorded its own code, that one stays.
    if (!fetched || (status && *status)) {
        setFirstError(status, loadCode);
        return nullptr;
    }
    m_bytes = fetched;
    m_length = length;
    return m_bytes;
}

uint32_t TableStream::readBigEndian(EngineStatus* status, uint64_t offset, unsigned size, int32_t loadCode, int32_t rangeCode)
{
    const uint8_t* data = m_bytes ? m_bytes : bytes(status, loadCode);
    if (!data)
        return 0;
    // The offset is tested first so that the subtraction cannot wrap. In a 10-byte table a 4-byte
    // read at 6 passes, while one at 7 leaves 3 bytes and fails.
    if (offset > m_length || m_length - offset < size) {
        setFirstError(status, rangeCode);
        return 0;
    }
    uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | data[offset + i];
    return value;
}

uint32_t TableStream::readU8(EngineStatus* status, uint64_t offset) { return readBigEndian(status, offset, 1, read8Codes.load, read8Codes.range); }
int32_t TableStream::readS8(EngineStatus* status, uint64_t offset) { return int8_t(readBigEndian(status, offset, 1, read8Codes.load, read8Codes.range)); }
uint32_t TableStream::readU16Slow(EngineStatus* status, uint64_t offset) { return readBigEndian(status, offset, 2, read16Codes.load, read16Codes.range); }
uint32_t TableStream::readU24(EngineStatus* status, uint64_t offset) { return readBigEndian(status, offset, 3, read24Codes.load, read24Codes.range); }
uint32_t TableStream::readU32Slow(EngineStatus* status, uint64_t offset) { return readBigEndian(status, offset, 4, read32Codes.load, read32Codes.range); }
int32_t TableStream::readS32(EngineStatus* status, uint64_t offset) { return int32_t(readBigEndian(status, offset, 4, read32Codes.load, read32Codes.range)); }

void TableStream::getBytes(EngineStatus* status, TableWindow& window)
{
    // A window that is used again gives up its earlier hold first, which keeps the count of
    // windows in use balanced.
    if (window.base) {
        --m_windowsInUse;
        window.base = nullptr;
    }
    window.pointer = nullptr;
    const uint8_t* data = bytes(status, 0x01390206);
    if (!data) {
        window.length = 0;
        return;
    }
    if (window.length == WholeTable)
        window.length = m_length;
    // An offset equal to the table length is no error; it yields an empty window with a null
    // pointer.
    if (m_length < window.offset) {
        setFirstError(status, 0x01450206);
        window.length = 0;
        return;
    }
    // A request past the end is shortened rather than refused: offset 90 and length 20 in a
    // 100-byte table grant 10 bytes.
    if (window.length > m_length - window.offset)
        window.length = m_length - window.offset;
    // An empty grant leaves base null and is not counted, so releasing it changes nothing.
    if (window.length) {
        window.pointer = data + window.offset;
        window.base = data;
        ++m_windowsInUse;
    }
}

void TableStream::releaseBytes(TableWindow& window)
{
    if (window.base)
        --m_windowsInUse;
    // Clearing base makes a second release of the same window do nothing.
    window.base = nullptr;
}

void TableStream::purge()
{
    // A memory stream has no source to fetch from again, so it must keep its bytes.
    if (!m_source)
        return;
    m_bytes = nullptr;
    // All ones marks the length as unknown, which makes length() ask the source again.
    m_length = ~uint64_t(0);
}

uint64_t TableStream::length()
{
    if (m_length == ~uint64_t(0) && m_source) {
        // A local cell is used, so a failed lookup is not reported to the caller. The answer is
        // cached without fetching the bytes.
        EngineStatus own = 0;
        m_length = m_source->tableLength(&own, m_faceIndex, m_tag);
    }
    return m_length;
}

TableStream* tableStreamOpen(EngineAllocator* allocator, EngineStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag)
{
    if (status && *status)
        return nullptr;
    if (!source || source->accessMode() != 0) {
        setFirstError(status, 0x01870203);
        return nullptr;
    }
    auto* stream = engineNew<TableStream>(allocator);
    if (!stream) {
        setFirstError(status, 0x018D0201);
        return nullptr;
    }
    stream->m_source = source;
    stream->m_faceIndex = faceIndex;
    stream->m_tag = tag;
    // Must be set before the table check below, since destroy() frees the stream through it.
    stream->m_allocator = allocator;
    // A table that is simply absent gives null with no code added here, so callers tell absence
    // from failure by the status.
    if (!source->hasTable(status, faceIndex, tag)) {
        stream->destroy();
        return nullptr;
    }
    return stream;
}

TableStream* memoryStreamCreate(EngineAllocator* allocator, EngineStatus* status, const uint8_t* bytes, int64_t length)
{
    if (length < 0) {
        setFirstError(status, 0x01C70203);
        return nullptr;
    }
    auto* stream = engineNew<TableStream>(allocator);
    if (!stream) {
        setFirstError(status, 0x01CD0201);
        return nullptr;
    }
    // With m_source left null, the stream counts as a memory stream and purge() leaves it alone.
    stream->m_allocator = allocator;
    stream->m_bytes = bytes;
    stream->m_length = uint64_t(length);
    return stream;
}

uint32_t MemoryFontSource::read16(EngineStatus* status, uint64_t offset)
{
    if (offset > m_length || m_length - offset < 2) {
        setFirstError(status, 0x00310A06);
        return 0;
    }
    return (uint32_t(m_data[offset]) << 8) | m_data[offset + 1];
}

uint32_t MemoryFontSource::read32(EngineStatus* status, uint64_t offset)
{
    if (offset > m_length || m_length - offset < 4) {
        setFirstError(status, 0x00460A06);
        return 0;
    }
    return (uint32_t(m_data[offset]) << 24) | (uint32_t(m_data[offset + 1]) << 16) | (uint32_t(m_data[offset + 2]) << 8) | m_data[offset + 3];
}

SfntHeader MemoryFontSource::readHeader(EngineStatus* status, uint32_t faceIndex)
{
    SfntHeader header;
    header.faceIndex = faceIndex;
    uint32_t first = read32(status, 0);
    if (first == collectionTag) {
        header.isCollection = true;
        header.faceCount = read32(status, 8);
        // Directory offsets start at byte 12, so face 2 is read at 20. For a face past the count
        // the offset stays 0, the version read below is then the collection tag itself, and the
        // table count ends up 0.
        header.directoryOffset = faceIndex < header.faceCount ? read32(status, 12 + 4 * uint64_t(faceIndex)) : 0;
        header.sfntVersion = read32(status, header.directoryOffset);
    } else {
        header.faceCount = 1;
        header.sfntVersion = first;
    }
    switch (header.sfntVersion) {
    case 0x00010000:
    case makeTag('O', 'T', 'T', 'O'):
    case makeTag('t', 'r', 'u', 'e'):
    case makeTag('t', 'y', 'p', '1'):
        header.tableCount = read16(status, uint64_t(header.directoryOffset) + 4);
        break;
    default:
        header.tableCount = 0;
    }
    return header;
}

bool MemoryFontSource::findTable(EngineStatus* status, uint32_t faceIndex, uint32_t tag, uint32_t* offset, uint32_t* length)
{
    uint64_t directory = 0;
    if (m_isCollection) {
        // The header is read again for each lookup because every face has its own directory. A
        // single font has its directory at 0 and ignores the face index.
        SfntHeader header = readHeader(status, faceIndex);
        // A face beyond the collection's count has no tables.
        if (faceIndex >= header.faceCount)
            return false;
        directory = header.directoryOffset;
    }
    uint32_t count = read16(status, directory + 4);
    for (uint32_t i = 0; i < count; ++i) {
        // Records of 16 bytes follow a 12-byte header, so in a single font record 2 starts at 44.
        // A directory cut short ends the search without an error.
        uint64_t record = directory + 12 + 16 * uint64_t(i);
        if (record + 16 > m_length)
            break;
        // The first record with the tag wins. Its offset counts from the start of the file, not
        // from the directory, also in a collection.
        if (read32(status, record) != tag)
            continue;
        *offset = read32(status, record + 8);
        *length = read32(status, record + 12);
        return true;
    }
    return false;
}

const uint8_t* MemoryFontSource::getTableBytes(EngineStatus* status, uint32_t faceIndex, uint32_t tag, uint64_t* length)
{
    if (status && *status)
        return nullptr;
    uint32_t offset = 0;
    uint32_t tableLength = 0;
    if (!findTable(status, faceIndex, tag, &offset, &tableLength))
        return nullptr;
    // An offset at the very end is refused even for an empty table. The caller's length is written
    // just on success.
    if (offset >= m_length || tableLength > m_length - offset) {
        setFirstError(status, 0x00830A07);
        return nullptr;
    }
    *length = tableLength;
    return m_data + offset;
}

bool MemoryFontSource::hasTable(EngineStatus* status, uint32_t faceIndex, uint32_t tag)
{
    uint32_t offset = 0;
    uint32_t length = 0;
    return findTable(status, faceIndex, tag, &offset, &length);
}

uint64_t MemoryFontSource::tableLength(EngineStatus* status, uint32_t faceIndex, uint32_t tag)
{
    uint32_t offset = 0;
    uint32_t length = 0;
    return findTable(status, faceIndex, tag, &offset, &length) ? length : 0;
}

void MemoryFontSource::destroy()
{
    EngineAllocator* allocator = m_allocator;
    engineDelete(allocator, this);
}

FontSource* memorySourceCreate(EngineAllocator* allocator, EngineStatus* status, const uint8_t* bytes, uint64_t length,
    uint32_t deviceFlag, uint32_t* faceCount)
{
    if (status && *status)
        return nullptr;
    auto* source = engineNew<MemoryFontSource>(allocator, allocator, deviceFlag, bytes, length);
    if (!source) {
        setFirstError(status, 0x00AE0A01);
        return nullptr;
    }
    SfntHeader header = source->readHeader(status, 0);
    // Must be set before the first table lookup, because findTable() uses it to choose the
    // directory.
    source->m_isCollection = header.isCollection;
    // Zero can come just from a collection header, as a single font is given a count of 1.
    if (header.faceCount == 0) {
        setFirstError(status, 0x00C80A07);
        source->destroy();
        return nullptr;
    }
    if (faceCount)
        *faceCount = header.faceCount;
    return source;
}

} // namespace fontengine
