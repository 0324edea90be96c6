#pragma once

// The working array of the text engine: one record per character, glyph, graphic or group,
// with a parallel array of cluster entries that ties every record back to its source text.
// Shaping and line layout rewrite it in place (ligatures merge records, multiple substitutions
// split them, reordering moves them); attributes most records share live in one constant
// default record until a record is given values of its own.

#include "text/fonts/engine/EngineTypes.h"

namespace fontengine {

class GlyphBuffer;
struct SfntFont;

struct GlyphAttrs {
    int32_t baselineShift { 0 };
    uint8_t alignmentBaseline { 3 };
    uint8_t dominantBaseline { 3 };
    uint8_t baselineByte3 { 0 };
    GlyphBuffer* saved { nullptr };
    int32_t savedSpan { 0 };
    Fixed21_11 trackingLeft { 0 };
    Fixed21_11 trackingRight { 0 };
    Fixed21_11 verticalOffset { 0 };
    // A ligature's components: n, bits0, then n pairs (cluster word 0, component bits).
    int32_t* components { nullptr };
    uint16_t componentIndex { 0 };
    uint16_t componentCount { 1 };
    int32_t xPlacement { 0 };
    int32_t yPlacement { 0 };
    int32_t yAdvance { 0 };
    int32_t leadingOffset { 0 };
    Fixed21_11 spaceBefore { 0 };
    uint32_t attributeBits { 0 };
};

enum GlyphKind : uint32_t { KindCharacter = 0, KindGlyph = 1, KindSubstituteSpace = 3, KindGroup = 4, KindGraphic = 7 };

// Bits of GlyphRecord::flags.
enum GlyphFlag : uint32_t {
    FlagKindMask = 0x7,
    FlagParagraphRightToLeft = 1u << 3,
    FlagLevelShift = 4,
    FlagLevelMask = 0x7Fu << 4,
    FlagReadParagraphDirection = 1u << 11,
    FlagRotationShift = 14,
    FlagZeroAdvance = 1u << 24,
    FlagNotBaseComponent = 1u << 25,
    FlagFallbackFont = 1u << 26,
};

// Bits of GlyphRecord::flags2.
enum GlyphFlag2 : uint32_t {
    Flag2AdvanceFromMetrics = 1u << 11,
    Flag2ScriptShift = 12,
    Flag2ScriptMask = 0xFFu << 12,
    Flag2ShapingShift = 20,
    Flag2ShapingMask = 0xFFu << 20,
};

struct GlyphRecord {
    int32_t glyph;
    uint32_t flags;
    const void* element;
    uint32_t color;
    int32_t bold, italic, cffHinting, renderingMode;
    GlyphAttrs* attrs;
    Fixed21_11 advance;
    Fixed21_11 trailingOffset;
    Fixed21_11 fontSize;
    Fixed21_11 justificationExtra;
    void* payload;
    void* fontOrMetrics;
    const void* fallback;
    uint32_t flags2;
};

// Bits of the two cluster entry words.
enum ClusterBit : uint32_t {
    ClusterIndexMask = 0x0FFFFFFF,
    ClusterStart = 1u << 29,
    ClusterWordStart = 1u << 30,
    ClusterCharacterBoundary = 1u << 31,
    ClusterLigatureMask = 0xF,
    ClusterBreakShift = 4,
    ClusterBreakMask = 3u << 4,
    ClusterLineEnd = 1u << 6,
    ClusterKerningShift = 7,
    ClusterKerningMask = 3u << 7,
    ClusterAttached = 1u << 9,
};

struct ClusterEntry {
    uint32_t word0;
    uint32_t word1;
};

inline constexpr uint32_t kNewClusterWord1 = 0x103;

class GlyphBuffer {
public:
    static GlyphBuffer* create(EngineAllocator* allocator, EngineStatus* status, uint32_t bidiLevel);
    static void destroy(GlyphBuffer* buffer);

    EngineStatus status() const { return m_status; }
    void setStatus(EngineStatus code) { setFirstError(&m_status, code); }
    EngineAllocator* allocator() const { return m_allocator; }
    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }
    uint32_t bidiLevel() const { return m_bidiLevel; }
    int32_t lastSaved() const { return m_lastSaved; }

    bool reserve(int32_t n);
    void appendText(const uint16_t* text, int32_t start, int32_t end,
        int32_t (*nextCodePoint)(const uint16_t*, int32_t*, int32_t), int32_t charIndex);

    GlyphRecord& record(int32_t i) { return m_records[i]; }
    const GlyphRecord& record(int32_t i) const { return m_records[i]; }
    ClusterEntry& cluster(int32_t i) { return m_clusters[i]; }
    const ClusterEntry& cluster(int32_t i) const { return m_clusters[i]; }
    const GlyphAttrs& attrs(int32_t i) const { return *m_records[i].attrs; }

    // Gives record i a private attribute record (defaults) when it shares the default one.
    bool privateAttrs(int32_t i);
    void releaseAttrs(int32_t i, bool recursive);

    int32_t glyph(int32_t i) const { return m_records[i].glyph; }
    void setGlyph(int32_t i, int32_t glyph) { m_records[i].glyph = glyph; }
    uint32_t kind(int32_t i) const { return m_records[i].flags & FlagKindMask; }
    void setKind(int32_t i, uint32_t kind) { m_records[i].flags = (m_records[i].flags & ~FlagKindMask) | (kind & FlagKindMask); }
    bool isText(int32_t i) const { return kind(i) < KindGroup; }
    SfntFont* font(int32_t i) const { return isText(i) ? static_cast<SfntFont*>(m_records[i].fontOrMetrics) : nullptr; }
    void setFont(int32_t i, SfntFont* font) { m_records[i].fontOrMetrics = font; }
    uint32_t bidiLevelOf(int32_t i) const;
    void setBidiLevel(int32_t i, uint32_t level);
    uint32_t rotation(int32_t i) const { return (m_records[i].flags >> FlagRotationShift) & 7; }
    uint32_t scriptCode(int32_t i) const { return (m_records[i].flags2 & Flag2ScriptMask) >> Flag2ScriptShift; }
    void setScriptCode(int32_t i, uint32_t code) { m_records[i].flags2 = (m_records[i].flags2 & ~Flag2ScriptMask) | ((code & 0xFF) << Flag2ScriptShift); }

    // Attribute setters write through a private record, made when the value changes.
    void setComponentIndex(int32_t i, uint16_t value) { setAttr(i, &GlyphAttrs::componentIndex, value); }
    void setComponentCount(int32_t i, uint16_t value) { setAttr(i, &GlyphAttrs::componentCount, value); }
    void setXPlacement(int32_t i, int32_t value) { setAttr(i, &GlyphAttrs::xPlacement, value); }
    void setYPlacement(int32_t i, int32_t value) { setAttr(i, &GlyphAttrs::yPlacement, value); }
    void setYAdvance(int32_t i, int32_t value) { setAttr(i, &GlyphAttrs::yAdvance, value); }
    void setLeadingOffset(int32_t i, int32_t value) { setAttr(i, &GlyphAttrs::leadingOffset, value); }
    void setVerticalOffset(int32_t i, int32_t value) { setAttr(i, &GlyphAttrs::verticalOffset, value); }
    void setSpaceBefore(int32_t i, int32_t value) { setAttr(i, &GlyphAttrs::spaceBefore, value); }
    void setAttributeBits(int32_t i, uint32_t value) { setAttr(i, &GlyphAttrs::attributeBits, value); }
    // The baseline word: the shift (fixed point, upward), the alignment and dominant baseline codes.
    void setBaselineShift(int32_t i, int32_t value) { setAttr(i, &GlyphAttrs::baselineShift, value); }
    void setAlignmentBaseline(int32_t i, uint8_t value) { setAttr(i, &GlyphAttrs::alignmentBaseline, value); }
    void setDominantBaseline(int32_t i, uint8_t value) { setAttr(i, &GlyphAttrs::dominantBaseline, value); }
    void setRotation(int32_t i, uint32_t code) { m_records[i].flags = (m_records[i].flags & ~(7u << FlagRotationShift)) | ((code & 7) << FlagRotationShift); }
    void setPlacement(int32_t i, int32_t x, int32_t y, int32_t advance, int32_t yAdvance);
    void addPlacement(int32_t i, int32_t dx, int32_t dy, int32_t dAdvance, int32_t dyAdvance);
    void setOffsets(int32_t i, int32_t leading, int32_t trailing);
    void setTrackingLeft(int32_t i, Fixed21_11 value);
    void setTrackingRight(int32_t i, Fixed21_11 value);
    bool hasTracking() const { return m_hasTracking; }
    int32_t componentCountOf(int32_t i) const;
    const int32_t* components(int32_t i) const { return m_records[i].attrs->components; }

    void replaceGlyph(int32_t i, const int32_t* glyphs, int32_t n);
    void ligate(int32_t first, int32_t end, int32_t glyph);
    void ligateList(const int32_t* indices, int32_t n, int32_t glyph);
    void mergeComponents(int32_t first, int32_t end);
    void deleteGlyph(int32_t i);
    void moveGlyphs(int32_t from, int32_t end, int32_t to);

    // Ranges and nesting: replaced records kept in a saved buffer on the first record of the
    // replacement, put back by restoreRange; groups fold records into a sub-buffer.
    GlyphBuffer* replaceRange(int32_t start, int32_t end, GlyphBuffer* source, int32_t sourceStart, int32_t sourceEnd, bool keep);
    int32_t substituteRange(int32_t index, int32_t end, GlyphBuffer* source, int32_t sourceStart, int32_t sourceEnd);
    int32_t restoreRange(int32_t index, bool all);
    int32_t restoreAll(int32_t from);
    void makeGroup(int32_t first, int32_t end);
    GlyphBuffer* group(int32_t i) const { return kind(i) == KindGroup ? static_cast<GlyphBuffer*>(m_records[i].payload) : nullptr; }

    // Atom (cluster) and word boundaries by character index; -1 when there is none.
    int32_t nextBoundary(int32_t charIndex, bool word);
    int32_t previousBoundary(int32_t charIndex, bool word);
    // The word 0 of every cluster start in text order, groups and ligature components included,
    // and the end of the text; fills destination from index when it is not null and returns
    // the new index.
    int32_t collectBoundaries(uint32_t* destination, int32_t index) const;

    int32_t clusterStartAtOrBefore(int32_t i) const;
    int32_t nextClusterStart(int32_t i, int32_t limit) const;
    int32_t runEndSameFont(int32_t i, int32_t limit) const;
    int32_t runEndSameSize(int32_t i, int32_t limit) const;

    static uint32_t characterIndex(uint32_t word0) { return word0 & ClusterIndexMask; }
    static bool isClusterStart(uint32_t word0) { return word0 & ClusterStart; }
    static bool isWordStart(uint32_t word0) { return word0 & ClusterWordStart; }

    static const GlyphAttrs& defaultAttrs();

private:
    GlyphBuffer() = default;

    template<typename T>
    void setAttr(int32_t i, T GlyphAttrs::*member, T value)
    {
        if (m_records[i].attrs->*member == value || !privateAttrs(i))
            return;
        m_records[i].attrs->*member = value;
    }
    void closeGap(int32_t first, int32_t end);
    bool ensureBoundaries();
    int32_t collectRecordBoundaries(uint32_t* destination, int32_t index) const;
    int32_t savedBefore(int32_t index) const;
    void freeOwned(GlyphRecord& record);
    GlyphAttrs* copyAttrs(const GlyphAttrs* source);

    EngineStatus m_status { 0 };
    EngineAllocator* m_allocator { nullptr };
    int32_t m_count { 0 };
    int32_t m_capacity { 0 };
    GlyphRecord* m_records { nullptr };
    ClusterEntry* m_clusters { nullptr };
    uint32_t m_bidiLevel { 0 };
    int32_t m_boundaryCount { 0 };
    uint32_t* m_boundaries { nullptr };
    bool m_hasTracking { false };
    int32_t m_lastSaved { -1 };
};

} // namespace fontengine
