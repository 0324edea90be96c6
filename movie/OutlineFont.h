#pragma once

// The font engine's objects behind a font character whose tag carries a whole OpenType or CFF
// font file: the face, its scaler, the reverse character map and the last glyph outline.

#include <cstdint>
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

// Kept by the font character and made on its first use; the font data it reads is the
// character's, which lives as long as the character.
struct OutlineFont {
    OutlineFont() = default;
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // The allocator everything here came from (the font engine host's, kept so that closing
    // never needs the host).
    fontengine::EngineAllocator* allocator { nullptr };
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
