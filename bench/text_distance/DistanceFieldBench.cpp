/*
 * Times two ways of turning one set of glyphs into distance-field images, and a third path that
 * draws them through a renderer with a cache. A Fixture opens the font once in both engines and
 * maps the characters to glyph indices, which both sides then share. makeOurs and makeFreeTypes
 * each go through the whole set once per call, so one benchmark iteration is one full set. The
 * setup stays outside the timed loops, and a font that cannot be opened skips the benchmark.
 */
#include "bench/foundation/ReferenceRatio.h"
#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/distance/DistanceFieldTextRenderer.h"
#include "text/fields/distance/GlyphCache.h"
#include "text/fields/distance/GlyphRasterizer.h"
#include "text/fonts/scaler/GlyphScaler.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fstream>
#include <iterator>
#include <vector>

// The same glyphs of the same font at the same size made into distance-field images by our
// rasteriser and by FreeType's signed-distance-field renderer (its default spread of 8 pixels):
// "glyphs_per_second" of each alone, and "vs_reference", our time over FreeType's in one loop
// (below 1 is faster). Ours reads the outline, normalises, places and rasterises every glyph:
// no cache is used, except by the benchmark of glyphs drawn again.

using namespace textfields::distance;

namespace {

constexpr uint32_t firstCharacter = 33;
// The range runs from 33 to 126, as 33 + 94 = 127 is the first code left out.
constexpr uint32_t characterCount = 94; // the printable ASCII characters but the space

// A file that cannot be opened gives an empty vector; FreeType then opens no face, and ready() is
// false.
std::vector<uint8_t> readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both engines read the font from bytes without a copy of their own in FreeType's case, so the
// buffer must neither change nor go away while a face is open. The destructor closes everything in
// its body, before the members are destroyed.
struct Fixture {
    std::vector<uint8_t> bytes;
    fontengine::FontSource* source { nullptr };
    fontengine::SfntFont* font { nullptr };
    fontengine::GlyphScaler* scaler { nullptr };
    std::vector<uint32_t> glyphs;
    FT_Library library {};
    FT_Face face {};

    Fixture(const char* path, int ppem)
        : bytes(readFile(path))
    {
        using namespace fontengine;
        EngineStatus status = 0;
        // Each step needs the one before it, and a null result stops the chain, so a scaler that
        // is not null implies a source and a font.
        source = memorySourceCreate(plainEngineAllocator(), &status, bytes.data(), bytes.size(), 0, nullptr);
        font = source ? sfntOpen(plainEngineAllocator(), &status, source, 0) : nullptr;
        scaler = font ? scalerOpen(plainEngineAllocator(), &status, font, plainEngineAllocator(), AntialiasGray, 0) : nullptr;
        // Entry i belongs to character firstCharacter + i. The drawing loops work the character
        // code out from the index, so a glyph may not be left out or moved here.
        for (uint32_t c = firstCharacter; font && c < firstCharacter + characterCount; ++c)
            glyphs.push_back(sfntMapCharacter(&status, font, c));
        FT_Init_FreeType(&library);
        if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) == 0)
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
        else
            face = nullptr;
    }
    ~Fixture()
    {
        // Closed in the reverse order of opening, as the scaler was opened on the font and the
        // font on the source.
        if (scaler)
            fontengine::scalerClose(scaler);
        fontengine::sfntClose(font);
        if (source)
            source->destroy();
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    bool ready() const { return scaler && face; }
};

constexpr const char* dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Every glyph made anew: outline, normalisation, placement and rasterisation.
void makeOurs(Fixture& fixture, int ppem, std::vector<uint8_t>& pixels)
{
    for (size_t i = 0; i < fixture.glyphs.size(); ++i) {
        GlyphOutline outline;
        if (!outlineFromFontEngine(fixture.scaler, fixture.glyphs[i], firstCharacter + uint32_t(i), 1024, false, outline))
            continue;
        NormalizedOutline* normalized = NormalizedOutline::create(&outline);
        GlyphPlaceParams params;
        params.size = float(ppem);
        // A position between whole pixels, so the glyphs are not placed on the pixel grid.
        params.x = params.centerX = 0.3f;
        params.y = params.centerY = -0.6f;
        GlyphRasterParams transform;
        GlyphPlacement placement;
        GlyphPlacementRecord record;
        // Placement comes first: it fills in the transform and the image size that the buffer and
        // the rasteriser need.
        GlyphRasterizer::place(*normalized, params, transform, placement, record, true);
        // The caller's buffer serves every glyph and pass. A vector keeps its capacity when it
        // shrinks, so allocation stops once the largest glyph has been made.
        pixels.resize(size_t(placement.width) * placement.height);
        GlyphRasterizer::rasterizeInto(normalized, transform, pixels.data(), placement.width, placement.height);
        benchmark::DoNotOptimize(pixels.data());
        NormalizedOutline::destroy(normalized);
    }
}

// Takes the indices our engine mapped, which hold for FreeType too because both read the same font
// file; no character lookup is timed on either side. Each load replaces the image in the face's
// single glyph slot.
void makeFreeTypes(Fixture& fixture)
{
    for (uint32_t glyph : fixture.glyphs) {
        if (FT_Load_Glyph(fixture.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        FT_Render_Glyph(fixture.face->glyph, FT_RENDER_MODE_SDF);
        benchmark::DoNotOptimize(fixture.face->glyph->bitmap.buffer);
    }
}

void glyphRate(benchmark::State& state, const Fixture& fixture)
{
    // The library multiplies the value by the iterations and divides by the time: 94 glyphs over
    // 1000 iterations in 2 seconds give 47,000 a second.
    state.counters["glyphs_per_second"] = benchmark::Counter(double(fixture.glyphs.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void distanceFieldGlyphs(benchmark::State& state)
{
    int ppem = int(state.range(0));
    Fixture fixture(dejaVu, ppem);
    if (!fixture.ready()) {
        state.SkipWithError("font not installed");
        return;
    }
    std::vector<uint8_t> pixels;
    for (auto _ : state)
        makeOurs(fixture, ppem, pixels);
    glyphRate(state, fixture);
}

void freeTypeDistanceFieldGlyphs(benchmark::State& state)
{
    Fixture fixture(dejaVu, int(state.range(0)));
    if (!fixture.ready()) {
        state.SkipWithError("font not installed");
        return;
    }
    for (auto _ : state)
        makeFreeTypes(fixture);
    glyphRate(state, fixture);
}

void distanceFieldVersusFreeType(benchmark::State& state)
{
    int ppem = int(state.range(0));
    Fixture fixture(dejaVu, ppem);
    if (!fixture.ready()) {
        state.SkipWithError("font not installed");
        return;
    }
    std::vector<uint8_t> pixels;
    compareWithReference(state, [&] { makeOurs(fixture, ppem, pixels); }, [&] { makeFreeTypes(fixture); });
}

// Glyphs drawn again from the bitmap cache, as text that does not change draws every frame.
void cachedDistanceFieldGlyphs(benchmark::State& state)
{
    int ppem = int(state.range(0));
    Fixture fixture(dejaVu, ppem);
    // Only the scaler is needed, as FreeType draws nothing here.
    if (!fixture.scaler) {
        state.SkipWithError("font not installed");
        return;
    }
    // Context and renderer live outside the loop, so what they keep from the first pass can serve
    // the later ones.
    DistanceFieldContext context;
    // The scale of 1/20 undoes the factor of 20 in the size below: 12 * 20 = 240 units come out as
    // 12 pixels, and the step of 300 units as 15 pixels.
    DistanceFieldTextRenderer renderer(context, 1.0f / 20, 0, 0, 1.0f / 20, 0, 0);
    DistanceTextSettings settings;
    for (auto _ : state) {
        for (size_t i = 0; i < fixture.glyphs.size(); ++i) {
            DeviceGlyph glyph;
            glyph.scaler = fixture.scaler;
            glyph.glyphIndex = fixture.glyphs[i];
            glyph.characterCode = firstCharacter + uint32_t(i);
            glyph.fontHash = 1;
            GlyphRecord record;
            renderer.drawGlyph(glyph, 0xFF000000, ppem * 20, float(i) * 300, 400, settings, record);
            benchmark::DoNotOptimize(record.bitmap);
            // Each record is released in the pass that filled it, after its bitmap has been used.
            record.release();
        }
    }
    glyphRate(state, fixture);
}

} // namespace

// The argument is the pixel size; the first three benchmarks share their sizes, so their results
// can be set side by side.
BENCHMARK(distanceFieldGlyphs)->Arg(12)->Arg(32)->Arg(96);
BENCHMARK(freeTypeDistanceFieldGlyphs)->Arg(12)->Arg(32)->Arg(96);
BENCHMARK(distanceFieldVersusFreeType)->Arg(12)->Arg(32)->Arg(96);
BENCHMARK(cachedDistanceFieldGlyphs)->Arg(12)->Arg(32);
