#pragma once

// The first pass over a text block's glyph buffer: paragraphs, bidirectional embedding levels
// by the Unicode Bidirectional Algorithm (explicit embeddings, isolates, bracket pairs), then
// grapheme clusters, word starts, script runs and kerning pairs.

#include "text/fonts/layout/GlyphBuffer.h"

namespace fontengine {

// The buffer's base level that asks for the level to come from the text.
inline constexpr uint32_t kLevelFromText = 0xFFFFFFFF;
inline constexpr uint32_t kMaxExplicitDepth = 125;

void analyzeParagraph(GlyphBuffer* buffer, int32_t first, int32_t end);
bool isPureLeftToRight(const GlyphBuffer* buffer, int32_t first, int32_t end);
int32_t nextParagraphStart(const GlyphBuffer* buffer, int32_t from, int32_t end);
// 0 or 1 from the first strong character (isolates skipped), -1 when there is none.
int32_t paragraphLevel(const GlyphBuffer* buffer, int32_t from, int32_t end);
int32_t skipIsolate(const GlyphBuffer* buffer, int32_t from, int32_t end);

// The algorithm over plain arrays, one entry per character: classes are the Bidi_Class values of
// the property table, brackets the pair ids (0 for none). Characters the algorithm removes
// (embedding controls, BN) get the embedding level they stand in. False when the working
// arrays cannot be allocated (the levels are then untouched).
bool resolveBidiLevels(EngineAllocator* allocator, const uint8_t* classes, const uint8_t* brackets, int32_t count,
    uint32_t paragraphLevel, uint8_t* levels);

} // namespace fontengine
