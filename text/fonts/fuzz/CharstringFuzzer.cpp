// Fuzzes CFF tables: the header, INDEXes and DICTs, and the Type 2 charstrings of the first
// glyphs run into an outline.

#include "text/fonts/scaler/CffCharstring.h"
#include "text/fonts/scaler/PathSink.h"

#include <cstdlib>

using namespace fontengine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineAllocator* allocator = plainEngineAllocator();
    EngineStatus status = 0;
    TableStream* stream = memoryStreamCreate(allocator, &status, data, int64_t(size));
    if (!stream)
        return 0;
    CffFont* font = cffFontOpen(allocator, &status, stream);
    if (font) {
        PathSink sink;
        sink.init(allocator, &status);
        GlyphOutline outline {};
        CffDeviceMapping mapping { { font->fontMatrix[0], font->fontMatrix[1], font->fontMatrix[2], font->fontMatrix[3] }, 0,
            12 << 16, 0x2000, 12 << 16, 0x10000, 0, 0, 0x10000, nullptr, 0x8000, 0x6000, false };
        BlueZones zones;
        // The 64-bit cast matters, as 12 << 32 does not fit in an int. The shifts run left to
        // right and give 12 * 2^22 = 50331648.
        buildBlueZones(font, int64_t(12) << 32 >> 10, zones);
        uint32_t count = std::min<uint32_t>(cffGlyphCount(font), 8);
        for (uint32_t glyph = 0; glyph < count; ++glyph) {
            // All glyphs share this status, so without the reset one failure would make the check
            // below skip every glyph after it.
            status = 0;
            cffSelectFontDict(font, glyph);
            // Uninitialised here, so a failed lookup must be caught through the status before
            // either is read.
            uint64_t start, length;
            cffIndexElement(font, font->charStrings, glyph, &start, &length);
            if (status)
                continue;
            // The low bit drives both choices: glyph 0 gives lines without zones, glyph 1
            // quadratics with them.
            sink.reset(&outline, glyph & 1 ? CurveQuadratics : CurveLines);
            CffOutlineBuilder builder;
            // Odd glyphs hinted, even ones not.
            mapping.zones = (glyph & 1) ? &zones : nullptr;
            builder.begin(&sink, PathPoint { 0, 0 }, mapping);
            Fixed16_16 width = 0;
            cffRunCharstring(font, start, length, builder, &width);
            sink.finish(allocator);
        }
        sink.release();
        // Zeroed at the start, so this is null, which std::free accepts, when no glyph reached the
        // sink.
        std::free(outline.path);
        cffFontClose(font);
    }
    // The font was opened over this stream, so the font closes first.
    stream->destroy();
    return 0;
}
