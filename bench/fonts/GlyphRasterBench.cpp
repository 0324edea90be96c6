/*
 * Times the rasterising of a fixed run of glyphs by two font libraries working from the same bytes
 * in memory. Each benchmark names a font file, an antialiasing mode and matching hinting flags,
 * and its argument is the size in pixels per em. A fixture opens the font in both libraries before
 * the comparison starts, so reading and parsing stay outside the two callbacks. If either side
 * fails to open, the benchmark is skipped with an error.
 */
#include "bench/foundation/ReferenceRatio.h"
#include "text/fonts/scaler/GlyphScaler.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

// Each benchmark renders the same glyphs of the same font at the same size with the engine and
// with FreeType in one loop; "vs_reference" is our time over FreeType's (below 1 is faster),
// "glyphs_per_second" is ours.

using namespace fontengine;

namespace {

// Glyph indices 36 to 235, not character codes, so no character map lookup takes part on either
// side.
constexpr uint32_t firstGlyph = 36;
constexpr uint32_t glyphCount = 200;

std::vector<uint8_t> readFile(const char* path)
{
    // A file that cannot be opened gives an empty vector, which FreeType refuses as a font, so
    // ready() returns false.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Fixture {
    // FreeType reads this buffer in place, so it must stay unchanged until the face is closed; as
    // a member it outlives the destructor's body.
    std::vector<uint8_t> bytes;
    FontSource* source { nullptr };
    SfntFont* font { nullptr };
    GlyphScaler* scaler { nullptr };
    GlyphBitmap bitmap {};
    GlyphOutline outline {};
    FT_Library library {};
    FT_Face face {};

    Fixture(const char* path, int32_t antialias, int32_t flags, int ppem)
        : bytes(readFile(path))
    {
        EngineStatus status = 0;
        source = memorySourceCreate(plainEngineAllocator(), &status, bytes.data(), bytes.size(), 0, nullptr);
        font = source ? sfntOpen(plainEngineAllocator(), &status, source, 0) : nullptr;
        // Each step runs only if the one before gave a pointer, so a failure anywhere leaves
        // scaler null for ready() to find.
        scaler = font ? scalerOpen(plainEngineAllocator(), &status, font, plainEngineAllocator(), antialias, flags) : nullptr;
        FT_Init_FreeType(&library);
        if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) == 0)
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
        else
            face = nullptr;
    }
    ~Fixture()
    {
        std::free(bitmap.buffer);
        std::free(outline.path);
        scalerClose(scaler);
        sfntClose(font);
        if (source)
            source->destroy();
        // The face goes before its library, because FT_Done_FreeType also destroys the faces still
        // open in it.
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    bool ready() const { return scaler && face; }
};

void rasterise(benchmark::State& state, const char* path, int32_t antialias, int32_t flags, FT_Int32 loadFlags)
{
    int ppem = int(state.range(0));
    Fixture fixture(path, antialias, flags, ppem);
    if (!fixture.ready()) {
        state.SkipWithError("font not installed");
        return;
    }
    // Scale in 16.16 fixed point: 12 pixels give 786432. The negative entry flips y, since font
    // outlines point up and bitmap rows run down.
    GlyphTransform transform { ppem << 16, 0, 0, -(ppem << 16), 0, 0 };
    compareWithReference(
        state,
        [&] {
            for (uint32_t glyph = firstGlyph; glyph < firstGlyph + glyphCount; ++glyph) {
                EngineStatus status = 0;
                scalerRenderBitmap(fixture.scaler, &status, glyph, transform, fixture.bitmap);
                benchmark::DoNotOptimize(fixture.bitmap.buffer);
            }
        },
        [&] {
            for (uint32_t glyph = firstGlyph; glyph < firstGlyph + glyphCount; ++glyph) {
                // FT_LOAD_NO_BITMAP ignores strikes embedded in the font, so the outline is really
                // rasterised.
                FT_Load_Glyph(fixture.face, glyph, loadFlags | FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
                benchmark::DoNotOptimize(fixture.face->glyph->bitmap.buffer);
            }
        });
    state.counters["glyphs_per_second"] = benchmark::Counter(double(glyphCount), benchmark::Counter::kIsIterationInvariantRate);
}

const char* dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* latinModern = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf";

void trueTypeGrayUnhinted(benchmark::State& state) { rasterise(state, dejaVu, AntialiasGray, 0, FT_LOAD_NO_HINTING); }
void trueTypeGrayHinted(benchmark::State& state) { rasterise(state, dejaVu, AntialiasGray, ScalerHinting, FT_LOAD_DEFAULT); }
void trueTypeMonochromeHinted(benchmark::State& state)
{
    // FT_LOAD_TARGET_MONO selects both hinting for one-bit output and the one-bit renderer.
    rasterise(state, dejaVu, AntialiasMonochrome, ScalerHinting, FT_LOAD_TARGET_MONO);
}
void cffGrayUnhinted(benchmark::State& state) { rasterise(state, latinModern, AntialiasGray, 0, FT_LOAD_NO_HINTING); }

} // namespace

BENCHMARK(trueTypeGrayUnhinted)->Arg(12)->Arg(32)->Arg(96);
BENCHMARK(trueTypeGrayHinted)->Arg(12)->Arg(32);
BENCHMARK(trueTypeMonochromeHinted)->Arg(12);
BENCHMARK(cffGrayUnhinted)->Arg(12)->Arg(32)->Arg(96);
