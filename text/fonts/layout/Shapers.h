#pragma once

// The script shapers: each prepares a script run at the character level (controls, joiners,
// decompositions, joining forms) and then shapes it with the common OpenType features and
// its own. Both steps return the run's new end.

#include "text/fonts/layout/ScriptRuns.h"

namespace fontengine {

struct ShaperEntry {
    int32_t (*prepare)(GlyphBuffer* buffer, int32_t first, int32_t end);
    int32_t (*shape)(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 hintedAdvanceResolution);
};

const ShaperEntry& shaperEntry(ShaperIndex index);

int32_t defaultClusterPrep(GlyphBuffer* buffer, int32_t first, int32_t end, uint32_t levelAfterZwj, uint32_t levelAfterZwnj);
void markZeroAdvance(GlyphBuffer* buffer, int32_t first, int32_t end);
void arabicJoining(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t thaiDecompose(GlyphBuffer* buffer, int32_t first, int32_t end);
void thaiMarkVariants(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t tibetanPrepare(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t indicSyllables(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t khmerSplitVowels(GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t indicShape(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 resolution);

enum ArabicForm : uint32_t { ArabicIsolated = 0, ArabicInitial = 1, ArabicMedial = 2, ArabicFinal = 3, ArabicTransparent = 4 };

inline uint32_t shapingClass(const GlyphBuffer* buffer, int32_t i)
{
    return (buffer->record(i).flags2 & Flag2ShapingMask) >> Flag2ShapingShift;
}

inline void setShapingClass(GlyphBuffer* buffer, int32_t i, uint32_t value)
{
    GlyphRecord& record = buffer->record(i);
    record.flags2 = (record.flags2 & ~Flag2ShapingMask) | ((value & 0xFF) << Flag2ShapingShift);
}

} // namespace fontengine
