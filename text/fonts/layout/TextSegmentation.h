#pragma once

// Segmentation of a glyph buffer: grapheme clusters (where a caret or a break may fall), word
// starts, and line-break opportunities.

#include "text/fonts/layout/GlyphBuffer.h"

namespace fontengine {

struct SegmentationContext {
    int32_t (*classAt)(SegmentationContext* self, int32_t i);
    void (*boundary)(SegmentationContext* self, int32_t i, int32_t kind);
};

// A state table: byte 0 the column count n (column 0 is the end of the range, column k + 1 is
// class k), then a (flags, next state) byte pair per state and column, row by row.
using SegmentationTable = const uint8_t*;

void runSegmentation(int32_t from, int32_t to, SegmentationContext* context, SegmentationTable table);
void wordBreakSegmentation(int32_t from, int32_t to, SegmentationContext* context);
void lineBreakSegmentation(int32_t from, int32_t to, SegmentationContext* context);

// The line-break class of a position before its resolution (35..38 to AL, 39 to NS); the rules
// of a justifier may override it.
struct LineBreakRules {
    int32_t (*lineBreakClassOverride)(LineBreakRules* self, uint32_t codePoint);
};
int32_t resolveLineBreakClass(int32_t lineBreakClass);

int32_t markGraphemeClusters(GlyphBuffer* buffer, int32_t from, int32_t to);
void markWordStarts(GlyphBuffer* buffer, int32_t from, int32_t to);
// Break values of [from, to]: line-break table, then 1 where none was given and 3 at the end.
void classifyLineBreakValues(GlyphBuffer* buffer, int32_t from, int32_t to, LineBreakRules* rules);

class JustifierRules;
// The whole classification of a block before its lines are made: punctuation-width classes,
// the rules' justification classes, then the break values.
void classifyLineBreaks(GlyphBuffer* buffer, int32_t from, int32_t to, const JustifierRules* rules);

const uint8_t* lineBreakTable(size_t* size);
const uint8_t* wordBreakTable(size_t* size);

} // namespace fontengine
