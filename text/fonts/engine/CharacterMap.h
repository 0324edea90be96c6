#pragma once

// The cmap table: the reader over its encoding records, one opened subtable per mapping
// format, and the Unicode variation sequence subtable (format 14).

#include "text/fonts/engine/FontSource.h"

namespace fontengine {

struct CmapRecord {
    uint32_t offset;
    uint32_t format;
};

struct CmapReader {
    EngineAllocator* allocator;
    TableStream* stream;
    uint32_t recordCount;
    CmapRecord* records;
};

// One opened mapping subtable. Its bytes are read through a memory stream over a window of the
// cmap table, so a lookup costs only bounds-checked reads.
class CmapSubtable {
public:
    uint32_t map(EngineStatus* status, uint32_t code);
    void release();
    uint32_t format() const { return m_format; }

private:
    friend CmapSubtable* cmapOpenSubtable(CmapReader*, EngineStatus*, int32_t);
    uint32_t mapFormat0(EngineStatus* status, uint32_t code);
    uint32_t mapFormat2(EngineStatus* status, uint32_t code);
    uint32_t mapFormat4(EngineStatus* status, uint32_t code);
    uint32_t mapFormat6(EngineStatus* status, uint32_t code);
    uint32_t mapFormat8(EngineStatus* status, uint32_t code);
    uint32_t mapFormat10(EngineStatus* status, uint32_t code);
    uint32_t mapFormat12(EngineStatus* status, uint32_t code);
    // The segment or group range the Latin split assigns to a code.
    void searchRange(uint32_t code, int32_t count, int32_t* low, int32_t* high) const;

    EngineAllocator* m_allocator { nullptr };
    TableStream* m_cmap { nullptr };
    uint32_t m_format { 0 };
    TableWindow m_window;
    uint64_t m_length { 0 };
    TableStream* m_stream { nullptr };
    uint32_t m_value1 { 0 };
    uint32_t m_value2 { 0 };
    uint32_t m_value3 { 0 };
};

// The format 14 subtable. Its lookups walk every listing of a code and hand each to a visitor.
class CmapVariations {
public:
    struct Listing {
        uint32_t selector;
        uint32_t glyph;
        bool isDefault;
    };
    // visit returns false to stop the walk.
    template<typename Visitor>
    void forEachListing(EngineStatus* status, uint32_t code, CmapSubtable* base, Visitor&& visit);
    void release();

private:
    friend CmapVariations* cmapOpenVariations(CmapReader*, EngineStatus*, int32_t);
    bool findDefault(EngineStatus* status, uint32_t offset, uint32_t code);
    bool findNonDefault(EngineStatus* status, uint32_t offset, uint32_t code, uint32_t* glyph);

    EngineAllocator* m_allocator { nullptr };
    TableStream* m_cmap { nullptr };
    TableWindow m_window;
    uint64_t m_length { 0 };
    TableStream* m_stream { nullptr };
};

CmapReader* cmapOpen(EngineAllocator* allocator, EngineStatus* status, TableStream* cmapStream);
void cmapRelease(CmapReader* reader);
// The last record with the platform and encoding, -1 when absent.
int32_t cmapFindSubtable(CmapReader* reader, EngineStatus* status, uint32_t platform, uint32_t encoding);
CmapSubtable* cmapOpenSubtable(CmapReader* reader, EngineStatus* status, int32_t recordIndex);
CmapVariations* cmapOpenVariations(CmapReader* reader, EngineStatus* status, int32_t recordIndex);

template<typename Visitor>
void CmapVariations::forEachListing(EngineStatus* status, uint32_t code, CmapSubtable* base, Visitor&& visit)
{
    uint32_t count = m_stream->readU32(status, 6);
    for (uint32_t i = 0; i < count; ++i) {
        if (status && *status)
            return;
        uint64_t record = 10 + 11 * uint64_t(i);
        uint32_t selector = m_stream->readU24(status, record);
        uint32_t defaultOffset = m_stream->readU32(status, record + 3);
        uint32_t nonDefaultOffset = m_stream->readU32(status, record + 7);
        if (defaultOffset && findDefault(status, defaultOffset, code)) {
            uint32_t glyph = base ? base->map(status, code) : 0;
            if (!visit(Listing { selector, glyph, true }))
                return;
        }
        uint32_t glyph = 0;
        if (nonDefaultOffset && findNonDefault(status, nonDefaultOffset, code, &glyph)) {
            if (!visit(Listing { selector, glyph, false }))
                return;
        }
    }
}

} // namespace fontengine
