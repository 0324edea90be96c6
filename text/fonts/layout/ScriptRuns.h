#pragma once

// Script codes of the records of a glyph buffer, automatic rotation in vertical lines, and the
// two small tables keyed by script code: OpenType script tags and shaper selection.

#include "text/fonts/layout/GlyphBuffer.h"

namespace fontengine {

enum ShaperIndex : uint8_t { ShaperDefault, ShaperArabic, ShaperHebrew, ShaperIndic, ShaperKhmer, ShaperThai, ShaperTibetan };

void assignScriptRuns(GlyphBuffer* buffer, int32_t first, int32_t end);
void assignVerticalRotation(GlyphBuffer* buffer, int32_t first, int32_t end, uint32_t wideRotation, uint32_t otherRotation);
uint32_t scriptTagForCode(uint32_t code);
ShaperIndex shaperIndexForScript(uint32_t code);

} // namespace fontengine
