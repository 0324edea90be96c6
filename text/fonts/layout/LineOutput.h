#pragma once

// A broken line turned into what a renderer or hit-tester needs: glyphs, graphics and nested
// groups in visual order with positions along and across the line, and the line's atoms (one per
// grapheme cluster, ligature component and graphic) with their edges and text positions. A
// glyph program records one walk as compact byte code and replays it into any sink.

#include "text/fonts/layout/GlyphBuffer.h"

namespace fontengine {

// Coordinates are Fixed21_11: x along the line from its origin, y from the baseline. Any entry
// may be null.
struct GlyphSink {
    void (*glyph)(GlyphSink* self, SfntFont* font, int32_t glyph, Fixed21_11 size, const void* element, Fixed21_11 x, Fixed21_11 y,
        uint32_t rotation);
    void (*graphic)(GlyphSink* self, uint32_t codePoint, const void* element, Fixed21_11 x, Fixed21_11 y, uint32_t rotation);
    // Returns the origin the group's own records are walked from.
    Fixed21_11 (*groupBegin)(GlyphSink* self, int32_t zero, Fixed21_11 x, Fixed21_11 y, uint32_t rotation, int32_t first, int32_t second);
    void (*groupEnd)(GlyphSink* self, int32_t value);
    // 1 between the parts of a ligature, 0 between clusters and at the line start.
    void (*boundary)(GlyphSink* self, int32_t flag);
    void (*atom)(GlyphSink* self, Fixed21_11 left, Fixed21_11 centre, Fixed21_11 right, int32_t beginIndex, int32_t endIndex,
        int32_t wordStartAtBegin, int32_t wordStartAtEnd, int32_t bidiLevel);
};

void walkLine(GlyphBuffer* buffer, int32_t lineStart, int32_t contentEnd, int32_t lineEnd, GlyphSink* sink);

// A built program is one allocation (its arrays follow the record) until a walk outgrows them.
// It is never changed once built, so its holders (the line, the display content showing it)
// share it and the last to let go frees it.
struct GlyphProgram {
    const void* owner;
    EngineAllocator* allocator;
    uint8_t* opcodes;
    uint32_t opcodeCount;
    uint32_t opcodeCapacity;
    int64_t* operands;
    uint32_t operandCount;
    uint32_t operandCapacity;
    // The line's atoms as a reader counts them: the atom a nested group reports for itself,
    // right after its end, is not one of them.
    uint32_t atomCount;
    // The holders; the builder is the first.
    uint32_t references;
    // Which arrays still live in the record's own allocation (GlyphProgramOpcodesInBlock and
    // GlyphProgramOperandsInBlock).
    uint32_t arraysInBlock;
};

inline constexpr uint32_t GlyphProgramOpcodesInBlock = 1;
inline constexpr uint32_t GlyphProgramOperandsInBlock = 2;

GlyphProgram* buildGlyphProgram(GlyphBuffer* buffer, int32_t lineStart, int32_t contentEnd, int32_t lineEnd, const void* owner);
void runGlyphProgram(const GlyphProgram* program, GlyphSink* sink);
// Another holder of the program; each holder lets go with releaseGlyphProgram.
const GlyphProgram* retainGlyphProgram(const GlyphProgram* program);
void releaseGlyphProgram(const GlyphProgram* program);

} // namespace fontengine
