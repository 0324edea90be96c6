#pragma once

#include <cstdint>

namespace movie {

struct SCharacter;

// Fonts of glyph shapes: the classic font definitions (tags 10, 48 and 75), whose glyphs are
// shape records without style arrays, found through the font's offset table.

// A font character whose glyphs are shapes (not a font that carries a font file).
bool isGlyphShapeFont(const SCharacter& font);
// Font units to the em: 20480 for version 3, 1024 for the older definitions.
int32_t glyphShapeEmSquare(const SCharacter& font);
// Where the glyph's shape starts in its movie's buffer, and where the font's data ends; false
// when the glyph's offset entry or the offset it gives lies outside the font's data.
bool glyphShapeRange(const SCharacter& font, uint32_t glyph, int32_t& start, int32_t& end);

} // namespace movie
