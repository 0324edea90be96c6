#pragma once

// The glyph scaler: one glyph of an sfnt font to device geometry, as an outline path in 16.16
// device coordinates or as a gray, subpixel or one-bit coverage bitmap. A CFF back end serves
// fonts with a CFF table, a TrueType back end all others.

#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/scaler/GlyphResults.h"
#include "text/fonts/scaler/PathSink.h"
#include "text/fonts/scaler/ScanConverter.h"

namespace fontengine {

struct CffFont;
class TrueTypeBackEnd;

// x' = a x + c y + tx, y' = b x + d y + ty. Callers drawing with y downwards negate b and d.
struct GlyphTransform {
    Fixed16_16 a, b, c, d, tx, ty;
};

enum AntialiasMode : int32_t { AntialiasMonochrome = 0, AntialiasGray = 1, AntialiasSubpixel = 2 };

enum ScalerFlags : int32_t {
    ScalerHinting = 1,
    ScalerStemDarkening = 2,
    ScalerNoSubpixelFilter = 4,
    ScalerLightSubpixelFilter = 8,
};

enum ScalerKind : int32_t { ScalerKindCff = 0, ScalerKindTrueType = 1 };

// The split of a transform into an upright part S, in which hinting works on y only, and a
// rotation R applied last.
struct TransformDecomposition {
    Fixed16_16 s00, s01, s10, s11;
    Fixed16_16 r00, r01, r10, r11;
};

TransformDecomposition decomposeTransform(const GlyphTransform& transform, int32_t oversampling);

struct GlyphScaler {
    int32_t kind;
    EngineAllocator* allocator;
    EngineAllocator* outputAllocator;
    EngineStatus status;
    SfntFont* font;
    int32_t antialias;
    int32_t flags;
    int32_t curveMode;
    Fixed16_16 syntheticBoldX;
    Fixed16_16 syntheticBoldY;
    PathSink pathSink;
    ScanConverter scanConverter;
    CffFont* cff;
    TrueTypeBackEnd* trueType;
};

GlyphScaler* scalerOpen(EngineAllocator* allocator, EngineStatus* status, SfntFont* font, EngineAllocator* outputAllocator,
    int32_t antialias, int32_t flags);
void scalerClose(GlyphScaler* scaler);
void scalerSetAntialias(GlyphScaler* scaler, EngineStatus* status, int32_t mode);
void scalerSetFlags(GlyphScaler* scaler, EngineStatus* status, int32_t flags);
void scalerSetCurveMode(GlyphScaler* scaler, EngineStatus* status, int32_t mode);
uint32_t scalerGlyphCount(GlyphScaler* scaler);
int32_t scalerCheckTransform(const GlyphTransform& transform);
void scalerGetOutline(GlyphScaler* scaler, EngineStatus* status, uint32_t glyph, const GlyphTransform& transform, GlyphOutline& outline);
void scalerRenderBitmap(GlyphScaler* scaler, EngineStatus* status, uint32_t glyph, const GlyphTransform& transform, GlyphBitmap& bitmap);

// Grows a caller-owned buffer to at least size bytes through the output allocator.
bool growOutputBuffer(EngineAllocator* outputAllocator, uint8_t** buffer, uint32_t* capacity, size_t size);

// The coverage of a finished scan converter into the bitmap, with the subpixel filters and the
// one-bit packing the mode asks for; false (with the status set) when the buffer cannot grow.
bool renderCoverage(GlyphScaler* scaler, GlyphBitmap& bitmap, int32_t bufferErrorCode, int32_t monoThreshold);

} // namespace fontengine
