#pragma once

// Glyph mapping and the shaping pass of a prepared text block: runs of one script and bidi
// level are prepared by their shaper, their grapheme clusters mapped to glyphs (with font
// fallback), each sub-run of one font and size shaped, and everything scaled from font units
// to Fixed21_11 pixels.

#include "text/fonts/layout/GlyphBuffer.h"

namespace fontengine {

class FallbackFontTable;

int32_t mapClusterGlyphs(GlyphBuffer* buffer, int32_t first, int32_t end, SfntFont* font);
int32_t mapClusterWithFallback(GlyphBuffer* buffer, int32_t first, int32_t end, const FallbackFontTable* table);
int32_t shapeParagraph(GlyphBuffer* buffer, int32_t first, int32_t end, const FallbackFontTable* hostTable, Fixed21_11 hintedAdvanceResolution);

} // namespace fontengine
