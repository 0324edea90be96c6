#pragma once

// Where the sfnt tables of a font live, and the bounds-checked big-endian streams every table
// parser of the engine reads through.

#include "text/fonts/engine/EngineTypes.h"

#include <vector>

namespace fontengine {

class FontSource;

// A view of table bytes handed out by a stream. The caller sets offset and the wanted length
// (all ones: to the end of the table); getBytes sets the pointer and the length granted.
struct TableWindow {
    const uint8_t* pointer { nullptr };
    uint64_t length { ~uint64_t(0) };
    uint64_t offset { 0 };
    const uint8_t* base { nullptr };
};

inline constexpr uint64_t WholeTable = ~uint64_t(0);

// Reads of one table. A source-backed stream fetches the table bytes from its source on first
// use; a memory stream holds them from creation. Reads record an error and give 0 when the bytes
// are unavailable or the read runs past the table.
class TableStream {
public:
    void destroy();

    uint32_t readU8(EngineStatus* status, uint64_t offset);
    int32_t readS8(EngineStatus* status, uint64_t offset);
    // Reads of fetched bytes inside the table take the inline path; the layout engine makes
    // millions of them per paragraph.
    uint32_t readU16(EngineStatus* status, uint64_t offset)
    {
        if (m_bytes && offset < m_length && m_length - offset >= 2)
            return uint32_t(m_bytes[offset]) << 8 | m_bytes[offset + 1];
        return readU16Slow(status, offset);
    }
    int32_t readS16(EngineStatus* status, uint64_t offset) { return int16_t(readU16(status, offset)); }
    uint32_t readU24(EngineStatus* status, uint64_t offset);
    uint32_t readU32(EngineStatus* status, uint64_t offset)
    {
        if (m_bytes && offset < m_length && m_length - offset >= 4)
            return uint32_t(m_bytes[offset]) << 24 | uint32_t(m_bytes[offset + 1]) << 16 | uint32_t(m_bytes[offset + 2]) << 8 | m_bytes[offset + 3];
        return readU32Slow(status, offset);
    }
    int32_t readS32(EngineStatus* status, uint64_t offset);

    void getBytes(EngineStatus* status, TableWindow& window);
    void releaseBytes(TableWindow& window);
    // Forgets fetched bytes so the next read fetches them again; nothing for memory streams.
    void purge();
    uint64_t length();

    uint32_t tag() const { return m_tag; }
    int windowsInUse() const { return m_windowsInUse; }
    bool isMemoryStream() const { return !m_source; }

    // The stream's bytes, fetched when needed; null when unavailable (with the status set).
    const uint8_t* bytes(EngineStatus* status, int32_t loadCode);

private:
    friend TableStream* tableStreamOpen(EngineAllocator*, EngineStatus*, FontSource*, uint32_t, uint32_t);
    friend TableStream* memoryStreamCreate(EngineAllocator*, EngineStatus*, const uint8_t*, int64_t);
    uint32_t readU16Slow(EngineStatus* status, uint64_t offset);
    uint32_t readU32Slow(EngineStatus* status, uint64_t offset);
    uint32_t readBigEndian(EngineStatus* status, uint64_t offset, unsigned size, int32_t loadCode, int32_t rangeCode);

    FontSource* m_source { nullptr };
    uint32_t m_faceIndex { 0 };
    uint32_t m_tag { 0 };
    EngineAllocator* m_allocator { nullptr };
    const uint8_t* m_bytes { nullptr };
    uint64_t m_length { ~uint64_t(0) };
    int m_windowsInUse { 0 };
};

TableStream* tableStreamOpen(EngineAllocator* allocator, EngineStatus* status, FontSource* source, uint32_t faceIndex, uint32_t tag);
TableStream* memoryStreamCreate(EngineAllocator* allocator, EngineStatus* status, const uint8_t* bytes, int64_t length);

// Closes a stream that may be null.
inline void tableStreamDestroy(TableStream* stream)
{
    if (stream)
        stream->destroy();
}

// The tables of one or more faces. Every source opens its streams with tableStreamOpen.
class FontSource {
public:
    FontSource(EngineAllocator* allocator, uint32_t deviceFlag)
        : m_allocator(allocator)
        , m_deviceFlag(deviceFlag)
    {
    }
    virtual ~FontSource() = default;

    uint32_t deviceFlag() const { return m_deviceFlag; }
    uint32_t accessMode() const { return m_accessMode; }
    EngineAllocator* allocator() const { return m_allocator; }

    // The whole table and its length, or null when the face has no such table.
    virtual const uint8_t* getTableBytes(EngineStatus* status, uint32_t faceIndex, uint32_t tag, uint64_t* length) = 0;
    virtual bool hasTable(EngineStatus* status, uint32_t faceIndex, uint32_t tag) = 0;
    virtual uint64_t tableLength(EngineStatus* status, uint32_t faceIndex, uint32_t tag) = 0;
    TableStream* openTableStream(EngineAllocator* allocator, EngineStatus* status, uint32_t faceIndex, uint32_t tag)
    {
        return tableStreamOpen(allocator, status, this, faceIndex, tag);
    }
    // Drops table bytes the source holds on its own account.
    virtual void releaseTableData() { }
    // Frees the source through its allocator.
    virtual void destroy() = 0;

protected:
    EngineAllocator* m_allocator;
    uint32_t m_deviceFlag;
    uint32_t m_accessMode { 0 };
};

// The sfnt header of one face of a file or collection.
struct SfntHeader {
    uint32_t faceCount { 0 };
    uint32_t faceIndex { 0 };
    uint32_t sfntVersion { 0 };
    uint32_t directoryOffset { 0 };
    uint32_t tableCount { 0 };
    bool isCollection { false };
};

// A source over the bytes of an sfnt file or TrueType collection in memory. The bytes are the
// caller's and must outlive the source.
class MemoryFontSource final : public FontSource {
public:
    MemoryFontSource(EngineAllocator* allocator, uint32_t deviceFlag, const uint8_t* data, uint64_t length)
        : FontSource(allocator, deviceFlag)
        , m_data(data)
        , m_length(length)
    {
    }

    const uint8_t* getTableBytes(EngineStatus* status, uint32_t faceIndex, uint32_t tag, uint64_t* length) override;
    bool hasTable(EngineStatus* status, uint32_t faceIndex, uint32_t tag) override;
    uint64_t tableLength(EngineStatus* status, uint32_t faceIndex, uint32_t tag) override;
    void destroy() override;

    SfntHeader readHeader(EngineStatus* status, uint32_t faceIndex);
    bool findTable(EngineStatus* status, uint32_t faceIndex, uint32_t tag, uint32_t* offset, uint32_t* length);
    bool isCollection() const { return m_isCollection; }

private:
    friend FontSource* memorySourceCreate(EngineAllocator*, EngineStatus*, const uint8_t*, uint64_t, uint32_t, uint32_t*);
    uint32_t read16(EngineStatus* status, uint64_t offset);
    uint32_t read32(EngineStatus* status, uint64_t offset);

    const uint8_t* m_data;
    uint64_t m_length;
    bool m_isCollection { false };
};

FontSource* memorySourceCreate(EngineAllocator* allocator, EngineStatus* status, const uint8_t* bytes, uint64_t length,
    uint32_t deviceFlag, uint32_t* faceCount);

// A memory source over the built-in notdef font: a 724-byte OpenType font with CFF outlines,
// one glyph (a 500 x 700 box with four triangular counters) and no mapped character. The text
// engine falls back to it when no font can be found. Null without a call when the status
// already holds an error.
FontSource* builtinNotdefSourceCreate(EngineAllocator* allocator, EngineStatus* status);
const std::vector<uint8_t>& builtinNotdefFontData();

} // namespace fontengine
