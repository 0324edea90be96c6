#pragma once

// The state of one run of the lookup engine, shared by the substitution and positioning
// handlers. Nested lookups of contextual rules work on a copy.

#include "text/fonts/engine/OpenTypeLayout.h"
#include "text/fonts/layout/GlyphBuffer.h"

namespace fontengine {

struct LookupContext {
    GlyphBuffer* buffer;
    LookupFilter* filter;
    uint32_t tableTag;
    TableStream* table;
    EngineStatus* status;
    TableStream* gdef;
    const GdefSummary* gdefSummary;
    // The font's cached GDEF glyph classes, when it has them; they answer as the table would.
    const uint8_t* glyphClasses;
    SfntFont* font;
    NameCheckFunction nameCheck;
    int32_t position;
    uint32_t coverage;
    int32_t backtrackLimit;
    int32_t lookaheadLimit;
    int32_t start;
    int32_t end;
    uint32_t subtable;
    uint32_t lookupFlag;
    uint32_t markSet;
    const uint32_t* featurePositions;
    int32_t entryCount;
    EngineAllocator* allocator;
    // Guards against hostile fonts: contextual lookups that call each other without end, and
    // substitutions that keep multiplying the glyphs of a run.
    int32_t nesting;
    int32_t countLimit;
};

struct SubtableResult {
    bool applied;
    int32_t next;
    int32_t delta;
};

inline constexpr SubtableResult kNotApplied { false, 0, 0 };
inline constexpr int32_t kMaxLookupNesting = 16;

bool ignoresGlyph(LookupContext& context, int32_t position);
uint32_t glyphClass(LookupContext& context, uint32_t glyph);
bool askFilter(LookupContext& context, const int32_t* positions, int32_t count);
// The next position after from that the lookup flag does not ignore, below limit; -1 when none.
int32_t nextUnignored(LookupContext& context, int32_t from, int32_t limit);
SubtableResult applySubtable(LookupContext& context, uint32_t lookupType);
SubtableResult applyContextSubtable(LookupContext& context, uint32_t format, bool chaining);

// Positioning handlers.
SubtableResult applySingleAdjustment(LookupContext& context, uint32_t format);
SubtableResult applyPairAdjustment(LookupContext& context, uint32_t format);
SubtableResult applyCursiveAttachment(LookupContext& context);
SubtableResult applyMarkAttachment(LookupContext& context, uint32_t lookupType);

} // namespace fontengine
