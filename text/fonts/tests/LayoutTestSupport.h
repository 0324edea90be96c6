#pragma once

// Shared steps of the layout tests: a glyph buffer made from UTF-16 text in one font, analysed
// (clusters, words, scripts, kerning) and shaped in font units.

#include "text/fonts/layout/GlyphBuffer.h"
#include "text/fonts/tests/FontTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace fontengine::testing {

struct BufferDeleter {
    void operator()(GlyphBuffer* buffer) const { GlyphBuffer::destroy(buffer); }
};
using BufferPointer = std::unique_ptr<GlyphBuffer, BufferDeleter>;

BufferPointer makeBuffer(const std::u16string& text, uint32_t bidiLevel = 0);
// Every record in the font at a size of one font unit per 1/2048 pixel, so that shaped values
// come out in font units; right to left gives every record level 1.
BufferPointer shapeInFont(SfntFont* font, const std::u16string& text, bool rightToLeft);

} // namespace fontengine::testing
