#pragma once

// OpenType layout: choosing the GSUB or GPOS lookups of a script, language and feature list,
// running them over a range of a glyph buffer (substitution and positioning), and the small
// GDEF and BASE readers (glyph classes, ligature carets, baseline coordinates).

#include "text/fonts/engine/SfntFont.h"

namespace fontengine {

class GlyphBuffer;

inline constexpr uint32_t TagGSUB = makeTag('G', 'S', 'U', 'B');
inline constexpr uint32_t TagGPOS = makeTag('G', 'P', 'O', 'S');
inline constexpr uint32_t TagDFLT = makeTag('D', 'F', 'L', 'T');
inline constexpr uint32_t TagDflt = makeTag('d', 'f', 'l', 't');
inline constexpr uint32_t TagVert = makeTag('v', 'e', 'r', 't');

struct FeatureEntry {
    uint32_t tag;
    uint16_t lookupCount;
    uint16_t* lookupIndices;
};

struct FeatureSelection {
    uint32_t lookupListOffset;
    uint32_t scriptTag;
    uint32_t languageTag;
    uint16_t featureCount;
    FeatureEntry* features;
    EngineAllocator* allocator;
};

struct LookupList {
    uint32_t count;
    uint32_t* lookupOffsets;
    uint16_t* lookupIndices;
    // The index, in the caller's feature tag list, of the feature that brought each lookup in.
    uint32_t* featurePositions;
    EngineAllocator* allocator;
};

struct GdefSummary {
    EngineAllocator* allocator;
    uint16_t startGlyph;
    uint16_t endGlyph;
    uint16_t glyphClass;
};

enum GdefGlyphClass : uint32_t { GlyphClassBase = 1, GlyphClassLigature = 2, GlyphClassMark = 3, GlyphClassComponent = 4 };

// The shaping code's per-application veto: it receives every buffer position an application
// would touch and the feature positions of the lookup-list entries that run the lookup. 0 vetoes.
struct LookupFilter {
    int32_t (*filter)(LookupFilter* self, GlyphBuffer* buffer, const int32_t* positions, int32_t positionCount,
        const uint32_t* featurePositions, int32_t entryCount);
};

using NameCheckFunction = int32_t (*)(SfntFont* font);

FeatureSelection* featureSelectionCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* table,
    uint32_t scriptTag, uint32_t languageTag, bool vertical);
void featureSelectionFree(FeatureSelection* selection);
LookupList* lookupListCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* table,
    const FeatureSelection* selection, const uint32_t* featureTags, uint32_t tagCount);
void lookupListFree(LookupList* list);
int32_t lookupListHasLookups(EngineAllocator* allocator, EngineStatus* status, const LookupList* list);
uint32_t findScript(TableStream* table, EngineStatus* status, uint32_t scriptListOffset, uint32_t scriptTag, bool defaultFallback);
int32_t findFeature(TableStream* table, EngineStatus* status, uint32_t featureListOffset, uint32_t featureTag);

uint32_t coverageIndex(TableStream* table, EngineStatus* status, uint32_t glyph, uint32_t coverageOffset);
uint32_t classOf(TableStream* table, EngineStatus* status, uint32_t glyph, uint32_t classDefOffset);

GdefSummary* gdefSummaryCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* gdef);
void gdefSummaryFree(GdefSummary* summary);
int32_t baseCoordinate(EngineAllocator* allocator, EngineStatus* status, TableStream* base, uint32_t scriptTag,
    uint32_t baselineTag, int32_t axis, int32_t* value);

// A cheap over-approximation of the glyphs a lookup may start on: a glyph whose bits are not
// all in the three masks is not covered by any of its subtables.
struct GlyphDigest {
    uint64_t masks[3];

    static constexpr unsigned shifts[3] = { 0, 4, 9 };
    bool mayContain(uint32_t glyph) const
    {
        for (int k = 0; k < 3; ++k) {
            if (!(masks[k] & (uint64_t(1) << ((glyph >> shifts[k]) & 63))))
                return false;
        }
        return true;
    }
    void add(uint32_t glyph)
    {
        for (int k = 0; k < 3; ++k)
            masks[k] |= uint64_t(1) << ((glyph >> shifts[k]) & 63);
    }
    void addRange(uint32_t first, uint32_t last);
};

// The digests of every lookup of a font's GSUB (0) and GPOS (1), by lookup index.
struct LayoutCache {
    uint32_t lookupCount[2];
    GlyphDigest* digests[2];
    uint8_t* ready[2];
    // GDEF glyph classes of glyphs 0..65535, or null until asked for (or without GDEF).
    uint8_t* glyphClasses;
    bool glyphClassesTried;
};

const GlyphDigest* lookupDigest(SfntFont* font, bool substitution, uint32_t lookupIndex);
// The font's GDEF glyph classes by glyph id (65536 entries); null without GDEF or memory.
const uint8_t* gdefGlyphClasses(SfntFont* font);
void layoutCacheFree(SfntFont* font);

// Runs the lookups of the list over [start, end) of the buffer; returns the new end.
int32_t applyLookups(EngineAllocator* allocator, EngineStatus* status, GlyphBuffer* buffer, uint32_t tableTag,
    TableStream* table, TableStream* gdef, const GdefSummary* gdefSummary, const LookupList* list,
    int32_t backtrackLimit, int32_t lookaheadLimit, int32_t start, int32_t end, LookupFilter* filter,
    NameCheckFunction nameCheck, SfntFont* font);

bool sfntHasScript(EngineStatus* status, SfntFont* font, bool substitution, uint32_t scriptTag);
bool sfntHasFeatureLookups(SfntFont* font, EngineStatus* status, uint32_t tableTag, uint32_t scriptTag,
    uint32_t languageTag, const uint32_t* featureTags, uint32_t count);
int32_t sfntApplyFeatures(SfntFont* font, uint32_t tableTag, uint32_t scriptTag, uint32_t languageTag,
    const uint32_t* featureTags, uint32_t count, GlyphBuffer* buffer, int32_t backtrackLimit, int32_t lookaheadLimit,
    int32_t start, int32_t end, LookupFilter* filter);
int32_t sfntGetLigatureCarets(EngineStatus* status, SfntFont* font, uint32_t glyph, int32_t* values, int32_t capacity);

} // namespace fontengine
