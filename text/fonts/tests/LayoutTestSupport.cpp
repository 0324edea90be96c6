/*
 * Builds and shapes the glyph buffers that layout tests compare with expected values. The text is
 * first decoded into records, then the records get a font, a size and a bidi level, and the
 * analysis passes mark them before shapeParagraph runs over the whole range. The caller owns the
 * returned buffer and still has to check its status.
 */
#include "text/fonts/tests/LayoutTestSupport.h"

#include "text/fonts/layout/OpenTypeFeatures.h"
#include "text/fonts/layout/ParagraphShaping.h"
#include "text/fonts/layout/ScriptRuns.h"
#include "text/fonts/layout/TextSegmentation.h"
#include "text/fonts/layout/UnicodeProperties.h"

namespace fontengine::testing {

BufferPointer makeBuffer(const std::u16string& text, uint32_t bidiLevel)
{
    EngineStatus status = 0;
    BufferPointer buffer(GlyphBuffer::create(plainEngineAllocator(), &status, bidiLevel));
    const auto* units = reinterpret_cast<const uint16_t*>(text.data());
    buffer->appendText(units, 0, int32_t(text.size()), utf16NextCodePoint, 0);
    return buffer;
}

BufferPointer shapeInFont(SfntFont* font, const std::u16string& text, bool rightToLeft)
{
    BufferPointer buffer = makeBuffer(text, rightToLeft ? 1 : 0);
    GlyphBuffer* b = buffer.get();
    for (int32_t i = 0; i < b->count(); ++i) {
        b->setFont(i, font);
        // With the size equal to the units per em, the expected values need no scaling: in a
        // 2048-unit font the size is 2048.
        b->record(i).fontSize = sfntGetUnitsPerEm(font);
        b->setBidiLevel(i, rightToLeft ? 1 : 0);
    }
    markGraphemeClusters(b, 0, b->count());
    markWordStarts(b, 0, b->count());
    assignScriptRuns(b, 0, b->count());
    markKerningPairs(b, 0, b->count());
    shapeParagraph(b, 0, b->count(), nullptr, 0);
    return buffer;
}

} // namespace fontengine::testing
