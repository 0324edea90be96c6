#pragma once

// The font engine's objects behind a font character whose tag carries a whole OpenType or CFF
// font file: the face, its scaler, the reverse character map and the last glyph outline.

#include <cstdint>
#include <string>
#include <vector>

namespace fontengine {
struct EngineAllocator;
class FontSource;
struct SfntFont;
struct GlyphScaler;
struct GlyphOutline;
}

namespace movie {

// One edge of a glyph outline, in twips: a line carries its midpoint as control point.
struct OutlineSegment {
    int32_t startX, startY;
    int32_t controlX, controlY;
    int32_t endX, endY;
    bool line;
};

enum OutlineStep : int { OutlineEdge = 0, OutlineMove = 1, OutlineEnd = 128 };

// Kept by the font character and made on its first use. The face reads a copy of the font file
// held here, so that whoever shares this record (a text line drawing the movie's glyphs) may
// keep the face after the movie that defined it is gone.
struct OutlineFont {
    OutlineFont() = default;
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // The allocator everything here came from (the font engine host's, kept so that closing
    // never needs the host).
    fontengine::EngineAllocator* allocator { nullptr };
    // The font file the source reads.
    std::vector<uint8_t> bytes;
    // The character's font name and style (1 bold, 2 italic), as the movie gave them.
    std::string name;
    uint8_t style { 0 };
    fontengine::FontSource* source { nullptr };
    fontengine::SfntFont* face { nullptr };
    fontengine::GlyphScaler* scaler { nullptr };
    uint16_t glyphCount { 0 };
    // Glyph to lowest character code, 0xFFFF for none; filled on first use.
    std::vector<uint16_t> reverseCodes;
    bool reverseCodesDone { false };
    // The last outline: command words and the read position.
    fontengine::GlyphOutline* outline { nullptr };
    uint32_t cursor { 0 };
    uint32_t end { 0 };
    int32_t currentX { 0 };
    int32_t currentY { 0 };
    // A failed open is not tried again.
    bool failed { false };
};

} // namespace movie
