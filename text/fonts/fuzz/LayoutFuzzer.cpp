// Fuzzes the OpenType layout tables of whole font files (fonts come from movies): GDEF, GSUB
// and GPOS lookups of every type run over Latin, Arabic, Thai, Tibetan, Indic and Khmer text
// through paragraph analysis and shaping, and the ligature caret reader.

#include "text/fonts/engine/OpenTypeLayout.h"
#include "text/fonts/layout/GlyphBuffer.h"
#include "text/fonts/layout/ParagraphAnalysis.h"
#include "text/fonts/layout/ParagraphShaping.h"
#include "text/fonts/layout/UnicodeProperties.h"

#include <string>

using namespace fontengine;

namespace {

void shape(SfntFont* font, const std::u16string& text, uint32_t level)
{
    EngineStatus status = 0;
    GlyphBuffer* buffer = GlyphBuffer::create(plainEngineAllocator(), &status, level);
    if (!buffer)
        return;
    buffer->appendText(reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()), utf16NextCodePoint, 0);
    for (int32_t i = 0; i < buffer->count(); ++i) {
        buffer->setFont(i, font);
        buffer->record(i).fontSize = 16 * 2048;
    }
    analyzeParagraph(buffer, 0, buffer->count());
    shapeParagraph(buffer, 0, buffer->count(), nullptr, 0);
    GlyphBuffer::destroy(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineAllocator* allocator = plainEngineAllocator();
    EngineStatus status = 0;
    FontSource* source = memorySourceCreate(allocator, &status, data, size, 0, nullptr);
    if (!source)
        return 0;
    SfntFont* font = sfntOpen(allocator, &status, source, 0);
    if (font) {
        shape(font, u"office affluent AVATAR q\u0303 f\u0301i abc\u0301 k 123", 0);
        shape(font, u"\u0644\u0627 \u0628\u0650\u0633\u0652\u0645\u0650 \u0645\u0631\u062d\u0628\u0627 (\u05d0)", kLevelFromText);
        shape(font, u"\u0e19\u0e49\u0e33 \u0e01\u0e33 \u0f40\u0f77", 0);
        shape(font, u"\u0930\u094d\u0915\u093f\u0902 \u0915\u094d\u0937 \u0995\u09cb \u1781\u17d2\u1798\u17be", 0);
        int32_t carets[8];
        for (uint32_t glyph = 0; glyph < 24; ++glyph) {
            status = 0;
            sfntGetLigatureCarets(&status, font, glyph, carets, 8);
        }
        sfntClose(font);
    }
    source->destroy();
    return 0;
}
