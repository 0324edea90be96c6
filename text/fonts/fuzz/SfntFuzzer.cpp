// Fuzzes whole font files: the sources and sfnt directory, the sfnt font object with its
// character map and metric readers, and glyphs of both back ends through the scaler.

#include "text/fonts/engine/NameTable.h"
#include "text/fonts/scaler/GlyphScaler.h"

#include <cstdlib>

using namespace fontengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Glyph boxes of hostile fonts may ask for gigabytes of bitmap; such a request fails as
    // an exhausted heap would, which is the path under test.
    static BoundedEngineAllocator bounded(size_t(256) << 20);
    EngineAllocator* allocator = &bounded;
    EngineStatus status = 0;
    uint32_t faces = 0;
    FontSource* source = memorySourceCreate(allocator, &status, data, size, 0, &faces);
    if (!source)
        return 0;
    SfntStyleRequest style { nullptr, 0, 1, 1 };
    SfntFont* font = sfntOpenStyled(allocator, &status, source, faces > 1 ? 1 : 0, &style);
    if (font) {
        for (uint32_t code : { 0x20u, 0x41u, 0xE9u, 0x3042u, 0x1F600u })
            sfntMapCharacter(&status, font, code);
        sfntMapVariation(&status, font, 0x41, 0xFE00);
        sfntResolveSymbolCode(&status, font, 0x41);
        struct Counting : FamilyNameVisitor {
            uint32_t units { 0 };
        } visitor;
        visitor.visit = [](FamilyNameVisitor* self, const uint16_t*, uint32_t length, int32_t, int32_t) -> int32_t {
            static_cast<Counting*>(self)->units += length;
            return 1;
        };
        status = 0;
        sfntEnumerateFamilyNames(&status, font, &visitor);
        sfntNameCheck(font);
        for (uint32_t glyph = 0; glyph < 4; ++glyph) {
            status = 0;
            sfntGetAdvanceWidth(&status, font, glyph);
            sfntGetVerticalOrigin(&status, font, glyph);
            sfntGetDeviceAdvance(&status, font, glyph, 12);
            int32_t x, y;
            sfntGetKerning(&status, font, glyph, glyph + 1, &x, &y);
        }
        GlyphOutline outline {};
        GlyphBitmap bitmap {};
        for (int32_t mode : { int32_t(AntialiasMonochrome), int32_t(AntialiasSubpixel) }) {
            status = 0;
            GlyphScaler* scaler = scalerOpen(allocator, &status, font, allocator, mode, ScalerHinting);
            if (!scaler)
                continue;
            GlyphTransform transform { 13 << 16, 0x4000, 0, -(13 << 16), 0x18000, 0x20000 };
            uint32_t count = std::min<uint32_t>(scalerGlyphCount(scaler), 4);
            for (uint32_t glyph = 0; glyph < count; ++glyph) {
                status = 0;
                scalerGetOutline(scaler, &status, glyph, transform, outline);
                status = 0;
                scalerRenderBitmap(scaler, &status, glyph, transform, bitmap);
            }
            scalerClose(scaler);
        }
        std::free(outline.path);
        std::free(bitmap.buffer);
        sfntPurgeTables(font);
        sfntClose(font);
    }
    source->destroy();
    return 0;
}
